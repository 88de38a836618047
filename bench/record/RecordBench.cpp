// Pack and unpack throughput of a large record in both forms, beside Protocol Buffers encoding
// the same fields.
#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRecords.h"
#include "bench/Alternate.h"
#include "bench_mirror.pb.h"

namespace {

// A world of 200 actors with values of every size, filled the same way into both schemas.
struct Sample {
    // Kept on the heap because World is sized by its capacities, 256 actors and 1024 keys, however
    // few are in use.
    std::unique_ptr<benchrec::World> world = std::make_unique<benchrec::World>();
    benchmirror::World mirror;

    // The fixed seed gives the same values on every run, so packed sizes stay comparable. All
    // draws share one generator, so adding or moving a draw changes every random value after it.
    Sample() {
        std::mt19937 rng(12345);
        // The remainder is taken while the number is still unsigned and the offset subtracted
        // after the cast, which gives -100 to 99 here and -100000 to 99999 for medium.
        auto small = [&] { return static_cast<int32_t>(rng() % 200) - 100; };
        auto medium = [&] { return static_cast<int32_t>(rng() % 200000) - 100000; };
        benchrec::World& w = *world;
        w.construct();
        w.iActors_size = 200;
        for (int i = 0; i < w.iActors_size; ++i) {
            benchrec::Actor& a = w.astActors[i];
            benchmirror::Actor* m = mirror.add_actors();
            a.iState = medium();
            a.chSkipBorn = 1;
            a.iReplica = -1;
            // The count has to match the loop below, since the mirror gets its length from the add
            // calls while the record has only this member to tell it. Four of the 16 slots are
            // used.
            a.stSizes.wRepeat_size = 4;
            for (int k = 0; k < 4; ++k) {
                a.astRepeat[k].iKey = medium();
                a.astRepeat[k].nValue = static_cast<int16_t>(small());
                auto* p = m->add_repeat_guard();
                p->set_key(a.astRepeat[k].iKey);
                p->set_value(a.astRepeat[k].nValue);
            }
            a.iCharID = 1000 + i;
            a.iSubState = small();
            a.iTimeCounter = medium();
            a.dTimeMargin = 0.25 * i;
            a.iBeginSite = small();
            a.iTargetSite = small();
            a.iAction = small();
            a.iCarryItem = small();
            a.iStrategic = small();
            a.iLastInterrupt = medium();
            a.iLastInterruptType = small();
            a.iTerrify = -1;
            a.iVision = small();
            a.iMoveFail = small();
            a.fSpeed = 1.5f;
            // linkVars has no count member, so all 13 elements are set and all 13 go into the
            // mirror.
            for (int k = 0; k < 13; ++k) {
                a.linkVars[k] = small();
                m->add_link_vars(a.linkVars[k]);
            }
            a.stSizes.wRoute_size = 10;
            for (int k = 0; k < 10; ++k) {
                a.midRoute[k] = medium();
                m->add_mid_route(a.midRoute[k]);
            }
            a.dwActionTime = rng();
            // The largest value the 32-bit unsigned field can hold.
            a.dwStayTime = 0xFFFFFFFFu;
            std::snprintf(a.szLastAct, sizeof a.szLastAct, "walk_%d_loop", i);
            a.stSizes.wDisturb_size = 6;
            for (int k = 0; k < 6; ++k) a.szDisturb[k] = static_cast<int8_t>(k + 1);
            // The last brace initialises a member that follows the listed fields x, y and z.
            a.stStart = {1.0f * i, 2.0f, 0.5f, {0}};
            a.stEnd = {3.0f, -4.0f * i, 0.0f, {0}};
            a.iMoveMode = 2;
            a.fMoveMidZ = 0.75f;
            a.iTypeID = 500 + i % 40;
            std::snprintf(a.szAnime, sizeof a.szAnime, "anime_idle_%02d", i % 17);
            // A 32-bit draw moved up by 20 bits stays below 2^52, so the counter is never negative
            // yet usually needs more than 32 bits.
            a.llCounter = static_cast<int64_t>(rng()) << 20;

            // The mirror is set from the record's stored values, not from new draws, so both sides
            // encode the same numbers, including any narrowed on assignment.
            m->set_state(a.iState);
            m->set_skip_born(a.chSkipBorn);
            m->set_replica(a.iReplica);
            m->set_char_id(a.iCharID);
            m->set_sub_state(a.iSubState);
            m->set_time_counter(a.iTimeCounter);
            m->set_time_margin(a.dTimeMargin);
            m->set_begin_site(a.iBeginSite);
            m->set_target_site(a.iTargetSite);
            m->set_action(a.iAction);
            m->set_carry_item(a.iCarryItem);
            m->set_strategic(a.iStrategic);
            m->set_last_interrupt(a.iLastInterrupt);
            m->set_last_interrupt_type(a.iLastInterruptType);
            m->set_terrify(a.iTerrify);
            m->set_vision(a.iVision);
            m->set_move_fail(a.iMoveFail);
            m->set_speed(a.fSpeed);
            m->set_action_time(a.dwActionTime);
            m->set_stay_time(a.dwStayTime);
            m->set_last_act(a.szLastAct);
            // The explicit length copies the bytes as raw data with no search for a terminator. It
            // repeats the value of wDisturb_size, so the two must change together.
            m->set_disturb(std::string(reinterpret_cast<const char*>(a.szDisturb), 6));
            m->mutable_start()->set_x(a.stStart.x);
            m->mutable_start()->set_y(a.stStart.y);
            m->mutable_start()->set_z(a.stStart.z);
            m->mutable_end()->set_x(a.stEnd.x);
            m->mutable_end()->set_y(a.stEnd.y);
            m->mutable_end()->set_z(a.stEnd.z);
            m->set_move_mode(a.iMoveMode);
            m->set_move_mid_z(a.fMoveMidZ);
            m->set_type_id(a.iTypeID);
            m->set_anime(a.szAnime);
            m->set_counter(a.llCounter);
        }
        // The key array is filled to its full capacity of 1024.
        w.iKeys_size = 1024;
        for (int k = 0; k < 1024; ++k) {
            w.aKeys[k] = medium();
            mirror.add_keys(w.aKeys[k]);
        }
        std::string script(2000, 'x');
        for (size_t k = 0; k < script.size(); k += 7) script[k] = ';';
        // The extra byte copies the terminator that c_str() provides: 2001 bytes for a script of
        // 2000 characters.
        std::memcpy(w.szScript, script.c_str(), script.size() + 1);
        mirror.set_script(script);
        w.stClock = {25, 3, 7, {0}};
        mirror.mutable_clock()->set_minute(25);
        mirror.mutable_clock()->set_train(3);
        mirror.mutable_clock()->set_start(7);
    }
};

// The sample is built on the first call and then shared by all the benchmarks in this program, so
// none of them may change it.
Sample& sample() {
    static Sample s;
    return s;
}

void BM_Tessel_Pack(benchmark::State& st, bool varint) {
    Sample& s = sample();
    // Sized for the largest possible World in the chosen form, not for this sample, and allocated
    // before the loop so that the allocation is not timed.
    std::vector<uint8_t> buf(kiln9_tessel::maxPackedSize<benchrec::World>(varint));
    uint64_t used = 0;
    for (auto _ : st) {
        int rc = s.world->packTLV(buf.data(), buf.size(), &used, varint);
        if (rc) st.SkipWithError("pack failed");
        // Makes the compiler treat the packed bytes as used, so the work cannot be optimised away.
        benchmark::DoNotOptimize(buf.data());
    }
    // Every pass packs the same record, so the size left by the last pass stands for all of them.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * used));
    st.counters["packed_bytes"] = static_cast<double>(used);
}

void BM_Tessel_Unpack(benchmark::State& st, bool varint) {
    Sample& s = sample();
    std::vector<uint8_t> buf(kiln9_tessel::maxPackedSize<benchrec::World>(varint));
    uint64_t used = 0;
    if (s.world->packTLV(buf.data(), buf.size(), &used, varint)) st.SkipWithError("pack failed");
    auto out = std::make_unique<benchrec::World>();
    // The output is constructed once, outside the timing, so later passes decode over the values
    // of the pass before.
    out->construct();
    for (auto _ : st) {
        // Passes the packed length, not the buffer's size, so the decoder is not given the unused
        // tail.
        int rc = out->unpackTLV(buf.data(), used, nullptr);
        if (rc) st.SkipWithError("unpack failed");
        benchmark::DoNotOptimize(out.get());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * used));
    st.counters["packed_bytes"] = static_cast<double>(used);
}

