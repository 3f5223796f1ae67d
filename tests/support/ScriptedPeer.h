#pragma once

#include <QByteArray>

#include <thread>

namespace tramelo::test {

// A loopback TCP peer that accepts one connection, records the request as
// the crypto service's framing delimits it (type byte, 32-bit little-endian
// length, body), answers with the given bytes and closes.
class ScriptedPeer {
public:
    explicit ScriptedPeer(QByteArray reply);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    int port() const { return m_port; }
    QByteArray request;

private:
    QByteArray m_reply;
    int m_fd;
    int m_port;
    std::thread m_thread;
};

// A loopback port nothing listens on right now.
int freePort();

// A crypto-service package: type byte, length (the body's unless given), body.
QByteArray cryptoPackage(char type, const QByteArray &xml, qint64 announced = -1);

} // namespace tramelo::test
