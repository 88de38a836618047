// The game on the headless host, online: our own game server runs in-process behind the
// connector's in-memory transport on the four login ports of loopback, with the demo's seeded
// state; the host answers the platform sign-in with a token of its options. A new player's record
// wants its first ranking refresh, so the game logs in on the title screen and fetches the pages:
// the seeded players' names land in the ranking tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/frame_boot/BootFixture.h"
#include "tools/gameserver/core/GameServer.h"
#include "tools/gameserver/core/MemoryFront.h"

namespace online_host_test {
namespace {

using boot_test::CountLines;
using boot_test::FindLine;

// The agreement's two documents accepted, then the title screen for a while.
constexpr const char* kTitleScript = "frame 1280 720\nframes 900\nat 10 tap 760 80\nat 20 tap 760 80\n";
constexpr const char* kToken = "host-test-token";

class OnlineHost : public ::testing::Test {
protected:
    void SetUp() override {
        gameserver::Config config;
        config.trace = [this](const std::string& line) { serverTrace.push_back(line); };
        server = std::make_unique<gameserver::GameServer>(config);
        std::string error;
        ASSERT_TRUE(
            server->MutableState().Load((boot_test::SourceDir() / "tools/gameserver/demo_state.json").string(), &error))
            << error;
        ASSERT_EQ(server->State().accounts.size(), 3u);
        std::vector<std::string> addresses;
        for (int port : {10005, 10006, 10007, 10009}) addresses.push_back("127.0.0.1:" + std::to_string(port));
        front = gameserver::MemoryFront::Attach(*server, addresses);
    }
    void TearDown() override { NVesper::DetachAllMemoryPeers(); }

    int Run(const std::string& token) {
        host::Options opt;
        opt.packageDir = boot_test::PackageDir();
        opt.scriptText = kTitleScript;
        opt.outDir = test_support::scratchFolder("online_host").string();
        opt.signInToken = token;
        PlatRandomForgetSeeds();
        const int rc = host.run(opt);
        std::filesystem::remove_all(opt.outDir);
        return rc;
    }

