// The key store and the signature facade on it: container lists and their
// filters, detached CMS signatures checked by OpenSSL, the errors a user sees.
#include "platform/DateTimeFields.h"
#include "platform/KeyStore.h"
#include "signature/CryptoErrors.h"
#include "signature/SimpleSignVerify.h"
#include "support/Loopback.h"
#include "support/TestKeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Every container in the fixture uses this provider except "std".
const QString kProvider = QStringLiteral("Tramelo Test CSP");
// A provider type outside the standard ones; GetCryptoProvidersType is expected to report exactly
// this value.
constexpr int kType = 75;
// The password for every fixture container; SignByCont takes it as a QString made from these
// bytes.
const QByteArray kPassword = "secret";

// Checks a detached DER CMS against the root; returns the signing time's
// fields (read as UTC) or a null time when it does not verify.
QDateTime verifiedSigningTime(const QByteArray &der, const QByteArray &content, X509 *root)
{
    // d2i_CMS_ContentInfo advances p, so it must be a copy of the buffer's start.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    // Each OpenSSL object is held with its free function as deleter, so every early return
    // releases what was made so far.
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(d2i_CMS_ContentInfo(nullptr, &p, long(der.size())),
                                                                          CMS_ContentInfo_free);
    // Bytes that are not a DER CMS structure give a null time, as does a failed verification.
    if (!cms)
        return {};
    // The store holds only the given root, so the signer's chain must lead to it.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    X509_STORE_add_cert(store.get(), root);
    // The detached content is passed separately as a memory BIO. CMS_BINARY keeps its bytes from
    // any text translation before hashing.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(content.constData(), int(content.size())), BIO_free);
    // CMS_verify returns 1 on success. On failure the OpenSSL error queue is cleared so its
    // entries do not surface in later OpenSSL calls.
    if (CMS_verify(cms.get(), nullptr, store.get(), in.get(), nullptr, CMS_BINARY) != 1) {
        ERR_clear_error();
        return {};
    }
    // Only the first signer is read; the signatures made here carry one.
    CMS_SignerInfo *si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    // A last position of -1 searches from the start. A signature without a signing-time attribute
    // yields a null time even though it verified.
    const int i = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (i < 0)
        return {};
    // The attribute's first value is read as an ASN1_TIME, which covers both UTCTime and
    // GeneralizedTime encodings.
    ASN1_TYPE *v = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, i), 0);
    struct tm tm {};
    // ASN1_TIME_to_tm fills the struct with the UTC fields written in the signature.
    ASN1_TIME_to_tm(reinterpret_cast<ASN1_TIME *>(v->value.asn1_string), &tm);
    // struct tm counts years from 1900 and months from 0, so 2026-03-04 arrives as 126 and 2.
    // Building from fields makes the result compare equal to a time made the same way, in any
    // local zone.
    return dateTimeFields(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec));
}

// A key store with containers in each state the filters tell apart, and a
// container of a standard provider type that is never listed.
class KeyStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its folder; everything after depends on it.
        ASSERT_TRUE(dir.isValid());
        // The key store lives inside the temporary folder and disappears with it.
        signer.KeyStorePath = dir.path() + QStringLiteral("/ks");
        signer.CryptoPort = freePort(); // no crypto service: its entries stay out
        CertificateOptions o;
        o.commonName = QStringLiteral("Иванов Иван");
        o.surname = QStringLiteral("Иванов");
        o.givenName = QStringLiteral("Иван");
        o.organisation = QStringLiteral("ООО Ромашка");
        // Issued by the TestKeys root, the root every signature here is checked against.
        holder = keys.issue(o);
        o.commonName = QStringLiteral("Петров Петр");
        // The options are reused with only the common name changed, so both holders share surname,
        // given name and organisation.
        other = keys.issue(o);
        KeyStore store(signer.KeyStorePath);
        // As the filter results show, the first flag puts the certificate inside the container and
        // the second puts it in the certificate store. "own" has both.
        TestKeys::addContainer(store, kProvider, kType, QStringLiteral("own"), holder, kPassword, true, true);
        TestKeys::addContainer(store, kProvider, kType, QStringLiteral("store-only"), other, kPassword, false, true);
        TestKeys::addContainer(store, kProvider, kType, QStringLiteral("bare"), other, kPassword, false, false);
        // "own-only" has a certificate in the container only, the mirror image of "store-only".
        TestKeys::addContainer(store, kProvider, kType, QStringLiteral("own-only"), other, kPassword, true, false);
        // A standard-type container holding the holder's certificate; it never appears in any
        // list, and its type is left out of the provider types.
        TestKeys::addContainer(store, QStringLiteral("Standard Provider"), 1, QStringLiteral("std"), holder, kPassword);
    }

    // Refills list with every container and returns the info of the first entry whose text equals
    // name. It throws std::runtime_error when none matches.
    const TContainerInfo &container(const QString &name)
    {
        list.clear();
        signer.GetContainerList(list, coListAll);
        for (const auto &e : list)
            if (e.text == name)
                return *e.info;
        throw std::runtime_error("no such container");
    }

    QTemporaryDir dir;
    TestKeys keys;
    TestCertificate holder, other;
    TSimpleSignVerify signer;
    TContainerList list;
};

} // namespace

