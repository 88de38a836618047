// The connection over the connector's TCP transport against a small server on loopback that runs
// on a thread of its own. The connector is polled only by the SDK's pump on this thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "Common/GlobalInitConfig.h"
#include "Net/TcpClientEx.h"
#include "clock/Clock.h"
#include "sdk/Nubin.h"
#include "sdk/Vesper.h"
#include "tests/common_table/MemoryFiles.h"
#include "tests/common_table/SylkText.h"
#include "tests/net_client/CacheIo.h"
#include "tests/net_client/LoopbackPeer.h"

namespace {

// Drives the client against scripted loopback servers: each script runs on a Peer's thread while
// the test thread moves the client along with Pump and UpdateServer. Pump raises this flag around
// Nubin_UpdateUIThread, and WatchedClient counts a callback as outside when it arrives while the
// flag is down. The fixture builds a client on a reset connector for each test, and the table
// tests do so again for each row. Plain variables that a script writes are read only after Join;
// flags read while the script still runs are atomic.
bool g_inPump = false;

// Counts the connector's callbacks, and those that arrive outside the pump.
class WatchedClient : public TcpClientEx {
public:
    int callbacks = 0, outside = 0, dataReports = 0;
    void OnConnectProc(int code, const NVesper::LoginInfo* info) override {
        Note();
        TcpClientEx::OnConnectProc(code, info);
    }
    void OnReconnectProc(int code) override {
        Note();
        TcpClientEx::OnReconnectProc(code);
    }
    void OnDisconnectProc(int code) override {
        Note();
        TcpClientEx::OnDisconnectProc(code);
    }
    // Unlike the other overrides this one only counts and does not call the base. The tests find
    // received messages by looking at the receive cache after UpdateServer, not through this
    // report.
    void OnDataRecvedProc(int code) override {
        Note();
        ++dataReports;
    }
    void OnConnectorErrorProc(int code) override {
        Note();
        TcpClientEx::OnConnectorErrorProc(code);
    }

private:
    void Note() {
        ++callbacks;
        if (!g_inPump) ++outside;
    }
};

void Pump() {
    g_inPump = true;
    Nubin_UpdateUIThread();
    g_inPump = false;
}

// Pumps (and lets the client move bytes) until done() holds; at most about three seconds.
bool PumpUntil(TcpClientEx& client, const std::function<bool()>& done) {
    // The condition is checked after a pump and an update, so at least one of each runs even if it
    // already holds. Code that needs the state before pumping must read it directly, as
    // NoCallbackOutsideThePump does.
    for (int i = 0; i < 3000; ++i) {
        Pump();
        client.UpdateServer();
        if (done()) return true;
        platform::clock::sleepMicros(1000);
    }
    return false;
}

class TcpTransport : public ::testing::Test {
protected:
    void SetUp() override {
        nubin::Reset();
        NVesper::ResetVesper();
        platform::clock::useSimulated();
        memory_files::files()[GlobalInitConfig::kPath] = sylk_text::fromGrid(
            {{"key", "val"}, {"string", "string"}, {"connectorAppId", "31"}});
        // Comes before Fresh, because the settings are read when the connection is constructed.
        // The table holds no server address; each test passes its own to Start.
        config = std::make_unique<GlobalInitConfig>();
        Fresh();
    }
    // A new connection with its account set up, on a new connector (a connector keeps the
    // endpoint it was made for).
    void Fresh() {
        // The old client goes before the connector is reset, so it is never left using a connector
        // that was reset under it. TearDown keeps the same order.
        client.reset();
        NVesper::ResetVesper();
        client = std::make_unique<WatchedClient>();
        // These two bytes come back as the device id "5E01" in the hello that the first test
        // checks.
        const unsigned char uuid[] = {0x5e, 0x01};
        client->SetUuidInput(uuid, sizeof uuid);
        client->InitAccountSys();
        // Clears the flag, so the 1 that the failure tests read from it comes from their own
        // connection.
        client->ExchangeInFlag(0);
    }
    void TearDown() override {
        client.reset();
        NVesper::ResetVesper();
        nubin::Reset();
        config.reset();
        platform::clock::useReal();
    }
    // The packet manager's connect: switch, create, connect.
    bool Start(const std::string& address) {
        client->SetSvrAddr(address.c_str());
        client->SwitchDomain();
        client->InitNetwork();
        // True means only that the attempt has begun: the server that never answers gets true here
        // as well. The outcome shows in the state after later pumps.
        return client->ConnectServer();
    }
    bool StateIs(int state) {
        return PumpUntil(*client, [&] { return client->GetState() == state; });
    }
    // A failed ASSERT here returns from Queue alone. The test is marked failed but runs on.
    void Queue(const std::string& bytes) { ASSERT_TRUE(cache_io::QueueSend(*client, bytes)); }
    // The next message that reaches the receive cache.
    std::string NextMessage() {
        // Stays empty when nothing arrives in time, so a time-out shows up as a mismatch in the
        // caller's comparison.
        std::string got;
        PumpUntil(*client, [&] {
            if (client->GetRecvLength() == 0) return false;
            got = cache_io::TakeReceived(*client);
            return true;
        });
        return got;
    }

