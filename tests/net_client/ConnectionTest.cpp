// The connection over the connector's in-memory transport: the peer is a test script, so every
// step is run by hand through the SDK's pump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Common/GlobalInitConfig.h"
#include "Net/TcpClientEx.h"
#include "clock/Clock.h"
#include "engine/FileUtils.h"
#include "sdk/Nubin.h"
#include "sdk/Vesper.h"
#include "tests/common_table/MemoryFiles.h"
#include "tests/common_table/SylkText.h"
#include "tests/net_client/CacheIo.h"
#include "tests/net_client/ConnectorStage.h"
#include "tests/net_client/ScriptPeer.h"

namespace {

using connector_stage::kAddress;

class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        peer = std::make_shared<ScriptPeer>();
        config = connector_stage::Begin(peer);
        client = std::make_unique<TcpClientEx>();
        const unsigned char uuid[] = {0x0a, 0xbc, 0x01, 0xff};
        client->SetUuidInput(uuid, sizeof uuid);
    }
    void TearDown() override {
        client.reset();
        connector_stage::End();
        config.reset();
    }

    // What the packet manager's step does to connect: switch, create, connect, then the pump.
    bool Connect() {
        if (client->GetState() == TcpClientEx::eStateNoAccount) {
            client->InitAccountSys();
            client->ExchangeInFlag(0);
        }
        int8_t s = client->SwitchDomain();
        if (s == 0 || s == 1) client->InitNetwork();
        bool started = client->GetState() <= 4 && client->GetState() != 1 && client->ConnectServer();
        Nubin_UpdateUIThread();
        return started;
    }
    void ConnectOrFail() {
        ASSERT_TRUE(Connect());
        ASSERT_EQ(client->GetState(), TcpClientEx::eStateConnected);
    }
    void Queue(const std::string& bytes) { ASSERT_TRUE(cache_io::QueueSend(*client, bytes)); }
    std::string Received() { return cache_io::TakeReceived(*client); }

    memory_files::Scope files;
    std::unique_ptr<GlobalInitConfig> config;
    std::shared_ptr<ScriptPeer> peer;
    std::unique_ptr<TcpClientEx> client;
};

TEST_F(Connection, SettingsDeviceIdAndTheConnectorCalls) {
    EXPECT_STREQ(client->GetPrimaryAddr(), "tcp://10.9.8.7:16301");
    EXPECT_STREQ(client->GetBackupAddr(), "");
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateNoAccount);
    EXPECT_EQ(client->GetEndpointIndex(), -1);
    EXPECT_TRUE(client->GetSwitchFlag());
    ConnectOrFail();
    NVesper::VesperCalls calls = NVesper::GetVesperCalls();
    EXPECT_EQ(calls.createKind, 0);
    EXPECT_EQ(calls.createMask, 0xFFFFFFu);
    EXPECT_EQ(calls.createEndpoint, "tcp://10.9.8.7:16301");
    EXPECT_EQ(calls.appId, "4242");
    EXPECT_EQ(calls.deviceIdHex, "0ABC01FF");
    EXPECT_EQ(calls.option, 3);
    EXPECT_EQ(calls.optionValue, 2);
    ASSERT_EQ(peer->hellos.size(), 1u);
    EXPECT_EQ(peer->hellos[0].appId, "4242");
    EXPECT_EQ(peer->hellos[0].deviceId, "0ABC01FF");
    EXPECT_FALSE(peer->hellos[0].reconnect);

    // A longer id enlarges the buffer, a shorter one is not padded with the old bytes; the
    // connector keeps the id it was initialised with, as it keeps its endpoint.
    const unsigned char longer[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    client->SetUuidInput(longer, sizeof longer);
    const unsigned char shorter[] = {0xde, 0xad};
    client->SetUuidInput(shorter, sizeof shorter);
    TcpClientEx other;
    other.SetUuidInput(shorter, sizeof shorter);
    other.InitNetwork();
    EXPECT_EQ(NVesper::GetVesperCalls().deviceIdHex, "DEAD");
    EXPECT_EQ(NVesper::GetVesperCalls().connectorsCreated, 2);
}

