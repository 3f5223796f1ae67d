/*
 * Runs a small HTTP service on its own thread. It signs the Base64 data posted to /sign_kta_cms
 * with the card's key through the keyring, and lets a loopback caller script the status of the
 * next answer through /__status. The constructor registers both handlers, listen binds and starts
 * the accept loop, and stop or the destructor ends it. The scripted answer in m_next is shared
 * between handler threads under m_mutex, and one signing request consumes it.
 */
#include "exchange/IdCardReaderService.h"

#include "platform/TcpSocket.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

namespace tramelo::exchange {

namespace {

// Status reported for a signed answer and the default status of a scripted answer; any other
// scripted status makes the handler answer without signing.
constexpr int kSuccess = 36864;

// Builds the compact JSON body with the status under "error", adding "sig" only when withSig is
// set, so a scripted success can still leave the signature out.
std::string reply(int status, const QString &sig, bool withSig)
{
    QJsonObject o;
    o.insert(QStringLiteral("error"), status);
    if (withSig)
        o.insert(QStringLiteral("sig"), sig);
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

IdCardReaderService::IdCardReaderService(TestKey cardKey, const TestKeyring &keyring)
    : m_card(std::move(cardKey)), m_keyring(keyring), m_http(std::make_unique<httplib::Server>())
{
    // The exchange's own server options, as for its HTTP port: the library's
    // would share a port another reader listens on (SO_REUSEPORT on Linux),
    // and its Windows pair (SO_REUSEADDR with SO_EXCLUSIVEADDRUSE) made the
    // bind fail under Wine.
    m_http->set_socket_options([](socket_t sock) { TcpSocket::setServerOptions(std::intptr_t(sock)); });
    m_http->Post("/sign_kta_cms", [this](const httplib::Request &req, httplib::Response &res) {
        // The scripted answer is swapped out under the lock, so each /__status call applies to
        // exactly one later signing request and the requests after it see an empty m_next.
        std::optional<Scripted> scripted;
        {
            std::lock_guard lock(m_mutex);
            scripted.swap(m_next);
        }
        const QJsonObject in = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        // With AbortOnBase64DecodingErrors, malformed Base64 gives a failed result, which the
        // check below treats like empty data.
        const auto data = QByteArray::fromBase64Encoding(in.value(QStringLiteral("data")).toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        // A scripted failure is answered before the data is checked, so it wins even over a body
        // without data, and it carries an empty "sig" only if its sig flag was set.
        if (scripted && scripted->status != kSuccess) {
            res.status = scripted->http;
            res.set_content(reply(scripted->status, {}, scripted->sig), "application/json");
            return;
        }
        if (!data || data.decoded.isEmpty()) {
            res.status = 400;
            res.set_content(reply(904, {}, false), "application/json"); // "Нет подписанных данных"
            return;
        }
        // The CMS is signed with the current UTC time.
        const QByteArray cms = m_keyring.signCms(m_card, data.decoded, QDateTime::currentDateTimeUtc());
        // A scripted success keeps its HTTP status and sig flag; with no script the answer is 200
        // and carries the signature.
        res.status = scripted ? scripted->http : 200;
        res.set_content(reply(kSuccess, QString::fromLatin1(cms.toBase64()), !scripted || scripted->sig),
                        "application/json");
    });
    m_http->Post("/__status", [this](const httplib::Request &req, httplib::Response &res) {
        // Only loopback callers may script answers; any other caller gets 403 and m_next stays as
        // it was.
        if (req.remote_addr != "127.0.0.1" && req.remote_addr != "::1") {
            res.status = 403;
            return;
        }
        const QJsonObject in = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        Scripted s;
        // Missing fields default to a plain success: status kSuccess, HTTP 200, and sig true only
        // for kSuccess, so {"error": 1} alone scripts an answer without a signature.
        s.status = in.value(QStringLiteral("error")).toInt(kSuccess);
        s.http = in.value(QStringLiteral("http")).toInt(200);
        s.sig = in.value(QStringLiteral("sig")).toBool(s.status == kSuccess);
        std::lock_guard lock(m_mutex);
        // A second /__status before any signing request replaces the first.
        m_next = s;
        res.status = 204;
    });
}

IdCardReaderService::~IdCardReaderService()
{
    stop();
}

bool IdCardReaderService::listen(const QString &host, int port, QString *error)
{
    const std::string h = host.toStdString();
    if (port == 0) {
        // Port 0 lets the library pick a free port, kept in m_port for port(); a failed bind
        // leaves a non-positive value that the check below catches.
        m_port = m_http->bind_to_any_port(h);
    } else {
        m_port = m_http->bind_to_port(h, port) ? port : -1;
    }
    if (m_port <= 0) {
        *error = QStringLiteral("ID-card reader cannot listen on %1:%2").arg(host).arg(port);
        return false;
    }
    // Binding happens on the caller's thread, so a failure is reported here; only the accept loop
    // runs on m_thread.
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    return true;
}

void IdCardReaderService::stop()
{
    // The thread is joinable only after a successful listen, so stop does nothing before that or
    // when it is called again.
    if (m_thread.joinable()) {
        // Stopping the server makes listen_after_bind return, and the join waits for that before
        // the destructor lets m_http and the handlers' captured this go away.
        m_http->stop();
        m_thread.join();
    }
}

} // namespace tramelo::exchange