    // Declared first, so it exists before SetUp writes the settings file and is destroyed after
    // config and client.
    memory_files::Scope files;
    std::unique_ptr<GlobalInitConfig> config;
    std::unique_ptr<WatchedClient> client;
};

TEST_F(TcpTransport, HelloAcceptAndFramesBothWays) {
    NVesper::wire::Hello hello;
    // Declared before peer, whose destructor joins the thread that writes them. They therefore
    // outlive the script even when an ASSERT leaves the test early.
    std::string request, closed;
    loopback::Peer peer([&](int fd) {
        if (!loopback::ReadHello(fd, &hello) || !loopback::SendAnswer(fd, 0)) return;
        if (!loopback::ReadFrame(fd, &request)) return;
        loopback::SendFrame(fd, "pong:" + request);
        // The empty frame must not surface as a message, nor must the 51200-byte one after it: the
        // test expects the 20000 y's straight after the pong, on a connection that is still up.
        loopback::SendFrame(fd, "");
        loopback::SendFrame(fd, std::string(51200, 'x'));  // the largest frame: taken, then dropped
        loopback::SendFrame(fd, std::string(20000, 'y'));
        closed = loopback::WaitClosed(fd);
    });
    ASSERT_NE(peer.Port(), 0);
    ASSERT_TRUE(Start(peer.Address()));
    ASSERT_TRUE(StateIs(TcpClientEx::eStateConnected));
    // The explicit length 6 keeps the zero byte and the "!" after it, which a plain literal would
    // lose. With the 5 characters of "pong:" the reply is 11 bytes long.
    Queue(std::string("ping\0!", 6));
    EXPECT_EQ(NextMessage(), std::string("pong:ping\0!", 11));
    EXPECT_EQ(NextMessage(), std::string(20000, 'y'));
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnected);
    EXPECT_GT(client->dataReports, 0);
    // Ends the connection so that the script's WaitClosed returns. Without it the script would
    // wait out its 3000 ms and record "open".
    client->ReleaseNetwork();
    peer.Join();
    EXPECT_EQ(hello.version, NVesper::wire::kHelloVersion);
    EXPECT_EQ(hello.appId, "31");
    EXPECT_EQ(hello.deviceId, "5E01");
    EXPECT_FALSE(hello.reconnect);
    EXPECT_EQ(closed, "eof");
    EXPECT_EQ(client->outside, 0);
}

TEST_F(TcpTransport, AnswersOtherThanAccept) {
    struct Row {
        int answer, detail;
        // 16 is kept as the detail code, 103 sets the switch flag instead, and the unknown 77 does
        // neither. All three end in the failed state.
        bool switchFlag;
    } rows[] = {{16, 16, false}, {103, 0, true}, {77, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer);
        std::string closed;
        loopback::Peer peer([&](int fd) {
            NVesper::wire::Hello hello;
            if (loopback::ReadHello(fd, &hello) && loopback::SendAnswer(fd, r.answer))
                closed = loopback::WaitClosed(fd);
        });
        Fresh();
        ASSERT_TRUE(Start(peer.Address()));
        ASSERT_TRUE(StateIs(TcpClientEx::eStateFailed));
        EXPECT_EQ(client->GetDetailCode(), r.detail);
        EXPECT_EQ(client->GetSwitchFlag(), r.switchFlag);
        // A refused hello leaves reconnect mode off, whereas a connection that breaks after being
        // accepted turns it on, as BrokenConnections checks.
        EXPECT_FALSE(client->GetReconnectMode());
        EXPECT_EQ(client->ExchangeInFlag(0), 1);
        peer.Join();
        EXPECT_EQ(closed, "eof");  // the client ended the connection
    }
}

