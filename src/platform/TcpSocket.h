#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

namespace tramelo {

// A blocking IPv4 TCP socket: BSD sockets on Linux, Winsock on Windows.
// Addresses are dotted literals; nothing resolves host names. A failed call
// leaves the reason in lastError().
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket &&other) noexcept;
    TcpSocket &operator=(TcpSocket &&other) noexcept;
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    bool isOpen() const { return m_handle.load() != kInvalid; }
    // The system's handle, for a library that takes the socket itself.
    std::intptr_t handle() const { return m_handle.load(); }

    // Client: a new socket connected to ipv4:port.
    bool connectTo(const QString &ipv4, int port);
    // Server: a new socket bound to ipv4:port (0 picks a free port), with the
    // server options below when asked for.
    bool bind(const QString &ipv4, int port, bool serverOptions = false);
    bool listen(int backlog);
    // The bound port.
    int localPort() const;
    // Waits for a connection; a closed socket on failure (or after abort()).
    TcpSocket accept();
    // Whether a read would not block within timeoutMs (data, a connection to
    // accept, or the peer's end); false on time-out or error.
    bool waitReadable(int timeoutMs);

    // Later sends and receives fail after this long without progress.
    void setSendTimeout(int ms);
    void setReceiveTimeout(int ms);

    // One send; the bytes sent, or -1. A closed peer never raises a signal.
    std::int64_t send(const char *data, std::int64_t size);
    // All bytes; false on an error, a time-out or a closed peer.
    bool sendAll(const char *data, std::int64_t size);
    // One receive: the bytes read, 0 when the peer has ended, -1 on an error
    // or a time-out.
    std::int64_t receive(char *data, std::int64_t size);
    // Exactly size bytes; false on an error, a time-out or a closed peer.
    bool receiveAll(char *data, std::int64_t size);
    // Without waiting: whether the peer has ended its side (a receive would
    // give 0). Data waiting to be read counts as not ended.
    bool peerHasEnded();

    enum class Direction { Receive, Send, Both };
    void shutdown(Direction direction);
    void close();
    // Ends a socket another thread may be blocked on (in accept or receive):
    // that call returns with a failure.
    void abort();

    // The system's text for the last failure of this thread.
    static QString lastError();

    // For a server socket another library makes, given by its handle: the
    // options that let a new server take a port whose old connections are
    // still winding down but never one another server listens on (set before
    // binding), and a listen queue as long as the system allows (after).
    static void setServerOptions(std::intptr_t handle);
    static void widenListenQueue(std::intptr_t handle);

    // Shuts down both directions of this process's connected TCP socket
    // whose ends are these (numeric addresses as the HTTP library gives
    // them), so that the peer gets no byte more: a fault the local exchange
    // plays. The socket is found among the process's own descriptors
    // (handles on Windows). False when none has these ends.
    static bool shutDownConnection(const std::string &localAddress, int localPort, const std::string &peerAddress,
                                   int peerPort);

private:
    using Handle = std::intptr_t;
    static constexpr Handle kInvalid = -1;
    explicit TcpSocket(Handle handle) : m_handle(handle) {}
    bool open();

    std::atomic<Handle> m_handle{kInvalid};
};

} // namespace tramelo
