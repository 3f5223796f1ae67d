#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tramelo::test {

int bindLoopback(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int listenLoopback(int backlog, int &port)
{
    const int fd = bindLoopback(port);
    ::listen(fd, backlog);
    return fd;
}

int freePort()
{
    int port = 0;
    ::close(bindLoopback(port));
    return port;
}

OneConnectionPeer::OneConnectionPeer(std::function<void(int fd)> serve) : m_fd(listenLoopback(1, m_port))
{
    m_thread = std::thread([this, serve = std::move(serve)] {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0)
            return;
        serve(c);
        ::close(c);
    });
}

OneConnectionPeer::~OneConnectionPeer()
{
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_thread.join();
}

} // namespace tramelo::test
