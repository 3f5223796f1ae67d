#include "support/ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tramelo::test {

ScriptedPeer::ScriptedPeer(QByteArray reply) : m_reply(std::move(reply))
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(m_fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0)
            return;
        char head[5];
        if (::recv(c, head, 5, MSG_WAITALL) == 5) {
            const quint32 n = quint32(uchar(head[1])) | quint32(uchar(head[2])) << 8 | quint32(uchar(head[3])) << 16
                              | quint32(uchar(head[4])) << 24;
            QByteArray body(n, Qt::Uninitialized);
            if (::recv(c, body.data(), n, MSG_WAITALL) == ssize_t(n))
                request = QByteArray(head, 5) + body;
        }
        ::send(c, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
        ::close(c);
    });
}

ScriptedPeer::~ScriptedPeer()
{
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_thread.join();
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

QByteArray cryptoPackage(char type, const QByteArray &xml, qint64 announced)
{
    const quint32 n = quint32(announced < 0 ? xml.size() : announced);
    QByteArray p(1, type);
    for (int i = 0; i < 4; ++i)
        p.append(char((n >> (8 * i)) & 0xFF));
    return p + xml;
}

} // namespace tramelo::test
