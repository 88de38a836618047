#pragma once
// GBK to UTF-8 through the C library's iconv. One conversion handle is opened on first use and
// kept (main thread only, like every text conversion of the tables).
#include <cstddef>
#include <string>

// Appends the UTF-8 form of `length` GBK bytes to `out`. Conversion stops at the first byte
// sequence that is not GBK, keeping what was converted before it. Returns false when nothing
// could be converted because the conversion is not available.
bool gbkToUtf8Append(const char* src, size_t length, std::string& out);

// Converts into a caller buffer of `capacity` bytes (3 * length + 1 is always enough) and
// terminates it; returns the bytes written before the NUL.
size_t gbkToUtf8Into(const char* src, size_t length, char* out, size_t capacity);
