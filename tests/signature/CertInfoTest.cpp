// Certificate descriptions: from X.509 certificates made here with OpenSSL,
// and from crypto-service certificates.
#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "signature/CertInfo.h"
#include "signature/CryptoErrors.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

using namespace tramelo;
using tramelo::test::ScopedTimeZone;

namespace {

// Checks how TCertInfo describes a certificate, built either from DER bytes through LoadFromX509
// or from the crypto service's TCertificateInfo through LoadFromCryptoService. The anonymous
// helpers build those bytes with OpenSSL. makeCert makes a v3 certificate with a fresh P-256 key,
// fixed 2026 validity, one fixed issuer common name, a critical key usage extension and any extra
// extensions. addUtf8Extension adds one such extra extension as a DER UTF8String. The tests then
// read back the serial, dates, key, subject and issuer lines, the extension list, the composed
// CertName, and the error raised for input that cannot be decoded.
struct Name {
    const char *field;
    const char *value;
};

void addUtf8Extension(X509 *cert, const char *oid, const char *utf8)
{
    // ASN1_STRING_set with length -1 takes the length up to the terminating NUL, so utf8 must be
    // NUL-terminated.
    ASN1_UTF8STRING *s = ASN1_UTF8STRING_new();
    ASN1_STRING_set(s, utf8, -1);
    unsigned char *der = nullptr;
    // The extension value is the DER of a UTF8String, not the bare text: i2d allocates der and
    // returns its length n, and the octet string then copies those bytes.
    const int n = i2d_ASN1_UTF8STRING(s, &der);
    ASN1_OCTET_STRING *data = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(data, der, n);
    // The 1 makes OBJ_txt2obj accept only dotted numeric OIDs, so this also works for OIDs OpenSSL
    // has no name for.
    ASN1_OBJECT *obj = OBJ_txt2obj(oid, 1);
    // Critical flag 0: the extension is added as non-critical.
    X509_EXTENSION *ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, data);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores its own copy of the extension, so every temporary is freed here, in
    // reverse order of creation.
    X509_EXTENSION_free(ext);
    ASN1_OBJECT_free(obj);
    ASN1_OCTET_STRING_free(data);
    OPENSSL_free(der);
    ASN1_UTF8STRING_free(s);
}

// A self-issued certificate with the given serial bytes (most significant
// first), subject and extensions.
QByteArray makeCert(const QByteArray &serial, std::initializer_list<Name> subject,
                    std::initializer_list<std::pair<const char *, const char *>> utf8Extensions = {},
                    const std::function<void(X509 *)> &moreExtensions = {})
{
    // A new key for each certificate; the same key goes into the certificate and signs it.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    X509 *c = cert.get();
    // Version value 2 is X.509 v3, the version that can carry extensions.
    X509_set_version(c, 2);
    // The serial bytes become the integer's content, most significant first, so the two bytes in
    // the first test read back as the four hex digits "0A01".
    ASN1_STRING_set(X509_get_serialNumber(c), serial.constData(), int(serial.size()));
    // Fixed dates, so every X.509 CertName below reads "на период с 01.01.2026 по 31.12.2026"
    // whatever day the tests run.
    ASN1_TIME_set_string(X509_getm_notBefore(c), "20260101000000Z");
    ASN1_TIME_set_string(X509_getm_notAfter(c), "20261231235959Z");
    X509_NAME *name = X509_get_subject_name(c);
    // Entries are appended in the given order, each in its own RDN, and SubjectOIDString lists
    // them in that order.
    for (const Name &n : subject)
        X509_NAME_add_entry_by_txt(name, n.field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(n.value), -1, -1, 0);
    X509_NAME *issuer = X509_NAME_new();
    X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Тестовый УЦ"), -1, -1, 0);
    X509_set_issuer_name(c, issuer);
    X509_NAME_free(issuer);
    X509_set_pubkey(c, key.get());
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Subject and issuer certificate are both c; the context only serves to build the key usage
    // value below.
    X509V3_set_ctx(&ctx, c, c, nullptr, nullptr, 0);
    X509_EXTENSION *ku = X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, "critical,digitalSignature,nonRepudiation");
    X509_add_ext(c, ku, -1);
    X509_EXTENSION_free(ku);
    for (const auto &[oid, value] : utf8Extensions)
        addUtf8Extension(c, oid, value);
    // Extensions supplied by the caller come after the UTF-8 ones.
    if (moreExtensions)
        moreExtensions(c);
    // Signing comes after every extension is in place, because the signature covers the whole
    // to-be-signed part.
    X509_sign(c, key.get(), EVP_sha256());
    unsigned char *der = nullptr;
    const int n = i2d_X509(c, &der);
    // The DER that i2d_X509 allocated is copied into the QByteArray before it is freed.
    QByteArray out(reinterpret_cast<char *>(der), n);
    OPENSSL_free(der);
    return out;
}

} // namespace

