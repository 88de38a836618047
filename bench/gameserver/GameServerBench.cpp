// What a report of 8 KB costs the server with N reports stored: answered through the journal (the
// fold into the state file past the bound included), and, for comparison, one writing of the
// whole state file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "Protocol/CsPkg.h"
#include "tools/gameserver/core/GameServer.h"

namespace {

namespace Cmd = pelmobile::CsCmd;

// Discards whatever the server sends back, so a timed frame carries no transport cost.
struct Null : gameserver::Connection {
    void Answer(int32_t) override {}
    void Send(const void*, size_t) override {}
    void SendRaw(const void*, size_t) override {}
    void Close(int) override {}
};

// The package is zeroed first, so any field that `fill` leaves alone goes out as zero. Packing
// writes into a 32767-byte buffer, which is then cut to the `used` count that packTLV reports.
std::string Pack(int32_t cmd, int32_t seq, void (*fill)(pelmobile::CsPkg&)) {
    auto pkg = std::make_unique<pelmobile::CsPkg>();
    std::memset(static_cast<void*>(pkg.get()), 0, sizeof *pkg);
    pkg->head.cmd = cmd;
    pkg->head.seq = seq;
    fill(*pkg);
    std::string bytes(32767, '\0');
    uint64_t used = 0;
    pkg->packTLV(bytes.data(), bytes.size(), &used, true);
    bytes.resize(used);
    return bytes;
}

struct Fixture {
    std::string path = (std::filesystem::temp_directory_path() / "gameserver_bench.json").string();
    std::unique_ptr<gameserver::GameServer> server;
    Null link;

    explicit Fixture(int64_t stored) {
        // State file and journal both go before the server is built, so reports left by an earlier
        // run can't add to `stored`.
        std::filesystem::remove(path);
        std::filesystem::remove(gameserver::ServerState::JournalPath(path));
        gameserver::Config config;
        config.statePath = path;
        server = std::make_unique<gameserver::GameServer>(config);
        // Seeds go straight into the state rather than through frames: 1000 of them hold 8,192,000
        // bytes of text.
        for (int64_t i = 0; i < stored; ++i)
            server->MutableState().reports.push_back({1, "stage_play_info", std::string(8192, 'r')});
        server->SaveState();
        NVesper::wire::Hello hello;
        hello.deviceId = "0ABC";
        server->OnHello(1, link, hello);
        // The validity check takes sequence number 1 on the connection that has just said hello;
        // later frames reuse that connection.
        Frame(Pack(Cmd::c2SCheckValidity, 1,
                   [](pelmobile::CsPkg& p) { std::strcpy(p.body.c2SCheckValidity.token, "t"); }));
    }
    ~Fixture() {
        // The server goes first, while `link` still exists and before its files are deleted.
        server.reset();
        std::filesystem::remove(path);
        std::filesystem::remove(gameserver::ServerState::JournalPath(path));
    }
    void Frame(const std::string& bytes) {
        server->OnFrame(1, link, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
};

void BM_ReportAnswered(benchmark::State& state) {
    Fixture f(state.range(0));
    // Continues after the fixture's own frame, which used 1.
    int32_t seq = 2;
    for (auto _ : state) {
        // Packing is kept out of the timing; it repeats each pass because the sequence number
        // changes.
        state.PauseTiming();
        const std::string bytes = Pack(Cmd::c2SOSSReportReq, seq++, [](pelmobile::CsPkg& p) {
            std::strcpy(p.body.c2SOSSReportReq.table, "stage_play_info");
            p.body.c2SOSSReportReq.logData.len = 8192;
            std::memset(p.body.c2SOSSReportReq.logData.buf, 'x', 8192);
        });
        state.ResumeTiming();
        f.Frame(bytes);
    }
}
// The fixed count gives every case the same added load: 512 reports of 8192 bytes, 4 MB of log
// data.
BENCHMARK(BM_ReportAnswered)->Arg(0)->Arg(100)->Arg(1000)->Iterations(512)->Unit(benchmark::kMicrosecond);

void BM_WholeStateWritten(benchmark::State& state) {
    // No report arrives between saves, so the seeded count stays constant throughout.
    Fixture f(state.range(0));
    for (auto _ : state) f.server->SaveState();
}
BENCHMARK(BM_WholeStateWritten)->Arg(0)->Arg(100)->Arg(1000)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
