// Unpacks arbitrary bytes into a record that has every field kind; when that succeeds, the record
// packs again in both forms and unpacks to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Codec/TesselEngine.h"

namespace fuzzsample {

#define FUZZ_FIELDS_Pair(F)    \
    F(VALUE, int32_t, iKey, 1) \
    F(VALUE, int16_t, nValue, 2)
TESSEL_RECORD(Pair, FUZZ_FIELDS_Pair)

#define FUZZ_FIELDS_Sizes(F)           \
    F(VALUE, uint16_t, wPairs_size, 1) \
    F(VALUE, uint16_t, wBytes_size, 3)
TESSEL_RECORD(Sizes, FUZZ_FIELDS_Sizes)

#define FUZZ_MEMBERS_Value(M)    \
    M(VALUE, int8_t, vByte, 1)   \
    M(VALUE, int64_t, vLong, 4)  \
    M(VALUE, double, vDouble, 6) \
    M(CHARS, vText, 7, 16)       \
    M(RECORD, Pair, vPair, 9)
TESSEL_UNION(Value, FUZZ_MEMBERS_Value)

#define FUZZ_FIELDS_Sample(F)                              \
    F(RECORD, Sizes, stSizes, 0)                           \
    F(VALUE, int8_t, chByte, 1)                            \
    F(VALUE, uint16_t, wShort, 2)                          \
    F(VALUE, int32_t, iInt, 3)                             \
    F(VALUE, uint64_t, ullLong, 4)                         \
    F(VALUE, float, fFloat, 5)                             \
    F(STRING, szName, 6, 11)                               \
    F(VALUE, int32_t, iType, 7)                            \
    F(UNION, Value, uVal, 8, iType)                        \
    F(ARRAY, Pair, astPairs, 9, 6, stSizes.wPairs_size)    \
    F(ARRAY, int8_t, szBytes, 10, 12, stSizes.wBytes_size) \
    F(FIXED, int32_t, aFixed, 11, 3)                       \
    F(VALUE, int16_t, nCells, 12)                          \
    F(ARRAY, int32_t, aKey, 13, 5, nCells)                 \
    F(ARRAY, uint16_t, aHits, 14, 5, nCells)               \
    F(FIXED, Pair, astFixed, 15, 2)
TESSEL_RECORD(Sample, FUZZ_FIELDS_Sample)

TESSEL_DEFINE_RECORD(Pair)
TESSEL_DEFINE_RECORD(Sizes)
TESSEL_DEFINE_UNION(Value)
TESSEL_DEFINE_RECORD(Sample)

}  // namespace fuzzsample

static std::vector<uint8_t> pack(const fuzzsample::Sample& s, bool varint) {
    std::vector<uint8_t> out(kiln9_tessel::maxPackedSize<fuzzsample::Sample>(varint));
    uint64_t used = 0;
    int rc = s.packTLV(out.data(), out.size(), &used, varint);
    if (rc == kiln9_tessel::TesselError::ERR_BAD_SELECTOR) return {};
    if (rc != 0) std::abort();  // what unpacked must pack within the largest size
    out.resize(used);
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsample::Sample* s = new fuzzsample::Sample;
    s->construct();
    if (s->unpackTLV(data, size, nullptr) == 0) {
        char text[8192];
        s->visualize_ex(text, sizeof text, nullptr, 0, '\n');
        for (bool varint : {true, false}) {
            std::vector<uint8_t> a = pack(*s, varint);
            if (a.empty()) break;
            fuzzsample::Sample* t = new fuzzsample::Sample;
            t->construct();
            if (t->unpackTLV(a.data(), a.size(), nullptr) != 0) std::abort();
            std::vector<uint8_t> b = pack(*t, varint);
            if (a != b) std::abort();
            delete t;
        }
    }
    delete s;
    return 0;
}

#ifdef FUZZ_WRITE_SEEDS
#include <cstdio>
int main(int argc, char** argv) {
    fuzzsample::Sample s;
    s.construct();
    s.iInt = -300;
    std::strcpy(s.szName, "seed");
    s.iType = 7;
    std::strcpy(s.uVal.vText, "text");
    s.stSizes.wPairs_size = 2;
    s.astPairs[1].nValue = -2;
    s.stSizes.wBytes_size = 3;
    s.nCells = 2;
    s.aHits[1] = 65535;
    for (int form = 0; form < 2; ++form) {
        std::vector<uint8_t> v = pack(s, form == 0);
        char name[256];
        std::snprintf(name, sizeof name, "%s/seed_%s", argv[1], form == 0 ? "varint" : "fixed");
        FILE* f = std::fopen(name, "wb");
        std::fwrite(v.data(), 1, v.size(), f);
        std::fclose(f);
    }
    s.construct();
    s.iType = 9;
    s.uVal.vPair.iKey = 5;
    std::vector<uint8_t> v = pack(s, true);
    char name[256];
    std::snprintf(name, sizeof name, "%s/seed_union_record", argv[1]);
    FILE* f = std::fopen(name, "wb");
    std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
    (void)argc;
    return 0;
}
#endif