// The sample game's settings give the application id and the default endpoint.
TEST(ConnectionSettings, SampleTable) {
    const char* root = std::getenv("GAME_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(std::string(root) + "/data/");
    {
        GlobalInitConfig config;
        std::string app = config.getStr(TcpClientEx::kAppIdSetting, "");
        EXPECT_FALSE(app.empty());
        EXPECT_EQ(app.find_first_not_of("0123456789"), std::string::npos);
        TcpClientEx client;
        std::string primary = client.GetPrimaryAddr();
        EXPECT_EQ(primary, "tcp://" + config.getStr(TcpClientEx::kAddressSetting, ""));
        EXPECT_EQ(primary.substr(primary.size() - 6), ":16301");
    }
    engine::FileUtils::destroyInstance();
}

TEST_F(Connection, EndpointTextsAreCutAt49Characters) {
    std::string host(60, 'h');
    client->SetSvrAddr(host.c_str(), "16301");
    EXPECT_EQ(std::string(client->GetPrimaryAddr()), "tcp://" + host.substr(0, 43));
    client->SetSvrAddr(host.c_str());
    EXPECT_EQ(std::string(client->GetPrimaryAddr()).size(), 49u);
    client->SetSvrBackupAddr(host.c_str());
    EXPECT_EQ(std::string(client->GetBackupAddr()).size(), 49u);
    client->SetSvrAddr("127.0.0.1", "9");
    EXPECT_STREQ(client->GetPrimaryAddr(), "tcp://127.0.0.1:9");
    std::string id(300, 'p');
    client->SetPlayerId(id.c_str());
    EXPECT_EQ(std::string(client->GetPlayerId()), id.substr(0, 255));
    client->SetPlayerId("short");
    EXPECT_STREQ(client->GetPlayerId(), "short");
}

TEST_F(Connection, EndpointSwitches) {
    // With an empty backup every switch selects the primary text.
    client->SetSvrBackupAddr();
    for (int i = 0; i < 3; ++i) {
        client->SetSvrBackupAddr(nullptr);
        EXPECT_TRUE(client->GetSwitchFlag());
        client->SwitchDomain();
        EXPECT_EQ(client->GetEndpointIndex(), 0);
        EXPECT_FALSE(client->GetSwitchFlag());
    }
    // With a backup they alternate, starting from the primary.
    TcpClientEx two;
    two.SetSvrBackupAddr("10.0.0.2:16301");
    std::vector<int> picked;
    for (int i = 0; i < 4; ++i) {
        two.OnConnectProc(NVesper::kVesperOtherEndpoint, nullptr);  // sets the switch flag
        two.SwitchDomain();
        picked.push_back(two.GetEndpointIndex());
    }
    EXPECT_EQ(picked, (std::vector<int>{0, 1, 0, 1}));
    // Without the switch flag, or in reconnect mode, nothing switches.
    two.SwitchDomain();
    EXPECT_EQ(two.GetEndpointIndex(), 1);
    two.OnConnectProc(NVesper::kVesperLinkBroken, nullptr);
    two.OnConnectProc(NVesper::kVesperOtherEndpoint, nullptr);
    two.SwitchDomain();
    EXPECT_EQ(two.GetEndpointIndex(), 1);
    EXPECT_TRUE(two.GetSwitchFlag());
}

// The callbacks from a connected connection, one code at a time, then the next connect of the
// packet manager's step.
TEST_F(Connection, CallbackTable) {
    enum Call { OnConnect, OnReconnect, OnError, OnDisconnect };
    enum Next { None, ConnectOp, ReconnectOp };
    struct Row {
        Call call;
        int code;
        int state, link, detail;
        bool switchFlag, reconnectMode;
        Next next;
    } rows[] = {
        {OnConnect, 0, 6, 0, 0, false, false, None},           {OnConnect, 103, 2, 1, 0, true, false, ConnectOp},
        {OnConnect, 2, 2, 1, 0, false, true, ReconnectOp},     {OnConnect, 3, 2, 1, 0, true, false, ConnectOp},
        {OnConnect, 16, 2, 1, 16, false, false, ConnectOp},    {OnConnect, 124, 6, 0, 0, false, false, None},
        {OnReconnect, 16, 4, 1, 16, false, false, ConnectOp},  {OnReconnect, 2, 4, 1, 0, false, true, ReconnectOp},
        {OnReconnect, 124, 6, 0, 0, false, false, None},       {OnError, 124, 6, 0, 0, false, false, None},
        {OnError, 2, 2, 1, 0, false, true, ReconnectOp},       {OnError, 0, 2, 1, 0, false, false, ConnectOp},
        {OnError, 7, 2, 1, 0, false, false, ConnectOp},        {OnDisconnect, 0, 3, 0, 0, false, false, ConnectOp},
        {OnDisconnect, 124, 3, 0, 0, false, false, ConnectOp}, {OnDisconnect, 103, 3, 0, 0, true, false, ConnectOp},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("call " + std::to_string(r.call) + " code " + std::to_string(r.code));
        client.reset();  // before its connector goes
        NVesper::ResetVesper();
        NVesper::AttachMemoryPeer(kAddress, peer);
        peer->hellos.clear();
        client = std::make_unique<TcpClientEx>();
        const unsigned char uuid[] = {7};
        client->SetUuidInput(uuid, 1);
        ConnectOrFail();
        switch (r.call) {
            case OnConnect: client->OnConnectProc(r.code, nullptr); break;
            case OnReconnect: client->OnReconnectProc(r.code); break;
            case OnError: client->OnConnectorErrorProc(r.code); break;
            case OnDisconnect: client->OnDisconnectProc(r.code); break;
        }
        EXPECT_EQ(client->GetState(), r.state);
        EXPECT_EQ(client->GetDetailCode(), r.detail);
        EXPECT_EQ(client->GetSwitchFlag(), r.switchFlag);
        EXPECT_EQ(client->GetReconnectMode(), r.reconnectMode);
        EXPECT_EQ(client->ExchangeInFlag(0), r.link);

        Connect();
        if (r.next == None) {
            EXPECT_EQ(peer->hellos.size(), 1u);
            continue;
        }
        ASSERT_EQ(peer->hellos.size(), 2u);
        EXPECT_EQ(peer->hellos[1].reconnect, r.next == ReconnectOp);
        EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnected);
        EXPECT_FALSE(client->GetSwitchFlag());
    }
}

