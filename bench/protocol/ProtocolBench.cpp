// Pack and unpack of four packets the game exchanges with its server (the heartbeat, a 100-row
// ranking page, a 1024-cell hot-point report and a 32 KB cloud record), in both forms, beside
// Protocol Buffers encoding the same messages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Protocol/CsPkg.h"
#include "bench/Alternate.h"
#include "packet_mirror.pb.h"

namespace {

using pelmobile::CsCmd::Id;

// One packet in both schemas, filled the same way.
struct Sample {
    std::unique_ptr<pelmobile::CsPkg> pkg = std::make_unique<pelmobile::CsPkg>();
    packetmirror::Pkg mirror;

    // The generator is seeded from the command, so a packet gets the same random sequence on each
    // run. Random values are drawn once into the packet and the mirror copies them from there; a
    // second draw for the mirror would give the two sides different contents and make the
    // comparison uneven.
    explicit Sample(Id cmd) {
        std::mt19937 rng(4700 + cmd);
        pelmobile::CsPkg& p = *pkg;
        p.construct();
        p.head.seq = 1234;
        p.head.cmd = cmd;
        // The length is set before any packing, so the mirror carries the head length alone here,
        // without the body's size.
        p.head.len = pelmobile::kPkgHeadLen;
        packetmirror::PkgHead* h = mirror.mutable_head();
        h->set_seq(p.head.seq);
        h->set_cmd(p.head.cmd);
        h->set_len(p.head.len);
        packetmirror::Body* b = mirror.mutable_body();
        switch (cmd) {
            case pelmobile::CsCmd::c2SPing:
                // The mirror already took 1234 as its sequence number above, so the zero has to be
                // written on both sides.
                p.head.seq = 0;
                h->set_seq(0);
                p.body.c2SPing.arg1 = 5;
                b->mutable_c2s_ping()->set_arg1(5);
                break;
            case pelmobile::CsCmd::s2CRankRsp: {
                pelmobile::S2CRankTopRsp& r = p.body.s2CRankRsp;
                packetmirror::RankTopRsp* m = b->mutable_s2c_rank_rsp();
                r.rankType = 202;
                r.selfRank.posType = 0;
                r.selfRank.posIndex = 37;
                r.selfRank.posPercent = 0.37f;
                r.selfRank.score = 81234;
                r.selfRank.scoreTime = 1767225600;
                r.selfRank.bestRank = 12;
                m->set_rank_type(r.rankType);
                packetmirror::UserRank* s = m->mutable_self_rank();
                s->set_pos_index(r.selfRank.posIndex);
                s->set_pos_percent(r.selfRank.posPercent);
                s->set_score(r.selfRank.score);
                s->set_score_time(r.selfRank.scoreTime);
                s->set_best_rank(r.selfRank.bestRank);
                // The count must match the number of rows filled below. A repeated field in
                // Protocol Buffers knows its own size, but the count is still set there so that
                // both messages carry this field.
                r.count = 100;
                m->set_count(100);
                for (int i = 0; i < 100; ++i) {
                    pelmobile::RankRecord& row = r.rankPage[i];
                    // The widening cast comes before the shift, so no high bits are lost where the
                    // generator's type has 32 bits. Two 32-bit draws, one moved up by 20, give ids
                    // of up to 52 bits.
                    row.userInfo.uid = (uint64_t(rng()) << 20) | rng();
                    std::snprintf(row.userInfo.name, sizeof row.userInfo.name, "reaper#%u", rng() % 10000);
                    row.userInfo.head = static_cast<int32_t>(rng() % 12);
                    // Scores fall by 1500 a row, from 200000 in row 0 to 200000 - 99 * 1500 =
                    // 51500 in row 99, so the unsigned subtraction never wraps and the order
                    // agrees with the rank numbers 1 to 100.
                    row.score = 200000u - static_cast<uint32_t>(i) * 1500u;
                    row.scoreTime = 1767225600 + rng() % 1000000;
                    row.rankNo = i + 1;
                    packetmirror::RankRecord* mr = m->add_rank_page();
                    packetmirror::RankUserInfo* u = mr->mutable_user_info();
                    u->set_uid(row.userInfo.uid);
                    u->set_name(row.userInfo.name);
                    u->set_head(row.userInfo.head);
                    mr->set_score(row.score);
                    mr->set_score_time(row.scoreTime);
                    mr->set_rank_no(row.rankNo);
                }
                break;
            }
            case pelmobile::CsCmd::c2SOSSHotPointReq: {
                pelmobile::CS2OSSHotPoint& r = p.body.c2SOSSHotPointReq;
                packetmirror::HotPoint* m = b->mutable_c2s_oss_hot_point_req();
                r.stageID = 5;
                r.endReason = 4;
                r.playDuration = 412;
                r.pointScale = 4;
                r.statCnt = 1024;
                m->set_stage_id(5);
                m->set_end_reason(4);
                m->set_play_duration(412);
                m->set_point_scale(4);
                m->set_stat_cnt(1024);
                for (int i = 0; i < 1024; ++i) {
                    // Two numbers share one index: 0 to 399 in the high half and 0 to 699 in the
                    // low 16 bits, which cannot overlap. For example 3 and 5 give 3 * 65536 + 5 =
                    // 196613; the largest, 26149563, still fits a positive int32_t.
                    r.pointIndex[i] = static_cast<int32_t>((rng() % 400) << 16 | (rng() % 700));
                    r.pointSuccCnt[i] = static_cast<int16_t>(rng() % 40);
                    r.pointFailCnt[i] = static_cast<int16_t>(rng() % 300);
                    m->add_point_index(r.pointIndex[i]);
                    m->add_point_succ_cnt(r.pointSuccCnt[i]);
                    m->add_point_fail_cnt(r.pointFailCnt[i]);
                }
                break;
            }
            case pelmobile::CsCmd::s2CGetRecord: {
                pelmobile::S2CRecord& r = p.body.s2CGetRecord;
                packetmirror::Record* m = b->mutable_s2c_get_record();
                r.seq = 7;
                // strcpy checks no bounds: the name field needs 10 bytes, nine characters and the
                // terminator.
                std::strcpy(r.name, "reaper#42");
                r.saveTime = 1767225600;
                r.record.len = 32768;
                for (int i = 0; i < 32768; ++i) r.record.buf[i] = static_cast<char>(rng());
                // This has to follow the random fill, which would otherwise overwrite the first
                // byte.
                r.record.buf[0] = 29;
                m->set_seq(r.seq);
                m->set_name(r.name);
                m->set_save_time(r.saveTime);
                m->mutable_record()->set_len(r.record.len);
                // The length is passed explicitly because the random bytes can include zeros;
                // building the string from the pointer alone would stop at the first one.
                m->mutable_record()->set_buf(std::string(r.record.buf, 32768));
                break;
            }
            default: break;
        }
    }
};

// The first call builds all four samples, whichever command it asks for, and they live until the
// program ends. The benchmarks call this before their loops, so the filling is not timed. They all
// share these objects, so a change made to one by a benchmark would show in those that run later.
Sample& sample(Id cmd) {
    static Sample ping(pelmobile::CsCmd::c2SPing);
    static Sample page(pelmobile::CsCmd::s2CRankRsp);
    static Sample hot(pelmobile::CsCmd::c2SOSSHotPointReq);
    static Sample record(pelmobile::CsCmd::s2CGetRecord);
    switch (cmd) {
        case pelmobile::CsCmd::s2CRankRsp: return page;
        case pelmobile::CsCmd::c2SOSSHotPointReq: return hot;
        case pelmobile::CsCmd::s2CGetRecord: return record;
        // Besides the heartbeat this catches unknown commands: a new packet without its own static
        // and case here would be measured as a heartbeat under its own name.
        default: return ping;
    }
}

// Room for every sample (the cloud record's packet is just over 32 KB).
constexpr size_t kBufferSize = 1 << 16;

void BM_Tessel_Pack(benchmark::State& st, Id cmd, bool varint) {
    Sample& s = sample(cmd);
    std::vector<uint8_t> buf(kBufferSize);
    uint64_t used = 0;
    for (auto _ : st) {
        // packTLV returns 0 on success and leaves the packed size in used, which the byte counters
        // below rely on.
        int rc = s.pkg->packTLV(buf.data(), buf.size(), &used, varint);
        if (rc) st.SkipWithError("pack failed");
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    // Throughput counts the bytes of the form being measured. A more compact form can thus show
    // fewer bytes per second at the same time per packet, so compare times across forms, with
    // packed_bytes beside them.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * used));
    st.counters["packed_bytes"] = static_cast<double>(used);
}

void BM_Tessel_Unpack(benchmark::State& st, Id cmd, bool varint) {
    Sample& s = sample(cmd);
    std::vector<uint8_t> buf(kBufferSize);
    uint64_t used = 0;
    // Packing happens once, outside the timing. If it fails, the skip set here keeps the loop
    // below from running at all.
    if (s.pkg->packTLV(buf.data(), buf.size(), &used, varint)) st.SkipWithError("pack failed");
    // One output packet is constructed up front and unpacked into again on each pass, so neither
    // its allocation nor construct() is timed.
    auto out = std::make_unique<pelmobile::CsPkg>();
    out->construct();
    for (auto _ : st) {
        // Only the packed bytes are offered, not the whole 64 KB buffer. The call takes no varint
        // flag, so both forms go through it alike.
        int rc = out->unpackTLV(buf.data(), used, nullptr);
        if (rc) st.SkipWithError("unpack failed");
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * used));
    st.counters["packed_bytes"] = static_cast<double>(used);
}

void BM_Protobuf_Serialize(benchmark::State& st, Id cmd) {
    Sample& s = sample(cmd);
    std::vector<uint8_t> buf(kBufferSize);
    // The mirror does not change during the loop, so its size is taken once. SerializeToArray
    // still works out the size itself on each pass, and that is part of the measured time.
    const size_t used = s.mirror.ByteSizeLong();
    for (auto _ : st) {
        bool ok = s.mirror.SerializeToArray(buf.data(), static_cast<int>(buf.size()));
        if (!ok) st.SkipWithError("serialize failed");
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * used));
    st.counters["packed_bytes"] = static_cast<double>(used);
}