// Entries keep the order in which the containers were added. "Without certificate" means none
// inside the container, so "store-only" appears there even though the store has one.
TEST_F(KeyStoreFixture, ContainerListFilters)
{
    const struct {
        TSignContainerList filter;
        QStringList names;
    } cases[] = {
        {coListAll, {"own", "store-only", "bare", "own-only"}},
        {coListWithCert, {"own", "store-only", "own-only"}},
        {coListWithoutCert, {"store-only", "bare"}},
        {coListOnlyContainerCert, {"own", "own-only"}},
    };
    for (const auto &c : cases) {
        // GetContainerList replaces the list's contents on each call; entries from an earlier
        // filter do not remain.
        signer.GetContainerList(list, c.filter);
        QStringList names;
        for (const auto &e : list)
            names << e.text;
        EXPECT_EQ(names, c.names) << "filter " << c.filter;
    }

    signer.GetContainerList(list, coListAll);
    // The first entry is "own", the first container added in SetUp.
    const TContainerInfo &own = *list[0].info;
    EXPECT_EQ(own.ContainerName, QStringLiteral("own"));
    EXPECT_EQ(own.ProviderName, kProvider);
    EXPECT_EQ(own.ProviderType, kType);
    EXPECT_TRUE(own.IsPasswordSet);
    EXPECT_EQ(own.KeySpecification, 2);
    EXPECT_TRUE(own.IsCertInCont());
    EXPECT_TRUE(own.IsCertInStor());
    // The certificate's display name is the common name, then the organisation in parentheses,
    // then its validity period.
    EXPECT_TRUE(own.CertContName.startsWith(QStringLiteral("Иванов Иван (ООО Ромашка) на период с ")))
        << qPrintable(own.CertContName);
    // The container's and the store's copy are the same certificate, so their names match.
    EXPECT_EQ(own.CertStorName, own.CertContName);
    EXPECT_FALSE(list[1].info->IsCertInCont());
    EXPECT_TRUE(list[1].info->IsCertInStor());

    // Only the types above the standard ones, once per provider.
    EXPECT_EQ(signer.GetCryptoProvidersType(), ArrayofProvidersType{kType});
}

TEST_F(KeyStoreFixture, EmptyStoreAndNoCryptoServiceListNothing)
{
    // A folder that does not exist is an empty store, not an error. With CryptoPort on a free
    // port, no service entries are added either.
    signer.KeyStorePath = dir.path() + QStringLiteral("/absent");
    signer.GetContainerList(list, coListAll);
    EXPECT_TRUE(list.empty());
}