TEST_F(TcpTransport, NoAnswerReports3) {
    // A server that takes the hello and never answers: 3 once the connect's time has passed.
    std::atomic<bool> gotHello{false};
    std::string closed;
    loopback::Peer peer([&](int fd) {
        NVesper::wire::Hello hello;
        if (!loopback::ReadHello(fd, &hello)) return;
        gotHello = true;
        closed = loopback::WaitClosed(fd);
    });
    ASSERT_TRUE(Start(peer.Address()));
    // Waits for the hello to reach the server, so that the time-out tested below is that of a
    // missing answer and not of a connect still under way.
    ASSERT_TRUE(PumpUntil(*client, [&] { return gotHello.load(); }));
    Pump();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnecting);
    // Six simulated seconds pass at once, so the script's own 3000 ms wait for the close, which
    // runs on real time, does not expire first. A single pump must then report the failure.
    platform::clock::advanceMicros(6000000);
    Pump();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateFailed);
    EXPECT_TRUE(client->GetSwitchFlag());
    EXPECT_EQ(client->ExchangeInFlag(0), 1);
    peer.Join();
    EXPECT_EQ(closed, "eof");

    // Nobody listening: 3 without waiting for the time.
    uint16_t port = loopback::ClosedPort();
    ASSERT_NE(port, 0);
    Fresh();
    ASSERT_TRUE(Start("127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(StateIs(TcpClientEx::eStateFailed));
    EXPECT_TRUE(client->GetSwitchFlag());
    EXPECT_EQ(client->ExchangeInFlag(0), 1);
    EXPECT_EQ(client->outside, 0);
}

TEST_F(TcpTransport, BrokenConnections) {
    struct Row {
        const char* name;
        std::function<void(int)> send;
        // What WaitClosed must return. Null makes the script return right after sending; Peer then
        // closes the socket, which is what cuts the frame short.
        const char* closedAs;
    } rows[] = {
        {"closed in the middle of a frame",
         [](int fd) {
             // The prefix announces 100 bytes and only 10 follow.
             const unsigned char half[] = {0, 0, 0, 100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
             loopback::WriteAll(fd, half, sizeof half);
         },
         nullptr},
        {"length prefix 51201",
         [](int fd) {
             std::vector<unsigned char> b;
             // One more than the 51200 that the first test sends without losing the connection.
             // The resize keeps the 4 prefix bytes and adds 1000 of payload; closing a TCP socket
             // with received bytes unread resets it, so the server sees "reset" instead of "eof".
             NVesper::wire::PutU32(b, 51201);
             b.resize(4 + 1000, 0xAB);
             loopback::WriteAll(fd, b.data(), b.size());
         },
         "reset"},  // closed with the payload unread
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string closed;
        loopback::Peer peer([&](int fd) {
            NVesper::wire::Hello hello;
            if (!loopback::ReadHello(fd, &hello) || !loopback::SendAnswer(fd, 0)) return;
            r.send(fd);
            if (r.closedAs) closed = loopback::WaitClosed(fd);
        });
        Fresh();
        ASSERT_TRUE(Start(peer.Address()));
        ASSERT_TRUE(StateIs(TcpClientEx::eStateFailed));
        EXPECT_TRUE(client->GetReconnectMode());  // connector error 2
        EXPECT_EQ(client->GetDetailCode(), 0);
        EXPECT_EQ(client->ExchangeInFlag(0), 1);
        // No part of the broken frame may reach the receive cache.
        EXPECT_EQ(client->GetRecvLength(), 0);
        peer.Join();
        if (r.closedAs) {
            EXPECT_EQ(closed, r.closedAs);
        }
    }
}

TEST_F(TcpTransport, NoCallbackOutsideThePump) {
    // The two threads take turns through these: the test sets go and goOn, the script sets the
    // rest. If an ASSERT ends the test early, the script's wait runs out and the join in peer's
    // destructor can finish.
    std::atomic<bool> gotHello{false}, go{false}, answered{false}, gotFrame{false}, goOn{false}, done{false};
    // Waits without pumping, at most 3000 rounds of 1000 microseconds, and returns the flag's last
    // value. PumpUntil in its place on the test thread would deliver the very callbacks that must
    // be seen to wait.
    auto wait = [](std::atomic<bool>& flag) {
        for (int i = 0; i < 3000 && !flag; ++i) platform::clock::sleepMicros(1000);
        return flag.load();
    };
    loopback::Peer peer([&](int fd) {
        NVesper::wire::Hello hello;
        if (!loopback::ReadHello(fd, &hello)) return;
        gotHello = true;
        if (!wait(go) || !loopback::SendAnswer(fd, 0)) return;
        answered = true;
        std::string f;
        if (!loopback::ReadFrame(fd, &f)) return;
        gotFrame = true;
        if (!wait(goOn)) return;
        loopback::SendFrame(fd, "reply");
        done = true;  // and the connection closes
    });
    ASSERT_TRUE(Start(peer.Address()));
    ASSERT_TRUE(PumpUntil(*client, [&] { return gotHello.load(); }));
    go = true;
    ASSERT_TRUE(wait(answered));
    // Gives the answer time to cross the loopback, so the checks below show it being held back and
    // not merely late.
    platform::clock::sleepMicros(20000);
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnecting);  // the answer waits for the pump
    EXPECT_EQ(client->callbacks, 0);
    ASSERT_TRUE(StateIs(TcpClientEx::eStateConnected));

    Queue("x");
    client->UpdateServer();
    ASSERT_TRUE(PumpUntil(*client, [&] { return gotFrame.load(); }));  // the pump sends it
    goOn = true;
    ASSERT_TRUE(wait(done));
    // done is set before Peer closes the socket, so only the join makes sure that the close has
    // happened too.
    peer.Join();
    platform::clock::sleepMicros(20000);
    // The reply and the close are on the socket, but nothing has read them yet.
    client->UpdateServer();
    EXPECT_EQ(client->GetRecvLength(), 0);
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnected);
    // One pump must take in both the reply and the close, since the state is expected to be failed
    // right after it.
    Pump();
    client->UpdateServer();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateFailed);
    // More than one, as the accepted connect and the later break are each reported. This keeps the
    // zero below from passing merely because nothing was called.
    EXPECT_GT(client->callbacks, 1);
    EXPECT_EQ(client->outside, 0);
}

}  // namespace
