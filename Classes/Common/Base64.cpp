/*
 * Turns bytes into Base64 text by packing three bytes into 24 bits and emitting four 6-bit
 * characters; null data or a length of zero or less gives an empty string.
 */
#include "Common/Base64.h"

std::string Base64Encode(const unsigned char* data, int length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    if (data == nullptr || length <= 0) return out;
    // Rounds up to whole groups, so the unpadded result always fits.
    out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    int rest = length - i;
    // The missing low bits are zero: the single byte 0x4D gives "TQ".
    if (rest == 1) {
        unsigned v = unsigned(data[i]) << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}