    std::unique_ptr<gameserver::GameServer> server;
    std::shared_ptr<gameserver::MemoryFront> front;
    std::vector<std::string> serverTrace;
    host::Host host;
};

TEST_F(OnlineHost, TheTitleLogsInAndTheRankingRefreshBringsTheSeededPlayers) {
    ASSERT_EQ(Run(kToken), 0);
    const auto& t = host.trace();
    if (::testing::Test::HasFailure() || std::getenv("SHOW_TRACE"))
        for (const std::string& line : t) std::printf("%s\n", line.c_str());
    long at = -1;
    for (const char* step : {"sign-in answered", "login: handshake to 127.0.0.1:", "login: logged in",
                             "online: ranking table 8: 3 rows, first \"Wren\"", "online: ranking refresh done"}) {
        const long found = FindLine(t, step, size_t(at + 1));
        EXPECT_GT(found, at) << step;
        if (found >= 0) at = found;
    }
    EXPECT_EQ(CountLines(t, "online: ranking table"), 10);
    EXPECT_EQ(CountLines(t, kToken), 0);  // the token is never traced
    EXPECT_EQ(CountLines(t, "error"), 0);
    // The server made the new player's account and character.
    ASSERT_EQ(server->State().accounts.size(), 4u);
    const gameserver::Account* mine = server->MutableState().FindToken(kToken);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->character, 4);
    EXPECT_FALSE(mine->name.empty());
    EXPECT_EQ(server->GetStats().malformedIn, 0);
}

// The online demo's script, as `make demo-online` makes it: the demo's first session with its
// stage jump to 8 changed to stage 4 (a main-line stage whose score is reported), without its
// pictures. Its result screen lists the seeded players of stage 4's table, fetched on the title,
// and its score reaches the server while the result screen is shown.
std::string OnlineDemoScript() {
    std::ifstream in(boot_test::SourceDir() / "data/demo.script");
    std::string text, line;
    while (std::getline(in, line)) {
        if (line.find("picture") != std::string::npos) continue;
        const std::string jump = " gm 1 8";
        if (line.size() > jump.size() && line.compare(line.size() - jump.size(), jump.size(), jump) == 0)
            line.replace(line.size() - 1, 1, "4");
        text += line + "\n";
    }
    return text;
}

TEST_F(OnlineHost, TheOnlineDemoShowsTheSeededPlayersOnTheResultScreenAndReportsTheScore) {
    host::Options opt;
    opt.packageDir = boot_test::PackageDir();
    opt.scriptText = OnlineDemoScript();
    ASSERT_NE(opt.scriptText.find("gm 1 4"), std::string::npos);
    opt.outDir = test_support::scratchFolder("online_host_demo").string();
    opt.signInToken = kToken;
    PlatRandomForgetSeeds();
    ASSERT_EQ(host.run(opt), 0);
    std::filesystem::remove_all(opt.outDir);
    const auto& t = host.trace();
    if (::testing::Test::HasFailure() || std::getenv("SHOW_TRACE"))
        for (const std::string& line : t) std::printf("%s\n", line.c_str());
    EXPECT_EQ(CountLines(t, "error"), 0);
    const gameserver::Account* mine = server->MutableState().FindToken(kToken);
    ASSERT_NE(mine, nullptr);
    ASSERT_FALSE(mine->name.empty());
    // The refresh on the title brought stage 4's table (Wren 9040, Hollis 6540, Marigold 3240).
    // The clear of stage 4 (5000) ranks the player third in it, and the result screen's list opens
    // at the player's own rank: the player's row, then the seeded Marigold. The score is confirmed
    // while the screen is shown, before the script's end (the back key on the title).
    long at = -1;
    const std::string own = "result: ranking row 3 \"" + mine->name + "\"";
    for (const std::string& step :
         {std::string("online: ranking table 4: 3 rows, first \"Wren\""), std::string("online: ranking refresh done"),
          std::string("record: stage 4 booked as cleared (state 12, kills 2, score 5000)"), own,
          std::string("result: ranking row 4 \"Marigold\""), std::string("result: ranking row 5 \"\""),
          std::string("online: score 5000 of ranking table 4 confirmed"),
          std::string("online: ranking table 4: 4 rows, first \"Wren\""),
          std::string("sign-in bridge: application stop requested")}) {
        const long found = FindLine(t, step, size_t(at + 1));
        EXPECT_GT(found, at) << step;
        if (found >= 0) at = found;
    }
    EXPECT_EQ(FindLine(t, "result: ranking row 1 "), -1);  // above the window the list opens with
    EXPECT_EQ(CountLines(t, "result: ranking row "), 10);
    // The server holds the new player's stage 4 score (type 204) as the game confirmed it.
    ASSERT_EQ(mine->scores.count(204), 1u);
    EXPECT_EQ(mine->scores.at(204), 5000u);
    EXPECT_EQ(mine->scores.size(), 1u);  // stage 1 is booked in a table never reported
    EXPECT_EQ(CountLines(t, kToken), 0);
}

// The server tool on loopback with the seeded state, started and stopped by its process id.
class ServerTool {
public:
    explicit ServerTool(const std::string& folder) : state_(folder + "/state.json"), pidFile_(folder + "/pid") {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(boot_test::SourceDir() / "tools/gameserver/demo_state.json", state_,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(pidFile_);
        const std::string tool = GAMESERVER_TOOL;
        std::vector<std::string> args = {tool, "--lockstep", "--state", state_, "--pid-file", pidFile_};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        for (int i = 0; i < 400 && pid_ > 0 && !Listening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~ServerTool() { Stop(); }
    bool Listening() const { return std::filesystem::exists(pidFile_) && std::filesystem::file_size(pidFile_) > 0; }
    // SIGTERM to the process id it wrote; true when it ended by itself with 0.
    bool Stop() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    gameserver::ServerState State() const {
        gameserver::ServerState s;
        std::string error;
        EXPECT_TRUE(s.Load(state_, &error)) << error;
        return s;
    }

private:
    std::string state_, pidFile_;
    pid_t pid_ = -1;
};

#ifdef GAMESERVER_TOOL
TEST_F(OnlineHost, OverLoopbackInLockstepTheSameRunGivesTheSameTrace) {
    NVesper::DetachAllMemoryPeers();  // the real sockets this time
    const std::string folder = test_support::scratchFolder("online_host_tool").string();
    std::vector<std::string> traces[2];
    for (auto& trace : traces) {
        ServerTool tool(folder);
        ASSERT_TRUE(tool.Listening());
        host::Host h;
        host::Options opt;
        opt.packageDir = boot_test::PackageDir();
        opt.scriptText = kTitleScript;
        opt.outDir = folder + "/out";
        opt.signInToken = kToken;
        opt.onlineLockstep = true;
        PlatRandomForgetSeeds();
        ASSERT_EQ(h.run(opt), 0);
        trace = h.trace();
        EXPECT_TRUE(tool.Stop());
        const gameserver::ServerState state = tool.State();
        ASSERT_EQ(state.accounts.size(), 4u);
        EXPECT_EQ(state.accounts[3].tokenDigest, gameserver::ServerState::TokenDigest(kToken));
    }
    std::filesystem::remove_all(folder);
    EXPECT_GE(FindLine(traces[0], "online: ranking refresh done"), 0);
    EXPECT_EQ(CountLines(traces[0], "online: ranking table"), 10);
    EXPECT_EQ(traces[0], traces[1]);
}
#endif

TEST_F(OnlineHost, WithoutATokenTheGameStaysOffline) {
    ASSERT_EQ(Run(""), 0);
    EXPECT_EQ(FindLine(host.trace(), "login: logged in"), -1);
    EXPECT_EQ(FindLine(host.trace(), "sign-in answered"), -1);
    EXPECT_EQ(server->GetStats().hellos, 0);
    EXPECT_EQ(server->State().accounts.size(), 3u);
}

}  // namespace
}  // namespace online_host_test
