// Verification of detached signatures: the chain engine's statuses and texts,
// revocation lists in a folder, and the crypto service's verdicts.
#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/KeyStore.h"
#include "signature/ChainStatus.h"
#include "signature/CryptoErrors.h"
#include "signature/SimpleSignVerify.h"
#include "support/ExchangeProcess.h"
#include "support/ScriptedPeer.h"
#include "support/TestSignatures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Every chain text ends in CRLF; the preferred-issuer info also begins with one.
const QString kPreferredInfo = QStringLiteral("\r\nСертификат или цепочка сертификатов имеют предпочитаемого издателя.\r\n");
const QString kExpired = QStringLiteral("Этот сертификат или один из сертификатов в цепочке сертификатов просрочен.\r\n");
const QString kUntrustedRoot =
    QStringLiteral("Этот сертификат или цепочка сертификатов основаны на недоверенном корневом сертификате.\r\n");

// Wraps bytes in a stream for the Verify and SignByCont calls.
TMemoryStream streamOf(const QByteArray &bytes)
{
    TMemoryStream s;
    s.Data = bytes;
    return s;
}

// A signer's certificate: CN as given, surname and given name, the default
// organisation.
CertificateOptions signerNamed(const QString &commonName, long validFromDays = -1, long validToDays = 365)
{
    CertificateOptions o;
    o.commonName = commonName;
    o.surname = QStringLiteral("Петров");
    o.givenName = QStringLiteral("Пётр");
    o.validFromDays = validFromDays;
    o.validToDays = validToDays;
    return o;
}

// Builds a UTC time; the revocation tests compare it with a time printed as "(UTC)".
QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

// A CA, a signer it issued and a verifier that trusts the CA and takes
// revocation lists from a folder of its own.
class VerifyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_crlDir.isValid());
        ASSERT_TRUE(m_storeDir.isValid());
        m_verifier.KeyStorePath = m_storeDir.path();
        // Registers type 75 so that verify(), which asks for type 75, finds a provider;
        // RefusalsBeforeAndWhileReading asks for 77, which has none.
        KeyStore(m_storeDir.path()).AddProvider(QStringLiteral("Tramelo Test CSP"), 75);
        // The CA is trusted through this list alone, not through any store, until TrustStores
        // clears it.
        m_verifier.ExtraTrustedRoots = {m_ca.der()};
        // With scFile, revocation lists are taken from the DirectoryCRL folder.
        m_verifier.SiteCRL = scFile;
        m_verifier.DirectoryCRL = m_crlDir.path();
    }

    void verify(const QByteArray &content, const QByteArray &signature)
    {
        // A null time is passed as the last argument, so the chain time comes from the signature's
        // signing time or, without one, from now.
        m_verifier.Verify(streamOf(content), streamOf(signature), m_ed, m_cert, 75, QDateTime());
    }

    TestKeys m_keys;
    // The CA is valid from 1000 days ago to 1000 days ahead, wider than any certificate it issues
    // here.
    TestCertificate m_ca = makeRootCa(QStringLiteral("Тестовый УЦ"), -1000, 1000);
    // Member initialisers run in declaration order, so m_ca exists before m_signer is issued from
    // it, and m_serial is read after both.
    TestCertificate m_signer = m_keys.issue(signerNamed(QStringLiteral("Петров Пётр")), &m_ca);
    long m_serial = serialOf(m_signer);
    QTemporaryDir m_crlDir;
    QTemporaryDir m_storeDir;
    TSimpleSignVerify m_verifier;
    TEDInfo m_ed;
    TCertInfo m_cert;
};

} // namespace

