// Pack and unpack of the stage snapshot's root record, fully populated and as a typical stage
// fills it, beside Protocol Buffers encoding the same fields.
#include <benchmark/benchmark.h>

#include <google/protobuf/message.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Protocol/SaveRecords.h"
#include "bench/Alternate.h"
#include "bench_root_mirror.pb.h"
#include "tests/save_records/RecordWalk.h"

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using recordwalk::Fields;
using recordwalk::Kind;

// Copies a record into its mirror message field by field, by field number.
template <class R>
void toProto(const R& r, Message& m);

// Protocol Buffers field numbers start at 1, so id 0 is moved to 100 and other ids stay as they
// are: 0 becomes 100 and 7 stays 7. A record that has id 0 therefore cannot also use id 100.
int mirrorNumber(uint32_t id) { return id == 0 ? 100 : static_cast<int>(id); }

// Appends one element to a repeated field. Reflection checks the call against the field's declared
// type and aborts on a mismatch, so the C++ type picks the call: int16_t goes to AddInt32,
// uint32_t to AddUInt32 and int64_t to AddInt64. The mirror schema has to declare matching types.
template <class T>
void addScalar(const Reflection* rf, Message& m, const FieldDescriptor* fd, T v) {
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (sizeof(T) == 4) rf->AddFloat(&m, fd, v);
        else rf->AddDouble(&m, fd, v);
    } else if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
        rf->AddInt32(&m, fd, v);
    } else if constexpr (sizeof(T) <= 4) {
        rf->AddUInt32(&m, fd, v);
    } else if constexpr (std::is_signed_v<T>) {
        rf->AddInt64(&m, fd, v);
    } else {
        rf->AddUInt64(&m, fd, v);
    }
}

// Follows the same type rules as addScalar, for a field that holds a single value. One-byte
// integers also come through here, widened to 32 bits, whereas arrays of them are stored as
// strings.
template <class T>
void setScalar(const Reflection* rf, Message& m, const FieldDescriptor* fd, T v) {
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (sizeof(T) == 4) rf->SetFloat(&m, fd, v);
        else rf->SetDouble(&m, fd, v);
    } else if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
        rf->SetInt32(&m, fd, v);
    } else if constexpr (sizeof(T) <= 4) {
        rf->SetUInt32(&m, fd, v);
    } else if constexpr (std::is_signed_v<T>) {
        rf->SetInt64(&m, fd, v);
    } else {
        rf->SetUInt64(&m, fd, v);
    }
}

// D describes one field at compile time: its id, kind and accessors. Only the branch for its kind
// is compiled, so an accessor such as count is needed only on the kinds that use it.
template <class D, class R>
void fieldToProto(const R& r, Message& m) {
    // The lookup gives null when the mirror has no field of that number, so each id in the record
    // needs a counterpart in the schema.
    const FieldDescriptor* fd = m.GetDescriptor()->FindFieldByNumber(mirrorNumber(D::id));
    const Reflection* rf = m.GetReflection();
    if constexpr (D::kind == Kind::Value) {
        setScalar(rf, m, fd, D::get(r));
    } else if constexpr (D::kind == Kind::String) {
        rf->SetString(&m, fd, std::string(D::get(r)));
    } else if constexpr (D::kind == Kind::Record) {
        // MutableMessage creates the nested message if it is absent, so the mirror has it even
        // when the record's values are all zero.
        toProto(D::get(r), *rf->MutableMessage(&m, fd));
    } else if constexpr (D::kind == Kind::Array || D::kind == Kind::Fixed) {
        // A Fixed field always copies its whole capacity, while an Array replaces that with its
        // live count.
        size_t n = D::cap;
        if constexpr (D::kind == Kind::Array) n = static_cast<size_t>(D::count(r));
        using T = typename D::Type;
        const T* e = D::get(r);
        // One-byte elements become a single string of n bytes, zeros included, instead of n
        // repeated values.
        if constexpr (std::is_arithmetic_v<T> && sizeof(T) == 1) {
            rf->SetString(&m, fd, std::string(reinterpret_cast<const char*>(e), n));
        } else {
            for (size_t i = 0; i < n; ++i) {
                if constexpr (std::is_arithmetic_v<T>) addScalar(rf, m, fd, e[i]);
                else toProto(e[i], *rf->AddMessage(&m, fd));
            }
        }
    }
}

// The unnamed pointer carries only the list of field types. The fold copies the fields from left
// to right in that order.
template <class R, class... D>
void fieldsToProto(const R& r, Message& m, Fields<void, D...>*) {
    (fieldToProto<D>(r, m), ...);
}

// The null pointer is there for type deduction and is never read. Nested records come back here
// through fieldToProto, which is why this template is declared ahead of it.
template <class R>
void toProto(const R& r, Message& m) {
    fieldsToProto(r, m, static_cast<typename R::TesselFields*>(nullptr));
}

