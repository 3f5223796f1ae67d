// The ID-card client against a scripted HTTP peer (statuses and bodies) and
// the ID-card login against the exchange's reader service.
#include "login/ClientLoginThreadIDCard.h"
#include "platform/Errors.h"
#include "platform/HttpTransport.h"
#include "signature/IDCardClient.h"
#include "signature/SimpleSignVerify.h"
#include "support/ExchangeProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace tramelo;
using namespace tramelo::test;

namespace {

int unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Answers one HTTP request with the given status and body and records the request.
class ScriptedHttp {
public:
    ScriptedHttp(int status, QByteArray body) : m_status(status), m_body(std::move(body))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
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
                const ssize_t r = ::recv(c, buf, sizeof buf, 0);
                if (r <= 0)
                    break;
                request.append(buf, r);
            }
            const QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Type: application/json\r\n"
                                      "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
            ::send(c, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~ScriptedHttp()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(m_port); }
    QByteArray request;

private:
    int m_status;
    QByteArray m_body;
    int m_fd;
    int m_port;
    std::thread m_thread;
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
    const QString url = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(unusedPort());
    QString sig;
    EXPECT_THROW(SignStringByIDCard(QStringLiteral("MDEy"), sig, url), TransportError);
    TSimpleSignVerify signer;
    signer.IdCardReaderURL = url;
    int type = 0;
    EXPECT_THROW(signer.SignByIDCard(TMemoryStream(), {}, sig, type), Error); // empty content, before any request
}

TEST(IdCardLogin, LogsInWithTheCardAndShowsTheReadersStatus)
{
    const int cardPort = unusedPort();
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
