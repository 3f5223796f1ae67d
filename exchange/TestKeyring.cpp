/*
 * Generates an in-memory P-256 test CA at construction and issues end-entity certificates from it,
 * each naming a trader login as subject UID. signCms makes detached SHA-256 CMS signatures with
 * those keys. verifyCms checks a signature against a store holding the CA and any roots loaded by
 * addTrustedRoots, then reports the signer's UID and signing time. certDer and keyPem export a
 * certificate or key on request. One process-wide instance is built on the first call to
 * instance().
 */
#include "exchange/TestKeyring.h"

#include "platform/Errors.h"

#include <QFile>
#include <QTimeZone>

#include <openssl/asn1.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <mutex>

namespace tramelo::exchange {

namespace {

// Clears OpenSSL's error queue before throwing, so the entries of this failure do not stay behind
// for later calls in the same thread.
[[noreturn]] void fail(const char *what)
{
    ERR_clear_error();
    throw Error(QStringLiteral("Тестовые ключи: %1").arg(QString::fromLatin1(what)));
}

std::shared_ptr<EVP_PKEY> newKey()
{
    EVP_PKEY *k = EVP_EC_gen("P-256");
    if (!k)
        fail("EVP_EC_gen");
    return {k, EVP_PKEY_free};
}

void addName(X509_NAME *name, const char *field, const QString &value)
{
    // Empty values add no entry, so a key made with an empty organisation has no O in its subject.
    if (value.isEmpty())
        return;
    const QByteArray v = value.toUtf8();
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(v.constData()),
                               int(v.size()), -1, 0);
}

// The context names the issuer so that the authority key identifier can take the issuer's key id.
// For a self-signed certificate, issuer and cert are the same object.
void addExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        fail("extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

std::shared_ptr<X509> makeCert(long serial, X509_NAME *subject, EVP_PKEY *key, X509 *issuerCert, EVP_PKEY *issuerKey,
                               bool ca)
{
    X509 *c = X509_new();
    std::shared_ptr<X509> cert(c, X509_free);
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    // Validity runs from one day back (-86400 s) to two years ahead (86400*365*2 = 63,072,000 s),
    // so a clock that is slightly behind still accepts a fresh certificate.
    X509_gmtime_adj(X509_getm_notBefore(c), -86400);
    X509_gmtime_adj(X509_getm_notAfter(c), 86400L * 365 * 2);
    X509_set_subject_name(c, subject);
    // With no issuer, the certificate names itself as issuer and is signed with its own key; this
    // is how the CA is made.
    X509_set_issuer_name(c, issuerCert ? X509_get_subject_name(issuerCert) : subject);
    X509_set_pubkey(c, key);
    X509 *issuer = issuerCert ? issuerCert : c;
    addExt(c, issuer, NID_subject_key_identifier, "hash");
    addExt(c, issuer, NID_authority_key_identifier, "keyid:always");
    addExt(c, issuer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
    // CA certificates may only sign certificates and CRLs, while end-entity ones sign data, with
    // non-repudiation included.
    addExt(c, issuer, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
    if (!X509_sign(c, issuerKey, EVP_sha256()))
        fail("X509_sign");
    return cert;
}

// Returns the subject key identifier as upper-case hex, the form kept in TestKey::keyId, or empty
// when the extension is absent.
QString keyIdOf(X509 *cert)
{
    const ASN1_OCTET_STRING *ski = X509_get0_subject_key_id(cert);
    if (!ski)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(ski)), ASN1_STRING_length(ski)).toHex().toUpper());
}

// Takes the first UID entry of the subject as UTF-8. A missing entry or a failed conversion gives
// an empty login.
QString uidOf(X509 *cert)
{
    X509_NAME *name = X509_get_subject_name(cert);
    const int i = X509_NAME_get_index_by_NID(name, NID_userId, -1);
    if (i < 0)
        return {};
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
    if (n < 0)
        return {};
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return s;
}

} // namespace