TEST_F(VerifyFixture, ASignatureVerifiesAndAChangedByteRaises)
{
    const QByteArray content("Заявка 1: 100 т по 250,00");
    // Signed a minute ago, so the certificate is valid at the signing time.
    const QDateTime signedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QByteArray withTime = signDetached(m_signer, content, signedAt);
    verify(content, withTime);
    EXPECT_TRUE(m_ed.SignValid);
    EXPECT_TRUE(m_ed.CertValid);
    EXPECT_TRUE(m_ed.Valid);
    EXPECT_EQ(m_ed.CertTrustStatusErrorDescription, QString());
    EXPECT_EQ(m_ed.CertTrustStatusInfoDescription, kPreferredInfo);
    EXPECT_EQ(m_cert.ProviderType, 75);
    EXPECT_EQ(m_cert.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Петров Пётр"));
    // Signing time as its UTC fields, seconds kept.
    EXPECT_EQ(m_cert.SigningTime, dateTimeFields(signedAt.date(), QTime(signedAt.time().hour(), signedAt.time().minute(),
                                                                   signedAt.time().second())));

    QByteArray changed = content;
    // Flipping the lowest bit of one byte is the smallest change to the content.
    changed[3] = char(changed[3] ^ 1);
    const struct {
        const char *name;
        QByteArray signature;
        quint32 code;
    } cases[] = {
        {"with signed attributes: the digest differs", withTime, 0x80091007u},
        {"without attributes: the signature itself fails", signDetached(m_signer, content, std::nullopt), 0x80090006u},
    };
    for (const auto &c : cases) {
        try {
            verify(changed, c.signature);
            ADD_FAILURE() << c.name << ": a changed byte verified";
        } catch (const ECryptoError &e) {
            // Compared as unsigned, since both codes have the top bit set.
            EXPECT_EQ(quint32(e.ErrorCode()), c.code) << c.name;
            EXPECT_FALSE(m_ed.SignValid) << c.name;
        }
    }
}

TEST_F(VerifyFixture, TheFacadesOwnKeyStoreSignatureVerifies)
{
    KeyStore store(m_storeDir.path());
    // The facade's own signing path: the container holds the signer's key under password "1234".
    TestKeys::addContainer(store, QStringLiteral("Test CSP"), 75, QStringLiteral("signer"), m_signer, "1234");
    TContainerInfo container;
    // The container is looked up by name under type 75.
    m_verifier.GetContainerInfo(QStringLiteral("signer"), container, 75);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Truncated to whole seconds of UTC fields, because the signing time read back keeps no
    // milliseconds.
    const QDateTime at = dateTimeFields(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    TMemoryStream signature;
    m_verifier.SignByCont(container, QStringLiteral("1234"), streamOf("lot"), signature, nullptr, at);

    verify("lot", signature.Data);
    EXPECT_TRUE(m_ed.Valid) << qPrintable(m_ed.CertTrustStatusErrorDescription);
    EXPECT_EQ(m_cert.SigningTime, at);
    // One changed byte raises instead of returning an invalid verdict.
    EXPECT_THROW(verify("lou", signature.Data), ECryptoError);
}

TEST_F(VerifyFixture, ChainIsBuiltAtTheSigningTimeOrNowWithoutIt)
{
    // Valid all last year, expired now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Valid from 400 until 30 days ago, so valid 100 days ago and expired now.
    const TestCertificate old = m_keys.issue(signerNamed(QStringLiteral("Сидоров"), -400, -30), &m_ca);
    const QByteArray content("old bid");

    // The signing time lies inside the certificate's validity, so the chain built at that time is
    // valid.
    verify(content, signDetached(old, content, now.addDays(-100)));
    EXPECT_TRUE(m_ed.Valid) << qPrintable(m_ed.CertTrustStatusErrorDescription);

    // Without a signing time the chain is built now, when the certificate has expired. The
    // signature is still intact, but CertValid and Valid are false.
    verify(content, signDetached(old, content, std::nullopt));
    EXPECT_TRUE(m_ed.SignValid);
    EXPECT_FALSE(m_ed.CertValid);
    EXPECT_FALSE(m_ed.Valid);
    EXPECT_FALSE(m_cert.SigningTime.isValid());
    EXPECT_EQ(m_ed.CertTrustStatusErrorDescription, kExpired);
    // A failed chain reports no info text, not even the preferred issuer.
    EXPECT_EQ(m_ed.CertTrustStatusInfoDescription, QString());
}

TEST_F(VerifyFixture, UntrustedChains)
{
    // A separate TestKeys supplies a root that the verifier does not trust.
    TestKeys strangers;
    const TestCertificate &otherCa = strangers.root();
    // Issued by the stranger's root, which the verifier does not know.
    const TestCertificate stranger = strangers.issue(signerNamed(QStringLiteral("Незнакомец")));
    const QByteArray content("x");
    const QString partial = QStringLiteral("Цепочка сертификатов не является законченной.\r\n");
    const struct {
        const char *name;
        QByteArray signature;
        QString errors;
    } cases[] = {
        {"the root travels with the signature", signDetached(stranger, content, std::nullopt, {otherCa}),
         kUntrustedRoot},
        {"no issuer at all", signDetached(stranger, content, std::nullopt), partial},
        {"a self-signed signer", signDetached(otherCa, content, std::nullopt), kUntrustedRoot},
    };
    for (const auto &c : cases) {
        verify(content, c.signature);
        // In every row only the chain fails; the signature itself verifies.
        EXPECT_TRUE(m_ed.SignValid) << c.name;
        EXPECT_FALSE(m_ed.CertValid) << c.name;
        EXPECT_EQ(m_ed.CertTrustStatusErrorDescription, c.errors) << c.name;
    }
}

TEST_F(VerifyFixture, RevocationListsInTheFolderAndItsSubfolders)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A fixed revocation time, so the expected text can spell it out: 04.03.2026 05:06:07 (UTC).
    const QDateTime revokedAt = utc(2026, 3, 4, 5, 6, 7);
    TestKeys others;
    const TestCertificate &otherCa = others.root();
    const QByteArray content("bid");
    // No signing time, so the chain and the lists are checked as of now.
    const QByteArray signature = signDetached(m_signer, content, std::nullopt);
    // A revoked certificate still gets the preferred-issuer info, followed by the revocation and
    // its reason.
    const QString prefix = kPreferredInfo + QStringLiteral("\r\nСертификат или подпись была отозвана.\r\nПричина : ");
    const QString when = QStringLiteral("\r\nВремя : 04.03.2026 05:06:07 (UTC)");
    const struct {
        const char *name;
        QString file;
        QByteArray crl;
        bool valid;
        QString info;
    } cases[] = {
        {"reason 2 in a nested folder", QStringLiteral("2026/march/ca.CRL"),
         makeTestCrl(m_ca, {{m_serial, revokedAt, 2}}, now.addDays(-1), now.addDays(1)), false,
         prefix + QStringLiteral("Компрометация ЦС") + when},
        {"no reason code: unspecified", QStringLiteral("ca.crl"),
         makeTestCrl(m_ca, {{m_serial, revokedAt, std::nullopt}}, now.addDays(-1), now.addDays(1)), false,
         prefix + QStringLiteral("Не указана") + when},
        {"a code without a text", QStringLiteral("ca.crl"),
         makeTestCrl(m_ca, {{m_serial, revokedAt, 7}}, now.addDays(-1), now.addDays(1)), false, prefix + when},
        {"another serial number", QStringLiteral("ca.crl"),
         makeTestCrl(m_ca, {{m_serial + 1000, revokedAt, 1}}, now.addDays(-1), now.addDays(1)), true, kPreferredInfo},
        {"the same serial from another issuer", QStringLiteral("other.crl"),
         makeTestCrl(otherCa, {{m_serial, revokedAt, 1}}, now.addDays(-1), now.addDays(1)), true, kPreferredInfo},
        {"a list no longer current", QStringLiteral("ca.crl"),
         makeTestCrl(m_ca, {{m_serial, revokedAt, 1}}, now.addDays(-10), now.addDays(-2)), true, kPreferredInfo},
        {"a revocation dated later than now", QStringLiteral("ca.crl"),
         makeTestCrl(m_ca, {{m_serial, now.addDays(3), 1}}, now.addDays(-1), now.addDays(5)), true, kPreferredInfo},
        {"not named .crl", QStringLiteral("ca.der"),
         makeTestCrl(m_ca, {{m_serial, revokedAt, 1}}, now.addDays(-1), now.addDays(1)), true, kPreferredInfo},
        {"a file that is no list", QStringLiteral("junk.crl"), QByteArray("not a list"), true, kPreferredInfo},
    };
    for (const auto &c : cases) {
        // Each row gets an empty folder, so only that row's list can be found.
        QTemporaryDir dir;
        m_verifier.DirectoryCRL = dir.path();
        const QString path = dir.filePath(c.file);
        // Creates the nested folders for "2026/march": lists are searched in subfolders, and the
        // upper-case ".CRL" extension is accepted.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.crl);
        f.close();
        // The rows show that an unrelated serial, another issuer's list, an expired list, a future
        // revocation date, another extension and an unreadable file all leave the certificate
        // valid.
        verify(content, signature);
        EXPECT_TRUE(m_ed.SignValid) << c.name;
        EXPECT_EQ(m_ed.CertValid, c.valid) << c.name;
        EXPECT_EQ(m_ed.Valid, c.valid) << c.name;
        EXPECT_EQ(m_ed.CertTrustStatusInfoDescription, c.info) << c.name;
    }
}

TEST_F(VerifyFixture, TrustStoresOfTheChosenEngineAndTheStoresRevocationLists)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With no extra roots, trust must come from the key store's root stores.
    m_verifier.ExtraTrustedRoots.clear();
    // With scStore, revocation lists come from the key store instead of a folder.
    m_verifier.SiteCRL = scStore;
    const QByteArray content("store");
    const QByteArray signature = signDetached(m_signer, content, now.addSecs(-10));
    KeyStore store(m_storeDir.path());
    const QString unknown = QStringLiteral(
        "Статус (состояние) отзыва этого сертификата или одного из сертификатов в цепочке сертификатов "
        "неопределен.\r\nСостояние отзыва сертификата или одного из сертификатов в цепочке сертификатов недоступно "
        "или устарело.\r\n");

    const QString partial = QStringLiteral("Цепочка сертификатов не является законченной.\r\n");

    // No root anywhere: neither the chain nor its revocation can be checked.
    verify(content, signature);
    // With no root anywhere, the revocation status is unknown and the chain is incomplete. The two
    // texts are joined, revocation first.
    EXPECT_EQ(m_ed.CertTrustStatusErrorDescription, unknown + partial);

    // A root of the current user: seen by its own engine only.
    store.AddCertificate(QStringLiteral("ROOT"), m_ca.der(), std::nullopt, KeyStoreLocation::CurrentUser);
    // The local-machine engine does not see the current user's root, so the result is unchanged.
    m_verifier.ChainEngine = ceLocalMachine;
    verify(content, signature);
    EXPECT_EQ(m_ed.CertTrustStatusErrorDescription, unknown + partial);
    m_verifier.ChainEngine = ceCurrentUser;
    // The current-user engine finds the root, leaving only the missing revocation list.
    verify(content, signature);
    // Trusted, but the store holds no revocation list of the CA.
    EXPECT_FALSE(m_ed.CertValid);
    EXPECT_EQ(m_ed.CertTrustStatusErrorDescription, unknown);

    // A current list from the CA in the store makes revocation checkable, and the chain turns
    // valid.
    store.AddCrl(makeTestCrl(m_ca, {{999, now.addDays(-2), 1}}, now.addDays(-1), now.addDays(1)));
    verify(content, signature);
    EXPECT_TRUE(m_ed.Valid) << qPrintable(m_ed.CertTrustStatusErrorDescription);
    EXPECT_EQ(m_ed.CertTrustStatusInfoDescription, kPreferredInfo);

    // The local machine's root serves both engines.
    QTemporaryDir machineOnly;
    KeyStore(machineOnly.path()).AddProvider(QStringLiteral("Tramelo Test CSP"), 75);
    KeyStore(machineOnly.path()).AddCertificate(QStringLiteral("ROOT"), m_ca.der(), std::nullopt,
                                                KeyStoreLocation::LocalMachine);
    // This list revokes the signer an hour ago.
    KeyStore(machineOnly.path()).AddCrl(makeTestCrl(m_ca, {{m_serial, now.addSecs(-3600), 1}}, now.addDays(-1), now.addDays(1)));
    m_verifier.KeyStorePath = machineOnly.path();
    // Both engines see the local machine's root and list, so both report the certificate as
    // revoked.
    for (TChainEngine engine : {ceCurrentUser, ceLocalMachine}) {
        m_verifier.ChainEngine = engine;
        verify(content, signature);
        EXPECT_FALSE(m_ed.CertValid) << engine;
        EXPECT_EQ(m_ed.CertTrustStatusErrorDescription,
                  QStringLiteral("Этот сертификат или один из сертификатов в цепочке сертификатов отозван (не имеет "
                                 "доверия).\r\n"))
            << engine;
    }
}

