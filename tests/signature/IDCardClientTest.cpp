// The ID-card client against a scripted HTTP peer (statuses and bodies) and
// the ID-card login against the exchange's reader service.
#include "login/ClientLoginThreadIDCard.h"
#include "platform/Errors.h"
#include "platform/HttpTransport.h"
#include "signature/IDCardClient.h"
#include "signature/SimpleSignVerify.h"
#include "support/Environment.h"
#include "support/ExchangeProcess.h"
#include "support/SystemProxy.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Answers one HTTP request with the given status and body and records the request.
class ScriptedHttp {
public:
    // The peer lambda captures this and reads m_status and m_body; those fields are declared, and
    // so built, before m_peer, which therefore starts its connection thread only once they hold
    // their values.
    ScriptedHttp(int status, QByteArray body)
        : m_status(status), m_body(std::move(body)), m_peer([this](TcpSocket &c) {
              // Bytes accumulate in the public request field, so the test sees exactly what the
              // client sent: headers, blank line and body.
              char buf[4096];
              for (;;) {
                  // Nothing is answered until the header block is complete, because only then can
                  // the body length be read.
                  const qsizetype end = request.indexOf("\r\n\r\n");
                  if (end >= 0) {
                      // The headers are lowered, so "Content-Length" is found whatever case the
                      // client uses.
                      const QByteArray head = request.left(end).toLower();
                      const qsizetype at = head.indexOf("content-length:");
                      // The 15 skipped characters are the label "content-length:". For
                      // "content-length: 14\r" the slice up to the CR is " 14", which trims to 14.
                      // A request without the header counts as having no body.
                      const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
                      // The loop ends once the headers, their four-byte terminator and the
                      // announced body have all arrived.
                      if (request.size() >= end + 4 + length)
                          break;
                  }
                  // A zero or negative return means the client closed or failed; the answer is
                  // still sent with whatever was read.
                  const qint64 r = c.receive(buf, sizeof buf);
                  if (r <= 0)
                      break;
                  request.append(buf, r);
              }
              // The reason phrase is a fixed placeholder, so clients can act only on the number.
              // "Connection: close" tells the client the single connection ends after this reply.
              const QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Type: application/json\r\n"
                                        "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
              c.sendAll(answer.constData(), answer.size());
          })
    {
    }
    // Only the port comes from the peer; the path is the one the ID-card reader service serves.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(m_peer.port()); }
    // Filled by the peer's thread and read by the tests once the client call has returned.
    QByteArray request;

private:
    int m_status;
    QByteArray m_body;
    OneConnectionPeer m_peer; // last: its thread ends before the fields above go
};

// Folds both outcomes into one string, "sig:" plus the signature or the error's message, so each
// table row needs a single comparison. The default data is the Base64 text the request assertions
// expect.
QString signOrError(const QString &url, const QString &data = QStringLiteral("MDEy"))
{
    try {
        QString sig;
        SignStringByIDCard(data, sig, url);
        return QStringLiteral("sig:") + sig;
    } catch (const Error &e) {
        return e.message();
    }
}

} // namespace

// Both a numeric and a string error field are accepted as the success code. A missing or null
// error falls back to code -99. HTTP 500 with the success code still yields no signature. HTTP 400
// carrying 953 shows that code's own text. Empty or non-JSON bodies give the no-signature text.
TEST(IdCardClient, RepliesAndTheirOutcomes)
{
    // The text used for every row where no signature can be taken from the reply.
    const QString noSig = QStringLiteral("Не удалось получить выработанную подпись");
    const struct {
        int status;
        const char *body;
        QString outcome;
    } cases[] = {
        {200, R"({"error":36864,"sig":"c2ln+/="})", QStringLiteral("sig:c2ln+/=")},
        {200, R"({"error":"36864","sig":"abc"})", QStringLiteral("sig:abc")},
        {200, R"({"sig":"abc"})", QStringLiteral("Неизвестная ошибка, код -99")},
        {200, R"({"error":null})", QStringLiteral("Неизвестная ошибка, код -99")},
        {200, R"({"error":36864})", noSig},
        {400, R"({"error":953})", QStringLiteral("Идентификационная карта (КТА) не подключена")},
        {500, R"({"error":36864,"sig":"x"})", noSig},
        {200, R"({"error":7})", QStringLiteral("Неизвестная ошибка, код 7")},
        {200, R"({"error":-1})", QStringLiteral("Неверный PIN 2")},
        {200, R"({"error":923})", QStringLiteral("Не удалось загрузить CRL")},
        {200, R"({"error":903})", QStringLiteral("ЭЦП вычислена позже, чем 300\u00A0с")},
        {200, R"({"error":217})",
         QStringLiteral("Не удалось вернуть все структуры CMS_SignerInfo, связанные со\u00A0структурой signedData\u00A0CMS")},
        {200, "", noSig},
        {200, "not json", noSig},
    };
    // Each case gets a fresh peer because a peer serves exactly one connection.
    for (const auto &c : cases) {
        ScriptedHttp peer(c.status, c.body);
        // The body is printed on failure to tell the rows apart.
        EXPECT_EQ(signOrError(peer.url()), c.outcome) << c.body;
        // The request body must be exactly {"data":"<given data>"} directly after the header
        // terminator, with no extra fields or whitespace.
        EXPECT_TRUE(peer.request.endsWith("\r\n\r\n{\"data\":\"MDEy\"}")) << peer.request.constData();
        // The request headers are lowered before the search, so only the header's content is
        // fixed, not its case.
        EXPECT_TRUE(peer.request.toLower().contains("content-type: application/json; charset=utf-8"));
    }
}

