/*
 * Turns live stage state into values that still hold when a snapshot is restored at another game
 * tick, and back again. The functions come mostly in pairs, one for writing and one for restoring,
 * and keep no state, so both sides must be given the current tick. Ticks are stored as distances
 * from the tick at saving, and results that would leave their type are capped instead of wrapping.
 * The restoring side also maps unexpected codes to usable ones.
 */
#include "Protocol/SaveRecordUtil.h"

namespace pelmobile {

uint32_t SaveRecordUtil::timerToRecord(uint32_t timer, uint32_t now) {
    if (timer == 0) return 0xFFFFFFFFu;
    if (timer <= now) return 0;
    uint32_t left = timer - now;
    // 0xFFFFFFFF is taken by "none runs", so a real remainder of that size, possible only at tick
    // 0, is lowered by one.
    return left == 0xFFFFFFFFu ? 0xFFFFFFFEu : left;
}

uint32_t SaveRecordUtil::timerFromRecord(uint32_t saved, uint32_t now) {
    if (saved == 0xFFFFFFFFu) return 0;
    // Added in 64 bits, since a 32-bit sum would wrap to an early tick: 4294967290 plus 10 is
    // capped at 4294967295.
    uint64_t t = uint64_t(now) + saved;
    if (t > 0xFFFFFFFFu) t = 0xFFFFFFFFu;
    return t == 0 ? 1 : static_cast<uint32_t>(t);
}

static int32_t clampToInt32(int64_t v) {
    // The callers subtract or add in 64 bits first, so the clamp sees the true result and not an
    // overflowed one.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t SaveRecordUtil::timeToRelative(int32_t tick, int32_t now) { return clampToInt32(int64_t(tick) - now); }

int32_t SaveRecordUtil::timeFromRelative(int32_t saved, int32_t now) {
    int32_t t = clampToInt32(int64_t(now) + saved);
    return t < 0 ? 0 : t;
}

int32_t SaveRecordUtil::replicaSource(int32_t replica) {
    uint32_t low = static_cast<uint32_t>(replica) & 0x1FFFFFFFu;
    // Bit 28 is the sign of the 29-bit id and is copied into bits 29-31. makeReplica(-1, 2) gives
    // 0x5FFFFFFF; its low bits 0x1FFFFFFF become 0xFFFFFFFF, which is -1 again.
    if (low & 0x10000000u) low |= 0xE0000000u;
    return static_cast<int32_t>(low);
}

int32_t SaveRecordUtil::replicaCounter(int32_t replica) {
    return static_cast<int32_t>((static_cast<uint32_t>(replica) >> 29) & 7u);
}

int32_t SaveRecordUtil::makeReplica(int32_t source, int32_t counter) {
    return static_cast<int32_t>((static_cast<uint32_t>(source) & 0x1FFFFFFFu) |
                                ((static_cast<uint32_t>(counter) & 7u) << 29));
}

int8_t SaveRecordUtil::doActionFromRecord(int8_t saved) { return saved == 0 || saved == 5 ? saved : 1; }

uint8_t SaveRecordUtil::disturbFromRecord(int8_t saved, bool& rebroadcast) {
    uint8_t v = static_cast<uint8_t>(saved);
    // As signed bytes these are -2 and -1. The flag is only ever set here, so the caller must
    // start it at false.
    if (v >= 254) {
        rebroadcast = true;
        return 254;
    }
    return v;
}

int32_t SaveRecordUtil::routeCountToRecord(const int32_t* route, int32_t count, int32_t targetSite) {
    if (!route || count <= 0) return 0;
    // Route 4, 7, 9 with target 9 gives 2; with target 5 it gives 3.
    return route[count - 1] == targetSite ? count - 1 : count;
}

SaveRecordUtil::MovementName SaveRecordUtil::splitMovementName(const char* name, char* out, size_t outSize) {
    MovementName r{false, 0};
    if (out && outSize) out[0] = 0;
    if (!name) return r;
    const char* hash = std::strchr(name, '#');
    size_t firstLen = hash ? static_cast<size_t>(hash - name) : std::strlen(name);
    // Strictly less, because the terminator needs a byte. A name that doesn't fit leaves the empty
    // text set above, and the action id is still read.
    if (out && outSize && firstLen < outSize) {
        std::memcpy(out, name, firstLen);
        out[firstLen] = 0;
        r.nameFits = true;
    }
    if (hash) {
        const char* third = std::strchr(hash + 1, '#');
        if (third) {
            // The leading decimal number of the third part, as the C library reads one.
            const char* p = third + 1;
            bool negative = false;
            if (*p == '-' || *p == '+') negative = *p++ == '-';
            int64_t v = 0;
            while (*p >= '0' && *p <= '9') {
                v = v * 10 + (*p++ - '0');
                // Capping at once keeps v small enough that the next multiplication can't
                // overflow; the remaining digits are skipped. A negative number therefore goes no
                // lower than -2147483647.
                if (v > INT32_MAX) {
                    v = INT32_MAX;
                    while (*p >= '0' && *p <= '9') ++p;
                }
            }
            r.actId = static_cast<int32_t>(negative ? -v : v);
        }
    }
    return r;
}

}  // namespace pelmobile
