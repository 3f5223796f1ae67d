// The vendor library's paths of the signature facade, against the test double
// of the library (tests/avest_double) named by the library-name setting.
#include "platform/Errors.h"
#include "platform/KeyStore.h"
#include "signature/AvestLibrary.h"
#include "signature/SimpleSignVerify.h"
#include "support/TestSignatures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/cms.h>
#include <openssl/pem.h>

#include <memory>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Provider names registered in the test key store. The BelPro entry, type 423, is what lets
// verification read a message's attribute certificates.
const QString kAvestBel = QStringLiteral("Avest CSP Bel");
const QString kAvestBelPro = QStringLiteral("Avest CSP BelPro");
// Info text expected from verification through the library. The key store's path reports a
// differently worded text, wrapped in CR-LF.
const QString kPreferred = QStringLiteral("Сертификат или цепочка сертификатов имеет предпочитаемого издателя");

TMemoryStream streamOf(const QByteArray &bytes)
{
    TMemoryStream s;
    s.Data = bytes;
    return s;
}

// Creates parent directories first so paths such as "attr/01.txt" can be written. The ASSERT only
// returns from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes the key as PEM with no cipher and no passphrase. The memory BIO owns the data pointer, so
// the bytes are copied out before BIO_free.
QByteArray keyPem(EVP_PKEY *key)
{
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    QByteArray out(data, int(n));
    BIO_free(b);
    return out;
}

// The signature value of a CMS message's first signer.
QByteArray signatureValue(const QByteArray &der)
{
    // d2i advances the pointer it is given, so a local copy is passed. An unparsable input returns
    // an empty array.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, long(der.size()));
    if (!cms)
        return {};
    // Index 0 selects the first signer.
    const ASN1_OCTET_STRING *v = CMS_SignerInfo_get0_signature(sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0));
    QByteArray out(reinterpret_cast<const char *>(ASN1_STRING_get0_data(v)), ASN1_STRING_length(v));
    CMS_ContentInfo_free(cms);
    return out;
}