// Reads the request, then does what it is told: close without an answer, or
// keep silent until the client gives up.
class MuteReader {
public:
    // With waitForTheClient false, the condition reads one chunk and then stops, so the socket
    // closes right after the request arrives. With true, reading goes on until the client closes,
    // so the peer never answers and the client must time out.
    explicit MuteReader(bool waitForTheClient)
        : m_peer([waitForTheClient](TcpSocket &c) {
              char buf[4096];
              while (c.receive(buf, sizeof buf) > 0 && waitForTheClient) {
              }
          })
    {
    }
    // This is the same reader path as ScriptedHttp, on this peer's own port.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(m_peer.port()); }

private:
    OneConnectionPeer m_peer;
};

// Base64 items reach the card as the caller wrote them, padding or not; 8-bit
// texts are encoded first.
TEST(IdCardClient, BatchItemsInBase64GoAsGiven)
{
    // Base64 items are sent unchanged whether or not they are padded ("YQ" stays "YQ"). A plain
    // item is encoded first, so "a" goes out as "YQ==".
    const struct {
        const char *items;
        bool base64;
        const char *sent;
    } cases[] = {{"YQ", true, "YQ"}, {"YWJj", true, "YWJj"}, {"a", false, "YQ=="}};
    for (const auto &c : cases) {
        // Every item gets the same scripted signature, so the expected result is one fixed entry.
        ScriptedHttp peer(200, R"({"error":36864,"sig":"c2ln"})");
        TSimpleSignVerify signer;
        signer.IdCardReaderURL = peer.url();
        QString signatures;
        // An item string without any separator is a batch of one, so exactly one request reaches
        // the peer.
        signer.SignStringArrayByIDCRD(QString::fromLatin1(c.items), signatures, c.base64);
        // Each batch entry is "424!!!" followed by the signature the reader returned.
        EXPECT_EQ(signatures, QStringLiteral("424!!!c2ln")) << c.items;
        EXPECT_TRUE(peer.request.endsWith(QByteArray("{\"data\":\"") + c.sent + "\"}")) << peer.request.constData();
    }
}

TEST(IdCardClient, TransportFailuresNameTheReaderService)
{
    // A TransportError's text comes back prefixed, so a raw transport message can never equal one
    // of the reader constants. Each expected text must therefore arrive as another kind of Error.
    const auto failure = [](const QString &url, int replyTimeoutSec) {
        try {
            QString response;
            // The third argument is the reply timeout in seconds that the silent case relies on.
            TIdCardPostRequestManager(url, {}, replyTimeoutSec)
                .SendRequestAndReceiveResponse(QStringLiteral("data:MDEy"), response);
            return QStringLiteral("answered");
        } catch (const TransportError &e) {
            return QStringLiteral("transport text: ") + e.message();
        } catch (const Error &e) {
            return e.message();
        }
    };
    // Nothing listens on a free port, so the connection itself fails.
    EXPECT_EQ(failure(QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(freePort()), 5), kIdCardReaderUnreachable);
    {
        MuteReader closing(false);
        // The peer reads the request and closes without a reply.
        EXPECT_EQ(failure(closing.url(), 5), kIdCardReaderDropped);
    }
    {
        MuteReader silent(true);
        // A 1-second timeout lets the silent reader time out quickly instead of after the default
        // wait.
        EXPECT_EQ(failure(silent.url(), 1), kIdCardReaderSilent);
    }
    // An ftp URL is not sent over HTTP at all and falls into the general failure text.
    EXPECT_EQ(failure(QStringLiteral("ftp://127.0.0.1:%1/sign_kta_cms").arg(freePort()), 5), kIdCardReaderFailed);
    // Each of the four texts names the reader service, so none of them can be read as a
    // login-server fault.
    for (const QString &text : {kIdCardReaderUnreachable, kIdCardReaderDropped, kIdCardReaderSilent, kIdCardReaderFailed})
        EXPECT_TRUE(text.contains(QStringLiteral("считывателя идентификационной карты"))) << qPrintable(text);
    // The holder types the PIN and confirms at the terminal; the card itself
    // allows 300 s for a signature.
    EXPECT_GE(kIdCardReplyTimeoutSec, 300);

    TSimpleSignVerify signer;
    signer.IdCardReaderURL = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(freePort());
    QString sig;
    int type = 0;
    // The URL points at a free port, so any request that went out would fail in its own way.
    EXPECT_THROW(signer.SignByIDCard(TMemoryStream(), {}, sig, type), Error); // empty content, before any request
}