// What the connector reports when the peer answers or ends the connection.
TEST_F(Connection, PeerOutcomes) {
    // Refused: 16 and the refusal as detail code.
    peer->answers = {16};
    EXPECT_TRUE(Connect());
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateFailed);
    EXPECT_EQ(client->GetDetailCode(), 16);
    EXPECT_EQ(client->ExchangeInFlag(0), 1);

    // Another endpoint: 103, the next connect switches first.
    peer->answers = {103};
    EXPECT_TRUE(Connect());
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateFailed);
    EXPECT_TRUE(client->GetSwitchFlag());
    EXPECT_EQ(client->ExchangeInFlag(0), 1);

    // Unanswered: 3 once the connect's time has passed, not before.
    peer->answers = {ScriptPeer::kSilent};
    EXPECT_TRUE(Connect());
    platform::clock::advanceMicros(5900000);
    Nubin_UpdateUIThread();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnecting);
    platform::clock::advanceMicros(100000);
    Nubin_UpdateUIThread();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateFailed);
    EXPECT_TRUE(client->GetSwitchFlag());
    EXPECT_EQ(client->ExchangeInFlag(0), 1);
    EXPECT_EQ(peer->closedByClient, 3);  // the client ended all three connections

    // The peer ends an open connection giving a reason: connector error 2, the reason as detail,
    // and the next connect is a reconnect that asks to resume.
    ConnectOrFail();
    peer->next = [](NVesper::MemoryLink& link) { link.Close(15); };
    Nubin_UpdateUIThread();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateFailed);
    EXPECT_EQ(client->GetDetailCode(), 15);
    EXPECT_TRUE(client->GetReconnectMode());
    EXPECT_EQ(client->ExchangeInFlag(0), 1);
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(peer->hellos.back().reconnect);
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnected);

    // A broken length prefix: refused, the connection closed, detail 0.
    peer->next = [](NVesper::MemoryLink& link) {
        const unsigned char prefix[] = {0, 0, 0xC8, 0x01};  // 51201
        link.SendRaw(prefix, sizeof prefix);
    };
    Nubin_UpdateUIThread();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateFailed);
    EXPECT_EQ(client->GetDetailCode(), 0);
    EXPECT_EQ(client->ExchangeInFlag(0), 1);
    EXPECT_EQ(peer->closedByClient, 4);
}

TEST_F(Connection, ReceiveCacheLimitAndOneDirectionPerCall) {
    ConnectOrFail();
    std::string big(32767, 'a'), tooBig(32768, 'b');
    big.back() = 'z';
    peer->next = [&](NVesper::MemoryLink& link) {
        link.Send(big.data(), big.size());
        link.Send(tooBig.data(), tooBig.size());
        link.Send("end", 3);
    };
    Nubin_UpdateUIThread();
    Queue("ping");

    // 32767 bytes are delivered, and the send cache waits.
    EXPECT_TRUE(client->UpdateServer());
    EXPECT_EQ(client->GetRecvLength(), 32767);
    EXPECT_EQ(client->GetSendPending(), 4);
    EXPECT_EQ(Received(), big);
    // 32768 bytes are dropped, and in that call the send cache is written.
    EXPECT_TRUE(client->UpdateServer());
    EXPECT_EQ(client->GetRecvLength(), 0);
    EXPECT_EQ(client->GetSendPending(), 0);
    EXPECT_TRUE(client->UpdateServer());
    EXPECT_EQ(Received(), "end");
    // Nothing left: the call only returns true.
    EXPECT_TRUE(client->UpdateServer());
    EXPECT_EQ(client->GetRecvLength(), 0);
    Nubin_UpdateUIThread();
    EXPECT_EQ(peer->frames, (std::vector<std::string>{"ping"}));

    // Out of range cache requests change nothing.
    EXPECT_EQ(client->ExchangeInCache(1, 32769), nullptr);
    EXPECT_EQ(client->ExchangeInCache(0, -1), nullptr);
    EXPECT_EQ(client->ExchangeInCache(2, 0), nullptr);
    EXPECT_EQ(client->GetSendPending(), 0);
}

