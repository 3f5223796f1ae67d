/*
 * Builds the scripted peer's connection handler and the framed crypto-service packages that tests
 * send and expect.
 */
#include "support/ScriptedPeer.h"

namespace tramelo::test {

ScriptedPeer::ScriptedPeer(QByteArray reply)
    : m_reply(std::move(reply)), m_peer([this](TcpSocket &c) {
          char head[5];
          if (c.receiveAll(head, 5)) {
              // Bytes 1 to 4 of the head hold the body length, little-endian: bytes 05 00 00 00
              // give a body of 5.
              const quint32 n = quint32(uchar(head[1])) | quint32(uchar(head[2])) << 8 | quint32(uchar(head[3])) << 16
                                | quint32(uchar(head[4])) << 24;
              QByteArray body(n, Qt::Uninitialized);
              // request stays empty when the head or the body arrives short; the reply is sent
              // either way.
              if (c.receiveAll(body.data(), n))
                  request = QByteArray(head, 5) + body;
          }
          c.sendAll(m_reply.constData(), m_reply.size());
      })
{
}

QByteArray cryptoPackage(char type, const QByteArray &xml, qint64 announced)
{
    // A negative announced takes the real body size; a given one lets a test frame a body under a
    // length it does not have.
    const quint32 n = quint32(announced < 0 ? xml.size() : announced);
    QByteArray p(1, type);
    for (int i = 0; i < 4; ++i)
        p.append(char((n >> (8 * i)) & 0xFF));
    return p + xml;
}

} // namespace tramelo::test
