// The server killed at any moment of a run of requests loses none it answered: a server in a child
// process answers requests as fast as it can and tells each answer to the test, the test kills it
// without warning, starts it again from its files, and finds every answered change.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "CoreFixture.h"

namespace gameserver_test {
namespace {

namespace Cmd = pelmobile::CsCmd;

// Each request k changes one thing: k % 3 == 0 the cloud record, 1 the best score, 2 a report.
std::string Request(int k) {
    return Packed(k % 3 == 0   ? Cmd::c2SSetRecord
                  : k % 3 == 1 ? Cmd::c2SReportScore
                               : Cmd::c2SOSSReportReq,
                  k + 1, [k](pelmobile::CsPkg& p) {
                      const std::string text = std::to_string(k);
                      if (k % 3 == 0) {
                          p.body.c2SSetRecord.record.len = int32_t(text.size());
                          std::memcpy(p.body.c2SSetRecord.record.buf, text.data(), text.size());
                      } else if (k % 3 == 1) {
                          p.body.c2SReportScore.type = 203;
                          p.body.c2SReportScore.score = uint32_t(k);
                      } else {
                          std::strcpy(p.body.c2SOSSReportReq.table, "stage_play_info");
                          p.body.c2SOSSReportReq.logData.len = int32_t(text.size());
                          std::memcpy(p.body.c2SOSSReportReq.logData.buf, text.data(), text.size());
                      }
                  });
}

// The child: serves requests first..first+99999 and writes the number of each one answered.
[[noreturn]] void Serve(const std::string& path, int first, int out) {
    struct Acks : gameserver::Connection {
        int fd = -1, k = 0;
        void Answer(int32_t) override {}
        void Send(const void* data, size_t size) override {
            auto pkg = Unpacked(data, size);
            if (!pkg || pkg->head.cmd == Cmd::s2CErr) _exit(3);
            if (k > 0 && ::write(fd, &k, sizeof k) != ssize_t(sizeof k)) _exit(4);
        }
        void SendRaw(const void*, size_t) override {}
        void Close(int) override {}
    } acks;
    acks.fd = out;
    gameserver::Config config;
    config.statePath = path;
    config.limits.journalCompactBytes = 2048;  // folded every few dozen changes
    gameserver::GameServer server(config);
    if (!server.LoadedOk()) _exit(2);
    NVesper::wire::Hello hello;
    hello.deviceId = "0ABC";
    server.OnHello(1, acks, hello);
    const std::string check = Packed(Cmd::c2SCheckValidity, 1,
                                     [](pelmobile::CsPkg& p) { std::strcpy(p.body.c2SCheckValidity.token, "tok"); });
    server.OnFrame(1, acks, reinterpret_cast<const unsigned char*>(check.data()), check.size());
    for (int k = first; k < first + 100000; ++k) {
        const std::string bytes = Request(k);
        acks.k = k;
        server.OnFrame(1, acks, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    _exit(0);
}

TEST(Journal, AKilledServerLosesNoAnsweredChange) {
    const std::string path = (std::filesystem::temp_directory_path() / "gameserver_journal_kill.json").string();
    std::filesystem::remove(path);
    std::filesystem::remove(gameserver::ServerState::JournalPath(path));
    std::vector<int> answered;
    // Killed after 40, 333 and 1000 answers: in the middle of a line, of a fold, of a reply.
    int round = 0;
    for (int killAfter : {40, 333, 1000}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            Serve(path, ++round * 1'000'000, fds[1]);
        }
        ++round;
        ::close(fds[1]);
        bool killed = false;
        int got = 0;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 20'000) <= 0) break;  // bounded: a stuck child fails the test below
            int k = 0;
            if (::read(fds[0], &k, sizeof k) != ssize_t(sizeof k)) break;  // the child is gone
            answered.push_back(k);
            if (++got == killAfter && !killed) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
        }
        ::close(fds[0]);
        int status = 0;
        if (!killed) ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(killed) << "the server ended by itself after " << got << " answers, status " << status;

        gameserver::ServerState state;
        std::string error;
        ASSERT_TRUE(state.Load(path, &error)) << error;
        ASSERT_EQ(state.accounts.size(), 1u);
        const gameserver::Account& account = state.accounts[0];
        std::set<std::string> logs;
        for (const gameserver::Report& r : state.reports) logs.insert(r.log);
        int lastCloud = 0;
        uint32_t bestScore = 0;
        for (int k : answered) {
            if (k % 3 == 0) lastCloud = std::max(lastCloud, k);
            if (k % 3 == 1) bestScore = std::max(bestScore, uint32_t(k));
            if (k % 3 == 2) {
                EXPECT_EQ(logs.count(std::to_string(k)), 1u) << "report " << k << " lost";
            }
        }
        EXPECT_GE(account.scores.count(203) ? account.scores.at(203) : 0u, bestScore);
        if (lastCloud > 0) {
            EXPECT_GE(std::stoi(account.cloud), lastCloud);
        }
        EXPECT_LE(state.reports.size(), answered.size());  // nothing applied twice
    }
    std::filesystem::remove(path);
    std::filesystem::remove(gameserver::ServerState::JournalPath(path));
}

// A journal belongs to the file it continues: a file put in place of that one (a seeded copy, a
// backup) does not get the old journal's changes, and the server's own file does.
TEST(Journal, AJournalIsAppliedOnlyToTheFileItContinues) {
    const std::string path = (std::filesystem::temp_directory_path() / "gameserver_journal_owner.json").string();
    gameserver::Config config;
    config.statePath = path;
    config.limits.journalCompactBytes = 1 << 20;                    // nothing folded while the first server runs
    const std::string seeded = gameserver::ServerState().ToJson();  // a seeded file, of no journal
    auto run = [&config, &path](const char* token) {
        gameserver::GameServer server(config);
        ASSERT_TRUE(server.LoadedOk()) << server.LoadError();
        Recorder link;
        NVesper::wire::Hello hello;
        hello.deviceId = "0ABC";
        server.OnHello(1, link, hello);
        const std::string check = Packed(Cmd::c2SCheckValidity, 1, [token](pelmobile::CsPkg& p) {
            std::strcpy(p.body.c2SCheckValidity.token, token);
        });
        server.OnFrame(1, link, reinterpret_cast<const unsigned char*>(check.data()), check.size());
        ASSERT_EQ(link.got.back()->head.cmd, Cmd::s2CInitPkg);
        ASSERT_TRUE(std::filesystem::exists(gameserver::ServerState::JournalPath(path)));
    };
    auto accounts = [&] {
        gameserver::ServerState state;
        std::string error;
        EXPECT_TRUE(state.Load(path, &error)) << error;
        return state.accounts.size();
    };
    std::filesystem::remove(path);
    std::filesystem::remove(gameserver::ServerState::JournalPath(path));
    run("first");  // killed, in effect: its change is only in the journal
    EXPECT_EQ(accounts(), 1u);
    { std::ofstream(path, std::ios::trunc) << seeded; }  // the seeded file put back
    EXPECT_EQ(accounts(), 0u);
    run("second");
    EXPECT_EQ(accounts(), 1u);
    run("third");  // the server's own file and journal: both accounts
    EXPECT_EQ(accounts(), 2u);
    std::filesystem::remove(path);
    std::filesystem::remove(gameserver::ServerState::JournalPath(path));
}

}  // namespace
}  // namespace gameserver_test