void BM_Protobuf_Serialize(benchmark::State& st) {
    Sample& s = sample();
    // The buffer has 64 bytes to spare, but throughput is worked out from the exact encoded size
    // in used.
    std::vector<uint8_t> buf(s.mirror.ByteSizeLong() + 64);
    size_t used = s.mirror.ByteSizeLong();
    for (auto _ : st) {
        bool ok = s.mirror.SerializeToArray(buf.data(), static_cast<int>(buf.size()));
        if (!ok) st.SkipWithError("serialize failed");
        benchmark::DoNotOptimize(buf.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * used));
    st.counters["packed_bytes"] = static_cast<double>(used);
}

void BM_Protobuf_Parse(benchmark::State& st) {
    Sample& s = sample();
    std::string bytes = s.mirror.SerializeAsString();
    // Parsing clears the message first but can keep memory it already owns, so passes after the
    // first need fewer allocations than a new message would.
    benchmirror::World out;
    for (auto _ : st) {
        bool ok = out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        if (!ok) st.SkipWithError("parse failed");
        benchmark::DoNotOptimize(&out);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes.size()));
    st.counters["packed_bytes"] = static_cast<double>(bytes.size());
}

// The varint pack of the sample over Protocol Buffers' serialize, alternating in the same run.
void BM_CodecPackVsProtobuf(benchmark::State& st) {
    Sample& s = sample();
    // The bound is asked for with true because the varint form is the one compared here.
    bench::packVsSerialize(st, *s.world, s.mirror, kiln9_tessel::maxPackedSize<benchrec::World>(true), "us");
}

// The varint unpack of the sample over Protocol Buffers' parse into a reused message, alternating
// in the same run.
void BM_CodecUnpackVsProtobuf(benchmark::State& st) {
    Sample& s = sample();
    bench::unpackVsParse<benchrec::World, benchmirror::World>(st, *s.world, s.mirror,
                                                              kiln9_tessel::maxPackedSize<benchrec::World>(true), "us");
}

}  // namespace

// The text after the function names the variant, and the last argument becomes its varint
// parameter.
BENCHMARK_CAPTURE(BM_Tessel_Pack, varint, true);
BENCHMARK_CAPTURE(BM_Tessel_Pack, fixed, false);
BENCHMARK(BM_Protobuf_Serialize);
BENCHMARK_CAPTURE(BM_Tessel_Unpack, varint, true);
BENCHMARK_CAPTURE(BM_Tessel_Unpack, fixed, false);
BENCHMARK(BM_Protobuf_Parse);
BENCHMARK(BM_CodecPackVsProtobuf)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_CodecUnpackVsProtobuf)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
