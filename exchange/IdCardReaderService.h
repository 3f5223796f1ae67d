#pragma once

#include "exchange/TestKeyring.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
}

namespace tramelo::exchange {

// The local ID-card reader service: POST /sign_kta_cms with {"data": Base64}
// answers {"error": 36864, "sig": Base64 of a detached CMS over the decoded
// data} signed with the card's key. POST /__status with {"error": N,
// "http": S, "sig": bool} makes the next answer carry status N with HTTP
// status S (default 200), and a signature only when "sig" is true.
class IdCardReaderService {
public:
    explicit IdCardReaderService(TestKey cardKey, const TestKeyring &keyring);
    ~IdCardReaderService();

    bool listen(const QString &host, int port, QString *error);
    int port() const { return m_port; }
    void stop();

private:
    struct Scripted {
        int status = 0;
        int http = 200;
        bool sig = false;
    };
    TestKey m_card;
    const TestKeyring &m_keyring;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::optional<Scripted> m_next;
};

} // namespace tramelo::exchange
