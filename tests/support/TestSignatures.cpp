/*
 * Builds signed test material with OpenSSL over TestKeys certificates: a root CA with chosen
 * validity, a serial lookup, DER revocation lists and detached CMS signatures. The CMS helpers
 * open a partial signed-data structure, add a signer or certificates, and finishedDer completes it
 * over the content and returns DER, freeing the structure and the content BIO.
 */
#include "support/TestSignatures.h"

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace tramelo::test {

namespace {

// A zero or negative n, as a failed encoding returns, gives an empty array; der is freed either
// way.
QByteArray toDer(int n, unsigned char *der)
{
    QByteArray out(reinterpret_cast<char *>(der), n > 0 ? n : 0);
    OPENSSL_free(der);
    return out;
}

// Completes a detached CMS over `in`, frees both and returns its DER.
QByteArray finishedDer(CMS_ContentInfo *cms, BIO *in, unsigned flags)
{
    // CMS_final digests in and makes the signatures that CMS_PARTIAL held back.
    CMS_final(cms, in, nullptr, flags);
    unsigned char *der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return toDer(n, der);
}

void setTime(ASN1_TIME *t, const QDateTime &utc)
{
    // The time goes in as seconds since the epoch.
    ASN1_TIME_set(t, time_t(utc.toSecsSinceEpoch()));
}

} // namespace

TestCertificate makeRootCa(const QString &commonName, long validFromDays, long validToDays)
{
    CertificateOptions o;
    o.commonName = commonName;
    // With the organisation cleared the subject holds only C and CN.
    o.organisation.clear();
    o.validFromDays = validFromDays;
    o.validToDays = validToDays;
    o.ca = true;
    return TestKeys::selfSigned(o);
}

long serialOf(const TestCertificate &cert)
{
    return ASN1_INTEGER_get(X509_get0_serialNumber(cert.cert.get()));
}

QByteArray makeTestCrl(const TestCertificate &ca, const QList<RevokedEntry> &revoked, const QDateTime &thisUpdate,
                       const QDateTime &nextUpdate)
{
    X509_CRL *crl = X509_CRL_new();
    // Value 1 stands for CRL version 2, which entry extensions such as the reason code need.
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(ca.cert.get()));
    // One time object serves last update, next update and every revocation date; the setters take
    // copies, so it is freed once after the loop.
    ASN1_TIME *t = ASN1_TIME_new();
    setTime(t, thisUpdate);
    X509_CRL_set1_lastUpdate(crl, t);
    setTime(t, nextUpdate);
    X509_CRL_set1_nextUpdate(crl, t);
    for (const RevokedEntry &r : revoked) {
        X509_REVOKED *rev = X509_REVOKED_new();
        ASN1_INTEGER *serial = ASN1_INTEGER_new();
        ASN1_INTEGER_set(serial, r.serial);
        X509_REVOKED_set_serialNumber(rev, serial);
        // The setter copies the serial, so the local integer is freed.
        ASN1_INTEGER_free(serial);
        setTime(t, r.when);
        X509_REVOKED_set_revocationDate(rev, t);
        if (r.reason) {
            ASN1_ENUMERATED *e = ASN1_ENUMERATED_new();
            ASN1_ENUMERATED_set(e, *r.reason);
            // The reason code is encoded into a non-critical extension, leaving e to be freed
            // here.
            X509_REVOKED_add1_ext_i2d(rev, NID_crl_reason, e, 0, 0);
            ASN1_ENUMERATED_free(e);
        }
        // add0 hands rev over to the CRL, which frees it with the list.
        X509_CRL_add0_revoked(crl, rev);
    }
    ASN1_TIME_free(t);
    // Entries are sorted by serial before signing so the signature covers the final order.
    X509_CRL_sort(crl);
    X509_CRL_sign(crl, ca.key.get(), EVP_sha256());
    unsigned char *der = nullptr;
    const int n = i2d_X509_CRL(crl, &der);
    X509_CRL_free(crl);
    return toDer(n, der);
}

QByteArray signDetached(const TestCertificate &signer, const QByteArray &content,
                        const std::optional<QDateTime> &signingTimeUtc, const QList<TestCertificate> &extraCerts,
                        bool withSignerCert)
{
    BIO *in = BIO_new_mem_buf(content.constData(), int(content.size()));
    // CMS_PARTIAL leaves signing until CMS_final, so the signer and its attributes can be added
    // first; CMS_BINARY keeps the content bytes as they are.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    CMS_ContentInfo *cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    CMS_SignerInfo *si = CMS_add1_signer(cms, signer.cert.get(), signer.key.get(), EVP_sha256(),
                                         (signingTimeUtc ? 0 : CMS_NOATTR) | (withSignerCert ? 0 : CMS_NOCERTS));
    if (signingTimeUtc) {
        ASN1_TIME *t = ASN1_TIME_new();
        setTime(t, *signingTimeUtc);
        // The signing time goes in as a signed attribute from a copy, so the local time is freed.
        CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t, -1);
        ASN1_TIME_free(t);
    }
    for (const TestCertificate &extra : extraCerts)
        CMS_add1_cert(cms, extra.cert.get());
    return finishedDer(cms, in, flags);
}

QByteArray certificatesOnly(const QList<TestCertificate> &certs)
{
    // An empty content: with no signer there is nothing to sign, only certificates to carry.
    BIO *in = BIO_new_mem_buf("", 0);
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    CMS_ContentInfo *cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    for (const TestCertificate &c : certs)
        CMS_add1_cert(cms, c.cert.get());
    return finishedDer(cms, in, flags);
}

} // namespace tramelo::test
