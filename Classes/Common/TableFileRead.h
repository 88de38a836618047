#pragma once
// How the table readers get a whole file. The file manager installs its own reader at launch;
// until then (and in tools) the default reads the path from the host file system.
//
// A reader returns a buffer from malloc that holds the whole file followed by one zero byte, and
// stores the size counting that zero byte; it returns null when the file cannot be read. The
// caller frees the buffer with free().
using TableFileReadFn = unsigned char* (*)(const char* path, unsigned* size);

// Installs the reader; null puts the default back.
void SetTableFileRead(TableFileReadFn fn);
TableFileReadFn GetTableFileRead();

// Reads through the installed reader.
unsigned char* TableFileRead(const char* path, unsigned* size);

// The default: the path as given, through stdio.
unsigned char* TableFileReadHost(const char* path, unsigned* size);
