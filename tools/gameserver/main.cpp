// The reference game server on loopback: gameserver [options]. Serves the four login ports until
// SIGTERM or SIGINT, then closes every connection; the changes go to the state file and its journal (PATH.journal).
//   --state PATH        the state file (default gameserver_state.json; "" keeps it in memory)
//   --ports A,B,...     the ports (default 10005,10006,10007,10009)
//   --game-ver N        the only client version accepted (default: any)
//   --closed-list       unknown sign-in tokens are refused (5121) instead of getting an account
//   --score-limit N     reported scores above N get 6144
//   --page-url URL      the community page the init package carries
//   --seed N --loss N --silent-loss --delay N --duplicate N --reorder N
//                       seeded faults, rates per mille of the server's frames
//   --pid-file PATH     writes the process id there once listening
//   --trace             one line per event on stdout
//   --lockstep          ends the answer to each client frame with an empty frame (for a client
//                       that waits for it: game_host --online-lockstep)
//   --report            prints the state file's accounts, one line each, and exits (no ports):
//                       "account CHARACTER NAME digest DIGEST scores TYPE:SCORE,...", a name
//                       with a byte that is not printable text escaped as \xNN
// What one client may take (connections, hello and idle timeouts, output waiting, sessions and their
// grace time, the journal's bound) is gameserver::Limits as it stands in core/GameServer.h.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/GameServer.h"
#include "core/TcpFront.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

bool Number(const char* text, long long* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtoll(text, &end, 10);
    return text[0] && end && !*end && errno == 0;
}

int Usage(const char* why) {
    std::fprintf(stderr, "gameserver: %s (see the head of tools/gameserver/main.cpp)\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    gameserver::Config config;
    config.statePath = "gameserver_state.json";
    std::string ports = "10005,10006,10007,10009", pidFile;
    bool report = false, lockstep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        long long n = 0;
        auto numberArg = [&](long long lo, long long hi) {
            const char* v = value();
            return v && Number(v, &n) && n >= lo && n <= hi;
        };
        if (a == "--state") {
            const char* v = value();
            if (!v) return Usage("--state needs a path");
            config.statePath = v;
        } else if (a == "--ports") {
            const char* v = value();
            if (!v) return Usage("--ports needs a list");
            ports = v;
        } else if (a == "--pid-file") {
            const char* v = value();
            if (!v) return Usage("--pid-file needs a path");
            pidFile = v;
        } else if (a == "--page-url") {
            const char* v = value();
            if (!v) return Usage("--page-url needs an address");
            config.pageUrl = v;
        } else if (a == "--game-ver") {
            if (!numberArg(0, (1ll << 62))) return Usage("--game-ver needs a number");
            config.gameVer = uint64_t(n);
        } else if (a == "--score-limit") {
            if (!numberArg(0, 0xFFFFFFFFll)) return Usage("--score-limit needs a number");
            config.scoreLimit = uint32_t(n);
        } else if (a == "--seed") {
            if (!numberArg(0, (1ll << 62))) return Usage("--seed needs a number");
            config.faults.seed = uint64_t(n);
        } else if (a == "--loss" || a == "--delay" || a == "--duplicate" || a == "--reorder") {
            if (!numberArg(0, 1000)) return Usage("a rate is 0 to 1000 per mille");
            int& rate = a == "--loss"        ? config.faults.lossPerMille
                        : a == "--delay"     ? config.faults.delayPerMille
                        : a == "--duplicate" ? config.faults.duplicatePerMille
                                             : config.faults.reorderPerMille;
            rate = int(n);
        } else if (a == "--silent-loss") {
            config.faults.lossBreaks = false;
        } else if (a == "--closed-list") {
            config.closedList = true;
        } else if (a == "--lockstep") {
            lockstep = true;
        } else if (a == "--report") {
            report = true;
        } else if (a == "--trace") {
            config.trace = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    if (report) {
        // Read only: a report beside a running server leaves its files alone.
        gameserver::ServerState state;
        std::string error;
        if (!config.statePath.empty() && !state.Load(config.statePath, &error)) {
            std::fprintf(stderr, "gameserver: state file %s: %s\n", config.statePath.c_str(), error.c_str());
            return 1;
        }
        for (const gameserver::Account& account : state.accounts)
            std::printf("%s\n", gameserver::ServerState::ReportLine(account).c_str());
        return 0;
    }
    gameserver::GameServer server(config);
    if (!server.LoadedOk()) {
        std::fprintf(stderr, "gameserver: state file %s: %s\n", config.statePath.c_str(), server.LoadError().c_str());
        return 1;
    }
    gameserver::TcpFront front(server);
    front.SetLockstep(lockstep);
    size_t at = 0;
    while (at <= ports.size()) {
        const size_t comma = std::min(ports.find(',', at), ports.size());
        long long port = 0;
        if (!Number(ports.substr(at, comma - at).c_str(), &port) || port < 1 || port > 65535)
            return Usage("a port is 1 to 65535");
        std::string error;
        if (!front.Listen(uint16_t(port), &error)) {
            std::fprintf(stderr, "gameserver: port %lld: %s\n", port, error.c_str());
            return 1;
        }
        at = comma + 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    if (!pidFile.empty()) {
        if (std::FILE* f = std::fopen(pidFile.c_str(), "w")) {
            std::fprintf(f, "%d\n", int(::getpid()));
            std::fclose(f);
        }
    }
    std::printf("gameserver: listening on 127.0.0.1 ports %s\n", ports.c_str());
    std::fflush(stdout);
    while (!g_stop) front.Step(20);
    front.Shutdown();
    std::printf("gameserver: stopped\n");
    return 0;
}
