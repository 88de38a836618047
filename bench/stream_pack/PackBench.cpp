// The archive layer against plain file reads, and the latency of a queued read.
//
// BM_ArchiveRead/N    one packaged file of N bytes through the file manager: the archives, the
//                     shared-copy lookup and a synchronous read with a malloc'ed buffer
// BM_PlainRead/N      the same bytes from a file of their own: open, read into a malloc'ed
//                     buffer, close
// BM_AsyncReadFramed  from queuing a read right after a frame's delivery pass to its completion,
//                     with passes every 16.667 ms (one frame): the target is one frame + 5 ms
// BM_AsyncReadPolled  the same with a delivery pass as often as possible: how long the file
//                     thread takes to pick the entry up and read it (the idle thread sleeps 5 ms)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Packer.h"
#include "Platform/Android/JniBridge.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
    fs::path root;
    std::unique_ptr<CFileManagerSkein> fm;
    Setup() {
        root = fs::temp_directory_path() / ("bench_pack_" + std::to_string(::getpid()));
        fs::remove_all(root);
        std::string big(1 << 20, '\0'), small(4096, '\0');
        for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 131 + 7);
        for (size_t i = 0; i < small.size(); i++) small[i] = (char)(i * 17 + 3);
        write("data/game_field/big.bin", big);
        write("data/game_field/small.bin", small);
        for (int i = 0; i < 200; i++) write("data/game_field/filler/f" + std::to_string(i) + ".txt", std::to_string(i));
        write("plain/big.bin", big);
        write("plain/small.bin", small);
        packer::Options o;
        o.dataDir = (root / "data").string();
        o.outDir = (root / "obb").string();
        if (!packer::Pack(o).ok) std::abort();
        fs::create_directories(root / "pkg");
        android::JavaSide::get().reset();
        android::JavaSide::get().with([&](android::JavaState& s) {
            s.packageDir = (root / "pkg").string();
            s.obbDir = (root / "obb").string() + "/";
            s.filesDir = (root / "files").string();
        });
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        fm = std::make_unique<CFileManagerSkein>();
        fm->ReadSystemStart();
        fm->OpenGlobalDark(false);
        fm->ReadSystemIndex();
        if (!fm->ArchivesMounted()) std::abort();
    }
    ~Setup() {
        fm.reset();
        fs::remove_all(root);
    }
    void write(const std::string& rel, const std::string& bytes) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << bytes;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

const char* packagedName(int64_t n) { return n > 4096 ? "game_field/big.bin" : "game_field/small.bin"; }

void BM_ArchiveRead(benchmark::State& state) {
    Setup& s = setup();
    const char* name = packagedName(state.range(0));
    for (auto _ : state) {
        void* data = nullptr;
        unsigned n = s.fm->ReadFileSyncGuarded(name, nullptr, 0, 0, 0).Take(&data);
        if (n != (unsigned)state.range(0)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArchiveRead)->Arg(1 << 20)->Arg(4096);

void BM_PlainRead(benchmark::State& state) {
    Setup& s = setup();
    const std::string path = (s.root / "plain" / (state.range(0) > 4096 ? "big.bin" : "small.bin")).string();
    const size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char* buf = static_cast<char*>(std::malloc(size));
        size_t got = 0;
        while (got < size) {
            ssize_t r = ::read(fd, buf + got, size - got);
            if (r <= 0) break;
            got += (size_t)r;
        }
        ::close(fd);
        if (got != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf);
        std::free(buf);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainRead)->Arg(1 << 20)->Arg(4096);

struct Waiter : CFileCallback {
    ~Waiter() override { CancelFileTasks(); }
    void IOFinish(IO_OPERATION_RESULT, unsigned, void* data, unsigned) override {
        std::free(data);
        done = true;
        at = std::chrono::steady_clock::now();
    }
    void IODealThread(unsigned, unsigned) override {}
    bool done = false;
    std::chrono::steady_clock::time_point at;
};

void asyncLatency(benchmark::State& state, bool framed) {
    Setup& s = setup();
    const auto frame = std::chrono::microseconds(16667);
    Waiter w;
    double worst = 0;
    for (auto _ : state) {
        // Let the file thread go idle (its longest sleep), then queue right after a pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        s.fm->ReadSystemVsync();
        w.done = false;
        auto start = std::chrono::steady_clock::now();
        s.fm->ReadFileAsync("game_field/small.bin", nullptr, &w, 0, 0, 0, true);
        auto next = start + frame;
        while (!w.done) {
            if (framed) {
                std::this_thread::sleep_until(next);
                next += frame;
            }
            s.fm->ReadSystemVsync();
        }
        double secs = std::chrono::duration<double>(w.at - start).count();
        worst = std::max(worst, secs);
        state.SetIterationTime(secs);
    }
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["target_ms"] = 16.667 + 5.0;
}

void BM_AsyncReadFramed(benchmark::State& state) { asyncLatency(state, true); }
BENCHMARK(BM_AsyncReadFramed)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_AsyncReadPolled(benchmark::State& state) { asyncLatency(state, false); }
BENCHMARK(BM_AsyncReadPolled)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

}  // namespace