TEST_F(KeyStoreFixture, SignByContMakesDetachedCmsWithTheGivenSigningTime)
{
    const TContainerInfo &info = container(QStringLiteral("own"));
    TMemoryStream text;
    text.Data = "A1B2C3D4E5F6";
    // Built from fields, so the expected value is the same whatever the local zone.
    const QDateTime serverTime = dateTimeFields(QDate(2026, 3, 4), QTime(15, 16, 17));
    TMemoryStream signature;
    TCertInfo cert;
    // The cert out-parameter receives the signing certificate's details; the same call later
    // accepts nullptr.
    signer.SignByCont(info, QString::fromLatin1(kPassword), text, signature, &cert, serverTime);
    // The time's fields unchanged, whatever the local zone.
    EXPECT_EQ(verifiedSigningTime(signature.Data, text.Data, keys.root().cert.get()), serverTime);
    // Changed content fails verification, so a null time comes back.
    EXPECT_TRUE(verifiedSigningTime(signature.Data, "other content", keys.root().cert.get()).isNull());
    EXPECT_EQ(cert.ProviderType, kType);
    EXPECT_EQ(cert.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Иванов Иван"));

    // A null time stamps the local clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    signer.SignByCont(info, QString::fromLatin1(kPassword), text, signature, nullptr, QDateTime());
    const QDateTime stamped = verifiedSigningTime(signature.Data, text.Data, keys.root().cert.get());
    // dateTimeFields(before) brings the local time into the same field form as the stamped time,
    // so they compare directly.
    EXPECT_GE(stamped, dateTimeFields(before));

    // The store certificate signs for a container without its own.
    const TContainerInfo &storeOnly = container(QStringLiteral("store-only"));
    // "store-only" has no certificate of its own, so its signature must use the store's copy and
    // still verify under the root.
    signer.SignByCont(storeOnly, QString::fromLatin1(kPassword), text, signature, nullptr, serverTime);
    EXPECT_EQ(verifiedSigningTime(signature.Data, text.Data, keys.root().cert.get()), serverTime);
}

TEST_F(KeyStoreFixture, SigningFailuresCarryTheirTexts)
{
    const TContainerInfo &info = container(QStringLiteral("own"));
    TMemoryStream text, signature;
    text.Data = "key";
    const struct {
        QString password;
        int code;
    } cases[] = {
        {QStringLiteral("wrong"), int(0x8010006Bu)},
        {QString(), int(0x8010006Bu)}, // no password and no prompt installed
    };
    for (const auto &c : cases) {
        try {
            signer.SignByCont(info, c.password, text, signature, nullptr, QDateTime());
            ADD_FAILURE() << "signed with password " << qPrintable(c.password);
        } catch (const ECryptoError &e) {
            // Three views of one failure: the numeric code, the user's text and the code's
            // symbolic name.
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.message(), QStringLiteral("Смарт-карта недоступна - указан неверный PIN-код."));
            EXPECT_EQ(e.ErrorMessage(), QStringLiteral("SCARD_W_WRONG_CHV"));
        }
    }

    // A copy of a listed container with its FQCN changed to a name the store does not hold.
    TContainerInfo gone = info;
    gone.FQCN = QStringLiteral("removed");
    try {
        signer.SignByCont(gone, QString::fromLatin1(kPassword), text, signature, nullptr, QDateTime());
        ADD_FAILURE() << "signed with a missing container";
    } catch (const ECryptoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ключевой набор не существует"));
    }

    // An empty input is refused with an Error carrying the user text, before any signing.
    TMemoryStream empty;
    try {
        signer.SignByCont(info, QString::fromLatin1(kPassword), empty, signature, nullptr, QDateTime());
        ADD_FAILURE() << "signed nothing";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Нельзя подписывать пустые файлы"));
    }

    QString signatures;
    try {
        // Batch signing is reserved for the two vendors named in the message, so a key-store
        // container is refused whatever the items.
        signer.SignStringArrayByCont(info, QString::fromLatin1(kPassword), QStringLiteral("a@!@!@!b"), signatures,
                                     nullptr, QDateTime(), false);
        ADD_FAILURE() << "batch with a key-store container";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Пакетное подписание доступно только для криптографического ПО ЗАО \"НТЦ "
                                              "Контакт\" и ЗАО \"Авест\""));
    }
}

TEST_F(KeyStoreFixture, PasswordPromptAnswersForAnEmptyPassword)
{
    const TContainerInfo &info = container(QStringLiteral("own"));
    TMemoryStream text, signature;
    text.Data = "key";
    QString asked;
    // The prompt receives the container's name and writes the password into its second argument.
    // Returning true means the user answered.
    KeyStore::SetPasswordPrompt([&](const QString &name, QByteArray &password) {
        asked = name;
        password = kPassword;
        return true;
    });
    // An empty password makes SignByCont ask the prompt, which supplies the right one, so the
    // signature verifies.
    signer.SignByCont(info, QString(), text, signature, nullptr, QDateTime());
    EXPECT_EQ(asked, QStringLiteral("own"));
    EXPECT_FALSE(verifiedSigningTime(signature.Data, text.Data, keys.root().cert.get()).isNull());

    // A prompt that returns false is a cancellation, reported with its own text, not as a wrong
    // PIN.
    KeyStore::SetPasswordPrompt([](const QString &, QByteArray &) { return false; });
    try {
        signer.SignByCont(info, QString(), text, signature, nullptr, QDateTime());
        ADD_FAILURE() << "signed after a cancelled prompt";
    } catch (const ECryptoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Операция отменена пользователем."));
    }
    // Clears the static prompt so later tests run with none installed, as
    // SigningFailuresCarryTheirTexts expects.
    KeyStore::SetPasswordPrompt({});
}

