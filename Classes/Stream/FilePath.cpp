/*
 * Brings file names into one spelling, so that different ways of writing a path compare and hash
 * alike, and turns separators back for opening a file. FilePathRegular builds its result in the
 * caller's buffer in a single pass, and LinuxPathFormat changes a path in place.
 */
#include "Stream/FilePath.h"

namespace stream_path {

bool FilePathRegular(char* dst, size_t dstSize, const char* src, bool lower) {
    if (!dst || dstSize == 0) return false;
    dst[0] = 0;
    if (!src) return false;
    size_t o = 0;
    bool lastSep = false;
    bool overflow = false;
    auto put = [&](char c) -> bool {
        // One byte is kept for the terminator, so a buffer of 4 takes 3 characters.
        if (o + 1 >= dstSize) {
            overflow = true;
            return false;
        }
        dst[o++] = c;
        return true;
    };
    for (size_t i = 0; src[i];) {
        unsigned char c = (unsigned char)src[i];
        if (c >= 0x80) {
            if (!put((char)c)) break;
            if (src[i + 1]) {
                if (!put(src[i + 1])) break;
                i += 2;
            } else {
                i += 1;
            }
            lastSep = false;
            continue;
        }
        if (c == '/' || c == '\\') {
            i++;
            if (lastSep) continue;
            if (!put('\\')) break;
            lastSep = true;
            continue;
        }
        if (c == '.' && (src[i + 1] == '/' || src[i + 1] == '\\')) {
            // lastSep stays as it was, so in "a/.//b" the separator after the dropped pair is
            // still seen as a repeat.
            i += 2;
            continue;
        }
        if (lower && c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
        if (!put((char)c)) break;
        lastSep = false;
        i++;
    }
    if (overflow) {
        dst[0] = 0;
        return false;
    }
    dst[o] = 0;
    return true;
}

void LinuxPathFormat(char* path) {
    if (!path) return;
    for (; *path; ++path)
        if (*path == '\\') *path = '/';
}

}  // namespace stream_path