// The double's home (signing key, certificate, attribute certificates), a key
// store with the vendor's provider, and the double's call log.
class AvestPaths : public ::testing::Test {
protected:
    // Points the library double at this test's home directory and log, clears any leftover failure
    // switch, and selects the double by library name. It then writes the signing key, certificate
    // and three attribute files, and registers the Bel provider with type 421.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_store.isValid());
        qputenv("AVCM_DOUBLE_HOME", m_home.path().toUtf8());
        qputenv("AVCM_DOUBLE_LOG", m_home.filePath(QStringLiteral("calls.log")).toUtf8());
        qunsetenv("AVCM_DOUBLE_FAIL");
        AvestLibrary::SetLibraryName(QStringLiteral(TRAMELO_AVCM_DOUBLE));
        writeFile(m_home.filePath(QStringLiteral("key.pem")), keyPem(m_signer.key.get()));
        writeFile(m_home.filePath(QStringLiteral("cert.der")), m_signer.der());
        // Vouched for, with address, form and date attributes.
        writeFile(m_home.filePath(QStringLiteral("attr/01.txt")),
                  "1.3.6.1.4.1.40346.1=99\n2.5.4.7=Минск\n2.5.29.37=1.2.643.6.3.1.2.2=x\n"
                  "1.3.6.1.4.1.12656.113.3=02.01.1900\n");
        // Not vouched for by the library.
        writeFile(m_home.filePath(QStringLiteral("attr/02.txt")), "status=0\n1.3.6.1.4.1.40346.1=11\n2.5.4.12=Директор\n");
        // Not of the merged kind.
        writeFile(m_home.filePath(QStringLiteral("attr/03.txt")), "2.5.4.65=Псевдоним\n");
        // Only the Bel provider is registered here; tests that need BelPro add it themselves.
        KeyStore(m_store.path()).AddProvider(kAvestBel, 421);
    }

    // Restores the default library name and removes the double's variables so later tests see
    // neither.
    void TearDown() override
    {
        AvestLibrary::SetLibraryName(QString());
        qunsetenv("AVCM_DOUBLE_FAIL");
        qunsetenv("AVCM_DOUBLE_HOME");
        qunsetenv("AVCM_DOUBLE_LOG");
    }

    // Every facade uses this test's key store, so it sees only the providers registered here.
    std::unique_ptr<TSimpleSignVerify> facade()
    {
        auto f = std::make_unique<TSimpleSignVerify>();
        f->KeyStorePath = m_store.path();
        return f;
    }

    // The container carries the signer's certificate and uses the same text as both name and FQCN.
    TContainerInfo container(const QString &provider, int type)
    {
        TContainerInfo c;
        c.ContainerName = QStringLiteral("avest-key");
        c.FQCN = c.ContainerName;
        c.ProviderName = provider;
        c.ProviderType = type;
        c.IsPasswordSet = true;
        c.KeySpecification = 2;
        c.LoadCertAsCertCont(m_signer.der());
        return c;
    }

    // Returns one entry per logged call, without empty lines. A missing log gives an empty list.
    QStringList calls() const
    {
        QFile f(m_home.filePath(QStringLiteral("calls.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Declaration order matters: m_keys must be constructed before m_ca and m_signer, whose
    // initialisers use it.
    QTemporaryDir m_home, m_store;
    TestKeys m_keys;
    const TestCertificate &m_ca = m_keys.root();
    // Common name is checked later through SubjectFieldByOIDName with 2.5.4.3.
    TestCertificate m_signer = m_keys.issue([] {
        CertificateOptions o;
        o.commonName = QStringLiteral("Ковалёв");
        return o;
    }());
};

} // namespace

TEST_F(AvestPaths, SignsAndVerifiesWithAttributeCertificates)
{
    // Registering BelPro with type 423 lets both signing and verification work with attribute
    // certificates.
    KeyStore(m_store.path()).AddProvider(kAvestBelPro, 423);
    const QByteArray content("Заявка через Авест");
    TMemoryStream signature;
    TCertInfo signer;
    {
        auto f = facade();
        f->SignByCont(container(kAvestBelPro, 423), QStringLiteral("unused"), streamOf(content), signature, &signer,
                      QDateTime());
    }
    ASSERT_FALSE(signature.Data.isEmpty());
    EXPECT_EQ(signer.ProviderType, 423);
    // Signing merges every attribute certificate of the merged kind.
    EXPECT_TRUE(signer.SubjectString.contains(QStringLiteral("\r\n1.2.643.6.3.1.2.1=Физическое лицо\r\n")))
        << qPrintable(signer.SubjectString);
    EXPECT_TRUE(signer.SubjectString.contains(QStringLiteral("\r\n1.3.6.1.4.1.12156.2.2.2.3=3\r\n")));
    // The 02 file is merged at signing even though the library does not vouch for it. At
    // verification it is left out.
    EXPECT_TRUE(signer.SubjectString.contains(QStringLiteral("\r\n2.5.4.12=Директор\r\n")));
    // The 03 file is not of the merged kind, so its attribute never appears.
    EXPECT_FALSE(signer.SubjectString.contains(QStringLiteral("2.5.4.65=")));
    EXPECT_TRUE(calls().contains(QStringLiteral("AvCmLogin 1")));
    EXPECT_TRUE(calls().contains(QStringLiteral("AvCmMsgSign attached=3")));

    // A valid time passed to Verify becomes the certificate's SigningTime. With it, the double
    // logs 134217728 as the verify argument; a null time logs 0.
    const QDateTime at(QDate(2026, 12, 1), QTime(10, 0));
    auto f = facade();
    TEDInfo ed;
    // Preset so the test can see that Verify clears an earlier error description.
    ed.CertTrustStatusErrorDescription = QStringLiteral("stale");
    TCertInfo cert;
    f->Verify(streamOf(content), signature, ed, cert, 423, at);
    EXPECT_TRUE(ed.Valid);
    EXPECT_TRUE(ed.SignValid);
    EXPECT_TRUE(ed.CertValid);
    EXPECT_EQ(ed.CertTrustStatusErrorDescription, QString());
    EXPECT_EQ(ed.CertTrustStatusInfoDescription, kPreferred);
    // Must equal the base64 of the first signer's signature in the CMS message produced above.
    EXPECT_EQ(ed.SignatureValue, QString::fromLatin1(signatureValue(signature.Data).toBase64()));
    EXPECT_EQ(cert.ProviderType, 423);
    EXPECT_EQ(cert.SigningTime, at);
    EXPECT_EQ(cert.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Ковалёв"));
    // Only what the library vouches for joins the description.
    EXPECT_TRUE(cert.SubjectString.contains(QStringLiteral("1.2.643.6.3.1.2.1=Физическое лицо")))
        << qPrintable(cert.SubjectString);
    EXPECT_FALSE(cert.SubjectString.contains(QStringLiteral("Директор")));
    EXPECT_TRUE(calls().contains(QStringLiteral("AvCmLogin 4")));
    EXPECT_TRUE(calls().contains(QStringLiteral("AvCmMsgVerifySign 134217728")));

    // Reuses the same facade. Each verification ends with a logout, which is the last logged call.
    f->Verify(streamOf(content), signature, ed, cert, 423, QDateTime());
    EXPECT_TRUE(ed.Valid);
    EXPECT_EQ(calls().last(), QStringLiteral("AvCmLogout"));
    EXPECT_TRUE(calls().contains(QStringLiteral("AvCmMsgVerifySign 0")));

    // Altered content makes Verify throw with the failing step's name and the library's code 16.
    // ed.Valid must also be false after the earlier success.
    try {
        f->Verify(streamOf(content + "!"), signature, ed, cert, 423, QDateTime());
        ADD_FAILURE() << "a changed content verified";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Подпись не верна (AvCmMsgVerifySign) 16"));
        EXPECT_FALSE(ed.Valid);
    }
}

// No BelPro is registered, so verification yields neither the merged attributes nor a signing
// time.
TEST_F(AvestPaths, WithoutBelProTheMessagesAttributeCertificatesAreNotRead)
{
    const QByteArray content("x");
    TMemoryStream signature;
    auto f = facade();
    f->SignByCont(container(kAvestBel, 421), QString(), streamOf(content), signature, nullptr, QDateTime());
    TEDInfo ed;
    TCertInfo cert;
    f->Verify(streamOf(content), signature, ed, cert, 421, QDateTime());
    EXPECT_TRUE(ed.Valid);
    EXPECT_FALSE(cert.SubjectString.contains(QStringLiteral("1.2.643.6.3.1.2.1=")));
    EXPECT_FALSE(cert.SigningTime.isValid());
}

// For each entry point, the double is told to fail. The error must name the step, which for some
// calls differs from the entry point (AvCmGetSignAttr reports AvCmGetSignAttr1), and carry code
// 17.
TEST_F(AvestPaths, EveryFailingStepRaisesTheLibrarysTextWithItsStepAndNothingLeaks)
{
    KeyStore(m_store.path()).AddProvider(kAvestBelPro, 423);
    const QByteArray content("steps");
    TMemoryStream signature;
    facade()->SignByCont(container(kAvestBelPro, 423), QString(), streamOf(content), signature, nullptr, QDateTime());
    const struct {
        const char *entryPoint;
        const char *step;
    } cases[] = {
        {"AvCmLogin", "AvCmLogin"},
        {"AvCmOpenMsg", "AvCmOpenMsg"},
        {"AvCmSetMsgContent", "AvCmSetMsgContent"},
        {"AvCmGetMsgSign", "AvCmGetMsgSign"},
        {"AvCmFindCertBySign", "AvCmFindCertBySign"},
        {"AvCmMsgVerifySign", "AvCmMsgVerifySign"},
        {"AvCmGetSignAttr", "AvCmGetSignAttr1"},
        {"AvCmGetCertAttr", "AvCmGetCertAttr1"},
        {"AvCmOpenCertEnum", "AvCmOpenCertEnumAttr"},
        {"AvCmEnumGet", "AvCmEnumGetAttr"},
        {"AvCmVerifyCertStatus", "AvCmVerifyCertStatus"},
    };
    for (const auto &c : cases) {
        auto f = facade();
        f->avestLibrary(); // loaded before the failure is switched on
        qputenv("AVCM_DOUBLE_FAIL", c.entryPoint);
        TEDInfo ed;
        TCertInfo cert;
        try {
            f->Verify(streamOf(content), signature, ed, cert, 423, QDateTime());
            ADD_FAILURE() << c.entryPoint << " failed unnoticed";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Сбой по требованию теста (%1) 17").arg(QLatin1String(c.step)));
        }
        qunsetenv("AVCM_DOUBLE_FAIL");
        // Releasing the only facade drops the user count to zero and triggers finalisation.
        f.reset();
        // The last user gone, the library is finalised with no handle left open.
        EXPECT_EQ(AvestLibrary::Users(), 0);
        EXPECT_EQ(calls().last(), QStringLiteral("AvCmInit 2 open=0")) << c.entryPoint;
    }
}

// Two facades share one loaded library. It is initialised once and finalised only when its last
// user goes.
TEST_F(AvestPaths, OneLoadedLibrarySharedByItsUsers)
{
    auto first = facade();
    auto second = facade();
    ASSERT_TRUE(first->avestLibrary());
    ASSERT_TRUE(second->avestLibrary());
    EXPECT_EQ(first->avestLibrary().get(), second->avestLibrary().get());
    EXPECT_EQ(AvestLibrary::Users(), 2);
    EXPECT_EQ(calls().count(QStringLiteral("AvCmInit 1")), 1);

    // One user remains, so the library is not finalised yet.
    first.reset();
    EXPECT_EQ(AvestLibrary::Users(), 1);
    EXPECT_FALSE(calls().contains(QStringLiteral("AvCmInit 2 open=0")));
    // The remaining user still signs and verifies.
    TMemoryStream signature;
    second->SignByCont(container(kAvestBel, 421), QString(), streamOf("still"), signature, nullptr, QDateTime());
    TEDInfo ed;
    TCertInfo cert;
    second->Verify(streamOf("still"), signature, ed, cert, 421, QDateTime());
    EXPECT_TRUE(ed.Valid);

    // Last user gone: the library is finalised. A new facade loads it again, so "AvCmInit 1"
    // appears a second time.
    second.reset();
    EXPECT_EQ(AvestLibrary::Users(), 0);
    EXPECT_EQ(calls().last(), QStringLiteral("AvCmInit 2 open=0"));
    auto third = facade();
    EXPECT_TRUE(third->avestLibrary());
    EXPECT_EQ(calls().count(QStringLiteral("AvCmInit 1")), 2);
}

TEST_F(AvestPaths, ALibraryThatCannotServeLeavesVerificationToTheKeyStore)
{
    const QByteArray content("fallback");
    TMemoryStream signature;
    // The signature is made through the library before it is made to fail.
    facade()->SignByCont(container(kAvestBel, 421), QString(), streamOf(content), signature, nullptr, QDateTime());

    // A failed initialisation: as if not installed, nothing reported.
    qputenv("AVCM_DOUBLE_FAIL", "AvCmInit");
    auto f = facade();
    // A failed initialisation returns an empty handle rather than throwing.
    EXPECT_FALSE(f->avestLibrary());
    qunsetenv("AVCM_DOUBLE_FAIL");
    // The key store's verification needs a revocation-list source and a trusted root. Here those
    // are a file-based source pointed at an empty directory, and the test CA.
    f->SiteCRL = scFile;
    QTemporaryDir crls;
    f->DirectoryCRL = crls.path();
    f->ExtraTrustedRoots = {m_ca.der()};
    TEDInfo ed;
    TCertInfo cert;
    f->Verify(streamOf(content), signature, ed, cert, 421, QDateTime());
    EXPECT_TRUE(ed.Valid) << qPrintable(ed.CertTrustStatusErrorDescription);
    EXPECT_EQ(ed.SignatureValue, QString()); // the key store's path gives none
    EXPECT_EQ(ed.CertTrustStatusInfoDescription,
              QStringLiteral("\r\nСертификат или цепочка сертификатов имеют предпочитаемого издателя.\r\n"));

    // A missing module is the normal case; a file that is no library is a failure.
    AvestLibrary::SetLibraryName(m_home.filePath(QStringLiteral("absent.so")));
    // A path with no file gives an empty handle and no error.
    EXPECT_FALSE(facade()->avestLibrary());
    // An existing file that is not a library makes loading throw an error with this fixed prefix.
    AvestLibrary::SetLibraryName(m_home.filePath(QStringLiteral("key.pem")));
    try {
        facade()->avestLibrary();
        ADD_FAILURE() << "a file that is no library loaded";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("сбой при обращении к AvestCSP : код ошибки ")));
    }
}

TEST_F(AvestPaths, BatchSigningAttachesAttributeCertificatesToTheFirstItemOnly)
{
    auto f = facade();
    QString signatures;
    TCertInfo signer;
    // Items are joined with "@!@!@!" on input, and the signatures come back joined the same way.
    f->SignStringArrayByCont(container(kAvestBel, 421), QString(), QStringLiteral("первый@!@!@!второй"), signatures,
                             &signer, QDateTime(), false);
    const QStringList entries = signatures.split(QStringLiteral("@!@!@!"));
    ASSERT_EQ(entries.size(), 2) << qPrintable(signatures);
    const QStringList log = calls();
    // One login serves the whole batch. The log shows attached=3 for the first item, immediately
    // followed by attached=0 for the second.
    EXPECT_EQ(log.count(QStringLiteral("AvCmLogin 1")), 1);
    EXPECT_EQ(log.indexOf(QStringLiteral("AvCmMsgSign attached=3")) + 1, log.indexOf(QStringLiteral("AvCmMsgSign attached=0")))
        << qPrintable(log.join(QLatin1Char('\n')));
    EXPECT_TRUE(signer.SubjectString.contains(QStringLiteral("2.5.4.12=Директор")));
    const QByteArray items[] = {QByteArray("\xEF\xE5\xF0\xE2\xFB\xE9"), QByteArray("\xE2\xF2\xEE\xF0\xEE\xE9")};
    for (int i = 0; i < 2; ++i) {
        // Each entry is the provider type "421" plus "!!!", six characters, followed by the
        // MIME-encoded signature that mid(6) extracts.
        ASSERT_TRUE(entries[i].startsWith(QStringLiteral("421!!!")));
        TMemoryStream signature;
        ASSERT_TRUE(TSimpleSignVerify::DecodeMIME(entries[i].mid(6), signature));
        TEDInfo ed;
        TCertInfo cert;
        // Each item signed as its Windows-1251 bytes.
        f->Verify(streamOf(items[i]), signature, ed, cert, 421, QDateTime());
        EXPECT_TRUE(ed.Valid) << i;
    }
}

TEST_F(AvestPaths, ImportedAttributeCertificatesJoinLaterSignatures)
{
    auto f = facade();
    // Importing logs in to the library. The next signature carries one more attribute certificate,
    // with the log going from attached=3 to attached=4, and the imported street line.
    f->ImportAvestAttrCertifite(streamOf("1.3.6.1.4.1.40346.1=99\n2.5.4.9=ул. Импортная, 1\n"));
    EXPECT_TRUE(calls().contains(QStringLiteral("AvCmLogin 4")));
    TMemoryStream signature;
    TCertInfo signer;
    f->SignByCont(container(kAvestBel, 421), QString(), streamOf("x"), signature, &signer, QDateTime());
    EXPECT_TRUE(calls().contains(QStringLiteral("AvCmMsgSign attached=4")));
    EXPECT_TRUE(signer.SubjectString.contains(QStringLiteral("2.5.4.9=ул. Импортная, 1\r\n")));

    // A key store with no Avest provider makes the import throw the fixed message checked below.
    QTemporaryDir plain;
    TSimpleSignVerify without;
    without.KeyStorePath = plain.path();
    try {
        without.ImportAvestAttrCertifite(streamOf("1.3.6.1.4.1.40346.1=99\n"));
        ADD_FAILURE() << "imported without the vendor's provider";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Для импорта атрибутного сертификата необходимо установить криптопровайдер "
                                              "Avest CSP соответствующей версии."));
    }
}
