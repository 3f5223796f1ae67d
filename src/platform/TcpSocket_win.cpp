/*
 * Implements TcpSocket on Winsock. The SOCKET sits in the same atomic integer handle, Winsock is
 * started once before the first socket, and lengths are passed in int-sized chunks because
 * Winsock's send and recv take an int. Failures are read back through WSAGetLastError, which
 * lastError() formats with the system's message text. Sockets are made non-inheritable, and
 * shutDownConnection() probes candidate handle values because there is no descriptor list to scan.
 */
#include "platform/TcpSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

namespace tramelo {

namespace {

// Whether a socket address is this numeric address and port.
bool sameAddress(const sockaddr_storage &a, const std::string &address, int port)
{
    // Large enough for either family's text, so one buffer serves IPv4 and IPv6.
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

// Winsock is started once per process and left running until it ends.
void startWinsock()
{
    // call_once keeps threads that open their first sockets at the same time from starting Winsock
    // twice.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET sock(std::intptr_t h)
{
    return SOCKET(h);
}

bool toAddress(const QString &ipv4, int port, sockaddr_in *addr)
{
    *addr = sockaddr_in{};
    addr->sin_family = AF_INET;
    addr->sin_port = htons(u_short(port));
    return port >= 0 && port <= 65535 && inet_pton(AF_INET, ipv4.toLatin1().constData(), &addr->sin_addr) == 1;
}

void setTimeout(std::intptr_t h, int option, int ms)
{
    // Winsock takes the time-out as a DWORD of milliseconds.
    const DWORD value = DWORD(ms);
    setsockopt(sock(h), SOL_SOCKET, option, reinterpret_cast<const char *>(&value), sizeof value);
}

int chunk(std::int64_t size)
{
    // Winsock lengths are int, so one call moves at most 2^30 bytes; a 3 GiB sendAll therefore
    // takes at least three sends.
    return size > 0x40000000 ? 0x40000000 : int(size);
}

} // namespace

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::TcpSocket(TcpSocket &&other) noexcept : m_handle(other.m_handle.exchange(kInvalid)) {}

TcpSocket &TcpSocket::operator=(TcpSocket &&other) noexcept
{
    if (this != &other) {
        close();
        m_handle = other.m_handle.exchange(kInvalid);
    }
    return *this;
}

bool TcpSocket::open()
{
    close();
    // Winsock must be started before WSASocketW can succeed.
    startWinsock();
    // Not inherited by programs this one starts.
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return false;
    m_handle = std::intptr_t(s);
    return true;
}

bool TcpSocket::connectTo(const QString &ipv4, int port)
{
    sockaddr_in addr;
    if (port <= 0 || !toAddress(ipv4, port, &addr)) {
        // Set so that lastError() explains a bad address instead of reporting an unrelated earlier
        // code.
        WSASetLastError(WSAEINVAL);
        return false;
    }
    if (!open())
        return false;
    if (::connect(sock(m_handle), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        // Saved before close(), whose closesocket may overwrite the thread's last error.
        const int e = WSAGetLastError();
        close();
        WSASetLastError(e);
        return false;
    }
    return true;
}

bool TcpSocket::bind(const QString &ipv4, int port, bool serverOptions)
{
    sockaddr_in addr;
    if (!toAddress(ipv4, port, &addr)) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    if (!open())
        return false;
    if (serverOptions)
        setServerOptions(std::intptr_t(sock(m_handle)));
    if (::bind(sock(m_handle), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        const int e = WSAGetLastError();
        close();
        WSASetLastError(e);
        return false;
    }
    return true;
}

bool TcpSocket::listen(int backlog)
{
    return ::listen(sock(m_handle), backlog) == 0;
}

int TcpSocket::localPort() const
{
    sockaddr_in addr{};
    int len = sizeof addr;
    if (getsockname(sock(m_handle.load()), reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

TcpSocket TcpSocket::accept()
{
    // Read once; an abort() from another thread closes this handle, and the blocked accept then
    // fails.
    const Handle listening = m_handle;
    if (listening == kInvalid)
        return TcpSocket();
    const SOCKET s = ::accept(sock(listening), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return TcpSocket();
    // Cleared explicitly, like open()'s flag, so a program started later does not inherit the
    // connection.
    SetHandleInformation(HANDLE(s), HANDLE_FLAG_INHERIT, 0);
    return TcpSocket(std::intptr_t(s));
}

bool TcpSocket::waitReadable(int timeoutMs)
{
    WSAPOLLFD p{};
    p.fd = sock(m_handle);
    // POLLRDNORM is reported for data, for a connection waiting to be accepted and for the peer's
    // end of stream.
    p.events = POLLRDNORM;
    return WSAPoll(&p, 1, timeoutMs) > 0;
}

void TcpSocket::setSendTimeout(int ms)
{
    setTimeout(m_handle, SO_SNDTIMEO, ms);
}

void TcpSocket::setReceiveTimeout(int ms)
{
    setTimeout(m_handle, SO_RCVTIMEO, ms);
}

std::int64_t TcpSocket::send(const char *data, std::int64_t size)
{
    const int w = ::send(sock(m_handle), data, chunk(size), 0);
    // SOCKET_ERROR is mapped to -1, so callers see the same contract as on Linux.
    return w == SOCKET_ERROR ? -1 : w;
}

bool TcpSocket::sendAll(const char *data, std::int64_t size)
{
    std::int64_t sent = 0;
    while (sent < size) {
        const std::int64_t w = send(data + sent, size - sent);
        // Zero counts as failure, so a stalled send cannot loop forever.
        if (w <= 0)
            return false;
        sent += w;
    }
    return true;
}

std::int64_t TcpSocket::receive(char *data, std::int64_t size)
{
    const int r = ::recv(sock(m_handle), data, chunk(size), 0);
    return r == SOCKET_ERROR ? -1 : r;
}

bool TcpSocket::receiveAll(char *data, std::int64_t size)
{
    std::int64_t got = 0;
    while (got < size) {
        const std::int64_t r = receive(data + got, size - got);
        // A 0 means the peer ended before size bytes arrived.
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

bool TcpSocket::peerHasEnded()
{
    // No per-call "don't wait" flag here: ask whether a read would block first.
    if (!waitReadable(0))
        return false;
    char probe;
    // Once the socket is readable, a peek returning 0 means end of stream; a waiting byte gives 1
    // and stays queued.
    return ::recv(sock(m_handle), &probe, 1, MSG_PEEK) == 0;
}

void TcpSocket::shutdown(Direction direction)
{
    const int how = direction == Direction::Receive ? SD_RECEIVE : direction == Direction::Send ? SD_SEND : SD_BOTH;
    ::shutdown(sock(m_handle), how);
}

void TcpSocket::close()
{
    // Exchange lets close() and abort() race without closing one handle twice.
    const Handle h = m_handle.exchange(kInvalid);
    if (h != kInvalid)
        closesocket(sock(h));
}

void TcpSocket::abort()
{
    // Closing the socket ends a blocked accept or recv of another thread.
    close();
}

QString TcpSocket::lastError()
{
    // Taken first, since later calls here may replace the thread's last error.
    const int code = WSAGetLastError();
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // FormatMessageW's text ends with a line break, which trimmed() removes.
    QString message = n ? QString::fromWCharArray(text, int(n)).trimmed() : QString();
    if (text)
        LocalFree(text);
    // With no system text, the code itself is shown, as in "Winsock error 10054".
    return message.isEmpty() ? QStringLiteral("Winsock error %1").arg(code) : message;
}

void TcpSocket::setServerOptions(std::intptr_t)
{
    // Windows already binds beside old connections and refuses a port another
    // server listens on; its SO_REUSEADDR would share that port instead.
}

void TcpSocket::widenListenQueue(std::intptr_t handle)
{
    ::listen(sock(handle), SOMAXCONN);
}

bool TcpSocket::shutDownConnection(const std::string &localAddress, int localPort, const std::string &peerAddress,
                                   int peerPort)
{
    // Started here too, because this may run before this class has opened any socket.
    startWinsock();
    // Windows has no list of a process's sockets; they are kernel handles,
    // multiples of 4 from 4 up, and a value that is no socket fails
    // getsockname at once (WSAENOTSOCK). The exchange holds a few hundred
    // handles; the bound is ample.
    for (std::uintptr_t h = 4; h < 0x40000; h += 4) {
        sockaddr_storage local{}, peer{};
        int localLen = sizeof local, peerLen = sizeof peer;
        if (getsockname(SOCKET(h), reinterpret_cast<sockaddr *>(&local), &localLen) != 0
            || getpeername(SOCKET(h), reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
            continue;
        if (sameAddress(peer, peerAddress, peerPort) && sameAddress(local, localAddress, localPort)) {
            ::shutdown(SOCKET(h), SD_BOTH);
            return true;
        }
    }
    return false;
}

} // namespace tramelo
