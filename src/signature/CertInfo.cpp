/*
 * Turns a certificate into a TCertInfo, either by decoding DER with OpenSSL or by copying fields
 * from a crypto-service record. Both paths fill parallel lists of "oid=value" lines and short-name
 * lines for subject and issuer, plus a list of extension lines. They then build the joined strings
 * and a readable name from those lists. Vendor attributes found among the extensions are filed as
 * subject lines, with MapCertOID folding older attribute names into one set. Input that does not
 * decode raises ECryptoError with CRYPT_E_BAD_ENCODE after OpenSSL's error queue is cleared.
 */
#include "signature/CertInfo.h"

#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "signature/CryptoErrors.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>

#include <cmath>
#include <memory>

namespace tramelo {

// Unknown names come back unchanged. Example: "1.3.6.1.4.1.12656.113.4.1" becomes
// "1.3.6.1.4.1.12156.2.2.2.4". The three incorporation forms all map to "1.2.643.6.3.1.2.1", so
// they share one line name.
QString MapCertOID(const QString &oid)
{
    static const std::pair<const char *, const char *> table[] = {
        {"1.3.6.1.4.1.12656.113.1", "1.3.6.1.4.1.12156.2.2.2.1"},
        {"1.3.6.1.4.1.12656.113.2", "1.3.6.1.4.1.12156.2.2.2.2"},
        {"1.3.6.1.4.1.12656.113.3", "1.3.6.1.4.1.12156.2.2.2.3"},
        {"1.3.6.1.4.1.12656.113.4.1", "1.3.6.1.4.1.12156.2.2.2.4"},
        {"1.3.6.1.4.1.12656.113.4.2", "1.3.6.1.4.1.12156.2.2.2.5"},
        {"1.3.6.1.4.1.12656.113.6", "1.3.6.1.4.1.12156.2.2.17"},
        {"1.3.6.1.4.1.12656.113.5", "1.3.6.1.4.1.12156.2.2.5"},
        {"1.2.643.6.3.1.2.2", "1.2.643.6.3.1.2.1"},
        {"1.2.643.6.3.1.2.3", "1.2.643.6.3.1.2.1"},
    };
    for (const auto &[from, to] : table)
        if (oid == QLatin1String(from))
            return QString::fromLatin1(to);
    return oid;
}

// Matches the text before the first '=' case-insensitively and returns everything after it, so
// "CN=a=b" looked up as "cn" gives "a=b". The first match wins, and a missing name gives an empty
// string, just as an empty value does.
QString TCertInfo::field(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

namespace {

// A certificate or an extension value that does not decode fails as the
// system's decoding call would.
[[noreturn]] void decodeFailure()
{
    // Clears the queue so the failure leaves no OpenSSL errors behind for later calls to pick up.
    ERR_clear_error();
    throw ECryptoError(CryptoCode::CRYPT_E_BAD_ENCODE);
}

QString hexUpper(const unsigned char *data, int n)
{
    // Example: bytes 0x0A 0xFF give "0AFF".
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), n).toHex().toUpper());
}

QString utf8Of(const ASN1_STRING *s)
{
    unsigned char *utf8 = nullptr;
    // On failure the result is empty; on success OpenSSL allocates the buffer, which is freed once
    // copied.
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0)
        return {};
    const QString out = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return out;
}

QString oidText(const ASN1_OBJECT *o)
{
    char buf[128];
    OBJ_obj2txt(buf, sizeof buf, o, 1);
    return QString::fromLatin1(buf);
}

// The short X.500 names Windows uses; other attributes as OID.n.n.
QString x500Name(const QString &oid)
{
    static const std::pair<const char *, const char *> names[] = {
        {"2.5.4.3", "CN"},   {"2.5.4.10", "O"},  {"2.5.4.11", "OU"}, {"2.5.4.6", "C"},   {"2.5.4.8", "S"},
        {"2.5.4.7", "L"},    {"2.5.4.9", "STREET"}, {"2.5.4.12", "T"}, {"2.5.4.4", "SN"}, {"2.5.4.42", "G"},
        {"2.5.4.5", "SERIALNUMBER"}, {"1.2.840.113549.1.9.1", "E"}, {"0.9.2342.19200300.100.1.25", "DC"},
        {"2.5.4.17", "PostalCode"},
    };
    for (const auto &[o, n] : names)
        if (oid == QLatin1String(o))
            return QString::fromLatin1(n);
    return QStringLiteral("OID.") + oid;
}