void BM_Protobuf_Parse(benchmark::State& st, Id cmd) {
    Sample& s = sample(cmd);
    const std::string bytes = s.mirror.SerializeAsString();
    packetmirror::Pkg out;
    for (auto _ : st) {
        // ParseFromArray clears the message before reading, so repeated rows do not pile up from
        // pass to pass, while memory the message already holds can be reused.
        bool ok = out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        if (!ok) st.SkipWithError("parse failed");
        benchmark::DoNotOptimize(&out);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes.size()));
    st.counters["packed_bytes"] = static_cast<double>(bytes.size());
}

// The varint pack of a packet over Protocol Buffers' serialize, and its unpack over the parse,
// each pair alternating in one benchmark.
void BM_TesselPackVsProtobuf(benchmark::State& st, Id cmd) {
    Sample& s = sample(cmd);
    bench::packVsSerialize(st, *s.pkg, s.mirror, kBufferSize, "us");
}

void BM_TesselUnpackVsProtobuf(benchmark::State& st, Id cmd) {
    Sample& s = sample(cmd);
    bench::unpackVsParse<pelmobile::CsPkg, packetmirror::Pkg>(st, *s.pkg, s.mirror, kBufferSize, "us");
}

// Registers eight benchmarks for one packet. The name must be a plain identifier, since suffixes
// are pasted to it: heartbeat gives BM_Tessel_Pack/heartbeat_varint. The last line brings its own
// semicolon, so the uses below have none.
#define PROTOCOL_BENCH(name, cmd)                                  \
    BENCHMARK_CAPTURE(BM_Tessel_Pack, name##_varint, cmd, true);   \
    BENCHMARK_CAPTURE(BM_Tessel_Pack, name##_fixed, cmd, false);   \
    BENCHMARK_CAPTURE(BM_Protobuf_Serialize, name, cmd);           \
    BENCHMARK_CAPTURE(BM_Tessel_Unpack, name##_varint, cmd, true); \
    BENCHMARK_CAPTURE(BM_Tessel_Unpack, name##_fixed, cmd, false); \
    BENCHMARK_CAPTURE(BM_Protobuf_Parse, name, cmd);               \
    BENCHMARK_CAPTURE(BM_TesselPackVsProtobuf, name, cmd);         \
    BENCHMARK_CAPTURE(BM_TesselUnpackVsProtobuf, name, cmd);

// Four packets give 32 benchmarks. Adding another takes a case in Sample that fills both schemas,
// a static and a case in sample(), a packed size within kBufferSize, and a line here.
PROTOCOL_BENCH(heartbeat, pelmobile::CsCmd::c2SPing)
PROTOCOL_BENCH(rank_page_100, pelmobile::CsCmd::s2CRankRsp)
PROTOCOL_BENCH(hot_points_1024, pelmobile::CsCmd::c2SOSSHotPointReq)
PROTOCOL_BENCH(cloud_record_32k, pelmobile::CsCmd::s2CGetRecord)

}  // namespace