// The one-time key and the card's signature over it never leave the machine
// through a proxy, whatever the environment or the system's settings (the
// Internet options on Windows) name.
TEST(IdCardClient, TheReaderIsReachedWithoutAnyProxy)
{
    const int cardPort = freePort();
    // The exchange process runs the reader service on cardPort; the card's signature starting with
    // "MI" comes from it.
    ExchangeProcess ex({QStringLiteral("--idcard-listen"), QStringLiteral("127.0.0.1:%1").arg(cardPort)});
    // The flag is atomic because the proxy peer sets it from its own thread.
    std::atomic_bool proxied{false};
    // Any connection at all to the proxy counts as use; the request is not read.
    OneConnectionPeer proxy([&](TcpSocket &) { proxied = true; });
    const QByteArray proxyUrl = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    // Both letter cases of each variable are set. The no_proxy pair is emptied so that a loopback
    // exemption from the environment cannot explain a direct connection.
    ScopedEnv env[] = {{"http_proxy", proxyUrl}, {"HTTP_PROXY", proxyUrl}, {"all_proxy", proxyUrl},
                       {"ALL_PROXY", proxyUrl},  {"no_proxy", QByteArray()}, {"NO_PROXY", QByteArray()}};
    // Points the system proxy setting at the same trap, covering the proxy source the environment
    // variables do not.
    const SystemProxyScope system(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    TSimpleSignVerify signer;
    signer.IdCardReaderURL = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(cardPort);
    TMemoryStream key;
    key.Data = "0123456789ABCDEF";
    QString signature;
    int type = 0;
    // The key's bytes are signed through the reader at cardPort with no exception expected.
    EXPECT_NO_THROW(signer.SignByIDCard(key, {}, signature, type));
    EXPECT_TRUE(signature.startsWith(QStringLiteral("MI"))) << qPrintable(signature);
    // Read after signing finished, so any proxy connection made during the call would already have
    // set the flag.
    EXPECT_FALSE(proxied);
}

TEST(IdCardLogin, LogsInWithTheCardAndShowsTheReadersStatus)
{
    const int cardPort = freePort();
    ExchangeProcess ex({QStringLiteral("--idcard-listen"), QStringLiteral("127.0.0.1:%1").arg(cardPort)});
    TSimpleSignVerify signer;
    signer.IdCardReaderURL = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(cardPort);
    IDCardLoginInputs in;
    // These identify the client to the exchange's login service, whose address is ex.baseUrl().
    in.SoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
    in.Version = QStringLiteral("1.0.22.2");
    in.LoginURL = ex.baseUrl();
    int code = -1;
    // Login signs through signer, so the card reader at cardPort takes part in the login. The code
    // out-parameter is inspected on failure below.
    const LoginResult r = TClienLoginThreadIDCard::Login(in, signer, &code);
    // The values the exchange process answers for this login.
    EXPECT_EQ(r.TraderID, 77);
    EXPECT_EQ(r.SessionKey.size(), 64);

    // A batch: each item signed by the card, "424!!!" before each signature.
    QString batch;
    // Items are split on "@!@!@!". The false flag marks them as plain text, so each is
    // Base64-encoded before it is sent.
    signer.SignStringArrayByIDCRD(QStringLiteral("a@!@!@!b"), batch, false);
    // The signatures come back joined by the same separator, one entry per item in order.
    const QStringList entries = batch.split(QStringLiteral("@!@!@!"));
    ASSERT_EQ(entries.size(), 2);
    for (const QString &e : entries)
        EXPECT_TRUE(e.startsWith(QStringLiteral("424!!!MI"))) << qPrintable(e); // Base64 of a DER sequence

    // The __status request scripts the reader service's next reply: error 953 delivered with HTTP
    // 400. A 204 acknowledges it.
    const HttpReply scripted =
        HttpTransport::post(QStringLiteral("http://127.0.0.1:%1/__status").arg(cardPort), R"({"error":953,"http":400})",
                            {{"Content-Type", "application/json"}}, HttpSettings());
    ASSERT_EQ(scripted.status, 204);
    try {
        // The scripted reply makes the card signature fail, so Login throws the card-absent text
        // with code 0 rather than a server error.
        TClienLoginThreadIDCard::Login(in, signer, &code);
        FAIL() << "no card, no login";
    } catch (const Error &e) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(e.message(), QStringLiteral("Идентификационная карта (КТА) не подключена"));
    }

    // A reader service that is not running: its own text, without a code,
    // not the one that points at the login server.
    signer.IdCardReaderURL = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(freePort());
    try {
        TClienLoginThreadIDCard::Login(in, signer, &code);
        FAIL() << "no reader, no login";
    } catch (const Error &e) {
        EXPECT_EQ(code, 0);
        // The unreachable-reader text is what comes through, unchanged by the login layer.
        EXPECT_EQ(e.message(), kIdCardReaderUnreachable);
    }
}