struct Root {
    std::unique_ptr<pelmobile::City_Serialize_Infos> record = std::make_unique<pelmobile::City_Serialize_Infos>();
    benchroot::City_Serialize_Infos mirror;
    // The mirror is a copy, so it is made last, once the record has been constructed and filled.
    // Both variants use the same seed and differ in the full flag.
    explicit Root(bool full) {
        record->construct();
        recordwalk::Filler f(full, 2024);
        recordwalk::fill(*record, f);
        toProto(*record, mirror);
    }
};

// Both roots are built on the first call, whichever one is asked for, and are then shared by the
// benchmarks.
Root& root(bool full) {
    static Root fullRoot(true);
    static Root typicalRoot(false);
    return full ? fullRoot : typicalRoot;
}

void BM_Root_Tessel_Pack(benchmark::State& st, bool full, bool varint) {
    Root& r = root(full);
    std::vector<uint8_t> buf(pelmobile::kSnapshotBufferSize);
    uint64_t used = 0;
    for (auto _ : st) {
        // A nonzero result means failure. On success the call leaves the packed length in used,
        // which the counters below report.
        if (r.record->packTLV(buf.data(), buf.size(), &used, varint)) st.SkipWithError("pack failed");
        benchmark::DoNotOptimize(buf.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * used));
    st.counters["packed_bytes"] = static_cast<double>(used);
}

void BM_Root_Tessel_Unpack(benchmark::State& st, bool full, bool varint) {
    Root& r = root(full);
    std::vector<uint8_t> buf(pelmobile::kSnapshotBufferSize);
    uint64_t used = 0;
    if (r.record->packTLV(buf.data(), buf.size(), &used, varint)) st.SkipWithError("pack failed");
    auto out = std::make_unique<pelmobile::City_Serialize_Infos>();
    for (auto _ : st) {
        // The snapshot restore unpacks into a freshly zeroed record.
        out->construct();
        // The construct call above is inside the timed loop, so the result covers clearing the
        // record as well as decoding into it.
        if (out->unpackTLV(buf.data(), used, nullptr)) st.SkipWithError("unpack failed");
        benchmark::DoNotOptimize(out.get());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * used));
    st.counters["packed_bytes"] = static_cast<double>(used);
}

void BM_Root_Protobuf_Serialize(benchmark::State& st, bool full) {
    Root& r = root(full);
    size_t size = r.mirror.ByteSizeLong();
    // The buffer is exactly the encoded size, with no room to spare, so the mirror must not change
    // after it is measured.
    std::vector<uint8_t> buf(size);
    for (auto _ : st) {
        if (!r.mirror.SerializeToArray(buf.data(), static_cast<int>(buf.size()))) st.SkipWithError("serialize failed");
        benchmark::DoNotOptimize(buf.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * size));
    st.counters["packed_bytes"] = static_cast<double>(size);
}

void BM_Root_Protobuf_Parse(benchmark::State& st, bool full) {
    Root& r = root(full);
    std::string bytes = r.mirror.SerializeAsString();
    // The message is reused between passes, and each parse clears it before reading.
    benchroot::City_Serialize_Infos out;
    for (auto _ : st) {
        if (!out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) st.SkipWithError("parse failed");
        benchmark::DoNotOptimize(&out);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes.size()));
    st.counters["packed_bytes"] = static_cast<double>(bytes.size());
}

// The varint pack of the root over Protocol Buffers' serialize of its mirror, alternating in the
// same run.
void BM_CodecPackRootVsProtobuf(benchmark::State& st, bool full) {
    Root& r = root(full);
    bench::packVsSerialize(st, *r.record, r.mirror, pelmobile::kSnapshotBufferSize, "ms");
    // A constant published beside the measured counters; this function does not compare it with
    // the result.
    st.counters["target"] = 0.45;
}

}  // namespace

// The arguments after the name are full and then varint, so full_fixed is true, false and
// typical_varint is false, true. The Protocol Buffers benchmarks take only full.
BENCHMARK_CAPTURE(BM_Root_Tessel_Pack, full_varint, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Tessel_Pack, full_fixed, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Protobuf_Serialize, full, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Tessel_Unpack, full_varint, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Tessel_Unpack, full_fixed, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Protobuf_Parse, full, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Tessel_Pack, typical_varint, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Tessel_Pack, typical_fixed, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Protobuf_Serialize, typical, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Tessel_Unpack, typical_varint, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Tessel_Unpack, typical_fixed, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Root_Protobuf_Parse, typical, false)->Unit(benchmark::kMillisecond);
// Asks for at least one second of measuring for each comparison.
BENCHMARK_CAPTURE(BM_CodecPackRootVsProtobuf, full, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_CodecPackRootVsProtobuf, typical, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
