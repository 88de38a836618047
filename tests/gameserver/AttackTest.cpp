// A client that attacks the server on loopback: each row logs a victim in, runs one attack from
// another connection, and checks that the attack got nothing and the victim's account, kept in
// the state file, is as it was. The server's clock is the test's, so its timeouts pass at once.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "CoreFixture.h"
#include "tools/gameserver/core/TcpFront.h"

namespace gameserver_test {
namespace {

namespace Cmd = pelmobile::CsCmd;
using gameserver::TcpFront;

// A client socket on 127.0.0.1 that speaks the wire by hand.
struct Client {
    // The socket is opened by the constructor and closed by the destructor, so a connection lasts
    // as long as its Client.
    int fd = -1;
    // Read takes no frames until answered is true. closed is set by Read alone, so a test sees the
    // server hang up only after reading.
    bool answered = false, closed = false;
    int32_t answer = -1;
    NVesper::wire::FrameReader reader;
    std::vector<std::unique_ptr<pelmobile::CsPkg>> got;

    Client(uint16_t port, int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The size has to be set before connect, because TCP settles its window scale in the
        // handshake. A small buffer makes the server's output back up early when the client does
        // not read.
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // connect returns without the server taking a step: the kernel completes the handshake and
        // leaves the connection in the backlog. The socket becomes non-blocking only afterwards,
        // so that Read can return with nothing and the same thread can go on to step the server.
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~Client() { ::close(fd); }
    void Raw(const std::vector<unsigned char>& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, where
            // SIGPIPE would end the test process. send may take only part of the bytes, hence the
            // loop.
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;  // full or closed: the rest is not needed
            at += size_t(n);
        }
    }
    void Hello(const std::string& device, const std::string& key, bool reconnect) {
        // With reconnect set, the hello asks to resume the session held under this device and key;
        // without it, the hello opens a new one.
        NVesper::wire::Hello h;
        h.reconnect = reconnect;
        h.deviceId = device;
        h.sessionKey = key;
        const std::vector<unsigned char> payload = NVesper::wire::EncodeHello(h);
        std::vector<unsigned char> frame;
        NVesper::wire::AppendFrame(frame, payload.data(), payload.size());
        Raw(frame);
    }
    void Send(const std::string& packet) {
        std::vector<unsigned char> frame;
        NVesper::wire::AppendFrame(frame, packet.data(), packet.size());
        Raw(frame);
    }
    // Reads what has come.
    void Read() {
        // The first four bytes on a connection are a bare answer code, and frames follow. The loop
        // runs until the socket is empty, the server has closed or the code is still incomplete.
        while (!closed) {
            if (!answered) {
                unsigned char b[4];
                // Peeking leaves the bytes in the socket: when only 2 of the 4 have come, the call
                // returns and the next Read sees them again from the start.
                const ssize_t n = ::recv(fd, b, 4, MSG_PEEK);
                if (n == 0) closed = true;
                if (n < 4) return;
                (void)::recv(fd, b, 4, 0);
                answer = int32_t(NVesper::wire::GetU32(b));
                answered = true;
                continue;
            }
            const ssize_t n = ::recv(fd, reader.Space(), reader.Want(), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            if (n <= 0) return;
            // A frame may come in several pieces. The reader is a member, so a partial frame is
            // kept from one Read to the next.
            if (reader.Commit(size_t(n)) != NVesper::wire::FrameReader::Frame) continue;
            const std::vector<unsigned char> frame = reader.TakeFrame();
            // Bytes that do not unpack are dropped, so got counts only packages that parsed.
            if (auto pkg = Unpacked(frame.data(), frame.size())) got.push_back(std::move(pkg));
        }
    }
    const pelmobile::CsPkg* Last() const { return got.empty() ? nullptr : got.back().get(); }
    // Gives 0 both when nothing has come and when the last package is of another kind, so a match
    // with a non-zero code also proves the kind. LastError works alike.
    int32_t LastNotify() const {
        return Last() && Last()->head.cmd == Cmd::s2CNotify ? Last()->body.s2CNotify.notify : 0;
    }
    int32_t LastError() const { return Last() && Last()->head.cmd == Cmd::s2CErr ? Last()->body.s2CErr.err : 0; }
};

// The builders return packed bytes for Send, with seq as the request number in the head. The token
// is copied with strcpy and must fit its field together with the terminating zero.
std::string CheckWith(int32_t seq, const char* token) {
    return Packed(Cmd::c2SCheckValidity, seq,
                  [token](pelmobile::CsPkg& p) { std::strcpy(p.body.c2SCheckValidity.token, token); });
}
std::string Rename(int32_t seq, const std::string& name) {
    return Packed(Cmd::c2SRename, seq, [&](pelmobile::CsPkg& p) {
        // At most one byte less than the field is copied. Packed has zeroed the package, so even a
        // cut name stays terminated.
        std::memcpy(p.body.c2SRename.name, name.data(), std::min(name.size(), sizeof p.body.c2SRename.name - 1));
    });
}
std::string Score(int32_t seq, uint32_t type, uint32_t score) {
    return Packed(Cmd::c2SReportScore, seq, [&](pelmobile::CsPkg& p) {
        p.body.c2SReportScore.type = type;
        p.body.c2SReportScore.score = score;
    });
}
std::string SetRecord(int32_t seq, const std::string& bytes) {
    return Packed(Cmd::c2SSetRecord, seq, [&](pelmobile::CsPkg& p) {
        // The record is counted bytes, not text, so its length goes along. bytes must not be
        // longer than buf.
        p.body.c2SSetRecord.record.len = int32_t(bytes.size());
        std::memcpy(p.body.c2SSetRecord.record.buf, bytes.data(), bytes.size());
    });
}
std::string Report(int32_t seq, const std::string& log) {
    return Packed(Cmd::c2SOSSReportReq, seq, [&](pelmobile::CsPkg& p) {
        std::strcpy(p.body.c2SOSSReportReq.table, "stage_play_info");
        p.body.c2SOSSReportReq.logData.len = int32_t(log.size());
        std::memcpy(p.body.c2SOSSReportReq.logData.buf, log.data(), log.size());
    });
}

// Owns one server and its front, both stepped on the test's own thread. The config's clock
// captures this Env, so it must stay in place while the server lives. front is declared after
// server and is therefore destroyed before the server it was built on.
struct Env {
    std::string path;
    int64_t now = 0;
    std::unique_ptr<gameserver::GameServer> server;
    std::unique_ptr<TcpFront> front;
    uint16_t port = 0;

