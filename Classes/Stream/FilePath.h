#pragma once
// Path handling of the file layer. File names are given with '/' or '\'; they are regularised to
// '\' and turned back to '/' when a file is opened.
#include <cstddef>

namespace stream_path {

// Paths and names hold at most 1023 characters (a 1024-byte buffer).
inline constexpr size_t kPathSize = 1024;

// Copies src to dst (capacity dstSize, terminator included), walking it once from the left:
// '/' becomes '\'; a separator right after another is dropped (a//b gives a\b); a '.' directly
// followed by a separator is dropped with it (./a/b and a/./b give a\b; in a/../b only the second
// dot goes, which leaves a\.b); with lower, 'A'..'Z' become lower case. A byte of 0x80 or above
// starts a double-byte character, copied unchanged with the byte after it (a trail byte equal to
// a separator is not one), unless the text ends after the lead byte.
// False (dst empty) when src is null or the result does not fit; never reads past the end of src
// nor writes past dstSize.
bool FilePathRegular(char* dst, size_t dstSize, const char* src, bool lower);

// Every '\' becomes '/', in place.
void LinuxPathFormat(char* path);

}  // namespace stream_path
