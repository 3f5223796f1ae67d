// The transport against peers that misbehave on purpose: a proxy that asks
// for credentials, servers that go silent or drip, and one that keeps a
// large reply flowing. The peer is a small loopback server in this file.
#include "platform/Errors.h"
#include "platform/HttpTransport.h"
#include "support/Loopback.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using namespace tramelo;
using tramelo::test::listenLoopback;

namespace {

// Accepts connections on a free loopback port; each gets the request head
// and body read, then the behaviour answers on the socket.
class Peer {
public:
    using Behaviour = std::function<void(int fd, const std::string &head)>;

    explicit Peer(Behaviour behaviour) : m_behaviour(std::move(behaviour))
    {
        m_listen = listenLoopback(8, m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~Peer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }
    bool stopping() const { return m_stop; }

private:
    void serve()
    {
        while (!m_stop) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string head;
            char c;
            while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
                head += c;
            const auto at = head.find("Content-Length: ");
            size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
            std::string body(length, '\0');
            for (size_t got = 0; got < length;) {
                const ssize_t n = ::recv(fd, body.data() + got, length - got, 0);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            m_behaviour(fd, head);
            ::close(fd);
        }
    }

    Behaviour m_behaviour;
    int m_listen = -1;
    int m_port = 0;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

void send(int fd, const std::string &s)
{
    ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
}

// Keeps an environment variable for the life of the object.
struct EnvVar {
    EnvVar(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvVar()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

// A proxy that answers 407 unless the request carries user "trader" and
// password "secret"; the credentials must reach it whether it is named in
// the proxy field or taken from the environment.
TEST(HttpTransport, ProxyCredentialsReachWhicheverProxyIsUsed)
{
    Peer proxy([](int fd, const std::string &head) {
        // base64("trader:secret")
        if (head.find("Proxy-Authorization: Basic dHJhZGVyOnNlY3JldA==") != std::string::npos)
            send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        else
            send(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
    });
    const QString address = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    const EnvVar noProxy("no_proxy", QByteArray()), noProxyUpper("NO_PROXY", QByteArray());
    const struct {
        const char *name;
        bool inField; // else from http_proxy
        QString user, password;
        int status;
    } cases[] = {
        {"field, no credentials", true, {}, {}, 407},
        {"field, credentials", true, "trader", "secret", 200},
        {"environment, no credentials", false, {}, {}, 407},
        {"environment, credentials", false, "trader", "secret", 200},
        {"environment, wrong password", false, "trader", "guess", 407},
    };
    for (const auto &c : cases) {
        const EnvVar env("http_proxy", c.inField ? QByteArray() : ("http://" + address).toUtf8());
        HttpSettings settings;
        settings.proxy = c.inField ? address : QString();
        settings.proxyUser = c.user;
        settings.proxyPassword = c.password;
        settings.timeoutMs = 20000;
        // The target is never reached: the proxy answers for it.
        const HttpReply reply = HttpTransport::post(QStringLiteral("http://127.0.0.1:9/svc"), "x", {}, settings);
        EXPECT_EQ(reply.status, c.status) << c.name;
    }
}

// With a one-second stall setting: silence and a byte dripping now and then
// are given up as timed out long before the old five-minute limit; a reply
// that keeps flowing for longer than the setting is read whole. Bounds are
// generous; the point is that the call ends.
TEST(HttpTransport, StalledTransfersAreAbortedFlowingOnesAreNot)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 30000\r\nConnection: close\r\n\r\n";
    const struct {
        const char *name;
        int pieceBytes; // sent every 100 ms, up to 30000 bytes
        bool completes;
    } cases[] = {
        {"silent", 0, false},
        {"dripping", 1, false},
        {"flowing", 1000, true}, // 3 s of reply, three times the setting
    };
    for (const auto &c : cases) {
        Peer server([&](int fd, const std::string &) {
            send(fd, head);
            int sent = 0;
            for (int round = 0; round < 600 && sent < 30000; ++round) {
                if (c.pieceBytes > 0) {
                    send(fd, std::string(size_t(c.pieceBytes), 'a'));
                    sent += c.pieceBytes;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                char probe;
                // Stop once the client has gone.
                if (::recv(fd, &probe, 1, MSG_DONTWAIT) == 0)
                    break;
            }
        });
        HttpSettings settings;
        settings.stallTimeoutMs = 1000;
        QElapsedTimer clock;
        clock.start();
        try {
            const HttpReply reply = HttpTransport::post(QStringLiteral("http://127.0.0.1:%1/svc").arg(server.port()), "x", {}, settings);
            EXPECT_TRUE(c.completes) << c.name;
            EXPECT_EQ(reply.body.size(), 30000) << c.name;
        } catch (const TransportError &e) {
            EXPECT_FALSE(c.completes) << c.name << ": " << e.message().toStdString();
            EXPECT_EQ(e.message(), HttpTransport::kTimedOut) << c.name;
            EXPECT_LT(clock.elapsed(), 30000) << c.name;
        }
    }
}
