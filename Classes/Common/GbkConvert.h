#pragma once
// GBK to UTF-8 through the C library's iconv. One conversion handle is opened on first use and
// kept; what it gives is kept in tables made under a lock, so texts may convert on several threads
// at once (a table's cells still convert on the thread that reads the table).
#include <cstddef>
#include <string>

// Appends the UTF-8 form of `length` GBK bytes to `out`. Conversion stops at the first byte
// sequence that is not GBK, keeping what was converted before it. Returns false when nothing
// could be converted because the conversion is not available.
bool gbkToUtf8Append(const char* src, size_t length, std::string& out);

// Converts into a caller buffer of `capacity` bytes (3 * length + 1 is always enough) and
// terminates it; returns the bytes written before the NUL.
size_t gbkToUtf8Into(const char* src, size_t length, char* out, size_t capacity);

// The same into a buffer of at least 3 * length + 1 bytes (the longest form and the NUL), for a
// caller that sized it so.
size_t gbkToUtf8IntoWithRoom(const char* src, size_t length, char* out);