// A key that something other than the store put there unencrypted would sign
// for anyone: it is refused, whatever password is given or asked.
TEST_F(KeyStoreFixture, AKeyStoredInTheClearIsRefused)
{
    // The container "own" with its key file replaced by the same key in the clear.
    QString keyFile;
    // Each container keeps a container.ini beside its key.pem. The one whose ini holds "Name=own"
    // line identifies the folder to tamper with.
    for (QDirIterator it(signer.KeyStorePath, {QStringLiteral("container.ini")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile ini(it.next());
        if (ini.open(QIODevice::ReadOnly) && ini.readAll().contains("Name=own\n"))
            keyFile = it.fileInfo().dir().filePath(QStringLiteral("key.pem"));
    }
    // The loop must have found "own"'s folder, or nothing below would test anything.
    ASSERT_FALSE(keyFile.isEmpty());
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        // A null cipher writes the private key unencrypted, as "BEGIN PRIVATE KEY" PEM.
        ASSERT_EQ(PEM_write_bio_PrivateKey(bio.get(), holder.key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
        char *data = nullptr;
        // The returned pointer refers into the BIO's own buffer, so it is written out while bio is
        // still alive.
        const long n = BIO_get_mem_data(bio.get(), &data);
        // Truncate replaces the old key file completely rather than overwriting only its start.
        QFile f(keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data, n);
    }
    // The prompt supplies the right password, so the refusal cannot come from a missing or wrong
    // password.
    KeyStore::SetPasswordPrompt([](const QString &, QByteArray &password) {
        password = kPassword;
        return true;
    });
    const TContainerInfo &info = container(QStringLiteral("own"));
    TMemoryStream text;
    text.Data = "key";
    // The empty password goes through the prompt and the given one does not; both must be refused
    // the same way.
    for (const QString &password : {QString(), QString::fromLatin1(kPassword)}) {
        TMemoryStream signature;
        try {
            signer.SignByCont(info, password, text, signature, nullptr, QDateTime());
            ADD_FAILURE() << "signed with a key in the clear, password " << qPrintable(password);
        } catch (const ECryptoError &e) {
            EXPECT_EQ(e.ErrorMessage(), QStringLiteral("NTE_BAD_DATA"));
            EXPECT_EQ(e.message(), QStringLiteral("Неверные данные."));
        }
        // A refused key leaves the output stream untouched.
        EXPECT_TRUE(signature.Data.isEmpty());
    }
    KeyStore::SetPasswordPrompt({});
}

TEST_F(KeyStoreFixture, SignByCertAndPersonalStoreCertificates)
{
    TMemoryStream text, signature;
    text.Data = "document";
    TCertInfo cert;
    // The lowercase query finds the holder's certificate, whose common name is capitalised. The
    // cert out-parameter is filled from that certificate.
    signer.SignByCert(QStringLiteral("иванов"), QString::fromLatin1(kPassword), text, signature, &cert);
    EXPECT_FALSE(verifiedSigningTime(signature.Data, text.Data, keys.root().cert.get()).isNull());
    EXPECT_EQ(cert.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Иванов Иван"));
    try {
        // A name matching no certificate fails with the not-found code.
        signer.SignByCert(QStringLiteral("Сидоров"), QString::fromLatin1(kPassword), text, signature, nullptr);
        ADD_FAILURE() << "signed with an absent certificate";
    } catch (const ECryptoError &e) {
        EXPECT_EQ(e.ErrorMessage(), QStringLiteral("CRYPT_E_NOT_FOUND"));
    }

    QStringList names;
    signer.GetCertificateList(names);
    // The store's certificates are listed by common name, duplicates kept, so the holder's name
    // appears twice.
    EXPECT_EQ(names, (QStringList{"Иванов Иван", "Петров Петр", "Иванов Иван"}));

    TMemoryStream der;
    der.Data = holder.der();
    // DER bytes in a stream are parsed directly into cert.
    signer.GetCertificateInfoFromStream(der, cert);
    EXPECT_EQ(cert.SubjectFieldByX500Name(QStringLiteral("O")), QStringLiteral("ООО Ромашка"));
    der.Data = "not a certificate";
    // Bytes that are no certificate raise the crypto error, not a general one.
    EXPECT_THROW(signer.GetCertificateInfoFromStream(der, cert), ECryptoError);
    const QString missing = dir.path() + QStringLiteral("/missing.cer");
    try {
        // A file that does not exist is reported with the "used by another process" text, naming
        // the full path.
        signer.GetCertificateInfoFromFile(missing, cert);
        ADD_FAILURE() << "read a missing file";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Выполнение операции невозможно, т.к. файл %1 используется другим процессом.").arg(missing));
    }
}

TEST(KeyStore, NamesNeverLeaveTheStoreFolder)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/inner/ks");
    KeyStore store(root);
    TestKeys keys;
    const TestCertificate holder = keys.issue({});
    // Parent-folder steps, an absolute path, a bare "..", both kinds of separator and a Cyrillic
    // name, all used as container names.
    const QStringList names = {"../../escape", "/tmp/abs", "..", "a/b\\c", "Ключ"};
    for (const QString &name : names)
        TestKeys::addContainer(store, QStringLiteral("../p"), kType, name, holder, kPassword);
    // The provider is found under a differently cased name, and the names come back exactly as
    // given, in the order they were added.
    EXPECT_EQ(store.Containers(QStringLiteral("../P")), names);
    // Found back by name, in any case.
    EXPECT_EQ(store.OpenContainer(QStringLiteral("../p"), QStringLiteral("КЛЮЧ")).Name, QStringLiteral("Ключ"));
    // The key decrypts with the password under its original, unsafe-looking name.
    EXPECT_TRUE(store.PrivateKey(QStringLiteral("../p"), QStringLiteral("../../escape"), kPassword));
    // Nothing was written outside the store's folder, and no key in the clear.
    QDirIterator all(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        // The trailing separator in the prefix rules out a sibling folder whose name merely starts
        // with "ks".
        EXPECT_TRUE(path.startsWith(root + QLatin1Char('/'))) << qPrintable(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("BEGIN PRIVATE KEY")) << qPrintable(path);
    }
    // A store name with a parent-folder step is rejected outright rather than cleaned up.
    EXPECT_THROW(store.Certificates(QStringLiteral("../MY")), KeyStoreError);
    // A provider name containing a line break is refused.
    EXPECT_THROW(store.AddProvider(QStringLiteral("two\nlines"), kType), KeyStoreError);
    // "ключ" differs from the existing "Ключ" only in case, which counts as the same container, so
    // creating it fails.
    EXPECT_THROW(store.CreateContainer(QStringLiteral("../p"), QStringLiteral("ключ"), holder.key.get(), kPassword),
                 KeyStoreError);
}

TEST(AvestLibrary, AbsentOrBrokenVendorLibrary)
{
    QTemporaryDir dir;
    TSimpleSignVerify signer;
    signer.KeyStorePath = dir.path();
    signer.CryptoPort = freePort();
    // Type 423 is registered in the key store only; no library backs it yet.
    KeyStore(dir.path()).AddProvider(QStringLiteral("Avest CSP Bel Pro"), 423);

    AvestLibrary::SetLibraryName(dir.path() + QStringLiteral("/absent.so"));
    // The provider types and the Avest checks come from the key store, so they succeed without the
    // library.
    EXPECT_EQ(signer.GetCryptoProvidersType(), ArrayofProvidersType{423});
    EXPECT_TRUE(signer.IsAvestExists());
    EXPECT_TRUE(signer.IsAvestBelProExists());
    // The library accessor yields nothing, since the file is absent.
    EXPECT_FALSE(signer.avestLibrary());
    TMemoryStream attributeCert;
    attributeCert.Data = "x";
    try {
        // Importing needs the library itself, so this call fails with the install-the-provider
        // text.
        signer.ImportAvestAttrCertifite(attributeCert);
        ADD_FAILURE() << "imported without the library";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Для импорта атрибутного сертификата необходимо установить криптопровайдер "
                                              "Avest CSP соответствующей версии."));
    }

    // A file that is there but no library.
    const QString broken = dir.path() + QStringLiteral("/broken.so");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a shared object");
    f.close();
    AvestLibrary::SetLibraryName(broken);
    // A new facade is created after the library name changed, so this one makes its own load
    // attempt.
    TSimpleSignVerify second;
    second.KeyStorePath = dir.path();
    try {
        second.GetCryptoProvidersType();
        ADD_FAILURE() << "a broken library loaded";
    } catch (const AvestLoadError &e) {
        // A failed load is its own error type, and the message carries the loader's numeric code.
        EXPECT_EQ(e.message(), QStringLiteral("сбой при обращении к AvestCSP : код ошибки 193"));
    }
    // A failed load leaves no user of the library counted.
    EXPECT_EQ(AvestLibrary::Users(), 0);
    // Resets the static library name so later tests do not see the broken file.
    AvestLibrary::SetLibraryName({});
}
