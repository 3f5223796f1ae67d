// The ID-card client against a scripted HTTP peer (statuses and bodies) and
// the ID-card login against the exchange's reader service.
#include "login/ClientLoginThreadIDCard.h"
#include "platform/Errors.h"
#include "platform/HttpTransport.h"
#include "signature/IDCardClient.h"
#include "signature/SimpleSignVerify.h"
#include "support/ExchangeProcess.h"
#include "support/Loopback.h"

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Answers one HTTP request with the given status and body and records the request.
class ScriptedHttp {
public:
    ScriptedHttp(int status, QByteArray body)
        : m_status(status), m_body(std::move(body)), m_peer([this](TcpSocket &c) {
              char buf[4096];
              for (;;) {
                  const qsizetype end = request.indexOf("\r\n\r\n");
                  if (end >= 0) {
                      const QByteArray head = request.left(end).toLower();
                      const qsizetype at = head.indexOf("content-length:");
                      const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
                      if (request.size() >= end + 4 + length)
                          break;
                  }
                  const qint64 r = c.receive(buf, sizeof buf);
                  if (r <= 0)
                      break;
                  request.append(buf, r);
              }
              const QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Type: application/json\r\n"
                                        "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
              c.sendAll(answer.constData(), answer.size());
          })
    {
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(m_peer.port()); }
    QByteArray request;

private:
    int m_status;
    QByteArray m_body;
    OneConnectionPeer m_peer; // last: its thread ends before the fields above go
};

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

TEST(IdCardClient, RepliesAndTheirOutcomes)
{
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
    for (const auto &c : cases) {
        ScriptedHttp peer(c.status, c.body);
        EXPECT_EQ(signOrError(peer.url()), c.outcome) << c.body;
        EXPECT_TRUE(peer.request.endsWith("\r\n\r\n{\"data\":\"MDEy\"}")) << peer.request.constData();
        EXPECT_TRUE(peer.request.toLower().contains("content-type: application/json; charset=utf-8"));
    }
}

TEST(IdCardClient, AReaderThatIsNotRunningFailsInTheTransport)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(freePort());
    QString sig;
    EXPECT_THROW(SignStringByIDCard(QStringLiteral("MDEy"), sig, url), TransportError);
    TSimpleSignVerify signer;
    signer.IdCardReaderURL = url;
    int type = 0;
    EXPECT_THROW(signer.SignByIDCard(TMemoryStream(), {}, sig, type), Error); // empty content, before any request
}

TEST(IdCardLogin, LogsInWithTheCardAndShowsTheReadersStatus)
{
    const int cardPort = freePort();
    ExchangeProcess ex({QStringLiteral("--idcard-listen"), QStringLiteral("127.0.0.1:%1").arg(cardPort)});
    TSimpleSignVerify signer;
    signer.IdCardReaderURL = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(cardPort);
    IDCardLoginInputs in;
    in.SoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
    in.Version = QStringLiteral("1.0.22.2");
    in.LoginURL = ex.baseUrl();
    int code = -1;
    const LoginResult r = TClienLoginThreadIDCard::Login(in, signer, &code);
    EXPECT_EQ(r.TraderID, 77);
    EXPECT_EQ(r.SessionKey.size(), 64);

    // A batch: each item signed by the card, "424!!!" before each signature.
    QString batch;
    signer.SignStringArrayByIDCRD(QStringLiteral("a@!@!@!b"), batch, false);
    const QStringList entries = batch.split(QStringLiteral("@!@!@!"));
    ASSERT_EQ(entries.size(), 2);
    for (const QString &e : entries)
        EXPECT_TRUE(e.startsWith(QStringLiteral("424!!!MI"))) << qPrintable(e); // Base64 of a DER sequence

    const HttpReply scripted =
        HttpTransport::post(QStringLiteral("http://127.0.0.1:%1/__status").arg(cardPort), R"({"error":953,"http":400})",
                            {{"Content-Type", "application/json"}}, HttpSettings());
    ASSERT_EQ(scripted.status, 204);
    try {
        TClienLoginThreadIDCard::Login(in, signer, &code);
        FAIL() << "no card, no login";
    } catch (const Error &e) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(e.message(), QStringLiteral("Идентификационная карта (КТА) не подключена"));
    }
}
