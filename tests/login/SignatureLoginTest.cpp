// The signature login against the exchange: the one-time key is signed with
// the login server's clock, and the exchange's login service checks that time
// against its own clock, as a real service may. The client and the exchange
// run in different zones, neither of them UTC, so that neither can lean on
// the other's clock. And the worker's hold on the dialog's container.
#include "login/ClientLoginThread.h"
#include "login/ClientLoginThreadDS.h"
#include "login/LoginClasses.h"
#include "login/LoginIntf.h"
#include "platform/AnsiCodePage.h"
#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/KeyStore.h"
#include "signature/SimpleSignVerify.h"
#include "support/Environment.h"
#include "support/ExchangeProcess.h"
#include "support/Loopback.h"
#include "support/TestKeys.h"
#include "support/TestSignatures.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace tramelo;
using namespace tramelo::test;

namespace {

const QString kSoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
const QString kCryptoPassword = QStringLiteral("секрет");
constexpr int kKeyStoreType = 75;

// An exchange on New York time with its crypto service, trusting the root of
// a key store made for the test, whose container "trader" holds a key of the
// exchange's trader demo.
class SignatureLogin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_keys = new TestKeys;
        CertificateOptions o;
        o.commonName = QStringLiteral("Демо Трейдер");
        o.organisation = QStringLiteral("ООО Демо");
        o.login = QStringLiteral("demo");
        s_holder = new TestCertificate(s_keys->issue(o));
        KeyStore store(keyStorePath());
        TestKeys::addContainer(store, QStringLiteral("Tramelo Test CSP"), kKeyStoreType, QStringLiteral("trader"),
                               *s_holder, "1234");
        const QString root = s_keys->writeRootPem(s_dir->filePath(QStringLiteral("root.pem")));
        s_cryptoPort = freePort();
        const ScopedTimeZone serverZone("America/New_York");
        s_exchange = new ExchangeProcess({QStringLiteral("--trust-ca"), root, QStringLiteral("--crypto-listen"),
                                          QStringLiteral("127.0.0.1:%1").arg(s_cryptoPort),
                                          QStringLiteral("--crypto-password"), kCryptoPassword});
    }
    static void TearDownTestSuite()
    {
        delete s_exchange;
        delete s_holder;
        delete s_keys;
        delete s_dir;
    }
    static QString keyStorePath() { return s_dir->filePath(QStringLiteral("ks")); }

    static std::unique_ptr<TSimpleSignVerify> signer()
    {
        auto s = std::make_unique<TSimpleSignVerify>();
        s->KeyStorePath = keyStorePath();
        s->CryptoPort = s_cryptoPort;
        s->CryptoSendTimeOut = 5;
        s->CryptoReciveTimeOut = 5;
        return s;
    }
    // The listed container of the key store ("trader") or of the crypto service.
    static const TContainerInfo *container(TContainerList &list, bool cryptoService)
    {
        signer()->GetContainerList(list, coListWithCert);
        for (const auto &e : list) {
            if (cryptoService ? e.info->ProviderType == kCryptoServiceProviderType
                                    && e.text.startsWith(QStringLiteral("Демо Трейдер"))
                              : e.text == QLatin1String("trader"))
                return e.info.get();
        }
        return nullptr;
    }
    static QString passwordOf(bool cryptoService) { return cryptoService ? kCryptoPassword : QStringLiteral("1234"); }

    // LoginByElectronicSignature with the signature as given: "ok" or the refusal.
    static QString attempt(ILogin &service, const QString &tempKey, const QString &typedSignature)
    {
        TAuthorisationDataEDS request;
        request.TempKey = tempKey;
        request.TempKeySignature = typedSignature;
        request.IDApplication = kSoftwareID;
        request.ApplicationVersion = QStringLiteral("1.0.22.2");
        TAuthorizedUserData user;
        TSignerCertificateData signerData;
        try {
            service.LoginByElectronicSignature(request, user, signerData);
            return QStringLiteral("ok");
        } catch (const Error &e) {
            return e.message();
        }
    }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline TestKeys *s_keys = nullptr;
    static inline TestCertificate *s_holder = nullptr;
    static inline ExchangeProcess *s_exchange = nullptr;
    static inline int s_cryptoPort = 0;
};

const QString kRefused = QStringLiteral("Время подписи расходится со временем сервера более чем на 300 с");

} // namespace

// Zones whose offset of 1899 differs from today's: a day count added to a
// local 1899-12-30 lands 29 min 43 s late in Moscow, 8 min 50 s late in
// Kolkata; Sydney also has summer time.
TEST_F(SignatureLogin, BothWaysLogInWhateverTheClientsZone)
{
    for (const char *zone : {"Europe/Moscow", "Asia/Kolkata", "Australia/Sydney"}) {
        const ScopedTimeZone clientZone(zone);
        for (const bool cryptoService : {false, true}) {
            SCOPED_TRACE(std::string(zone) + (cryptoService ? " crypto service" : " key store"));
            TContainerList list;
            SignatureLoginInputs in;
            in.ContainerInfo = container(list, cryptoService);
            ASSERT_TRUE(in.ContainerInfo);
            in.Password = passwordOf(cryptoService);
            in.SoftwareID = kSoftwareID;
            in.Version = QStringLiteral("1.0.22.2");
            in.LoginURL = s_exchange->baseUrl();
            int code = -1;
            try {
                const LoginResult r = TClienLoginThreadDS::Login(in, *signer(), &code);
                EXPECT_EQ(r.TraderID, 77);
                EXPECT_FALSE(r.SessionKey.isEmpty());
            } catch (const Error &e) {
                ADD_FAILURE() << qPrintable(e.message());
            }
        }
    }
}

