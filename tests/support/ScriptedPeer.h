#pragma once

#include "support/Loopback.h"

#include <QByteArray>

namespace tramelo::test {

// A loopback TCP peer that accepts one connection, records the request as
// the crypto service's framing delimits it (type byte, 32-bit little-endian
// length, body), answers with the given bytes and closes.
class ScriptedPeer {
public:
    explicit ScriptedPeer(QByteArray reply);

    int port() const { return m_peer.port(); }
    QByteArray request;

private:
    QByteArray m_reply;
    OneConnectionPeer m_peer; // last: its thread ends before the fields above go
};

// A crypto-service package: type byte, length (the body's unless given), body.
QByteArray cryptoPackage(char type, const QByteArray &xml, qint64 announced = -1);

} // namespace tramelo::test