TEST_F(Connection, FailedWriteKeepsTheSendCache) {
    ConnectOrFail();
    peer->next = [](NVesper::MemoryLink& link) { link.Hold(true); };
    Nubin_UpdateUIThread();
    std::string chunk(32000, 'c');
    int written = 0;
    for (int i = 0; i < 20 && client->GetSendPending() == 0; ++i) {
        Queue(chunk);
        client->UpdateServer();
        if (client->GetSendPending() == 0) ++written;
        Nubin_UpdateUIThread();
    }
    ASSERT_EQ(client->GetSendPending(), 32000);  // the connector took no more: the bytes wait
    EXPECT_GT(written, 1);
    client->UpdateServer();
    EXPECT_EQ(client->GetSendPending(), 32000);
    EXPECT_TRUE(peer->frames.empty());

    peer->next = [](NVesper::MemoryLink& link) { link.Hold(false); };
    Nubin_UpdateUIThread();  // the held bytes leave
    client->UpdateServer();
    EXPECT_EQ(client->GetSendPending(), 0);
    Nubin_UpdateUIThread();
    EXPECT_EQ(peer->frames.size(), (size_t)written + 1);
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnected);
}

TEST_F(Connection, AccountSetUp) {
    TcpClientEx noId;
    noId.InitAccountSys();
    EXPECT_EQ(noId.GetState(), TcpClientEx::eStateNoAccount);
    EXPECT_EQ(noId.ExchangeInFlag(0), 0);
    EXPECT_EQ(NVesper::GetVesperCalls().accountRequests, "");

    EXPECT_FALSE(client->LoadCacheAccountSys());
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateNoAccount);
    EXPECT_EQ(NVesper::GetVesperCalls().accountRequests, "5,0,");
    client->InitAccountSys();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateIdle);
    EXPECT_EQ(client->ExchangeInFlag(0), 24);
    EXPECT_EQ(client->ExchangeInFlag(0), 0);
    EXPECT_EQ(NVesper::GetVesperCalls().accountRequests, "5,0,5,0,");
    EXPECT_FALSE(client->LoadCacheAccountSys());  // not in state 7: no calls
    EXPECT_EQ(NVesper::GetVesperCalls().accountRequests, "5,0,5,0,");
    EXPECT_EQ(Nubin_UpdateUIThread(), 4);  // the four account callbacks, which do nothing
    client->ReleaseAccountSys();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateNoAccount);
    ConnectOrFail();
    client->ReleaseAccountSys();  // only from idle
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnected);
    client->ReleaseNetwork();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateIdle);
    EXPECT_EQ(NVesper::GetVesperCalls().disconnects, 1);
}

TEST_F(Connection, FailedCreationThenRelease) {
    client->SetSvrAddr("");  // "tcp://": no connector for it
    client->InitAccountSys();
    client->ExchangeInFlag(0);
    EXPECT_EQ(client->SwitchDomain(), TcpClientEx::eStateIdle);
    EXPECT_EQ(client->InitNetwork(), TcpClientEx::eStateInitialising);
    EXPECT_FALSE(client->HasConnector());
    EXPECT_EQ(client->ExchangeInFlag(0), 1);
    EXPECT_EQ(client->GetDetailCode(), 0);
    EXPECT_FALSE(client->ConnectServer());  // state 1: not allowed
    client->ReleaseNetwork();               // no connector to disconnect
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateIdle);

    // Nor is there one for an endpoint switch or a connect.
    EXPECT_EQ(client->InitNetwork(), TcpClientEx::eStateInitialising);
    client->SetSvrBackupAddr();
    EXPECT_EQ(client->SwitchDomain(), TcpClientEx::eStateIdle);
    EXPECT_FALSE(client->ConnectServer());
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateFailed);
    EXPECT_EQ(NVesper::GetVesperCalls().disconnects, 0);

    // The next attempt creates the connector.
    client->SetSvrAddr(kAddress);
    EXPECT_EQ(client->InitNetwork(), TcpClientEx::eStateIdle);
    EXPECT_TRUE(client->ConnectServer());
    Nubin_UpdateUIThread();
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnected);
}

// The connector outlives the connection: once the connection is gone nothing calls it.
TEST_F(Connection, DeletedConnectionGetsNoCallbacks) {
    ConnectOrFail();
    client->OnDisconnectProc(0);
    ASSERT_TRUE(client->ConnectServer());
    EXPECT_EQ(client->GetState(), TcpClientEx::eStateConnecting);
    client.reset();
    Nubin_UpdateUIThread();  // the connect is answered: the report has no one to go to
    EXPECT_EQ(peer->hellos.size(), 2u);
}

}  // namespace
