// The server core on its own, through a recording connection: sessions, numbering, repeats, the
// validity check first, the proof's resend, and the state file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CoreFixture.h"

namespace gameserver_test {
namespace {

namespace Cmd = pelmobile::CsCmd;
using gameserver::GameServer;

class Core : public ::testing::Test {
protected:
    void Hello(int conn, bool reconnect, const char* key = "K1") {
        NVesper::wire::Hello h;
        h.reconnect = reconnect;
        h.deviceId = "0ABC";
        h.sessionKey = key;
        server.OnHello(conn, link, h);
    }
    void Frame(int conn, const std::string& bytes) {
        server.OnFrame(conn, link, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    void Check(int conn, int32_t seq) {
        Frame(conn, Packed(Cmd::c2SCheckValidity, seq,
                           [](pelmobile::CsPkg& p) { std::strcpy(p.body.c2SCheckValidity.token, "tok"); }));
    }
    const pelmobile::CsPkg& Last() const { return *link.got.back(); }

    GameServer server{gameserver::Config{}};
    Recorder link;
};

TEST_F(Core, SessionsNumberingRepeatsAndTheCheckFirst) {
    Hello(1, false);
    EXPECT_EQ(link.answers, std::vector<int32_t>{0});
    ASSERT_EQ(link.got.size(), 1u);
    EXPECT_EQ(Last().head.cmd, Cmd::s2CNotify);
    EXPECT_EQ(Last().body.s2CNotify.notify, 4864);
    EXPECT_EQ(Last().head.seq, 0);
    // Anything before the check gets 5123.
    Frame(1, Packed(Cmd::c2SGetRecord, 1));
    EXPECT_EQ(Last().head.cmd, Cmd::s2CErr);
    EXPECT_EQ(Last().body.s2CErr.err, 5123);
    EXPECT_EQ(Last().head.seq, 1);
    Check(1, 2);
    EXPECT_EQ(Last().head.cmd, Cmd::s2CInitPkg);
    EXPECT_EQ(Last().head.seq, 2);
    EXPECT_EQ(Last().body.s2CInitPkg.seq, 0);  // no character yet
    const size_t before = link.got.size();
    Check(1, 2);  // a repeat
    Check(1, 1);
    EXPECT_EQ(link.got.size(), before);
    EXPECT_EQ(server.GetStats().repeats, 2);
    Frame(1, "\x01\x02\x03");
    EXPECT_EQ(server.GetStats().malformedIn, 1);

    // A reconnect of the known session resumes it with the last client number; a proof brings
    // back everything numbered above it.
    Hello(2, true);
    EXPECT_EQ(Last().body.s2CNotify.notify, 4865);
    EXPECT_EQ(Last().body.s2CNotify.arg1, 2);
    Frame(2, Packed(Cmd::c2SProofSeq, 0, [](pelmobile::CsPkg& p) { p.body.c2SProofSeq.seq = 1; }));
    EXPECT_EQ(Last().head.cmd, Cmd::s2CInitPkg);
    EXPECT_EQ(Last().head.seq, 2);
    Frame(2, Packed(Cmd::c2SGetRecord, 3));
    EXPECT_EQ(Last().head.cmd, Cmd::s2CGetRecord);
    EXPECT_EQ(Last().head.seq, 3);
    // A connect hello starts again: numbering from 1, the check wanted again.
    Hello(3, false);
    EXPECT_EQ(Last().body.s2CNotify.notify, 4864);
    Frame(3, Packed(Cmd::c2SGetRecord, 1));
    EXPECT_EQ(Last().body.s2CErr.err, 5123);
    EXPECT_EQ(Last().head.seq, 1);
    // Refused and redirected hellos.
    server.MutableFaults().refuseHellos = 1;
    server.MutableFaults().otherEndpointHellos = 1;
    Hello(4, false);
    Hello(5, false);
    EXPECT_EQ(link.answers, (std::vector<int32_t>{0, 0, 0, 16, 103}));
}

TEST_F(Core, AClientThatStartedOverGetsNothingAgainAndAStoppedSessionEnds) {
    Hello(1, false);
    Check(1, 1);
    Frame(1, Packed(Cmd::c2SGetRecord, 2));
    Hello(2, true);
    Frame(2, Packed(Cmd::c2SProofSeq, 0, [](pelmobile::CsPkg& p) { p.body.c2SProofSeq.seq = 1; }));
    ASSERT_EQ(Last().head.cmd, Cmd::s2CGetRecord);  // sent again: above the number proved
    // A new login of the client counts from 0 again: the replies of the one before stay away.
    Hello(3, true);
    const size_t before = link.got.size();
    Frame(3, Packed(Cmd::c2SProofSeq, 0, [](pelmobile::CsPkg& p) { p.body.c2SProofSeq.seq = 0; }));
    EXPECT_EQ(link.got.size(), before);
    // A stop, then the close a few polls later; the session is over, the next hello starts one.
    server.OnClosed(1);
    server.OnClosed(2);
    EXPECT_EQ(server.StopConnections(5), 1);
    EXPECT_EQ(server.StopConnections(5), 0);  // already ending
    for (int i = 0; i < 10 && !link.closed; ++i) server.Poll(3, link);
    ASSERT_TRUE(link.closed);
    EXPECT_EQ(link.got[before]->head.cmd, Cmd::s2CStop);
    EXPECT_EQ(link.got[before]->body.s2CStop.reason, 5);
    EXPECT_EQ(server.SessionCount(), 0u);
    server.OnClosed(3);
    Hello(4, true);
    EXPECT_EQ(Last().body.s2CNotify.notify, 4864);
    EXPECT_EQ(server.GetStats().unknownReconnects, 1);
}

// A client told to stop may start over on a new connection before the old one is closed: the old
// connection's close leaves the new session alone, and the new connection is answered.
TEST_F(Core, AHelloOnANewConnectionBeforeTheStopsCloseKeepsItsSession) {
    Hello(1, false);
    Check(1, 1);
    EXPECT_EQ(server.StopConnections(5), 1);
    server.Poll(1, link);
    ASSERT_EQ(Last().head.cmd, Cmd::s2CStop);
    Hello(2, false);
    for (int i = 0; i < 10 && !link.closed; ++i) server.Poll(1, link);
    ASSERT_TRUE(link.closed);
    EXPECT_EQ(server.SessionCount(), 1u);
    const size_t before = link.got.size();
    Check(2, 1);
    ASSERT_EQ(link.got.size(), before + 1) << "the new connection's frame went unanswered";
    EXPECT_NE(Last().head.cmd, Cmd::s2CStop);
}

// A session outlives its connection by the grace time and no longer; beyond the cap, the session
// without a connection for the longest time ends first; a connect hello of a device with a live
// session ends that session only once it has passed the check with the same token.
TEST(CoreSessions, GraceTimeCapAndTheTokensProof) {
    int64_t now = 0;
    gameserver::Config config;
    config.clockMs = [&] { return now; };
    config.limits.maxSessions = 3;
    auto server = std::make_unique<GameServer>(config);
    Recorder link;
    auto hello = [&](int conn, const char* device, const char* key, bool reconnect) {
        NVesper::wire::Hello h;
        h.deviceId = device;
        h.sessionKey = key;
        h.reconnect = reconnect;
        server->OnHello(conn, link, h);
        return link.got.back()->body.s2CNotify.notify;
    };
    auto frame = [&](int conn, const std::string& bytes) {
        server->OnFrame(conn, link, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    };
    auto check = [&](int conn, int32_t seq, const char* token) {
        frame(conn, Packed(Cmd::c2SCheckValidity, seq,
                           [token](pelmobile::CsPkg& p) { std::strcpy(p.body.c2SCheckValidity.token, token); }));
    };
    hello(1, "0A", "KA", false);
    check(1, 1, "alpha");
    server->OnClosed(1);
    now += config.limits.sessionGraceMs - 1;
    EXPECT_EQ(hello(2, "0A", "KA", true), 4865);  // within the grace time
    server->OnClosed(2);
    now += config.limits.sessionGraceMs;
    EXPECT_EQ(hello(3, "0A", "KA", true), 4864);  // over: a new session
    EXPECT_EQ(server->SessionCount(), 1u);
    server->OnClosed(3);

    // The cap: three sessions without a connection, closed one after the other; a fourth ends the
    // oldest.
    now += 1;
    hello(4, "0B", "KB", false);
    server->OnClosed(4);
    now += 1;
    hello(5, "0C", "KC", false);
    server->OnClosed(5);
    EXPECT_EQ(server->SessionCount(), 3u);
    hello(6, "0D", "KD", false);
    EXPECT_EQ(server->SessionCount(), 3u);
    EXPECT_EQ(hello(7, "0A", "KA", true), 4864) << "the oldest session was not the one to end";
    server->OnClosed(7);
    EXPECT_EQ(hello(8, "0C", "KC", true), 4865);

    // A connect hello of a device with a session leaves it alone, a check with another token too,
    // and the check with the session's own token ends it.
    config.limits.maxSessions = 1024;
    server = std::make_unique<GameServer>(config);
    hello(8, "0C", "KC", false);
    check(8, 1, "gamma");
    server->OnClosed(8);
    hello(9, "0C", "K2", false);
    check(9, 1, "other");
    server->OnClosed(9);
    EXPECT_EQ(hello(10, "0C", "KC", true), 4865);
    server->OnClosed(10);
    hello(11, "0C", "K3", false);
    check(11, 1, "gamma");
    EXPECT_EQ(hello(12, "0C", "KC", true), 4864) << "the login before lives on after a new login";
}

// What a session keeps for a resend fits in half of a connection's output cap: the newest packets.
TEST(CoreSessions, TheResendIsBoundedByTheOutputCap) {
    gameserver::Config config;
    config.limits.maxOutputBytes = 4096;
    GameServer server(config);
    Recorder link;
    NVesper::wire::Hello h;
    h.deviceId = "0A";
    h.sessionKey = "KA";
    server.OnHello(1, link, h);
    int32_t seq = 1;
    auto frame = [&](const std::string& bytes) {
        server.OnFrame(1, link, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    };
    frame(Packed(Cmd::c2SCheckValidity, seq++,
                 [](pelmobile::CsPkg& p) { std::strcpy(p.body.c2SCheckValidity.token, "t"); }));
    for (int i = 0; i < 300; ++i)
        frame(Packed(Cmd::c2SRankReq, seq++, [](pelmobile::CsPkg& p) {
            p.body.c2SRankReq.type = 203;
            p.body.c2SRankReq.end = 100;
        }));
    const int32_t lastSent = link.got.back()->head.seq;
    server.OnClosed(1);
    h.reconnect = true;
    server.OnHello(2, link, h);
    const size_t before = link.got.size();
    const std::string proof = Packed(Cmd::c2SProofSeq, 0, [](pelmobile::CsPkg& p) { p.body.c2SProofSeq.seq = 1; });
    server.OnFrame(2, link, reinterpret_cast<const unsigned char*>(proof.data()), proof.size());
    const size_t resent = link.got.size() - before;
    size_t bytes = 0;
    for (size_t i = before; i < link.got.size(); ++i)
        bytes += Packed(link.got[i]->head.cmd, link.got[i]->head.seq, [&](pelmobile::CsPkg& p) {
                     p.body = link.got[i]->body;
                 }).size();
    EXPECT_GT(resent, 0u);
    EXPECT_LT(resent, 300u);
    EXPECT_LE(bytes, 2048u);
    EXPECT_EQ(link.got.back()->head.seq, lastSent);
}

TEST(CoreReport, OneLineForEachAccountWithItsNamePrintable) {
    const struct {
        std::string name, shown;
    } rows[] = {
        {"Mine", "Mine"},
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines", "two\\x0Alines"},
        {std::string("nul\0cr\r", 7), "nul\\x00cr\\x0D"},
        {"bad\xFF", "bad\\xFF"},
    };
    for (const auto& r : rows) {
        gameserver::Account a{gameserver::ServerState::TokenDigest("t"), 7, r.name, {{203, 5}, {200, 9}}, ""};
        EXPECT_EQ(gameserver::ServerState::ReportLine(a),
                  "account 7 " + r.shown + " digest " + a.tokenDigest + " scores 200:9,203:5");
    }
    EXPECT_EQ(gameserver::ServerState::ReportLine(gameserver::Account{"d", 0, "", {}, ""}),
              "account 0  digest d scores -");
}

TEST_F(Core, ABrokenStateFileIsReportedAndNeverWrittenOver) {
    const std::string path = (std::filesystem::temp_directory_path() / "gameserver_core_broken.json").string();
    { std::ofstream(path) << "{\"accounts\": [{\"tokenDigest\": \"\"}]}"; }
    gameserver::Config config;
    config.statePath = path;
    GameServer broken(config);
    EXPECT_FALSE(broken.LoadedOk());
    EXPECT_TRUE(broken.State().accounts.empty());
    broken.SaveState();
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\"accounts\": [{\"tokenDigest\": \"\"}]}");
    std::filesystem::remove(path);
    // No file at all is an empty state, written at start and on each change, with no temporary
    // file left behind.
    GameServer fresh(config);
    EXPECT_TRUE(fresh.LoadedOk());
    fresh.MutableState().accounts.push_back(
        gameserver::Account{gameserver::ServerState::TokenDigest("t"), 1, "n", {{203, 5}}, std::string("\0\1", 2)});
    fresh.SaveState();
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    gameserver::ServerState back;
    std::string error;
    ASSERT_TRUE(back.Load(path, &error)) << error;
    ASSERT_EQ(back.accounts.size(), 1u);
    EXPECT_EQ(back.accounts[0].cloud, std::string("\0\1", 2));
    EXPECT_EQ(back.accounts[0].scores.at(203), 5u);
    EXPECT_EQ(back.nextCharacter, 2);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace gameserver_test