TEST_F(VerifyFixture, RefusalsBeforeAndWhileReading)
{
    // scFile with no folder must be refused.
    m_verifier.DirectoryCRL.clear();
    // The facade's Name is put in front of its configuration errors, followed by ": ".
    m_verifier.Name = QStringLiteral("ssv");
    try {
        verify("x", "not even a signature");
        ADD_FAILURE() << "scFile without a folder verified";
    } catch (const ECryptoError &) {
        // A crypto error here would mean the signature was parsed before the configuration was
        // checked.
        ADD_FAILURE() << "the folder is checked before the signature is read";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ssv: Не задано свойство DirectoryCRL "));
    }
    m_verifier.DirectoryCRL = m_crlDir.path();

    // Garbage, empty and half-length signatures all fail while being read, each as a crypto error.
    EXPECT_THROW(verify("x", "not even a signature"), ECryptoError);
    EXPECT_THROW(verify("x", QByteArray()), ECryptoError);
    const QByteArray good = signDetached(m_signer, "x", std::nullopt);
    EXPECT_THROW(verify("x", good.left(good.size() / 2)), ECryptoError);
    try {
        // The final false leaves the signer's certificate out of the signature, so no signer can
        // be matched.
        verify("x", signDetached(m_signer, "x", std::nullopt, {}, false));
        ADD_FAILURE() << "a signature without its signer's certificate verified";
    } catch (const ECryptoError &e) {
        EXPECT_EQ(e.ErrorMessage(), QStringLiteral("CRYPT_E_SIGNER_NOT_FOUND"));
    }

    // A certificates-only structure has no signer.
    try {
        // A structure holding only certificates has no signer info, and that is refused with its
        // own text.
        verify("x", certificatesOnly({m_signer}));
        ADD_FAILURE() << "a signature without signers verified";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Нет ни одного подписчика"));
    }

    // A good signature, checked with a provider type nothing installed has.
    try {
        // The signature is good, but type 77 has no registered provider, so verification stops on
        // the provider type.
        m_verifier.Verify(streamOf("x"), streamOf(good), m_ed, m_cert, 77, QDateTime());
        ADD_FAILURE() << "verified without a provider of the type";
    } catch (const ECryptoError &e) {
        EXPECT_EQ(e.ErrorMessage(), QStringLiteral("NTE_BAD_PROV_TYPE"));
    }
    // A failed call leaves SignValid false rather than keeping an earlier verdict.
    EXPECT_FALSE(m_ed.SignValid);
}

