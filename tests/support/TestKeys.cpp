/*
 * Generates P-256 keys and X.509 v3 certificates with OpenSSL for tests. make builds one
 * certificate, signed by a given issuer or by its own key, and TestKeys holds a root CA made at
 * construction plus a running serial for what it issues. Each OpenSSL step that check guards
 * raises std::runtime_error naming the step. Certificates are handed out as DER or PEM, and
 * addContainer places a holder's key and certificate into a KeyStore.
 */
#include "support/TestKeys.h"

#include "platform/KeyStore.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tramelo::test {

namespace {

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test keys: ") + what);
}

// An empty value adds no entry, so a certificate can go without fields such as surname; the -1, 0
// arguments append the entry as a new RDN at the end.
void addName(X509_NAME *name, const char *field, const QString &value)
{
    if (value.isEmpty())
        return;
    const QByteArray v = value.toUtf8();
    check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(v.constData()),
                                     int(v.size()), -1, 0)
              == 1,
          field);
}

// The context names the issuer so that keyid:always can copy the issuer's subject key identifier;
// for a self-signed certificate cert and issuer are the same.
void addExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext, "extension");
    // X509_add_ext stores a copy of the extension, so the local one is freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

TestCertificate make(long serial, const CertificateOptions &o, const TestCertificate *issuer)
{
    TestCertificate t;
    EVP_PKEY *k = EVP_EC_gen("P-256");
    check(k, "EVP_EC_gen");
    t.key.reset(k, EVP_PKEY_free);
    X509 *c = X509_new();
    t.cert.reset(c, X509_free);
    // Version value 2 stands for X.509 version 3, required for the extensions below.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    // Days turn into seconds from now: the default validFromDays -1 gives a start 86400 seconds
    // ago.
    X509_gmtime_adj(X509_getm_notBefore(c), 86400L * o.validFromDays);
    X509_gmtime_adj(X509_getm_notAfter(c), 86400L * o.validToDays);
    X509_NAME *name = X509_NAME_new();
    addName(name, "C", QStringLiteral("BY"));
    addName(name, "O", o.organisation);
    addName(name, "CN", o.commonName);
    addName(name, "SN", o.surname);
    addName(name, "name", o.givenName);
    addName(name, "UID", o.login);
    X509_set_subject_name(c, name);
    X509_NAME_free(name);
    // Without an issuer the issuer name is the certificate's own subject, making it self-signed.
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer->cert.get()) : X509_get_subject_name(c));
    X509_set_pubkey(c, k);
    X509 *issuerCert = issuer ? issuer->cert.get() : c;
    // The subject key identifier comes first: for a self-signed certificate keyid:always reads it
    // back from the certificate itself.
    addExt(c, issuerCert, NID_subject_key_identifier, "hash");
    addExt(c, issuerCert, NID_authority_key_identifier, "keyid:always");
    addExt(c, issuerCert, NID_basic_constraints, o.ca ? "critical,CA:TRUE" : "CA:FALSE");
    addExt(c, issuerCert, NID_key_usage,
           o.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
    // Signed with the issuer's key, or with the new key when self-signed, so the signature matches
    // the issuer name set above.
    check(X509_sign(c, issuer ? issuer->key.get() : k, EVP_sha256()) > 0, "X509_sign");
    return t;
}

} // namespace

QByteArray TestCertificate::der() const
{
    unsigned char *out = nullptr;
    const int n = i2d_X509(cert.get(), &out);
    // A failed encoding gives an empty array.
    QByteArray bytes = n > 0 ? QByteArray(reinterpret_cast<const char *>(out), n) : QByteArray();
    OPENSSL_free(out);
    return bytes;
}

QByteArray TestCertificate::pem() const
{
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, cert.get());
    char *data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    // The data belongs to the BIO, so it is copied before BIO_free.
    QByteArray bytes(data, int(n));
    BIO_free(b);
    return bytes;
}

TestKeys::TestKeys()
{
    CertificateOptions o;
    o.commonName = QStringLiteral("Tramelo test root CA");
    o.organisation = QStringLiteral("Tramelo tests");
    o.validToDays = 3650;
    o.ca = true;
    // The root takes serial 1; issued certificates go on from 2, one more each time.
    m_root = make(m_serial++, o, nullptr);
}

TestCertificate TestKeys::issue(const CertificateOptions &options, const TestCertificate *issuer)
{
    // A null issuer falls back to the root held here.
    return make(m_serial++, options, issuer ? issuer : &m_root);
}

TestCertificate TestKeys::selfSigned(const CertificateOptions &options)
{
    // Always serial 1: being static it has no running serial, so it can share a serial with this
    // root.
    return make(1, options, nullptr);
}

QString TestKeys::writeRootPem(const QString &path) const
{
    QFile f(path);
    // Throws when the file cannot be opened or nothing is written.
    check(f.open(QIODevice::WriteOnly) && f.write(m_root.pem()) > 0, "root PEM");
    return path;
}

void TestKeys::addContainer(KeyStore &store, const QString &providerName, int providerType,
                            const QString &containerName, const TestCertificate &holder, const QByteArray &password,
                            bool inContainer, bool inPersonalStore)
{
    store.AddProvider(providerName, providerType);
    // With inContainer false an empty QByteArray goes in place of the certificate.
    store.CreateContainer(providerName, containerName, holder.key.get(), password,
                          inContainer ? holder.der() : QByteArray());
    if (inPersonalStore)
        store.AddCertificate(QStringLiteral("MY"), holder.der(), KeyStoreLink{containerName, providerName, providerType, 2});
}

} // namespace tramelo::test