TestKeyring::TestKeyring()
{
    m_caKey = newKey();
    X509_NAME *name = X509_NAME_new();
    addName(name, "C", QStringLiteral("BY"));
    addName(name, "O", QStringLiteral("Tramelo local exchange"));
    addName(name, "CN", QStringLiteral("Tramelo test CA"));
    // The CA takes serial 1 and m_serial starts at 2, so user certificates are numbered 2, 3 and
    // onward.
    m_caCert = makeCert(1, name, m_caKey.get(), nullptr, m_caKey.get(), true);
    X509_NAME_free(name);
}

const TestKey &TestKeyring::addKey(const QString &login, const QString &password, const QString &commonName,
                                   const QString &organisation)
{
    // Only keys added here are in m_keys, where findById and keys() can see them; makeKey alone
    // leaves the list unchanged.
    m_keys.push_back(makeKey(login, password, commonName, organisation));
    return m_keys.back();
}

TestKey TestKeyring::makeKey(const QString &login, const QString &password, const QString &commonName,
                             const QString &organisation)
{
    TestKey k;
    k.login = login;
    k.password = password;
    k.key = newKey();
    X509_NAME *name = X509_NAME_new();
    addName(name, "C", QStringLiteral("BY"));
    addName(name, "O", organisation);
    addName(name, "CN", commonName);
    addName(name, "UID", login);
    k.cert = makeCert(m_serial++, name, k.key.get(), m_caCert.get(), m_caKey.get(), false);
    X509_NAME_free(name);
    k.keyId = keyIdOf(k.cert.get());
    return k;
}

const TestKey *TestKeyring::findById(const QString &keyId) const
{
    // The comparison ignores case, so a lower-case hex id matches the stored upper-case one; the
    // first match is returned.
    for (const TestKey &k : m_keys)
        if (k.keyId.compare(keyId, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

QByteArray TestKeyring::signCms(const TestKey &key, const QByteArray &content, const QDateTime &signingTime) const
{
    BIO *in = BIO_new_mem_buf(content.constData(), int(content.size()));
    // CMS_PARTIAL keeps the structure open so the signer and its signing-time attribute can be
    // added before CMS_final computes the signature. CMS_DETACHED keeps the content out of the
    // output.
    const int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    CMS_ContentInfo *cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    QByteArray out;
    if (cms) {
        CMS_SignerInfo *si = CMS_add1_signer(cms, key.cert.get(), key.key.get(), EVP_sha256(), CMS_BINARY);
        // An invalid signingTime adds no attribute, so verifyCms later finds no signing time in
        // the signature.
        if (si && signingTime.isValid()) {
            ASN1_TIME *t = ASN1_TIME_set(nullptr, time_t(signingTime.toSecsSinceEpoch()));
            CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t, -1);
            ASN1_TIME_free(t);
        }
        if (si && CMS_final(cms, in, nullptr, flags) == 1) {
            unsigned char *der = nullptr;
            const int n = i2d_CMS_ContentInfo(cms, &der);
            if (n > 0)
                out = QByteArray(reinterpret_cast<const char *>(der), n);
            OPENSSL_free(der);
        }
        CMS_ContentInfo_free(cms);
    }
    BIO_free(in);
    // Any failed step leaves out empty, and the error is thrown only after the OpenSSL objects
    // above are freed.
    if (out.isEmpty())
        fail("CMS_sign");
    return out;
}

bool TestKeyring::verifyCms(const QByteArray &der, const QByteArray &content, QString *signerLogin, QString *error,
                            std::shared_ptr<X509> *signer, QDateTime *signingTime) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, long(der.size()));
    if (!cms) {
        *error = QStringLiteral("Подпись не является сообщением CMS");
        ERR_clear_error();
        return false;
    }
    // The trust store is rebuilt on every call from the CA and each root added so far.
    X509_STORE *store = X509_STORE_new();
    X509_STORE_add_cert(store, m_caCert.get());
    for (const auto &root : m_trusted)
        X509_STORE_add_cert(store, root.get());
    BIO *in = BIO_new_mem_buf(content.constData(), int(content.size()));
    const bool ok = CMS_verify(cms, nullptr, store, in, nullptr, CMS_BINARY) == 1;
    if (!ok) {
        *error = QStringLiteral("Подпись не прошла проверку");
        ERR_clear_error();
    }
    // The signer's certificate from the message, found whether or not it verified.
    STACK_OF(CMS_SignerInfo) *infos = CMS_get0_SignerInfos(cms);
    // The signer certificate is looked for only when the message has exactly one signer.
    CMS_SignerInfo *si = sk_CMS_SignerInfo_num(infos) == 1 ? sk_CMS_SignerInfo_value(infos, 0) : nullptr;
    STACK_OF(X509) *certs = CMS_get1_certs(cms);
    for (int i = 0; si && i < sk_X509_num(certs); ++i) {
        X509 *c = sk_X509_value(certs, i);
        if (CMS_SignerInfo_cert_cmp(si, c) != 0)
            continue;
        // The login is set only for a verified signature, but the certificate is handed out either
        // way.
        if (ok)
            *signerLogin = uidOf(c);
        if (signer) {
            X509_up_ref(c);
            *signer = std::shared_ptr<X509>(c, X509_free);
        }
        break;
    }
    sk_X509_pop_free(certs, X509_free);
    // The signing time is read even when verification failed. It is converted field by field as
    // UTC, so a UTCTime of 12:00:00 gives 12:00:00 UTC.
    if (signingTime && si) {
        const int i = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
        if (i >= 0) {
            X509_ATTRIBUTE *attr = CMS_signed_get_attr(si, i);
            ASN1_TYPE *v = X509_ATTRIBUTE_get0_type(attr, 0);
            struct tm tm {};
            if (v && (v->type == V_ASN1_UTCTIME || v->type == V_ASN1_GENERALIZEDTIME)
                && ASN1_TIME_to_tm(reinterpret_cast<ASN1_TIME *>(v->value.asn1_string), &tm) == 1)
                *signingTime = QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                                         QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
        }
    }
    BIO_free(in);
    X509_STORE_free(store);
    CMS_ContentInfo_free(cms);
    return ok;
}