TEST(ChainTexts, BitsInTheirOrderAndUnknownStatuses)
{
    // Two set bits give two texts joined in a fixed order, each ending in CRLF.
    EXPECT_EQ(ChainErrorDescription(0x10000 | 0x1),
              kExpired + QStringLiteral("Цепочка сертификатов не является законченной.\r\n"));
    EXPECT_EQ(ChainErrorDescription(0x1000000 | 0x40),
              QStringLiteral("Статус (состояние) отзыва этого сертификата или одного из сертификатов в цепочке "
                             "сертификатов неопределен.\r\nСостояние отзыва сертификата или одного из сертификатов в "
                             "цепочке сертификатов недоступно или устарело.\r\n"));
    // An unrecognised bit gives the generic text with the whole status in decimal: 0x80000000
    // prints as 2147483648.
    EXPECT_EQ(ChainErrorDescription(0x80000000u),
              QStringLiteral("Неизвестная ошибка при проверке состояния сертификата : 2147483648"));
    EXPECT_EQ(ChainInfoDescription(0x100 | 0x10000 | 0x8),
              QStringLiteral("Это самоподписанный сертификат.\r\nПостроенная цепочка сертификатов является полной.\r\n"
                             "Сертификат или цепочка сертификатов имеют предпочитаемого издателя.\r\n"));
    // A bit with no info text gives the unknown-status text with its value, 0x40 printed as 64.
    EXPECT_EQ(ChainInfoDescription(0x40), QStringLiteral("Неизвестный статус состояния сертификата : 64"));
}

