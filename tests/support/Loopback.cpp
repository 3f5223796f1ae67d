#include "support/Loopback.h"

namespace tramelo::test {

TcpSocket bindLoopback(int &port)
{
    TcpSocket s;
    s.bind(QStringLiteral("127.0.0.1"), 0);
    port = s.localPort();
    return s;
}

TcpSocket listenLoopback(int backlog, int &port)
{
    TcpSocket s = bindLoopback(port);
    s.listen(backlog);
    return s;
}

int freePort()
{
    int port = 0;
    // The socket closes on return, freeing the port, so another program could take it before the
    // caller uses it.
    bindLoopback(port);
    return port;
}

OneConnectionPeer::OneConnectionPeer(std::function<void(TcpSocket &connection)> serve)
    : m_listen(listenLoopback(1, m_port))
{
    m_thread = std::thread([this, serve = std::move(serve)] {
        TcpSocket c = m_listen.accept();
        if (c.isOpen())
            serve(c);
    });
}

OneConnectionPeer::~OneConnectionPeer()
{
    // abort unblocks the pending accept, whose socket is then not open, so join returns.
    m_listen.abort();
    m_thread.join();
}

} // namespace tramelo::test
