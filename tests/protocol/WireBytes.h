// Packed bytes for the tests: a body split into its top-level fields, tags, lengths and headers.
#pragma once

#include <cstdint>
#include <vector>

#include "Codec/Tessel.h"

namespace wire {

// One top-level field of a packed body: its id and its bytes, tag included.
struct RawField {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

// The top-level fields of a body, or an empty list when the bytes do not split cleanly.
inline std::vector<RawField> splitFields(const uint8_t* p, uint64_t n) {
    std::vector<RawField> out;
    kiln9_tessel::TesselReadBuf b(p, n);
    while (b.getPosition() < n) {
        const uint64_t start = b.getPosition();
        uint64_t tag = 0;
        unsigned shift = 0;
        for (;;) {
            if (b.getPosition() >= n) return {};
            const uint8_t c = p[b.getPosition()];
            b.setPosition(b.getPosition() + 1);
            tag |= uint64_t(c & 0x7F) << shift;
            shift += 7;
            if (c < 0x80) break;
        }
        if (kiln9_tessel::TesselTLVUtil::skipUnknownFields(b, static_cast<uint32_t>(tag & 15))) return {};
        out.push_back({static_cast<uint32_t>(tag >> 4), std::vector<uint8_t>(p + start, p + b.getPosition())});
    }
    return out;
}

// The varint of a tag.
inline std::vector<uint8_t> tagBytes(uint32_t id, uint32_t wire) {
    std::vector<uint8_t> out;
    uint32_t t = id * 16 + wire;
    while (t >= 0x80) {
        out.push_back(static_cast<uint8_t>(t | 0x80));
        t >>= 7;
    }
    out.push_back(static_cast<uint8_t>(t));
    return out;
}

inline void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// A whole packet of a body: the magic and the total length in front.
inline std::vector<uint8_t> withHeader(const std::vector<uint8_t>& body, bool varint) {
    std::vector<uint8_t> out{varint ? kiln9_tessel::kMagicVarint : kiln9_tessel::kMagicFixed};
    putBE32(out, static_cast<uint32_t>(body.size() + 5));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace wire
