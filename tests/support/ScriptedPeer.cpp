#include "support/ScriptedPeer.h"

#include <sys/socket.h>

namespace tramelo::test {

ScriptedPeer::ScriptedPeer(QByteArray reply)
    : m_reply(std::move(reply)), m_peer([this](int c) {
          char head[5];
          if (::recv(c, head, 5, MSG_WAITALL) == 5) {
              const quint32 n = quint32(uchar(head[1])) | quint32(uchar(head[2])) << 8 | quint32(uchar(head[3])) << 16
                                | quint32(uchar(head[4])) << 24;
              QByteArray body(n, Qt::Uninitialized);
              if (::recv(c, body.data(), n, MSG_WAITALL) == ssize_t(n))
                  request = QByteArray(head, 5) + body;
          }
          ::send(c, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
      })
{
}

QByteArray cryptoPackage(char type, const QByteArray &xml, qint64 announced)
{
    const quint32 n = quint32(announced < 0 ? xml.size() : announced);
    QByteArray p(1, type);
    for (int i = 0; i < 4; ++i)
        p.append(char((n >> (8 * i)) & 0xFF));
    return p + xml;
}

} // namespace tramelo::test