TEST_F(SignatureLogin, TheServiceRefusesASigningTimeFarFromItsClock)
{
    const ScopedTimeZone clientZone("Europe/Moscow");
    ILogin service(s_exchange->baseUrl());
    const auto key = [&] {
        QString k;
        service.GetTempKey(k);
        return k;
    };

    // Signed by OpenSSL here, not by our client: the server's time, 29 minutes
    // off (the old fault's shift in Moscow), 2 minutes off, none at all.
    const QDateTime server = serverSigningTime(service);
    ASSERT_TRUE(server.isValid());
    const struct {
        const char *name;
        std::optional<QDateTime> signedAt;
        QString outcome;
    } keyStoreCases[] = {
        {"the server's time", server, QStringLiteral("ok")},
        {"29 minutes late", server.addSecs(29 * 60), kRefused},
        {"29 minutes early", server.addSecs(-29 * 60), kRefused},
        {"2 minutes late", server.addSecs(120), QStringLiteral("ok")},
        {"no signing time", std::nullopt, QStringLiteral("В подписи нет времени подписания")},
    };
    for (const auto &c : keyStoreCases) {
        const QString k = key();
        const QByteArray der = signDetached(*s_holder, toAnsi(k), c.signedAt);
        EXPECT_EQ(attempt(service, k, QStringLiteral("%1!!!").arg(kKeyStoreType) + QString::fromLatin1(der.toBase64())),
                  c.outcome)
            << c.name;
    }

    // The crypto service stamps the time it is given.
    TContainerList list;
    const TContainerInfo *contact = container(list, true);
    ASSERT_TRUE(contact);
    for (const auto &[offset, outcome] : {std::pair{0, QStringLiteral("ok")}, std::pair{29 * 60, kRefused}}) {
        const QString k = key();
        TMemoryStream text;
        text.Data = toAnsi(k);
        TMemoryStream signature;
        signer()->SignByCont(*contact, kCryptoPassword, text, signature, nullptr, serverSigningTime(service).addSecs(offset));
        QString encoded;
        TSimpleSignVerify::EncodeMIME(signature, encoded);
        EXPECT_EQ(attempt(service, k, QStringLiteral("99999!!!") + encoded), outcome) << offset;
    }

    // The card stamps its own clock, which the service does not hold against it.
    const QString k = key();
    const QByteArray der = signDetached(*s_holder, toAnsi(k), server.addSecs(-3 * 3600));
    EXPECT_EQ(attempt(service, k, QStringLiteral("424!!!") + QString::fromLatin1(der.toBase64())), QStringLiteral("ok"));
}

// The container belongs to the dialog, which goes on with its life (a new
// list, a closed window) once the worker's call into it has returned: the
// worker takes its copy during that call.
TEST_F(SignatureLogin, TheWorkerTakesTheContainerWhileTheDialogWaits)
{
    TContainerList list;
    const TContainerInfo *listed = container(list, true);
    ASSERT_TRUE(listed);
    // A worker that read the container after the call could still win the
    // race now and then: a few rounds make losing it certain.
    for (int round = 0; round < 5; ++round) {
        TContainerInfo dialogs = *listed;
        bool done = false;
        QString outcome;
        const auto worker = TClienLoginThreadDS::Create(
            [&](const TContainerInfo *&info, QString &password, QString &app, QString &version, QString &url,
                QString &, QString &, QString &) {
                info = &dialogs;
                password = kCryptoPassword;
                app = kSoftwareID;
                version = QStringLiteral("1.0.22.2");
                url = s_exchange->baseUrl();
                // What the dialog does next, right after this call.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&dialogs] {
                        dialogs.FQCN = QStringLiteral("0000");
                        dialogs.ProviderType = 7;
                    },
                    Qt::QueuedConnection);
            },
            [&](const QString &, int trader, int, int) {
                outcome = QStringLiteral("trader %1").arg(trader);
                done = true;
            },
            [&](const std::exception &e, int) {
                outcome = errorText(e);
                done = true;
            },
            s_cryptoPort);
        EXPECT_TRUE(waitUntil([&] { return done; }));
        worker->wait();
        ASSERT_EQ(outcome, QStringLiteral("trader 77")) << round;
    }
}

TEST(SigningTimeTolerance, IsAnOptionOfTheExchange)
{
    TestKeys keys;
    CertificateOptions o;
    o.login = QStringLiteral("demo");
    const TestCertificate holder = keys.issue(o);
    QTemporaryDir dir;
    const QString root = keys.writeRootPem(dir.filePath(QStringLiteral("root.pem")));
    ExchangeProcess lenient({QStringLiteral("--trust-ca"), root, QStringLiteral("--signing-time-tolerance"),
                             QStringLiteral("3600")});
    ILogin service(lenient.baseUrl());
    QString k;
    service.GetTempKey(k);
    const QByteArray der = signDetached(holder, toAnsi(k), serverSigningTime(service).addSecs(29 * 60));
    TAuthorisationDataEDS request;
    request.TempKey = k;
    request.TempKeySignature = QStringLiteral("75!!!") + QString::fromLatin1(der.toBase64());
    request.IDApplication = kSoftwareID;
    TAuthorizedUserData user;
    TSignerCertificateData signerData;
    EXPECT_NO_THROW(service.LoginByElectronicSignature(request, user, signerData));
    EXPECT_EQ(user.IDTrader, 77);
}
