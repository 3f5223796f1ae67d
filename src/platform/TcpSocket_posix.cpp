/*
 * Implements TcpSocket on BSD sockets, keeping one descriptor in an atomic so abort() or close()
 * on one thread can take it while another thread blocks on it. open() makes a fresh descriptor for
 * connectTo() and bind(), and failures leave errno for lastError() to read. shutDownConnection()
 * instead scans the process's own descriptors.
 */
#include "platform/TcpSocket.h"

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tramelo {

namespace {

// Whether a socket address is this numeric address and port.
bool sameAddress(const sockaddr_storage &a, const std::string &address, int port)
{
    // Large enough for the text of either family, so one buffer serves IPv4 and IPv6.
    char text[INET6_ADDRSTRLEN] = {0};
    int p = -1;
    if (a.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&a);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        p = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(&a);
        inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        p = ntohs(in->sin6_port);
    } else {
        return false;
    }
    return p == port && address == text;
}

bool toAddress(const QString &ipv4, int port, sockaddr_in *addr)
{
    *addr = sockaddr_in{};
    addr->sin_family = AF_INET;
    addr->sin_port = htons(quint16(port));
    // The port is range-checked after the conversion, so 70000 fails here even though htons has
    // already wrapped it; inet_pton returns 1 only for a valid dotted literal.
    return port >= 0 && port <= 65535 && ::inet_pton(AF_INET, ipv4.toLatin1().constData(), &addr->sin_addr) == 1;
}

void setTimeout(int fd, int option, int ms)
{
    timeval tv{};
    // For example, 2500 ms becomes 2 s and 500000 microseconds.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

} // namespace

TcpSocket::~TcpSocket()
{
    close();
}

// Taking the handle with exchange leaves the source closed, so its destructor closes nothing.
TcpSocket::TcpSocket(TcpSocket &&other) noexcept : m_handle(other.m_handle.exchange(kInvalid)) {}

TcpSocket &TcpSocket::operator=(TcpSocket &&other) noexcept
{
    // Without this check, a self-move would close the handle and then take back the invalid one.
    if (this != &other) {
        close();
        m_handle = other.m_handle.exchange(kInvalid);
    }
    return *this;
}

bool TcpSocket::open()
{
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    m_handle = fd;
    return fd >= 0;
}

bool TcpSocket::connectTo(const QString &ipv4, int port)
{
    sockaddr_in addr;
    if (port <= 0 || !toAddress(ipv4, port, &addr)) {
        errno = EINVAL;
        return false;
    }
    if (!open())
        return false;
    if (::connect(int(m_handle), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        // errno is saved because close() may change it, and lastError() must report the connect
        // failure.
        const int e = errno;
        close();
        errno = e;
        return false;
    }
    return true;
}

bool TcpSocket::bind(const QString &ipv4, int port, bool serverOptions)
{
    sockaddr_in addr;
    if (!toAddress(ipv4, port, &addr)) {
        errno = EINVAL;
        return false;
    }
    if (!open())
        return false;
    if (serverOptions)
        setServerOptions(m_handle);
    if (::bind(int(m_handle), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        const int e = errno;
        close();
        errno = e;
        return false;
    }
    return true;
}

bool TcpSocket::listen(int backlog)
{
    return ::listen(int(m_handle), backlog) == 0;
}

int TcpSocket::localPort() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(int(m_handle.load()), reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

TcpSocket TcpSocket::accept()
{
    // The handle is read once; an abort() after this point closes it under the blocked accept,
    // which then fails and yields a closed socket.
    const Handle listening = m_handle;
    if (listening == kInvalid)
        return TcpSocket();
    const int fd = ::accept(int(listening), nullptr, nullptr);
    return TcpSocket(fd >= 0 ? Handle(fd) : kInvalid);
}

bool TcpSocket::waitReadable(int timeoutMs)
{
    pollfd p{int(m_handle), POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

void TcpSocket::setSendTimeout(int ms)
{
    setTimeout(int(m_handle), SO_SNDTIMEO, ms);
}

void TcpSocket::setReceiveTimeout(int ms)
{
    setTimeout(int(m_handle), SO_RCVTIMEO, ms);
}

std::int64_t TcpSocket::send(const char *data, std::int64_t size)
{
    // MSG_NOSIGNAL turns a write to a closed peer into -1 with EPIPE instead of a SIGPIPE.
    return ::send(int(m_handle), data, size_t(size), MSG_NOSIGNAL);
}

bool TcpSocket::sendAll(const char *data, std::int64_t size)
{
    std::int64_t sent = 0;
    while (sent < size) {
        const std::int64_t w = send(data + sent, size - sent);
        // Zero is taken as failure too, so a send that makes no progress cannot loop forever.
        if (w <= 0)
            return false;
        sent += w;
    }
    return true;
}

std::int64_t TcpSocket::receive(char *data, std::int64_t size)
{
    return ::recv(int(m_handle), data, size_t(size), 0);
}

bool TcpSocket::receiveAll(char *data, std::int64_t size)
{
    std::int64_t got = 0;
    while (got < size) {
        const std::int64_t r = receive(data + got, size - got);
        // A 0 here means the peer ended before size bytes arrived, which counts as failure.
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

bool TcpSocket::peerHasEnded()
{
    char probe;
    // MSG_PEEK leaves any byte for the next receive; with MSG_DONTWAIT an empty queue gives -1, so
    // only a real end of stream gives 0.
    return ::recv(int(m_handle), &probe, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

void TcpSocket::shutdown(Direction direction)
{
    const int how = direction == Direction::Receive ? SHUT_RD : direction == Direction::Send ? SHUT_WR : SHUT_RDWR;
    ::shutdown(int(m_handle), how);
}

void TcpSocket::close()
{
    const Handle h = m_handle.exchange(kInvalid);
    if (h != kInvalid)
        ::close(int(h));
}

void TcpSocket::abort()
{
    // Closing alone does not wake a thread blocked in accept or recv here.
    const Handle h = m_handle.exchange(kInvalid);
    if (h != kInvalid) {
        ::shutdown(int(h), SHUT_RDWR);
        ::close(int(h));
    }
}

QString TcpSocket::lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void TcpSocket::setServerOptions(std::intptr_t handle)
{
    // SO_REUSEADDR lets bind succeed on a port whose old connections are in TIME_WAIT; Linux still
    // refuses the port while another socket listens there.
    const int yes = 1;
    ::setsockopt(int(handle), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void TcpSocket::widenListenQueue(std::intptr_t handle)
{
    ::listen(int(handle), SOMAXCONN);
}

bool TcpSocket::shutDownConnection(const std::string &localAddress, int localPort, const std::string &peerAddress,
                                   int peerPort)
{
    // Each entry of /proc/self/fd is named by a descriptor number of this process.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok)
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        // Descriptors that are not sockets, or sockets without a peer, fail one of these calls and
        // are skipped.
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLen) != 0
            || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
            continue;
        if (sameAddress(peer, peerAddress, peerPort) && sameAddress(local, localAddress, localPort)) {
            ::shutdown(fd, SHUT_RDWR);
            return true;
        }
    }
    return false;
}

} // namespace tramelo
