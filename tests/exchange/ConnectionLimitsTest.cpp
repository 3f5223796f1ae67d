// The exchange's limits as a client sees them from outside: slow or idle
// connections must not hold up other callers, and an oversized body is
// refused however it is framed.
#include "platform/Errors.h"
#include "platform/HttpTransport.h"
#include "platform/TcpSocket.h"
#include "support/ExchangeProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tramelo;
using namespace tramelo::test;

namespace {

TcpSocket connectTo(int port)
{
    TcpSocket s;
    if (s.connectTo(QStringLiteral("127.0.0.1"), port))
        s.setReceiveTimeout(30000);
    return s;
}

bool sendAll(TcpSocket &s, const std::string &bytes)
{
    return s.sendAll(bytes.data(), qint64(bytes.size()));
}

std::string readSome(TcpSocket &s)
{
    char buf[512];
    const qint64 n = s.receive(buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

} // namespace

// Each row opens 100 connections that hold the server (silent, or stopped in
// the middle of the request head as a dripping client is); an ordinary call
// must still be answered at once.
TEST(ExchangeLimits, SlowAndIdleConnectionsDoNotBlockOtherCalls)
{
    ExchangeProcess ex;
    const struct {
        const char *name;
        std::string opening;
    } cases[] = {
        {"idle", ""},
        {"dripping", "POST /soap/IRovian HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a"},
    };
    for (const auto &c : cases) {
        std::vector<TcpSocket> held;
        for (int i = 0; i < 100; ++i) {
            TcpSocket s = connectTo(ex.port());
            ASSERT_TRUE(s.isOpen()) << c.name;
            if (!c.opening.empty())
                sendAll(s, c.opening);
            held.push_back(std::move(s));
        }
        HttpSettings settings;
        settings.timeoutMs = 5000; // generous: the call is answered at once when nothing blocks it
        try {
            const HttpReply reply = HttpTransport::post(ex.baseUrl() + "/no-such-service", "x", {}, settings);
            EXPECT_EQ(reply.status, 404) << c.name;
        } catch (const Error &e) {
            ADD_FAILURE() << c.name << ": " << e.message().toStdString();
        }
        held.clear();
    }
}

// Bodies over the 64 MB limit are refused, declared by length or chunked;
// the chunked one must be cut off rather than read whole.
TEST(ExchangeLimits, OversizedBodiesAreRefusedWhateverTheirFraming)
{
    ExchangeProcess ex;
    const std::string head = "POST /soap/IRovian HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n";
    const std::string mib(1024 * 1024, 'a');
    const std::string chunk = "100000\r\n" + mib + "\r\n";
    const struct {
        const char *name;
        std::string headers;
        std::string piece; // sent repeatedly
    } cases[] = {
        {"length", "Content-Length: 104857600\r\n\r\n", mib},
        {"chunked", "Transfer-Encoding: chunked\r\n\r\n", chunk},
    };
    for (const auto &c : cases) {
        TcpSocket fd = connectTo(ex.port());
        ASSERT_TRUE(fd.isOpen());
        ASSERT_TRUE(sendAll(fd, head + c.headers)) << c.name;
        // 100 MiB, or less when the server breaks off.
        int pieces = 0;
        while (pieces < 100 && sendAll(fd, c.piece))
            ++pieces;
        if (pieces == 100 && c.piece == chunk)
            sendAll(fd, "0\r\n\r\n");
        fd.shutdown(TcpSocket::Direction::Send);
        const std::string answer = readSome(fd);
        EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 413", 0) == 0) << c.name << ": " << answer.substr(0, 40);
    }
}
