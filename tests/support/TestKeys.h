#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace tramelo {
class KeyStore;
}

namespace tramelo::test {

// A key with its certificate.
struct TestCertificate {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> cert;
    QByteArray der() const;
    QByteArray pem() const;
};

// What a certificate says about its holder and how long it is valid.
struct CertificateOptions {
    QString commonName = QStringLiteral("Тестовый Подписант");
    QString organisation = QStringLiteral("ООО Тест");
    QString login;          // subject UID: the trader the exchange logs in
    QString surname;        // 2.5.4.4
    QString givenName;      // 2.5.4.41 (name)
    long validFromDays = -1; // relative to now
    long validToDays = 365;
    bool ca = false;
};

// Keys and certificates generated with OpenSSL for one test: a root CA made
// at construction and certificates it (or another issuer) signs. Nothing is
// stored but what a test writes.
class TestKeys {
public:
    TestKeys();
    const TestCertificate &root() const { return m_root; }
    // A new key and a certificate signed by issuer (the root when null).
    TestCertificate issue(const CertificateOptions &options, const TestCertificate *issuer = nullptr);
    // A self-signed certificate (a root when options.ca), apart from this root.
    static TestCertificate selfSigned(const CertificateOptions &options);
    // Writes the root certificate as PEM; returns the path.
    QString writeRootPem(const QString &path) const;

    // A container in a key store: the provider is added when missing; the
    // certificate goes into the container when inContainer and into the
    // personal store with a link to the container when inPersonalStore.
    static void addContainer(KeyStore &store, const QString &providerName, int providerType,
                             const QString &containerName, const TestCertificate &holder, const QByteArray &password,
                             bool inContainer = true, bool inPersonalStore = true);

private:
    TestCertificate m_root;
    long m_serial = 1;
};

} // namespace tramelo::test
