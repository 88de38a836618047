#pragma once
// Two pieces of work timed in turn in one benchmark, so that their ratio is measured under the
// same conditions (the same load, each finding the caches as the other left them).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct AlternateTimes {
    std::chrono::steady_clock::duration ours{}, peer{};
};

// Calls `ours` then `peer` once per iteration, each timed on its own.
template <class Ours, class Peer>
AlternateTimes alternate(benchmark::State& state, Ours&& ours, Peer&& peer) {
    using Clock = std::chrono::steady_clock;
    AlternateTimes t;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        peer();
        auto t2 = Clock::now();
        t.ours += t1 - t0;
        t.peer += t2 - t1;
    }
    return t;
}

// The counters of a comparison: "ratio" (ours over the peer's time) and each side's time per
// iteration in milliseconds ("ms") or microseconds ("us"), as "ours_<unit>" and
// "<peerName>_<unit>".
inline void reportAlternate(benchmark::State& state, const AlternateTimes& t, const std::string& peerName,
                            const std::string& unit) {
    state.counters["ratio"] = double(t.ours.count()) / double(t.peer.count());
    const double scale = unit == "ms" ? 1e3 : 1e6;
    auto per = [&](std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double>(d).count() * scale / double(state.iterations());
    };
    state.counters["ours_" + unit] = per(t.ours);
    state.counters[peerName + "_" + unit] = per(t.peer);
}

// A record's varint pack over Protocol Buffers' serialize of its mirror message, alternating, into
// buffers of `room` bytes (the record's) and the message's size.
template <class Record, class Message>
void packVsSerialize(benchmark::State& state, const Record& record, const Message& mirror, size_t room,
                     const std::string& unit) {
    std::vector<uint8_t> buf(room), mirrorBuf(mirror.ByteSizeLong() + 64);
    uint64_t used = 0;
    const AlternateTimes t = alternate(
        state,
        [&] {
            if (record.packTLV(buf.data(), buf.size(), &used, true)) state.SkipWithError("pack failed");
            benchmark::DoNotOptimize(buf.data());
        },
        [&] {
            if (!mirror.SerializeToArray(mirrorBuf.data(), static_cast<int>(mirrorBuf.size())))
                state.SkipWithError("serialize failed");
            benchmark::DoNotOptimize(mirrorBuf.data());
        });
    reportAlternate(state, t, "peer", unit);
}

// A record's unpack of its varint pack (`room` bytes of buffer) into a fresh record `Record`, over
// Protocol Buffers' parse of the mirror's bytes into a reused message `Parsed`, alternating.
template <class Record, class Parsed, class Source, class Message>
void unpackVsParse(benchmark::State& state, const Source& record, const Message& mirror, size_t room,
                   const std::string& unit) {
    std::vector<uint8_t> buf(room);
    uint64_t used = 0;
    if (record.packTLV(buf.data(), buf.size(), &used, true)) {
        state.SkipWithError("pack failed");
        return;
    }
    auto out = std::make_unique<Record>();
    out->construct();
    const std::string bytes = mirror.SerializeAsString();
    Parsed parsed;
    const AlternateTimes t = alternate(
        state,
        [&] {
            if (out->unpackTLV(buf.data(), used, nullptr)) state.SkipWithError("unpack failed");
            benchmark::DoNotOptimize(out.get());
        },
        [&] {
            if (!parsed.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
                state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(&parsed);
        });
    reportAlternate(state, t, "peer", unit);
}

}  // namespace bench
