// The online game played against our own server in-process, measured in frames, bytes and packets
// (nothing here depends on the machine's speed; every run of a seed is the same run).
//
// BM_RankingRefresh/<loss per mille>: a returning player whose one job is the ranking refresh, from
// the first frame to the refresh done, over seeds 1 to 20; the counters give the median and the
// worst of the frames and of the bytes on the wire (both ways), and the login failures the run
// brought for a job left waiting.
//
// BM_PoolHighWater: 100,000 frames of the whole job cycle over and over (a new score, a play, the
// refresh raised each time the jobs are done) under 5 % loss with duplicates and delays; the
// packet manager's packets (pool and send queue) and their bytes are sampled every frame. The
// counters give the mark of the first 10,000 frames and the mark of the rest, which must not pass it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "tests/gameserver/OnlineFixture.h"

namespace {

using gameserver::Config;

// The suite's fixture, driven by hand outside the test runner.
class Bench : public gameserver_test::OnlineTest {
public:
    Bench() { SetUp(); }
    ~Bench() override { TearDown(); }
    void TestBody() override {}
    using OnlineTest::front;
    using OnlineTest::login;
    using OnlineTest::net;
    using OnlineTest::NewPlayer;
    using OnlineTest::Play;
    using OnlineTest::record;
    using OnlineTest::server;
    using OnlineTest::StartServer;
    void RefreshOnly() {
        record->rankingDue = true;
        record->getSysSave()->netUpdateTime[1] = 0;
        record->refreshFlags();
    }
    size_t Packets() const { return net->GetPool().size() + net->GetSendQueue().size(); }
};

struct Run {
    int frames = -1;
    int64_t bytes = 0;
    int stops = 0;
};

Run RefreshRun(int lossPerMille, uint64_t seed) {
    Bench b;
    Config config;
    config.faults.seed = seed;
    config.faults.lossPerMille = lossPerMille;
    b.StartServer(config);
    b.RefreshOnly();
    const auto played = b.Play(18000);
    return {played.frames, b.server->GetStats().bytesIn + b.server->GetStats().bytesOut, played.stops};
}

template <typename T>
T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_RankingRefresh(benchmark::State& state) {
    const int loss = int(state.range(0));
    std::vector<int> frames;
    std::vector<int64_t> bytes;
    int stops = 0, unfinished = 0;
    for (auto _ : state) {
        frames.clear();
        bytes.clear();
        stops = unfinished = 0;
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            const Run r = RefreshRun(loss, seed);
            if (r.frames < 0) ++unfinished;
            frames.push_back(r.frames < 0 ? 18000 : r.frames);
            bytes.push_back(r.bytes);
            stops = std::max(stops, r.stops);
        }
    }
    state.counters["frames_median"] = Median(frames);
    state.counters["frames_worst"] = *std::max_element(frames.begin(), frames.end());
    state.counters["bytes_median"] = double(Median(bytes));
    state.counters["bytes_worst"] = double(*std::max_element(bytes.begin(), bytes.end()));
    state.counters["stops_worst"] = stops;
    state.counters["unfinished"] = unfinished;
}
BENCHMARK(BM_RankingRefresh)->Arg(0)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PoolHighWater(benchmark::State& state) {
    constexpr int kFrames = 100000, kFirst = 10000;
    size_t firstPackets = 0, laterPackets = 0;
    int cycles = 0;
    for (auto _ : state) {
        Bench b;
        Config config;
        config.faults.seed = 7;
        config.faults.lossPerMille = 50;
        config.faults.duplicatePerMille = 50;
        config.faults.delayPerMille = 50;
        b.StartServer(config);
        b.NewPlayer("Mine");
        int frame = 0;
        while (frame < kFrames) {
            const auto played = b.Play(kFrames - frame, 60, [&] {
                const size_t n = b.Packets();
                size_t& mark = frame < kFirst ? firstPackets : laterPackets;
                mark = std::max(mark, n);
                ++frame;
            });
            if (played.frames < 0) break;
            ++cycles;
            // The jobs again: a better score on stage 3, a play to report, the refresh.
            _SAVE_INFO* save = b.record->getSysSave();
            save->evalutions[3].bestScore += 10;
            save->reportPending |= uint16_t(1u << 3);
            save->sysFlags |= sys_flags::kScoresToSend;
            _STAGE_PLAY entry{};
            entry.stageId = 3;
            entry.duration = 60;
            entry.time = 1700000000 + cycles;
            b.record->appendHistory(entry);
            b.RefreshOnly();
        }
    }
    state.counters["packets_first10k"] = double(firstPackets);
    state.counters["packets_after"] = double(laterPackets);
    state.counters["bytes_first10k"] = double(firstPackets * sizeof(pelmobile::CsPkg));
    state.counters["bytes_after"] = double(laterPackets * sizeof(pelmobile::CsPkg));
    state.counters["job_cycles"] = cycles;
    state.counters["mark_passed"] = laterPackets > firstPackets ? 1 : 0;
}
BENCHMARK(BM_PoolHighWater)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