bool TestKeyring::addTrustedRoots(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray data = f.readAll();
    const size_t before = m_trusted.size();
    if (data.contains("-----BEGIN CERTIFICATE-----")) {
        BIO *b = BIO_new_mem_buf(data.constData(), int(data.size()));
        while (X509 *c = PEM_read_bio_X509(b, nullptr, nullptr, nullptr))
            m_trusted.emplace_back(c, X509_free);
        BIO_free(b);
    } else {
        const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
        if (X509 *c = d2i_X509(nullptr, &p, long(data.size())))
            m_trusted.emplace_back(c, X509_free);
    }
    ERR_clear_error();
    // Success means at least one new certificate was read; a file with none leaves m_trusted
    // unchanged.
    if (m_trusted.size() == before) {
        *error = QStringLiteral("no certificate in %1").arg(path);
        return false;
    }
    return true;
}

QByteArray TestKeyring::certDer(X509 *cert)
{
    unsigned char *der = nullptr;
    const int n = i2d_X509(cert, &der);
    QByteArray out = n > 0 ? QByteArray(reinterpret_cast<const char *>(der), n) : QByteArray();
    OPENSSL_free(der);
    return out;
}

QByteArray TestKeyring::keyPem(EVP_PKEY *key, const QString &password)
{
    BIO *b = BIO_new(BIO_s_mem());
    const QByteArray pass = password.toUtf8();
    // An empty password writes an unencrypted PKCS#8 PEM; any other password becomes the
    // AES-256-CBC passphrase.
    const bool ok = password.isEmpty()
                        ? PEM_write_bio_PKCS8PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                        : PEM_write_bio_PKCS8PrivateKey(b, key, EVP_aes_256_cbc(), pass.constData(), int(pass.size()),
                                                        nullptr, nullptr) == 1;
    QByteArray out;
    if (ok) {
        char *data = nullptr;
        const long n = BIO_get_mem_data(b, &data);
        // The data is copied out of the memory BIO before BIO_free releases it, and a failed write
        // returns an empty array.
        out = QByteArray(data, n);
    }
    BIO_free(b);
    return out;
}

TestKeyring &TestKeyring::instance()
{
    static TestKeyring keyring;
    return keyring;
}

} // namespace tramelo::exchange
