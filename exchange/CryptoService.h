#pragma once

#include "exchange/TestKeyring.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace tramelo {
class TcpSocket;
}

namespace tramelo::exchange {

// The local crypto service: one request and one reply per TCP connection,
// each a type byte, a 32-bit little-endian length and an XML document. Signs
// with the keyring's keys (detached CMS, Base64), verifies, envelops a
// subscriber record and creates key requests.
class CryptoService {
public:
    explicit CryptoService(const TestKeyring &keyring);
    ~CryptoService();

    // Binds host:port (0 = a free port); false with a text on failure.
    bool listen(const QString &host, int port, QString *error);
    int port() const { return m_port; }
    void stop();

    // One request document to its reply document (the reply's type byte is
    // the request's). Public for the service's own tests.
    QByteArray answer(char type, const QByteArray &request) const;

private:
    void serve();
    void handle(TcpSocket &connection) const;

    const TestKeyring &m_keyring;
    std::unique_ptr<TcpSocket> m_listener;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace tramelo::exchange
