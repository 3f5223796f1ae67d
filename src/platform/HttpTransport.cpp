#include "platform/HttpTransport.h"

#include "platform/Errors.h"
#include "platform/SystemNetwork.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace tramelo {

const QString HttpTransport::kCannotConnect = QStringLiteral("A connection with the server could not be established");
const QString HttpTransport::kConnectionReset = QStringLiteral("The connection with the server was reset");
const QString HttpTransport::kTimedOut = QStringLiteral("The operation timed out");

namespace {

std::atomic_bool g_allowInvalidCertificates{false};
std::atomic_int g_stallTimeoutMs{60000};

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    HttpReply reply;
    qint64 limit = 0;
    bool tooLarge = false;
    CancelToken cancel;
    bool cancelled = false;
    // Progress checkpoint: bytes moved both ways and when that was.
    int stallMs = 0;
    qint64 checkpointBytes = 0;
    std::chrono::steady_clock::time_point checkpointTime = std::chrono::steady_clock::now();
    bool stalled = false;
    // Some of the request (headers or body) was handed to the connection.
    bool requestOut = false;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    if (t->reply.body.size() + qint64(n) > t->limit) {
        t->tooLarge = true;
        return 0; // makes curl fail with a write error
    }
    t->reply.body.append(data, qsizetype(n));
    return n;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (after 100 Continue or a proxy's answer) starts over.
        const QList<QByteArray> parts = line.split(' ');
        t->reply.reasonPhrase = parts.size() > 2 ? line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1) : QByteArray();
        t->reply.contentType.clear();
    } else if (line.toLower().startsWith("content-type:")) {
        t->reply.contentType = line.mid(13).trimmed();
    } else if (line.toLower().startsWith("content-length:")) {
        // One buffer of the announced size; never beyond the limit, and a
        // lying length only costs what the limit allows.
        bool ok = false;
        const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
        if (ok && length > 0 && length <= t->limit)
            t->reply.body.reserve(qsizetype(length));
    }
    return n;
}

int onProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->cancel && t->cancel->load()) {
        t->cancelled = true;
        return 1; // aborts the transfer
    }
    if (t->stallMs > 0) {
        const auto now = std::chrono::steady_clock::now();
        const qint64 moved = qint64(dlnow) + qint64(ulnow);
        if (moved - t->checkpointBytes >= HttpSettings::kStallMinBytes) {
            t->checkpointBytes = moved;
            t->checkpointTime = now;
        } else if (now - t->checkpointTime > std::chrono::milliseconds(t->stallMs)) {
            t->stalled = true;
            return 1;
        }
    }
    return 0;
}

// libcurl reports every piece it writes to the connection here (the
// verbose output goes to this callback, never to stderr).
int onDebug(CURL *, curl_infotype type, char *, size_t size, void *user)
{
    if ((type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT) && size > 0)
        static_cast<Transfer *>(user)->requestOut = true;
    return 0;
}

// Failures that happen before the request can leave: the server never saw it.
bool beforeSending(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return true;
    default:
        return false;
    }
}

QString failureText(CURLcode code, const char *detail)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpTransport::kCannotConnect;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpTransport::kConnectionReset;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpTransport::kTimedOut;
    default:
        break;
    }
    QString text = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    return text;
}

} // namespace

void setAllowInvalidCertificatesByDefault(bool allow)
{
    g_allowInvalidCertificates = allow;
}

bool allowInvalidCertificatesByDefault()
{
    return g_allowInvalidCertificates;
}

void setStallTimeoutMsByDefault(int ms)
{
    g_stallTimeoutMs = std::max(ms, 0);
}

int stallTimeoutMsByDefault()
{
    return g_stallTimeoutMs;
}

HttpReply HttpTransport::post(const QString &url, const QByteArray &body, const Headers &headers,
                              const HttpSettings &settings, const CancelToken &cancel)
{
    globalInit();
    if (cancel && cancel->load())
        throw AbortError();

    CURL *curl = curl_easy_init();
    if (!curl)
        throw TransportError(0, QStringLiteral("The HTTP client could not be created"), false);

    Transfer transfer;
    transfer.limit = settings.maxReplyBytes;
    transfer.cancel = cancel;
    transfer.stallMs = settings.stallTimeoutMs;
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    const QByteArray urlBytes = url.trimmed().toUtf8();
    const QByteArray proxy = settings.proxy.trimmed().toUtf8();
    const QByteArray proxyUser = settings.proxyUser.toUtf8();
    const QByteArray proxyPassword = settings.proxyPassword.toUtf8();

    curl_slist *headerList = nullptr;
    for (const auto &h : headers)
        headerList = curl_slist_append(headerList, (h.first + ": " + h.second).constData());
    // No "Expect: 100-continue" round trip; some servers never answer it.
    headerList = curl_slist_append(headerList, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(settings.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The system's part first: its certificates, and its proxy (libcurl
    // takes the environment's on Linux, the Internet options' on Windows)
    // when the request neither goes direct nor names a proxy of its own.
    applySystemNetworkSettings(curl, urlBytes, settings.direct || !proxy.isEmpty());
    if (settings.direct) {
        // An empty proxy turns the environment's off; "*" bypasses any left.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    } else if (!proxy.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    }
    // The credentials go to the system's proxy too, or a 407 could never be
    // answered.
    if (!proxyUser.isEmpty() && !settings.direct) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    if (settings.allowInvalidCertificates) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    long requestSize = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
    curl_slist_free_all(headerList);
    curl_easy_cleanup(curl);
    // Whether the server may have received the call: anything of the
    // request written to the connection, unless the failure came before it.
    const bool sent = !beforeSending(code) && (transfer.requestOut || requestSize > 0);

    if (transfer.cancelled)
        throw AbortError();
    if (transfer.stalled)
        throw TransportError(0, kTimedOut, sent);
    if (transfer.tooLarge)
        throw TransportError(int(status), QStringLiteral("The reply exceeds the allowed size of %1 bytes").arg(settings.maxReplyBytes));
    if (code != CURLE_OK)
        throw TransportError(0, failureText(code, errorBuffer), sent);
    transfer.reply.status = int(status);
    return std::move(transfer.reply); // the body is handed on, never copied
}

} // namespace tramelo
