// Hex helpers for writing expected bytes in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Characters other than hex digits are skipped, so bytes may be spaced freely. Digits pair up
// across the gaps, and an unpaired last digit is dropped: "0A F" gives the single byte 10.
inline std::vector<uint8_t> hexBytes(const std::string& text) {
    std::vector<uint8_t> out;
    int hi = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (hi < 0) hi = v;
        else {
            out.push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

inline std::string bytesHex(const uint8_t* p, size_t n) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// A failing pack is reported only through rcOut; the text covers just the bytes counted in used,
// not the whole buffer.
template <class R>
std::string packHex(const R& r, bool varint, int* rcOut = nullptr) {
    std::vector<uint8_t> buf(1 << 16);
    uint64_t used = 0;
    int rc = r.packTLV(buf.data(), buf.size(), &used, varint);
    if (rcOut) *rcOut = rc;
    return bytesHex(buf.data(), used);
}
