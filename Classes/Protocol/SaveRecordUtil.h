// Pure conversions between the stage objects' state and their save records, shared by the
// managers that write and restore a stage snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Codec/TesselRecord.h"

namespace pelmobile {

class SaveRecordUtil {
public:
    // A timer (an absolute game tick, 0 when none runs) as the milliseconds left at `now`:
    // 0xFFFFFFFF when none runs, 0 when it is due or past.
    static uint32_t timerToRecord(uint32_t timer, uint32_t now);
    // Back to an absolute game tick. A due timer restored at game tick 0 stays due (tick 1)
    // rather than turning into "not running".
    static uint32_t timerFromRecord(uint32_t saved, uint32_t now);

    // A game tick relative to the tick at saving, and back, at least 0.
    static int32_t timeToRelative(int32_t tick, int32_t now);
    static int32_t timeFromRelative(int32_t saved, int32_t now);

    // The clone word: bits 0-28 the id of the object cloned from (signed, -1 for an object of the
    // stage table), bits 29-31 a short counter.
    static int32_t replicaSource(int32_t replica);
    static int32_t replicaCounter(int32_t replica);
    static int32_t makeReplica(int32_t source, int32_t counter);

    // The action phase code on restore: 0 and 5 stay, every other value becomes 1.
    static int8_t doActionFromRecord(int8_t saved);
    // A flag byte is true only when it is exactly 1.
    static bool flagFromRecord(int8_t saved) { return saved == 1; }
    // A disturb state byte on restore: 254 or more (unsigned) is stored as 254 and asks for a
    // re-broadcast of the object's disturb state.
    static uint8_t disturbFromRecord(int8_t saved, bool& rebroadcast);

    // How many intermediate route sites are written: the last one is left out when it is the
    // target site.
    static int32_t routeCountToRecord(const int32_t* route, int32_t count, int32_t targetSite);

    // A movement name "name#x#actId": the part before the first '#' goes to `out` when it fits
    // (at most outSize - 1 bytes, else `out` is empty); the decimal number of the third part is
    // the action id (0 without one).
    struct MovementName {
        bool nameFits;
        int32_t actId;
    };
    static MovementName splitMovementName(const char* name, char* out, size_t outSize);

    // Whether the field described by D (a record's TesselF_ member) came with the unpacked
    // record: a field added after a snapshot was written is absent from it and keeps its zero.
    template <class D, class R>
    static bool fieldCame(const R& r) {
        constexpr size_t k = fieldPosition<D>(static_cast<typename R::TesselFields*>(nullptr));
        static_assert(k < R::kTesselFieldCount, "D is a field of R");
        return (r.tesselPresence[k / 32] >> (k % 32)) & 1u;
    }

    // 16-bit values widened with their sign into 32-bit fields, and their low 16 bits back.
    static uint32_t widenToRecord(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }
    static int16_t narrowFromRecord(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }
    // The 16-bit sound marks of an object, sign-extended.
    static int32_t soundMarksToRecord(uint16_t marks) { return static_cast<int16_t>(marks); }

    // Copies a list into a counted array: at most its capacity of elements, and the true count
    // (saturated to the count's type), so that an oversized list fails to pack instead of being
    // cut short silently.
    template <class T, size_t Cap, class Count, class It>
    static void fillCounted(T (&array)[Cap], Count& count, It first, It last) {
        size_t n = 0;
        for (It it = first; it != last; ++it, ++n) {
            if (n < Cap) array[n] = static_cast<T>(*it);
        }
        constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<Count>::max());
        count = static_cast<Count>(n < kMax ? n : kMax);
    }

    // Copies a list into a counted array and cuts it there: at most its capacity of elements (or
    // what the count's type holds), and the count of those written. For the snapshot lists that
    // keep their first entries when they are longer than their field.
    template <class T, size_t Cap, class Count, class It>
    static void fillCapped(T (&array)[Cap], Count& count, It first, It last) {
        constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<Count>::max());
        constexpr size_t kLimit = Cap < kMax ? Cap : kMax;
        size_t n = 0;
        for (It it = first; it != last && n < kLimit; ++it, ++n) array[n] = static_cast<T>(*it);
        count = static_cast<Count>(n);
    }

    // Copies a text into a field of N bytes; false (and the text cut to N - 1 bytes) when it is
    // longer.
    template <size_t N>
    static bool copyText(char (&field)[N], const char* text) {
        size_t len = text ? std::strlen(text) : 0;
        bool fits = len < N;
        size_t n = fits ? len : N - 1;
        if (n) std::memcpy(field, text, n);
        field[n] = 0;
        return fits;
    }

private:
    template <class D, class... F>
    static constexpr size_t fieldPosition(::kiln9_tessel::detail::Fields<void, F...>*) {
        size_t k = 0;
        bool found = false;
        ((found = found || std::is_same_v<D, F>, k += found ? 0 : 1), ...);
        return k;
    }
};

}  // namespace pelmobile