TEST(CertInfoX509, SerialKeyDatesAndNames)
{
    TCertInfo info;
    info.LoadFromX509(makeCert(QByteArray("\x0A\x01", 2), {{"CN", "Иванов Иван"}, {"O", "ООО Ромашка"}}));
    EXPECT_EQ(info.SerialNumber, QStringLiteral("0A01"));
    EXPECT_EQ(info.ValidFrom, dateTimeFields(QDate(2026, 1, 1), QTime(0, 0)));
    EXPECT_EQ(info.ValidTo, dateTimeFields(QDate(2026, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(info.PublicKeyLength, 65); // an uncompressed P-256 point
    // The key's 65 bytes as hex text, two characters per byte.
    EXPECT_EQ(info.PublicKey.size(), 130);
    // A 20-byte SHA-1 digest as 40 hex characters.
    EXPECT_EQ(info.PublicKeySHA1.size(), 40);
    EXPECT_EQ(info.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Иванов Иван"));
    // The X.500 short name also matches in lower case: "o" finds the O entry, which is stored as
    // 2.5.4.10.
    EXPECT_EQ(info.SubjectFieldByX500Name(QStringLiteral("o")), QStringLiteral("ООО Ромашка"));
    // A field the subject lacks gives an empty string, not an error.
    EXPECT_EQ(info.SubjectFieldByOIDName(QStringLiteral("2.5.4.4")), QString());
    EXPECT_EQ(info.IssuerString, QStringLiteral("2.5.4.3=Тестовый УЦ"));
    // Subject lines are joined with CR LF, in their order in the certificate.
    EXPECT_EQ(info.SubjectOIDString(), QStringLiteral("2.5.4.3=Иванов Иван\r\n2.5.4.10=ООО Ромашка"));
}

TEST(CertInfoX509, CertNameRules)
{
    const struct {
        std::initializer_list<Name> subject;
        const char *name;
    } cases[] = {
        // The organisation is the person's own name: kept alone.
        {{{"SN", "Иванов"}, {"2.5.4.41", "Иван Иванович"}, {"O", "иванов иван иванович"}},
         "иванов иван иванович на период с 01.01.2026 по 31.12.2026 выдан Тестовый УЦ"},
        {{{"SN", "Иванов"}, {"2.5.4.41", "Иван Иванович"}, {"O", "ООО Ромашка"}},
         "Иванов Иван Иванович (ООО Ромашка) на период с 01.01.2026 по 31.12.2026 выдан Тестовый УЦ"},
        // Without a surname the common name stands in.
        {{{"CN", "Петров"}, {"2.5.4.41", "Пётр"}, {"O", "ЗАО Лютик"}},
         "Петров Пётр (ЗАО Лютик) на период с 01.01.2026 по 31.12.2026 выдан Тестовый УЦ"},
    };
    // Each case checks only CertName. It is the person's name, then the organisation in brackets
    // unless the organisation equals that name ignoring case, then the period and the issuer. In
    // the first case the organisation alone is kept, in its own lower-case spelling.
    for (const auto &c : cases) {
        TCertInfo info;
        info.LoadFromX509(makeCert(QByteArray("\x01", 1), c.subject));
        EXPECT_EQ(info.CertName, QString::fromUtf8(c.name));
    }
}

TEST(CertInfoX509, ExtensionsGoToTheSubjectOrTheExtensionList)
{
    TCertInfo info;
    // Two UTF-8 extensions: one that TCertInfo maps to another OID and formats, and one it decodes
    // as a plain name value.
    info.LoadFromX509(makeCert(QByteArray("\x01", 1), {{"CN", "Иванов"}},
                               {{"1.3.6.1.4.1.12656.113.1", "Доверенность"}, {"1.3.6.1.4.1.12656.5.3", "AB1234567"}}));
    // Mapped and formatted: under the mapped OID in the subject.
    EXPECT_TRUE(info.SubjectFieldByOIDName(QStringLiteral("1.3.6.1.4.1.12156.2.2.2.1")).contains(QStringLiteral("Доверенность")))
        << qPrintable(info.SubjectString);
    // Decoded as a name value: under its own OID.
    EXPECT_EQ(info.SubjectFieldByOIDName(QStringLiteral("1.3.6.1.4.1.12656.5.3")), QStringLiteral("AB1234567"));
    // The key usage from makeCert stays in the extension list, in readable form.
    EXPECT_EQ(info.ExtensionFieldByOIDName(QStringLiteral("2.5.29.15")),
              QStringLiteral("Digital Signature, Non Repudiation"));
    // Once moved into the subject, neither UTF-8 extension is listed among the extensions.
    EXPECT_FALSE(info.ExtensionsOIDString().contains(QStringLiteral("12656")));
    // The moved values come after the certificate's own subject entries, so the CN line is still
    // first.
    EXPECT_TRUE(info.SubjectString.startsWith(QStringLiteral("2.5.4.3=Иванов\r\n")));
}

TEST(CertInfoX509, AnEmptyAuthorityKeyIdentifierIsListedWithoutAValue)
{
    // SEQUENCE {}: none of the identifier's optional fields, a valid extension.
    const auto emptyAki = [](X509 *c) {
        AUTHORITY_KEYID *aki = AUTHORITY_KEYID_new();
        // A failing ASSERT returns only from the lambda, but it still marks the test as failed.
        // X509_add1_ext_i2d encodes the empty structure and appends it.
        ASSERT_EQ(X509_add1_ext_i2d(c, NID_authority_key_identifier, aki, 0, X509V3_ADD_DEFAULT), 1);
        AUTHORITY_KEYID_free(aki);
    };
    const QByteArray der = makeCert(QByteArray("\x01", 1), {{"CN", "Иванов"}, {"O", "ООО Ромашка"}},
                                    {{"1.3.6.1.4.1.12656.5.3", "AB1234567"}}, emptyAki);
    // The encoded bytes are checked first, so a failure here points at how the certificate was
    // built rather than at the parser.
    ASSERT_TRUE(der.contains(QByteArray::fromHex("0603551d2304023000"))); // the extension as it is encoded
    TCertInfo info;
    // An empty identifier must not make loading throw.
    ASSERT_NO_THROW(info.LoadFromX509(der));
    // Key usage comes first, then the identifier with nothing after its equals sign; the UTF-8
    // extension has gone to the subject.
    EXPECT_EQ(info.ExtensionsOIDString(),
              QStringLiteral("2.5.29.15=Digital Signature, Non Repudiation\r\n2.5.29.35="));
    EXPECT_EQ(info.SubjectFieldByOIDName(QStringLiteral("1.3.6.1.4.1.12656.5.3")), QStringLiteral("AB1234567"));
    // There is no SN entry, so the CN "Иванов" stands in for the surname. With no given-name
    // entry, the empty part still takes its space, which gives two spaces before the bracket.
    EXPECT_EQ(info.CertName, QStringLiteral("Иванов  (ООО Ромашка) на период с 01.01.2026 по 31.12.2026 выдан Тестовый УЦ"));
}

TEST(CertInfoX509, UndecodableInputRaisesACryptoError)
{
    // An extension of the given OID holding the given DER value.
    const auto withExtension = [](const char *oid, QByteArray value) {
        return makeCert(QByteArray("\x01", 1), {{"CN", "Иванов"}}, {}, [oid, value](X509 *c) {
            ASN1_OCTET_STRING *data = ASN1_OCTET_STRING_new();
            ASN1_OCTET_STRING_set(data, reinterpret_cast<const unsigned char *>(value.constData()), int(value.size()));
            ASN1_OBJECT *obj = OBJ_txt2obj(oid, 1);
            X509_EXTENSION *ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, data);
            X509_add_ext(c, ext, -1);
            X509_EXTENSION_free(ext);
            ASN1_OBJECT_free(obj);
            ASN1_OCTET_STRING_free(data);
        });
    };
    const struct {
        const char *name;
        QByteArray der;
    } cases[] = {
        {"no certificate", QByteArray("not a certificate")},
        // An authority key identifier whose value is no identifier at all.
        {"authority key identifier", withExtension("2.5.29.35", QByteArray("\x04\x01\x00", 3))},
        // A name the system decodes as a Unicode text, holding a sequence.
        {"decoded name", withExtension("1.3.6.1.4.1.12656.5.3", QByteArray("\x30\x00", 2))},
    };
    // Every case must throw ECryptoError with CRYPT_E_BAD_ENCODE. A normal return, or any other
    // standard exception, is recorded as a failure that names the case.
    for (const auto &c : cases) {
        TCertInfo info;
        try {
            info.LoadFromX509(c.der);
            ADD_FAILURE() << c.name << " decoded";
        } catch (const ECryptoError &e) {
            EXPECT_EQ(e.ErrorCode(), CryptoCode::CRYPT_E_BAD_ENCODE) << c.name;
            // The message is the code's symbolic name.
            EXPECT_EQ(e.ErrorMessage(), QStringLiteral("CRYPT_E_BAD_ENCODE")) << c.name;
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

TEST(CertInfoCryptoService, LinesInTheirOrder)
{
    // Moscow's offset of 1899 is not today's: the credential date's day count
    // must not depend on it.
    const ScopedTimeZone tz("Europe/Moscow");
    // Only the fields set here are filled in; the two dates left unset add no SubjectOID line.
    TCertificateInfo c;
    c.IDCertificate = QStringLiteral("AB12");
    c.SubjectCommonName = QStringLiteral("Иванов");
    c.SubjectOrganizationName = QStringLiteral("ООО Ромашка");
    c.SubjectSurName = QStringLiteral("Иванов");
    c.SubjectSubjectName = QStringLiteral("Иван");
    c.IssuerCommonName = QStringLiteral("УЦ");
    c.PublicKey = QStringLiteral("0A0B");
    c.ValidFrom = dateTimeFields(QDate(2023, 10, 2), QTime(0, 0));
    c.ValidTo = dateTimeFields(QDate(2025, 10, 2), QTime(0, 0));
    c.SubjectCredentialDate = dateTimeFields(QDate(2024, 1, 1), QTime(12, 0));
    c.IsCanBeVisitor = true;
    TVerifyInfo verify;
    verify.SigningDate = dateTimeFields(QDate(2024, 5, 6), QTime(7, 8, 9));
    TCertInfo info;
    // The signing time comes from verify and is copied into SigningTime.
    info.LoadFromCryptoService(c, &verify);
    // The provider type is 99999 although no provider field is set here.
    EXPECT_EQ(info.ProviderType, 99999);
    EXPECT_EQ(info.SerialNumber, QStringLiteral("AB12"));
    // Here PublicKeyLength counts the characters of the hex text, 4 for "0A0B". LoadFromX509
    // instead counts key bytes: 65 bytes for 130 hex characters.
    EXPECT_EQ(info.PublicKeyLength, 4);
    EXPECT_EQ(info.SigningTime, verify.SigningDate);
    EXPECT_EQ(info.SubjectOID.first(), QStringLiteral("2.5.4.3=Иванов"));
    EXPECT_EQ(info.SubjectOID.value(19), QStringLiteral("1.3.6.1.4.1.12156.2.2.2.3=45292,5"));
    EXPECT_EQ(info.SubjectOID.last(), QStringLiteral("1.3.6.1.4.1.40346.1=99"));
    EXPECT_EQ(info.SubjectOID.size(), 21); // the two dates left empty add no line
    // Looked up by short name, SN holds the surname and SubjectSubjectName joined: "Иванов Иван".
    EXPECT_EQ(info.SubjectFieldByX500Name(QStringLiteral("SN")), QStringLiteral("Иванов Иван"));
    // IssuerString has several CR LF separated lines; only the first, the issuer's common name, is
    // checked.
    EXPECT_EQ(info.IssuerString.section(QStringLiteral("\r\n"), 0, 0), QStringLiteral("2.5.4.3=УЦ"));
    // The name part is "Иванов" alone. Unlike the X.509 form, the period is followed by the issuer
    // without "выдан".
    EXPECT_EQ(info.CertName, QStringLiteral("Иванов (ООО Ромашка) на период с 02.10.2023 по 02.10.2025 УЦ"));
    EXPECT_EQ(MapCertOID(QStringLiteral("1.2.643.6.3.1.2.3")), QStringLiteral("1.2.643.6.3.1.2.1"));
    EXPECT_EQ(MapCertOID(QStringLiteral("2.5.4.3")), QStringLiteral("2.5.4.3"));
}
