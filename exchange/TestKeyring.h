#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace tramelo::exchange {

// A test signing key with its certificate, issued by the keyring's CA.
struct TestKey {
    QString login;        // trader login the certificate stands for (subject UID)
    QString password;     // the key's password at the crypto service
    QString keyId;        // subject key identifier, hex upper case
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> cert;
};

// Keys and certificates generated at start, never stored: a test CA and one
// signing key per trader. The login service trusts exactly this CA.
class TestKeyring {
public:
    TestKeyring();
    // A new key for login, with subject common name and organisation.
    const TestKey &addKey(const QString &login, const QString &password, const QString &commonName,
                          const QString &organisation);
    // The same, kept by the caller rather than listed here (the ID card's key).
    TestKey makeKey(const QString &login, const QString &password, const QString &commonName,
                    const QString &organisation);
    const std::vector<TestKey> &keys() const { return m_keys; }
    const TestKey *findById(const QString &keyId) const;
    X509 *caCert() const { return m_caCert.get(); }

    // Another root the signature checks trust besides this CA (a key store's
    // issuer). Read from a PEM file (any number of certificates) or a DER
    // one; false with the reason when none can be read.
    bool addTrustedRoots(const QString &path, QString *error);

    // Detached DER CMS over content with the given signing time.
    QByteArray signCms(const TestKey &key, const QByteArray &content, const QDateTime &signingTime) const;
    // Checks a detached DER CMS against this CA. On success returns true with
    // the signer's login (subject UID) and certificate.
    bool verifyCms(const QByteArray &der, const QByteArray &content, QString *signerLogin, QString *error,
                   std::shared_ptr<X509> *signer = nullptr, QDateTime *signingTime = nullptr) const;

    static QByteArray certDer(X509 *cert);
    static QByteArray keyPem(EVP_PKEY *key, const QString &password);

    // The process-wide keyring of the exchange.
    static TestKeyring &instance();

private:
    std::shared_ptr<EVP_PKEY> m_caKey;
    std::shared_ptr<X509> m_caCert;
    std::vector<TestKey> m_keys;
    std::vector<std::shared_ptr<X509>> m_trusted;
    long m_serial = 2;
};

} // namespace tramelo::exchange
