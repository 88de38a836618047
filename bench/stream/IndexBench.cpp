// The pack index: lookups by name (digest and probe) over 20,000 names with hits and misses
// mixed, and the rebuild of a 65,000-entry index (it runs inside a frame).
// Targets: a lookup within 1 us; the rebuild under 10 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Common/CommonDOVLib.h"
#include "Stream/FileManagerLight.h"
#include "Stream/PackIndex.h"

namespace {

std::string nameOf(size_t i) {
    return "game_field/config/stage_" + std::to_string(i % 97) + "/object_table_" + std::to_string(i) + ".slk";
}

std::vector<unsigned char> indexOf(size_t n, uint32_t* slots) {
    std::vector<PackIndex::Record> recs(n);
    for (size_t i = 0; i < n; i++) {
        pack_index::NameDigest(nameOf(i).c_str(), recs[i].digest);
        recs[i].duplicate = 0;
    }
    CommonDOVLib lib;
    return PackIndex::BuildFileAuto(lib, recs, 0, slots);
}

// Half the names are in the index, half are not, in a shuffled order.
std::vector<std::string> queries(size_t n) {
    std::vector<std::string> q;
    for (size_t i = 0; i < n; i++) q.push_back(nameOf(i % 2 ? i : i + 1000000));
    std::mt19937 rng(7);
    std::shuffle(q.begin(), q.end(), rng);
    return q;
}

void BM_IndexLookupByName(benchmark::State& state) {
    const size_t n = 20000;
    uint32_t slots = 0;
    auto file = indexOf(n, &slots);
    CommonDOVLib lib;
    PackIndex idx;
    uint32_t v;
    idx.Load(lib, file.data(), file.size(), v);
    auto q = queries(n);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        unsigned char d[16];
        pack_index::NameDigest(q[i].c_str(), d);
        bool found;
        benchmark::DoNotOptimize(idx.Lookup(d, &found));
        hits += found;
        if (++i == q.size()) i = 0;
    }
    state.counters["slots"] = slots;
    state.counters["hit_share"] = (double)hits / (double)state.iterations();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexLookupByName);

// The same through the file manager (its lock and current digest), as every file operation does.
void BM_FileManagerGetFileHash(benchmark::State& state) {
    const size_t n = 20000;
    uint32_t slots = 0;
    auto file = indexOf(n, &slots);
    CFileManagerLight fm;
    uint32_t v;
    fm.index().Load(fm, file.data(), file.size(), v);
    auto q = queries(n);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fm.GetFileHash(q[i].c_str(), nullptr));
        if (++i == q.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileManagerGetFileHash);

void BM_IndexRebuild65000(benchmark::State& state) {
    uint32_t slots = 0;
    auto file = indexOf(65000, &slots);
    CommonDOVLib lib;
    PackIndex idx;
    uint32_t v;
    for (auto _ : state) {
        state.PauseTiming();
        idx.Clean();
        idx.Load(lib, file.data(), file.size(), v);
        idx.setRebuildFlag();
        state.ResumeTiming();
        benchmark::DoNotOptimize(idx.RebuildIfFlagged());
    }
    state.counters["entries"] = idx.entryCount() - 1;
    state.counters["slots_after"] = idx.slotCount();
    state.SetLabel("from " + std::to_string(slots) + " slots");
}
BENCHMARK(BM_IndexRebuild65000)->Unit(benchmark::kMillisecond);

}  // namespace