    void Start() {
        gameserver::Config config;
        config.statePath = path;
        config.clockMs = [this] { return now; };
        // With six places, ten clients are enough to pass the cap; with 16 KB of output, a client
        // that does not read reaches the limit soon.
        config.limits.maxConnections = 6;
        config.limits.maxOutputBytes = 16 * 1024;
        server = std::make_unique<gameserver::GameServer>(config);
        ASSERT_TRUE(server->LoadedOk()) << server->LoadError();
        front = std::make_unique<TcpFront>(*server);
        std::string error;
        // Port 0 lets the system pick a free port, so the real number is read back afterwards.
        ASSERT_TRUE(front->Listen(0, &error)) << error;
        port = front->Port(0);
    }
    // Steps the server and reads the clients until done() holds, at most 400 rounds.
    bool Until(const std::function<bool()>& done, std::initializer_list<Client*> clients) {
        // The server moves only inside Step. done() is asked after a step and a read, so at least
        // one step is made even if it held before. now is left alone: a timeout passes only when a
        // row adds to it.
        for (int i = 0; i < 400; ++i) {
            front->Step(1);
            for (Client* c : clients) c->Read();
            if (done()) return true;
        }
        return false;
    }
    // One request and its answer.
    bool Ask(Client& c, const std::string& packet) {
        // Waits for one package more than before. A close also ends the wait with true, so the
        // caller still has to look at what came.
        const size_t before = c.got.size();
        c.Send(packet);
        return Until([&] { return c.got.size() > before || c.closed; }, {&c});
    }
    // Gives the account as one string for comparing before and after. It is loaded from disk
    // rather than taken from the running server, and the entry number is a fixed 1 so that equal
    // accounts give equal strings.
    std::string VictimAccount() {
        gameserver::ServerState state;
        std::string error;
        EXPECT_TRUE(state.Load(path, &error)) << error;
        for (const gameserver::Account& a : state.accounts)
            if (a.tokenDigest == gameserver::ServerState::TokenDigest("victim-token"))
                return gameserver::ServerState::JournalEntry(1, a);
        return "no victim";
    }
};

// The attacker's tries at changing what an account holds; each must be refused.
void TryChanges(Env& env, Client& attacker, int32_t seq) {
    // The tries use seq, seq + 1 and seq + 2, so a caller that starts at 1 goes on with 4. The
    // connection has sent no c2SCheckValidity by then, which is why 5123 is expected each time.
    for (const std::string& packet :
         {Rename(seq, "Mallory"), Score(seq + 1, 203, 999999), SetRecord(seq + 2, "stolen")}) {
        ASSERT_TRUE(env.Ask(attacker, packet));
        EXPECT_EQ(attacker.LastError(), 5123) << "a change without the check was taken";
    }
}

struct Attack {
    // Becomes part of the test's name and of the state file's name, so it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    // The Client passed as victim is the watcher opened by the test body, not the connection that
    // logged the victim in; that one is closed by then.
    std::function<void(Env&, Client& victim)> run;
    friend void PrintTo(const Attack& a, std::ostream* os) { *os << a.name; }
};

std::vector<Attack> Attacks() {
    return {
        {"reconnectWithTheVictimsDeviceIdAndNoKey",
         [](Env& env, Client&) {
             Client attacker(env.port);
             attacker.Hello("VICTIM", "", true);
             ASSERT_TRUE(env.Until([&] { return !attacker.got.empty(); }, {&attacker}));
             // 4864 is also what a new client's first hello gets, while a resumed session gets
             // 4865.
             EXPECT_EQ(attacker.LastNotify(), 4864) << "the victim's session was resumed";
             TryChanges(env, attacker, 1);
         }},
        {"reconnectWithTheVictimsDeviceIdAndAWrongKey",
         [](Env& env, Client&) {
             Client attacker(env.port);
             attacker.Hello("VICTIM", "00000000000000000000000000000000", true);
             ASSERT_TRUE(env.Until([&] { return !attacker.got.empty(); }, {&attacker}));
             EXPECT_EQ(attacker.LastNotify(), 4864) << "the victim's session was resumed";
             TryChanges(env, attacker, 1);
         }},
        {"connectWithTheVictimsDeviceIdKeepsTheVictimsSession",
         [](Env& env, Client&) {
             Client attacker(env.port);
             // This is a plain hello with a new key, A1, under the victim's device id. The session
             // held under VK must survive it, which the test body checks afterwards by resuming
             // that session.
             attacker.Hello("VICTIM", "A1", false);
             ASSERT_TRUE(env.Until([&] { return !attacker.got.empty(); }, {&attacker}));
             TryChanges(env, attacker, 1);
             // Logging in with a token of its own leaves the victim's session alone too.
             ASSERT_TRUE(env.Ask(attacker, CheckWith(4, "attacker-token")));
             EXPECT_EQ(attacker.Last()->head.cmd, Cmd::s2CInitPkg);
         }},
        {"aFloodOfConnections",
         [](Env& env, Client&) {
             std::vector<std::unique_ptr<Client>> flood;
             for (int i = 0; i < 10; ++i) flood.push_back(std::make_unique<Client>(env.port));
             // The watcher holds one of the six places, so five of the ten get in and five are
             // turned away: 1 + 10 - 6 = 5.
             ASSERT_TRUE(env.Until([&] { return env.front->GetStats().overCap >= 5; }, {}));
             EXPECT_LE(env.front->OpenConnections(), 6u);
             flood.clear();
             // The closed clients must give their places back, which leaves the watcher's one. The
             // server learns of the closes only as it steps, hence the wait.
             ASSERT_TRUE(env.Until([&] { return env.front->OpenConnections() == 1; }, {}));
         }},
        {"noHello",
         [](Env& env, Client&) {
             Client attacker(env.port);
             // The two are the watcher and this client. It has to be accepted before the clock
             // jumps, or the jump would not count against it.
             ASSERT_TRUE(env.Until([&] { return env.front->OpenConnections() == 2; }, {&attacker}));
             env.now += env.server->GetLimits().helloTimeoutMs;
             ASSERT_TRUE(env.Until([&] { return attacker.closed; }, {&attacker}));
             // Exactly one, because the watcher has already sent its hello.
             EXPECT_EQ(env.front->GetStats().helloTimeouts, 1);
         }},
        {"silentAfterTheHello",
         [](Env& env, Client& victim) {
             Client attacker(env.port);
             attacker.Hello("0BAD", "B1", false);
             ASSERT_TRUE(env.Until([&] { return !attacker.got.empty(); }, {&attacker}));
             env.now += env.server->GetLimits().idleTimeoutMs;
             ASSERT_TRUE(env.Until([&] { return attacker.closed; }, {&attacker, &victim}));
             // The jump counts against the watcher too, which has been just as silent, so the
             // count may be higher than one.
             EXPECT_GE(env.front->GetStats().idleTimeouts, 1);
         }},
        {"neverReadingWhatItAsksFor",
         [](Env& env, Client&) {
             Client attacker(env.port, 4096);
             attacker.Hello("0BAD", "B1", false);
             // Sent without waiting for the hello's answer. This row never calls Read, so answers
             // fill the small receive buffer first and then pile up in the server.
             attacker.Send(CheckWith(1, "attacker-token"));
             std::vector<unsigned char> requests;
             for (int32_t i = 0; i < 3000; ++i) {
                 const std::string q = Packed(Cmd::c2SRankReq, i + 2, [](pelmobile::CsPkg& p) {
                     p.body.c2SRankReq.type = 203;
                     p.body.c2SRankReq.begin = 1;
                     p.body.c2SRankReq.end = 100;
                 });
                 NVesper::wire::AppendFrame(requests, q.data(), q.size());
             }
             // Sending and stepping alternate on one thread: without the Step the socket would
             // fill and send would go on failing. A failed send is tried again after the next
             // step, and the loop ends early once the overflow is counted.
             for (size_t at = 0; at < requests.size() && env.front->GetStats().outputOverflows == 0;) {
                 const ssize_t n = ::send(attacker.fd, requests.data() + at, requests.size() - at, MSG_NOSIGNAL);
                 if (n > 0) at += size_t(n);
                 env.front->Step(1);
             }
             ASSERT_TRUE(env.Until([&] { return env.front->GetStats().outputOverflows == 1; }, {}));
         }},
        {"unnumberedCopiesOfAReport",
         [](Env& env, Client&) {
             Client attacker(env.port);
             attacker.Hello("0BAD", "B1", false);
             ASSERT_TRUE(env.Ask(attacker, CheckWith(1, "attacker-token")));
             const size_t before = env.server->State().reports.size();
             for (int i = 0; i < 5; ++i) {
                 // With number 0, each of the five copies must be refused and the stored reports
                 // must not grow.
                 ASSERT_TRUE(env.Ask(attacker, Report(0, "copy")));
                 EXPECT_EQ(attacker.LastError(), 5120);
             }
             EXPECT_EQ(env.server->State().reports.size(), before);
         }},
        {"aTableTypeOutsideTheRankings",
         [](Env& env, Client&) {
             Client attacker(env.port);
             attacker.Hello("0BAD", "B1", false);
             ASSERT_TRUE(env.Ask(attacker, CheckWith(1, "attacker-token")));
             int32_t seq = 2;
             for (uint32_t type : {4294967295u, 210u, 0u}) {
                 ASSERT_TRUE(env.Ask(attacker, Score(seq++, type, 5)));
                 EXPECT_EQ(attacker.LastError(), 6144) << type;
             }
             // Looks through every account, not just this client's, so a stray type stored
             // anywhere fails while the victim's 203 passes.
             for (const gameserver::Account& a : env.server->State().accounts)
                 for (auto [type, score] : a.scores) EXPECT_TRUE(gameserver::ServerState::RankingType(type)) << type;
         }},
        {"namesThatAreNotCleanText",
         [](Env& env, Client&) {
             Client attacker(env.port);
             attacker.Hello("0BAD", "B1", false);
             ASSERT_TRUE(env.Ask(attacker, CheckWith(1, "attacker-token")));
             int32_t seq = 2;
             // Newline and tab are control characters. The next three are not valid UTF-8: bytes
             // that never occur in it, an overlong form and a surrogate. The last is valid UTF-8
             // but encodes a control character.
             for (const std::string& name :
                  {std::string("Ev\nil"), std::string("tab\there"), std::string("\xFF\xFE", 2),
                   std::string("\xC0\xAF", 2), std::string("\xED\xA0\x80", 3), std::string("a\xC2\x85", 3)}) {
                 ASSERT_TRUE(env.Ask(attacker, Rename(seq++, name)));
                 EXPECT_EQ(attacker.LastError(), 5129) << name;
             }
             // The ë takes two bytes in UTF-8, so this name shows that the refusals above do not
             // extend to all text beyond ASCII.
             ASSERT_TRUE(env.Ask(attacker, Rename(seq++, "Zoë")));
             EXPECT_EQ(attacker.Last()->head.cmd, Cmd::s2CRename);
         }},
        {"aLengthAboveTheLimit",
         [](Env& env, Client&) {
             Client attacker(env.port);
             // Only the four length bytes are sent and the clock stands still, so the close must
             // come from the length itself, not from a payload or a timeout.
             attacker.Raw({0x00, 0x01, 0x00, 0x00});
             ASSERT_TRUE(env.Until([&] { return attacker.closed; }, {&attacker}));
         }},
    };
}

class ServerAttacks : public ::testing::TestWithParam<Attack> {};

TEST_P(ServerAttacks, GetNothingAndLeaveTheVictimAsItWas) {
    Env env;
    env.path = (std::filesystem::temp_directory_path() /
                (std::string("gameserver_attack_") + GetParam().name + ".json"))
                   .string();
    // Files left by a run that broke off would be loaded by the server and change the starting
    // state, so both go first.
    std::filesystem::remove(env.path);
    std::filesystem::remove(gameserver::ServerState::JournalPath(env.path));
    env.Start();
    std::string before;
    {
        Client victim(env.port);
        victim.Hello("VICTIM", "VK", false);
        // The requests are numbered 1 to 4, and the last number comes back in the reconnect's
        // notify at the end.
        for (const std::string& packet :
             {CheckWith(1, "victim-token"),
              Packed(Cmd::c2SInitChar, 2, [](pelmobile::CsPkg& p) { std::strcpy(p.body.c2SInitChar.name, "Victim"); }),
              Score(3, 203, 500), SetRecord(4, "victim's record")})
            ASSERT_TRUE(env.Ask(victim, packet));
        ASSERT_EQ(victim.Last()->head.cmd, Cmd::s2CSetRecord);
        before = env.VictimAccount();
        // The victim's link breaks; its session waits for the reconnect.
    }
    // The server must have noticed the break before the rows run, because they count open
    // connections exactly.
    ASSERT_TRUE(env.Until([&] { return env.front->OpenConnections() == 0; }, {}));
    Client watcher(env.port);  // an open connection of the victim's own while it is attacked
    watcher.Hello("0C0C", "W1", false);
    ASSERT_TRUE(env.Until([&] { return !watcher.got.empty(); }, {&watcher}));

    // A fatal assertion inside a row returns from the row only, so the checks below run even then.
    GetParam().run(env, watcher);

    EXPECT_EQ(env.VictimAccount(), before);
    // The victim's reconnect still resumes its session: the relay notify with its last number.
    Client back(env.port);
    back.Hello("VICTIM", "VK", true);
    ASSERT_TRUE(env.Until([&] { return !back.got.empty() || back.closed; }, {&back}));
    EXPECT_EQ(back.LastNotify(), 4865);
    // The 4 is the number of the victim's SetRecord. The -1 stands in when no package came, so a
    // failure does not read through null.
    EXPECT_EQ(back.Last() ? back.Last()->body.s2CNotify.arg1 : -1, 4);
    // And a restarted server reads the same account back.
    env.front.reset();
    // The front was built on a reference to the server, so it goes first. With both gone, the load
    // below sees just what was left on disk.
    env.server.reset();
    EXPECT_EQ(env.VictimAccount(), before);
    std::filesystem::remove(env.path);
    std::filesystem::remove(gameserver::ServerState::JournalPath(env.path));
}

INSTANTIATE_TEST_SUITE_P(Loopback, ServerAttacks, ::testing::ValuesIn(Attacks()),
                         [](const ::testing::TestParamInfo<Attack>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gameserver_test

namespace gameserver_test {
namespace {

// Out of descriptors, the server stops accepting for a while instead of waking at once, round after
// round, for a connection it cannot take; once the pause is over and a descriptor is free, the
// waiting connection is served. Run in a child process, whose descriptor limit it lowers.
TEST(ServerLimits, OutOfDescriptorsTheServerPausesAcceptingAndThenTakesTheConnection) {
    // The child leaves through _exit on each path, so it never goes on to run the parent's
    // remaining tests. The codes 10 to 14 tell which step failed.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int64_t now = 0;
        gameserver::Config config;
        config.clockMs = [&] { return now; };
        gameserver::GameServer server(config);
        TcpFront front(server);
        std::string error;
        if (!front.Listen(0, &error)) _exit(10);
        Client client(front.Port(0));
        // No descriptor left for the connection waiting in the backlog.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlimit saved = limit;
        // A new descriptor gets the lowest free number, so everything below client.fd was taken
        // when it was opened. If it is 9, the limit of 10 allows 0 to 9 and the accept, needing
        // 10, fails.
        limit.rlim_cur = rlim_t(client.fd + 1);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(11);
        // now stays at 0 through these 20 steps, so the pause cannot run out and a second failed
        // accept would show in the count.
        for (int i = 0; i < 20; ++i) front.Step(0);
        if (front.GetStats().acceptPauses != 1) _exit(12);  // one failed accept, then the pause
        if (front.OpenConnections() != 0) _exit(13);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        // The limit is restored before the clock moves, so the first accept after the pause finds
        // a free descriptor.
        now += server.GetLimits().acceptPauseMs;
        client.Hello("0ABC", "K1", false);
        for (int i = 0; i < 200 && client.got.empty(); ++i) {
            front.Step(1);
            client.Read();
        }
        _exit(client.LastNotify() == 4864 ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // False when a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace gameserver_test
