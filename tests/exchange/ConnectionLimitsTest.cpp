// The exchange's limits as a client sees them from outside: slow or idle
// connections must not hold up other callers, and an oversized body is
// refused however it is framed.
#include "platform/Errors.h"
#include "platform/HttpTransport.h"
#include "support/ExchangeProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace tramelo;
using namespace tramelo::test;

namespace {

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

bool sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

std::string readSome(int fd)
{
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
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
        std::vector<int> held;
        for (int i = 0; i < 100; ++i) {
            const int fd = connectTo(ex.port());
            ASSERT_GE(fd, 0) << c.name;
            if (!c.opening.empty())
                sendAll(fd, c.opening);
            held.push_back(fd);
        }
        HttpSettings settings;
        settings.timeoutMs = 5000; // generous: the call is answered at once when nothing blocks it
        try {
            const HttpReply reply = HttpTransport::post(ex.baseUrl() + "/no-such-service", "x", {}, settings);
            EXPECT_EQ(reply.status, 404) << c.name;
        } catch (const Error &e) {
            ADD_FAILURE() << c.name << ": " << e.message().toStdString();
        }
        for (int fd : held)
            ::close(fd);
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
        const int fd = connectTo(ex.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, head + c.headers)) << c.name;
        // 100 MiB, or less when the server breaks off.
        int pieces = 0;
        while (pieces < 100 && sendAll(fd, c.piece))
            ++pieces;
        if (pieces == 100 && c.piece == chunk)
            sendAll(fd, "0\r\n\r\n");
        ::shutdown(fd, SHUT_WR);
        const std::string answer = readSome(fd);
        EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 413", 0) == 0) << c.name << ": " << answer.substr(0, 40);
        ::close(fd);
    }
}
