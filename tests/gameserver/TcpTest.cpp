// The same login and jobs over TCP on the loopback login ports: the server's TCP front end,
// stepped between the game's frames, and the connector's TCP transport.
#include "OnlineFixture.h"
#include "tools/gameserver/core/TcpFront.h"

namespace gameserver_test {
namespace {

TEST_F(OnlineTest, OverTcpOnTheLoginPorts) {
    NVesper::DetachAllMemoryPeers();  // the connector goes to the sockets
    server = std::make_unique<GameServer>(Config{});
    gameserver::TcpFront tcp(*server);
    for (int port : kPorts) {
        std::string error;
        ASSERT_TRUE(tcp.Listen(uint16_t(port), &error)) << port << ": " << error;
    }
    NewPlayer();
    const Played run = Play(6000, kNoBreaker, [&] { tcp.Step(1); });
    ASSERT_GE(run.frames, 0) << "login " << int(login->GetLoginState());
    ExpectEverythingArrived(server->State());
    EXPECT_EQ(server->GetStats().malformedIn, 0);
    net.reset();  // the client goes; the server sees the close
    for (int i = 0; i < 50 && tcp.OpenConnections() > 0; ++i) tcp.Step(1);
    EXPECT_EQ(tcp.OpenConnections(), 0u);
}

}  // namespace
}  // namespace gameserver_test