void nameLines(X509_NAME *name, QStringList &oidLines, QStringList &x500Lines)
{
    // Each entry is appended to both lists at once, in certificate order, so position i matches in
    // both. The lists are not cleared here.
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        const QString oid = oidText(X509_NAME_ENTRY_get_object(e));
        const QString value = utf8Of(X509_NAME_ENTRY_get_data(e));
        oidLines << oid + QLatin1Char('=') + value;
        x500Lines << x500Name(oid) + QLatin1Char('=') + value;
    }
}

// A DER string value as text; empty when the value is no string.
QString derString(const ASN1_OCTET_STRING *data)
{
    const unsigned char *q = ASN1_STRING_get0_data(data);
    // Parses the octet string's content as one DER value. A value that does not parse, or has a
    // structured, object, boolean, null or other type, gives an empty text.
    std::unique_ptr<ASN1_TYPE, decltype(&ASN1_TYPE_free)> value(d2i_ASN1_TYPE(nullptr, &q, ASN1_STRING_length(data)),
                                                               ASN1_TYPE_free);
    if (!value || value->type == V_ASN1_SEQUENCE || value->type == V_ASN1_SET || value->type == V_ASN1_OBJECT
        || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_NULL || value->type == V_ASN1_OTHER)
        return {};
    return utf8Of(value->value.asn1_string);
}

// Whether the extension's value decodes as the structure its OID names.
bool decodes(X509_EXTENSION *ext)
{
    // Only called for an extension OpenSSL knows, so method is not null. The decoded value is
    // freed through the item template when there is one, else through ext_free.
    const X509V3_EXT_METHOD *method = X509V3_EXT_get(ext);
    void *value = X509V3_EXT_d2i(ext);
    if (!value)
        return false;
    if (method->it)
        ASN1_item_free(static_cast<ASN1_VALUE *>(value), ASN1_ITEM_ptr(method->it));
    else if (method->ext_free)
        method->ext_free(value);
    return true;
}

// The extension's value as one line: OpenSSL's formatter for the extensions
// it knows; a string value as its text, anything else as hex bytes.
QString formatted(X509_EXTENSION *ext)
{
    const ASN1_OCTET_STRING *data = X509_EXTENSION_get_data(ext);
    // For an extension OpenSSL does not know, the result is the DER string text when there is one,
    // else the raw bytes as lowercase hex pairs separated by spaces, e.g. "04 02 ab".
    if (!X509V3_EXT_get(ext)) {
        const QString text = derString(data);
        if (!text.isEmpty())
            return text;
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(data)),
                                              ASN1_STRING_length(data))
                                       .toHex(' '));
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (X509V3_EXT_print(bio.get(), ext, 0, 0) != 1) {
        // OpenSSL's printer refuses some values that decode well, such as an
        // authority key identifier with none of its optional fields: such a
        // value has nothing to show. A value that does not decode still fails.
        if (!decodes(ext))
            decodeFailure();
        ERR_clear_error();
        return {};
    }
    char *text = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &text);
    QStringList lines;
    // Each printed line is trimmed and the lines are joined, so "a\n    b\n" becomes "a, b".
    for (const QString &p : QString::fromUtf8(text, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << p.trimmed();
    return lines.join(QStringLiteral(", "));
}

// Extensions whose value must be a string; an empty decode for any of them fails the whole load.
bool isDecodedName(const QString &oid)
{
    static const char *oids[] = {"1.3.6.1.4.1.12656.104.3", "1.2.112.1.2.1.1.1.1.2", "1.3.6.1.4.1.12656.106.101",
                                 "1.3.6.1.4.1.12656.5.3",   "1.2.112.1.2.1.1.1.1.1", "1.3.6.1.4.1.12656.5.1",
                                 "1.2.112.1.2.1.1.5.1"};
    for (const char *o : oids)
        if (oid == QLatin1String(o))
            return true;
    return false;
}

// The subject part is O, else CN. When it differs, ignoring case and outer spaces, from "surname
// given", it becomes "who given (subject)", where who is the surname or, without one, the CN.
// Example: CN "A B", SN "A", given "B" and no O compare equal, so the subject part stays "A B".
// The issuer part is O, else CN.
QString certName(const TCertInfo &c)
{
    QString subject = c.SubjectFieldByOIDName(QStringLiteral("2.5.4.10"));
    if (subject.isEmpty())
        subject = c.SubjectFieldByOIDName(QStringLiteral("2.5.4.3"));
    const QString surname = c.SubjectFieldByOIDName(QStringLiteral("2.5.4.4")).trimmed();
    const QString given = c.SubjectFieldByOIDName(QStringLiteral("2.5.4.41")).trimmed();
    if (subject.trimmed().toUpper() != (surname + QLatin1Char(' ') + given).toUpper()) {
        const QString who = surname.isEmpty() ? c.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")).trimmed() : surname;
        subject = QStringLiteral("%1 %2 (%3)").arg(who, given, subject);
    }
    QString issuer = c.IssuerFieldByOIDName(QStringLiteral("2.5.4.10"));
    if (issuer.isEmpty())
        issuer = c.IssuerFieldByOIDName(QStringLiteral("2.5.4.3"));
    static const QString fmt = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("%1 на период с %2 по %3 выдан %4")
        .arg(subject, c.ValidFrom.toString(fmt), c.ValidTo.toString(fmt), issuer);
}

} // namespace

