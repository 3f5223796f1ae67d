// The transport against peers that misbehave on purpose: a proxy that asks
// for credentials, servers that go silent or drip, and one that keeps a
// large reply flowing. The peer is a small loopback server in this file.
#include "platform/Errors.h"
#include "platform/HttpTransport.h"
#include "support/Loopback.h"
#include "support/SystemProxy.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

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
    using Behaviour = std::function<void(TcpSocket &connection, const std::string &head)>;

    explicit Peer(Behaviour behaviour) : m_behaviour(std::move(behaviour))
    {
        m_listen = listenLoopback(8, m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~Peer()
    {
        m_stop = true;
        m_listen.abort();
        m_thread.join();
    }
    int port() const { return m_port; }
    bool stopping() const { return m_stop; }

private:
    void serve()
    {
        while (!m_stop) {
            TcpSocket connection = m_listen.accept();
            if (!connection.isOpen())
                return;
            std::string head;
            char c;
            while (head.find("\r\n\r\n") == std::string::npos && connection.receive(&c, 1) == 1)
                head += c;
            const auto at = head.find("Content-Length: ");
            size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
            std::string body(length, '\0');
            connection.receiveAll(body.data(), qint64(length));
            m_behaviour(connection, head);
        }
    }

    Behaviour m_behaviour;
    TcpSocket m_listen;
    int m_port = 0;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

void send(TcpSocket &connection, const std::string &s)
{
    connection.sendAll(s.data(), qint64(s.size()));
}

} // namespace

// A proxy that answers 407 unless the request carries user "trader" and
// password "secret"; the credentials must reach it whether it is named in
// the proxy field or is the system's (the environment's on Linux, the
// Internet options' on Windows).
TEST(HttpTransport, ProxyCredentialsReachWhicheverProxyIsUsed)
{
    Peer proxy([](TcpSocket &fd, const std::string &head) {
        // base64("trader:secret")
        if (head.find("Proxy-Authorization: Basic dHJhZGVyOnNlY3JldA==") != std::string::npos)
            send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        else
            send(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
    });
    const QString address = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    const struct {
        const char *name;
        bool inField; // else the system's
        QString user, password;
        int status;
    } cases[] = {
        {"field, no credentials", true, {}, {}, 407},
        {"field, credentials", true, "trader", "secret", 200},
        {"system's, no credentials", false, {}, {}, 407},
        {"system's, credentials", false, "trader", "secret", 200},
        {"system's, wrong password", false, "trader", "guess", 407},
    };
    for (const auto &c : cases) {
        const test::SystemProxyScope system(c.inField ? QString() : address);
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
        Peer server([&](TcpSocket &fd, const std::string &) {
            send(fd, head);
            int sent = 0;
            for (int round = 0; round < 600 && sent < 30000; ++round) {
                if (c.pieceBytes > 0) {
                    send(fd, std::string(size_t(c.pieceBytes), 'a'));
                    sent += c.pieceBytes;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Stop once the client has gone.
                if (fd.peerHasEnded())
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
