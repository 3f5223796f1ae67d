#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <memory>

namespace tramelo {

// Shared flag through which the owner of a call abandons it from another
// thread; the transfer stops at libcurl's next progress callback.
using CancelToken = std::shared_ptr<std::atomic_bool>;
inline CancelToken makeCancelToken() { return std::make_shared<std::atomic_bool>(false); }

// Process-wide default for new settings: server certificates are verified
// unless the settings file explicitly allows test servers' certificates.
void setAllowInvalidCertificatesByDefault(bool allow);
bool allowInvalidCertificatesByDefault();
// Process-wide default for how long a transfer may go without progress.
void setStallTimeoutMsByDefault(int ms);
int stallTimeoutMsByDefault();

struct HttpSettings {
    // "host:port"; empty means the system's proxy: the environment's on Linux
    // (http_proxy, https_proxy), the Internet options' on Windows.
    QString proxy;
    // Straight to the server, never through any proxy, the environment's
    // included: for the services on this machine, whose traffic must not
    // leave it.
    bool direct = false;
    // Sent to whichever proxy is used, the environment's included.
    QString proxyUser;
    QString proxyPassword;
    // Server certificates are verified unless a test server is explicitly allowed.
    bool allowInvalidCertificates = allowInvalidCertificatesByDefault();
    int connectTimeoutMs = 30000;
    // Whole transfer; 0 (the default) waits as long as data keeps coming.
    int timeoutMs = 0;
    // A transfer that moves fewer than kStallMinBytes in this many
    // milliseconds (silence, or a server dripping bytes) is aborted as timed
    // out; 0 never aborts. A reply that keeps flowing is never cut.
    int stallTimeoutMs = stallTimeoutMsByDefault();
    static constexpr qint64 kStallMinBytes = 1024;
    // Replies larger than this are refused rather than buffered.
    qint64 maxReplyBytes = qint64(512) * 1024 * 1024;
    QByteArray userAgent = "Borland SOAP 1.2";
};

struct HttpReply {
    int status = 0;
    QByteArray reasonPhrase;
    QByteArray contentType;
    QByteArray body;
};

// Blocking HTTP POST over one libcurl easy handle per call. Safe to use from
// any thread; nothing is shared between calls.
class HttpTransport {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Returns whatever status the server answered with. A failure to get an
    // answer raises TransportError with status 0 and a message in the style of
    // the platform's HTTP layer, telling whether any of the request had left
    // (requestSent); cancellation raises AbortError.
    static HttpReply post(const QString &url, const QByteArray &body, const Headers &headers,
                          const HttpSettings &settings, const CancelToken &cancel = {});

    // Texts the transport uses for failures without an HTTP answer; callers
    // match on them (lower-cased) to choose their own wording.
    static const QString kCannotConnect;  // no connection could be made
    static const QString kConnectionReset; // the peer dropped the connection
    static const QString kTimedOut;
};

} // namespace tramelo