void TCertInfo::LoadFromX509(const QByteArray &der)
{
    // Stored before decoding, so the raw bytes are kept even when decoding throws.
    CertRawData = der;
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(der.size())), X509_free);
    if (!cert)
        decodeFailure();
    X509 *x = cert.get();
    const ASN1_INTEGER *serial = X509_get0_serialNumber(x);
    // The serial's content bytes as stored, in upper-case hex.
    SerialNumber = hexUpper(ASN1_STRING_get0_data(serial), ASN1_STRING_length(serial));
    const ASN1_BIT_STRING *key = X509_get0_pubkey_bitstr(x);
    PublicKeyLength = key ? ASN1_STRING_length(key) : 0;
    PublicKey = key ? hexUpper(ASN1_STRING_get0_data(key), PublicKeyLength) : QString();
    unsigned char *spki = nullptr;
    // The hash covers the whole DER SubjectPublicKeyInfo, not just the key bits kept in PublicKey.
    // When encoding fails, PublicKeySHA1 keeps its earlier value and spki stays null, which
    // OPENSSL_free accepts.
    const int spkiLen = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &spki);
    if (spkiLen > 0)
        PublicKeySHA1 = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(reinterpret_cast<char *>(spki), spkiLen), QCryptographicHash::Sha1)
                .toHex()
                .toUpper());
    OPENSSL_free(spki);
    ValidFrom = Asn1TimeFields(X509_get0_notBefore(x));
    ValidTo = Asn1TimeFields(X509_get0_notAfter(x));
    // Cleared because nameLines and the extension loop only append.
    SubjectOID.clear();
    SubjectX500.clear();
    IssuerOID.clear();
    IssuerX500.clear();
    ExtensionsOID.clear();
    nameLines(X509_get_subject_name(x), SubjectOID, SubjectX500);
    nameLines(X509_get_issuer_name(x), IssuerOID, IssuerX500);
    // Built before the loop, since extensions add only to the subject.
    IssuerString = IssuerOIDString();
    for (int i = 0; i < X509_get_ext_count(x); ++i) {
        X509_EXTENSION *ext = X509_get_ext(x, i);
        const QString oid = oidText(X509_EXTENSION_get_object(ext));
        // Names on the list must decode as strings. Any other OID containing "1.3.6.1.4.1.12" goes
        // to the subject, mapped and formatted; this plain substring test matches both the
        // 1.3.6.1.4.1.12656 and the 1.3.6.1.4.1.12156 names. The rest goes to ExtensionsOID
        // unmapped.
        if (isDecodedName(oid)) {
            const QString value = derString(X509_EXTENSION_get_data(ext));
            if (value.isEmpty())
                decodeFailure();
            SubjectOID << MapCertOID(oid) + QLatin1Char('=') + value;
        } else if (oid.contains(QLatin1String("1.3.6.1.4.1.12"))) {
            SubjectOID << MapCertOID(oid) + QLatin1Char('=') + formatted(ext);
        } else {
            ExtensionsOID << oid + QLatin1Char('=') + formatted(ext);
        }
    }
    // Built after the extensions so their subject lines are included. CertName comes last because
    // it reads the finished lists and the validity dates.
    SubjectString = SubjectOIDString();
    CertName = certName(*this);
}