// --- the crypto service's path

namespace {

// The service's certificate description: validity bounds in UTC and subject and issuer attributes
// keyed by OID. The organisation uses a lowercase "oid" attribute, which is still read (see the
// check at the end of VerdictsAndInvalidAnswers).
const char *kCsCert = "<Certificate><CertificateValidity><NotBefore>2023-10-02T00:00:00Z</NotBefore>"
                      "<NotAfter>2027-10-02T00:00:00Z</NotAfter></CertificateValidity>"
                      "<Subject><A Oid=\"2.5.4.3\">Иванов</A><A oid=\"2.5.4.10\">ООО Ромашка</A></Subject>"
                      "<Issuer><A Oid=\"2.5.4.3\">УЦ</A></Issuer></Certificate>";

// Wraps a verify answer with the given validity words in a crypto-service package; both
// description texts are always present, so the cases show which one is used.
QByteArray verifyReply(const char *signValid, const char *certValid)
{
    return cryptoPackage(0x63, QByteArray("<?xml version=\"1.0\"?><OperationResponse Type=\"verify\">") + kCsCert
                                   + "<CertificateValid>" + certValid
                                   + "</CertificateValid><CertificateValidDescription>Сертификат отозван"
                                     "</CertificateValidDescription><SignatureValid>"
                                   + signValid
                                   + "</SignatureValid><SignatureValidDescription>Подпись не совпадает"
                                     "</SignatureValidDescription><SigningTime>2024-01-05T10:11:12Z</SigningTime>"
                                     "</OperationResponse>");
}

} // namespace

