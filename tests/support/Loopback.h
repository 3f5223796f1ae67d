#pragma once

#include "platform/TcpSocket.h"

#include <functional>
#include <thread>

namespace tramelo::test {

// A TCP socket bound to a free loopback port; the port goes to `port`.
TcpSocket bindLoopback(int &port);

// The same socket, listening.
TcpSocket listenLoopback(int backlog, int &port);

// A loopback port nothing listens on right now.
int freePort();

// Accepts one connection on a free loopback port on its own thread, hands
// the connected socket to `serve` and closes it afterwards.
class OneConnectionPeer {
public:
    explicit OneConnectionPeer(std::function<void(TcpSocket &connection)> serve);
    ~OneConnectionPeer();
    OneConnectionPeer(const OneConnectionPeer &) = delete;
    OneConnectionPeer &operator=(const OneConnectionPeer &) = delete;

    int port() const { return m_port; }

private:
    int m_port = 0;
    TcpSocket m_listen;
    std::thread m_thread;
};

} // namespace tramelo::test