void TCertInfo::LoadFromCryptoService(const TCertificateInfo &c, const TVerifyInfo *verify)
{
    // Cleared first, so fields the record does not supply keep their cleared values.
    Clear();
    ValidFrom = c.ValidFrom;
    ValidTo = c.ValidTo;
    ProviderType = 99999;
    PublicKey = c.PublicKey;
    PublicKeyLength = int(c.PublicKey.size());
    SerialNumber = c.IDCertificate;
    const auto line = [](const char *name, const QString &value) { return QString::fromLatin1(name) + value; };
    // Every line is written even when its value is empty.
    SubjectOID = {line("2.5.4.3=", c.SubjectCommonName), line("2.5.4.10=", c.SubjectOrganizationName),
                  line("2.5.4.6=", c.SubjectCountryName), line("2.5.4.8=", c.SubjectRegion),
                  line("2.5.4.7=", c.SubjectCity), line("2.5.4.9=", c.SubjectStreet),
                  line("2.5.4.4=", c.SubjectSurName), line("2.5.4.11=", c.SubjectOrganizationUnit),
                  line("2.5.4.12=", c.SubjectTitle), line("2.5.4.41=", c.SubjectSubjectName),
                  line("2.5.4.17=", c.SubjectZip), line("1.3.6.1.4.1.12156.2.2.5=", c.SubjectDistrict),
                  line("1.2.840.113549.1.9.1=", c.IssuerMail), line("1.3.6.1.4.1.12656.104.3=", c.UNP),
                  line("1.3.6.1.4.1.12656.5.3=", c.PassportSerial),
                  line("1.3.6.1.4.1.12156.2.2.17=", c.PassportInfo),
                  line("1.3.6.1.4.1.12156.2.2.2.1=", c.SubjectCredentialDocum),
                  line("1.3.6.1.4.1.12156.2.2.2.2=", c.SubjectCredentialNum),
                  line("1.2.643.6.3.1.2.1=", c.IncorporationForm)};
    const std::pair<const char *, QDateTime> dates[] = {{"1.3.6.1.4.1.12156.2.2.2.3=", c.SubjectCredentialDate},
                                                        {"1.3.6.1.4.1.12156.2.2.2.4=", c.SubjectCredentialDateBegin},
                                                        {"1.3.6.1.4.1.12156.2.2.2.5=", c.SubjectCredentialDateEnd}};
    // Dates are written with floatToStr, so the text follows the user's settings rather than
    // dd.MM.yyyy.
    for (const auto &[name, when] : dates) {
        const double days = dateTimeToDays(when);
        if (std::trunc(days) == 0) // no whole day: an empty date
            continue;
        SubjectOID << line(name, floatToStr(days)); // the user's number format
    }
    // Always added, under the same name that mergeAttributeCertificate looks for.
    SubjectOID << line("1.3.6.1.4.1.40346.1=", c.IsCanBeVisitor ? QStringLiteral("99") : QStringLiteral("11"));
    SubjectString = SubjectOIDString();
    // The SN line joins surname and given name with a space, while the OID list keeps them as
    // separate lines.
    SubjectX500 = {line("CN=", c.SubjectCommonName), line("O=", c.SubjectOrganizationName),
                   line("C=", c.SubjectCountryName), line("S=", c.SubjectRegion), line("L=", c.SubjectCity),
                   line("STREET=", c.SubjectStreet), line("OU=", c.SubjectOrganizationUnit),
                   line("T=", c.SubjectTitle), line("SN=", c.SubjectSurName + QLatin1Char(' ') + c.SubjectSubjectName),
                   line("E=", c.IssuerMail)};
    IssuerOID = {line("2.5.4.3=", c.IssuerCommonName), line("2.5.4.10=", c.IssuerOrganizationName),
                 line("2.5.4.6=", c.IssuerCountryName), line("2.5.4.8=", c.IssuerRegion),
                 line("2.5.4.7=", c.IssuerCity), line("2.5.4.9=", c.IssuerStreet),
                 line("1.2.840.113549.1.9.1=", c.IssuerMail)};
    IssuerString = IssuerOIDString();
    IssuerX500 = {line("CN=", c.IssuerCommonName), line("O=", c.IssuerOrganizationName),
                  line("C=", c.IssuerCountryName), line("S=", c.IssuerRegion), line("L=", c.IssuerCity),
                  line("STREET=", c.IssuerStreet), line("E=", c.IssuerMail)};
    ExtensionsOID = {line("2.5.29.35=", c.IssuerKeyldentifier), line("2.5.29.19=", c.SubjectType),
                     line("2.5.29.15=", c.KeyUsage), line("2.5.29.14=", c.Keyldentifier),
                     line("2.5.29.37=", c.ExtendedKeyUsage)};
    CertName = c.CertSubjectName();
    if (verify)
        SigningTime = verify->SigningDate;
}

QDateTime Asn1TimeFields(const ASN1_TIME *t)
{
    // A null time, or one OpenSSL cannot convert, gives a null QDateTime.
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // struct tm counts years from 1900 and months from 0, hence the offsets.
    return dateTimeFields(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec));
}

QByteArray X509Der(X509 *x)
{
    unsigned char *der = nullptr;
    // A failed encoding gives an empty array; the OpenSSL buffer is freed after copying.
    const int n = i2d_X509(x, &der);
    QByteArray out(reinterpret_cast<char *>(der), n > 0 ? n : 0);
    OPENSSL_free(der);
    return out;
}

} // namespace tramelo