TEST(VerifyByCryptoService, VerdictsAndInvalidAnswers)
{
    const struct {
        const char *name;
        QByteArray reply;
        bool raises;
        QString raised;
        bool signValid, certValid;
        QString errors, info;
    } cases[] = {
        {"both valid", verifyReply("yes", "yes"), false, {}, true, true, {},
         QStringLiteral("Сертификат или цепочка сертификатов имеет предпочитаемого издателя")},
        {"signature invalid", verifyReply("no", "yes"), false, {}, false, true, QStringLiteral("Подпись не совпадает"),
         {}},
        {"both invalid: the certificate's text wins", verifyReply("no", "no"), false, {}, false, false,
         QStringLiteral("Сертификат отозван"), {}},
        {"an error report", cryptoPackage(0x63, "<?xml version=\"1.0\"?><OperationResponse Type=\"errorReport\">"
                                                "<E>Подпись повреждена</E></OperationResponse>"),
         true, QStringLiteral("Подпись повреждена"), false, false, {}, {}},
        {"a broken package", cryptoPackage(0x63, "<?xml", 100), true,
         QStringLiteral("НЕ удалось получить пакет от CryptoServise"), false, false, {}, {}},
        {"no validity word", verifyReply("yes", ""), true,
         QStringLiteral("НЕ удалось извлечь валидность сертификата из ответа CryptoService "), false, false, {}, {}},
    };
    for (const auto &c : cases) {
        ScriptedPeer peer(c.reply);
        TSimpleSignVerify verifier;
        TEDInfo ed;
        // A stale value must be cleared by a successful verification.
        ed.SignatureValue = QStringLiteral("stale");
        TCertInfo cert;
        try {
            // This overload takes host, port and two timeouts, here 5 and 5, and goes to the
            // scripted peer. Type 99999 reaches the service as given.
            verifier.Verify(streamOf("abc"), streamOf("SIG"), ed, cert, 99999, QStringLiteral("127.0.0.1"),
                            peer.port(), 5, 5, QDateTime());
            EXPECT_FALSE(c.raises) << c.name;
        } catch (const Error &e) {
            EXPECT_TRUE(c.raises) << c.name << ": " << qPrintable(e.message());
            EXPECT_EQ(e.message(), c.raised) << c.name;
            // An answer that raises leaves Valid false.
            EXPECT_FALSE(ed.Valid) << c.name;
            // Raising cases skip the reply checks below.
            continue;
        }
        // The content "abc" is sent Base64-encoded inside a Content element.
        EXPECT_TRUE(peer.request.contains("<Content>YWJj</Content>")) << c.name;
        EXPECT_EQ(ed.SignValid, c.signValid) << c.name;
        EXPECT_EQ(ed.CertValid, c.certValid) << c.name;
        EXPECT_EQ(ed.Valid, c.signValid && c.certValid) << c.name;
        // The rows show that a failed signature reports the signature text, that the certificate
        // text takes precedence when both fail, and that the info text appears only when both are
        // valid.
        EXPECT_EQ(ed.CertTrustStatusErrorDescription, c.errors) << c.name;
        EXPECT_EQ(ed.CertTrustStatusInfoDescription, c.info) << c.name;
        EXPECT_EQ(ed.SignatureValue, QString()) << c.name;
        EXPECT_EQ(cert.ProviderType, 99999) << c.name;
        // The reply's UTC signing time is kept as fields.
        EXPECT_EQ(cert.SigningTime, dateTimeFields(QDate(2024, 1, 5), QTime(10, 11, 12))) << c.name;
        EXPECT_EQ(cert.SubjectFieldByOIDName(QStringLiteral("2.5.4.10")), QStringLiteral("ООО Ромашка")) << c.name;
    }
}

