#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace tramelo::test {

// A key and its certificate, made for one test and never stored.
struct PkiIdentity {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> cert;
    QByteArray der() const;
    QByteArray serial() const; // big-endian bytes
};

struct PkiValidity {
    QDateTime notBefore; // UTC; defaults: a day ago and a year ahead
    QDateTime notAfter;
};

// A self-signed CA.
PkiIdentity makeTestCa(const QString &commonName, const PkiValidity &validity = {});
// A signing certificate issued by ca (CN, O, surname and given name set).
PkiIdentity makeTestSigner(const PkiIdentity &ca, const QString &commonName, long serial,
                           const PkiValidity &validity = {});

struct PkiRevoked {
    long serial;
    QDateTime when;            // UTC
    std::optional<int> reason; // no reason-code extension when absent
};
// A DER revocation list signed by ca.
QByteArray makeTestCrl(const PkiIdentity &ca, const QList<PkiRevoked> &revoked, const QDateTime &thisUpdate,
                       const QDateTime &nextUpdate);

// A detached DER CMS signature over content by signer, carrying the signer's
// certificate unless told not to (and extra certificates). With no signing
// time given the signature has no authenticated attributes at all.
QByteArray signDetached(const PkiIdentity &signer, const QByteArray &content,
                        const std::optional<QDateTime> &signingTimeUtc, const QList<PkiIdentity> &extraCerts = {},
                        bool withSignerCert = true);

// Detached signed data that carries the certificates and no signer at all.
QByteArray certificatesOnly(const QList<PkiIdentity> &certs);

} // namespace tramelo::test
