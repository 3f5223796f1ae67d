// A connection of this process found by its two ends and shut down (the
// local exchange's "reset" faults), on both systems' halves.
#include "platform/TcpSocket.h"

#include <gtest/gtest.h>

using namespace tramelo;

TEST(TcpSocket, AConnectionFoundByItsEndsIsShutDown)
{
    TcpSocket server;
    ASSERT_TRUE(server.bind(QStringLiteral("127.0.0.1"), 0, true)) << qPrintable(TcpSocket::lastError());
    ASSERT_TRUE(server.listen(4));
    TcpSocket client;
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), server.localPort()));
    TcpSocket accepted = server.accept();
    ASSERT_TRUE(accepted.isOpen());
    const int serverPort = server.localPort();
    const int clientPort = client.localPort();

    EXPECT_FALSE(TcpSocket::shutDownConnection("127.0.0.1", serverPort, "127.0.0.1", clientPort + 1))
        << "another peer's ends match nothing";
    EXPECT_FALSE(TcpSocket::shutDownConnection("127.0.0.2", serverPort, "127.0.0.1", clientPort));

    // The server's side of the connection: the client reads its end at once.
    ASSERT_TRUE(TcpSocket::shutDownConnection("127.0.0.1", serverPort, "127.0.0.1", clientPort));
    client.setReceiveTimeout(5000);
    char byte = 0;
    EXPECT_EQ(client.receive(&byte, 1), 0);
    EXPECT_FALSE(accepted.sendAll("x", 1)) << "the server's side sends nothing more";
}