TEST(VerifyByCryptoService, TheExchangesServiceChecksItsOwnSignature)
{
    const int port = freePort();
    // The exchange process runs the crypto service on this port, and both signing and verifying go
    // through it.
    ExchangeProcess exchange({QStringLiteral("--crypto-listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
    TSimpleSignVerify facade;
    facade.CryptoPort = port;
    // Short timeouts keep a stalled service from holding the test for long.
    facade.CryptoSendTimeOut = 5;
    facade.CryptoReciveTimeOut = 5;
    TContainerList list;
    // The containers come from the service; at least one must hold a certificate.
    facade.GetContainerList(list, coListWithCert);
    ASSERT_FALSE(list.empty());
    const TContainerInfo &container = *list.front().info;
    TMemoryStream signature;
    // A fixed signing time, so the verified time can be compared exactly.
    facade.SignByCont(container, QStringLiteral("1234"), streamOf("content"), signature, nullptr,
                      dateTimeFields(QDate(2026, 5, 6), QTime(7, 8, 9)));

    TEDInfo ed;
    TCertInfo cert;
    // This overload has no host or port, and the call succeeds against the service configured
    // through CryptoPort.
    facade.Verify(streamOf("content"), signature, ed, cert, 99999, QDateTime());
    EXPECT_TRUE(ed.Valid) << qPrintable(ed.CertTrustStatusErrorDescription);
    EXPECT_EQ(cert.SigningTime, dateTimeFields(QDate(2026, 5, 6), QTime(7, 8, 9)));
    // The certificate's serial number is expected to equal the container's FQCN.
    EXPECT_EQ(cert.SerialNumber, container.FQCN);

    // One changed letter makes the signature invalid and fills the error text.
    facade.Verify(streamOf("contend"), signature, ed, cert, 99999, QDateTime());
    EXPECT_FALSE(ed.SignValid);
    EXPECT_FALSE(ed.Valid);
    EXPECT_FALSE(ed.CertTrustStatusErrorDescription.isEmpty());
}
