#pragma once
// How the table readers (the .slk reader, the language table) get a whole file.
//
// A reader returns a buffer from malloc that holds the whole file followed by one zero byte, and
// stores the size counting that zero byte; it returns null when the file cannot be read. The
// caller frees the buffer with free().
//
// The default reads through the engine's shared file utilities, so it follows whatever file
// layer is installed there. The file manager may install a direct reader of its own instead
// (one synchronous read with one extra zero byte, then taking the buffer).
using TableFileReadFn = unsigned char* (*)(const char* path, unsigned* size);

// Installs the reader; null puts the default back.
void SetTableFileRead(TableFileReadFn fn);
TableFileReadFn GetTableFileRead();

// Reads through the installed reader.
unsigned char* TableFileRead(const char* path, unsigned* size);

// The default: engine::FileUtils::getInstance()->getFileData, with the zero byte appended.
unsigned char* TableFileReadEngine(const char* path, unsigned* size);
