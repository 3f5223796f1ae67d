#pragma once

#include "platform/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace tramelo {

// A failed key-store call: code is the system error the cryptography
// interface would report (NTE_BAD_KEYSET, SCARD_W_WRONG_CHV ...). The signature
// facade turns it into ECryptoError.
class KeyStoreError : public Error {
public:
    KeyStoreError(int code, const QString &detail) : Error(detail), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// System error codes the key store reports.
namespace KeyStoreCode {
constexpr int NTE_BAD_KEYSET = int(0x80090016u);    // no such container
constexpr int NTE_BAD_PROV_TYPE = int(0x80090014u); // no provider of that type
constexpr int NTE_KEYSET_NOT_DEF = int(0x80090019u); // no such provider
constexpr int NTE_NO_KEY = int(0x8009000Du);         // container without a key
constexpr int NTE_BAD_DATA = int(0x80090005u);       // damaged file
constexpr int NTE_EXISTS = int(0x8009000Fu);
constexpr int NTE_PERM = int(0x80090010u);
constexpr int CRYPT_E_NO_KEY_PROPERTY = int(0x8009200Bu);
constexpr int NTE_FAIL = int(0x80090020u);
constexpr int SCARD_W_WRONG_CHV = int(0x8010006Bu); // wrong container password
constexpr int SCARD_W_CANCELLED_BY_USER = int(0x8010006Eu); // password prompt cancelled
constexpr int CRYPT_E_NOT_FOUND = int(0x80092004u);
constexpr int CRYPT_E_BAD_ENCODE = int(0x80092002u);
constexpr int CRYPT_E_UNKNOWN_ALGO = int(0x80091002u);
} // namespace KeyStoreCode

// Asks the user for a container's password, as a provider's own window
// would; false when the user cancels. May be called on any thread.
using KeyStorePasswordPrompt = std::function<bool(const QString &containerName, QByteArray &password)>;

// Where a certificate store lives.
enum class KeyStoreLocation { CurrentUser, LocalMachine };

struct KeyStoreProvider {
    QString Name;
    int Type = 0;
};

// The key-provider link of a personal-store certificate.
struct KeyStoreLink {
    QString ContainerName;
    QString ProviderName;
    int ProviderType = 0;
    int KeySpec = 2; // 2 signature key, 1 exchange key
};

// One certificate of a store, in store order (the order it was added).
struct KeyStoreCertificate {
    QByteArray Der;
    std::optional<KeyStoreLink> Link; // personal store only
    QString Id;                       // the file's name inside the store
};

// One key container as its provider describes it.
struct KeyStoreContainer {
    QString Name;
    QString ProviderName;
    int ProviderType = 0;
    int KeySpec = 2;
    QByteArray CertDer; // the container's own certificate; empty when none
};

// Our stand-in for the system's cryptographic providers, their key containers
// and the certificate stores, kept as plain files under one folder:
//
//   providers/NNNNNN/provider.ini           Name, Type
//   providers/NNNNNN/NNNNNN/container.ini   Name, KeySpec
//   providers/NNNNNN/NNNNNN/key.pem         encrypted PKCS #8 (the container's password)
//   providers/NNNNNN/NNNNNN/cert.der        the container's certificate (optional)
//   stores/<CurrentUser|LocalMachine>/<MY|ROOT|CA>/NNNNNN.der (+ NNNNNN.link for MY)
//   crl/*.crl (DER or PEM)
//
// Folders are numbered in creation order and names are only ever matched
// against what the files say, so a name given from outside never becomes a
// path. Providers and containers are matched without regard to case. Every
// call may raise KeyStoreError.
class KeyStore {
public:
    explicit KeyStore(const QString &root = Location());

    // The store's folder: the one set by SetLocation, else TRAMELO_KEYSTORE
    // from the environment, else DefaultLocation().
    static QString Location();
    static void SetLocation(const QString &root); // empty: back to the default
    // The per-user default: <XDG data home>/tramelo/keystore on Linux,
    // %APPDATA%/Tramelo/keystore on Windows.
    static QString DefaultLocation();
    // Process-wide; none by default (then an empty password simply fails).
    static void SetPasswordPrompt(KeyStorePasswordPrompt prompt);

    const QString &root() const { return m_root; }

    // Installed providers in enumeration order (by type, then name).
    std::vector<KeyStoreProvider> Providers() const;
    // The first provider of the type in enumeration order; NTE_BAD_PROV_TYPE when none.
    KeyStoreProvider DefaultProvider(int type) const;
    // Adds a provider (an existing one of that name keeps its type).
    void AddProvider(const QString &name, int type);

    // Container names of a provider, in creation order; NTE_KEYSET_NOT_DEF
    // when the provider is not installed.
    QStringList Containers(const QString &providerName) const;
    // The container by name; NTE_BAD_KEYSET when absent.
    KeyStoreContainer OpenContainer(const QString &providerName, const QString &containerName) const;
    // The container's private key, decrypted with password (8-bit bytes as
    // the caller converted them). With an empty password the password prompt
    // is asked, when one is installed. SCARD_W_WRONG_CHV for a wrong password,
    // SCARD_W_CANCELLED_BY_USER when the prompt was cancelled, NTE_NO_KEY when
    // the container holds no key, NTE_BAD_DATA when its key is not encrypted.
    std::shared_ptr<EVP_PKEY> PrivateKey(const QString &providerName, const QString &containerName,
                                         const QByteArray &password) const;
    // A new container with the key encrypted under password (AES-256, PBKDF2)
    // and, when given, its own certificate. NTE_EXISTS when the name is taken.
    void CreateContainer(const QString &providerName, const QString &containerName, EVP_PKEY *key,
                         const QByteArray &password, const QByteArray &certDer = {}, int keySpec = 2);

    // Certificates of a store ("MY", "ROOT", "CA"), in store order.
    std::vector<KeyStoreCertificate> Certificates(const QString &store,
                                                  KeyStoreLocation location = KeyStoreLocation::CurrentUser) const;
    // Adds a certificate (DER); link only for the personal store. Returns its Id.
    QString AddCertificate(const QString &store, const QByteArray &der,
                           const std::optional<KeyStoreLink> &link = std::nullopt,
                           KeyStoreLocation location = KeyStoreLocation::CurrentUser);

    // Revocation lists: the folder and its files' contents, in name order.
    QString CrlFolder() const;
    std::vector<QByteArray> Crls() const;
    // Adds a revocation list (DER or PEM); returns the file's path.
    QString AddCrl(const QByteArray &crl);

private:
    QString providerFolder(const QString &providerName) const; // empty when not installed
    QString installedProviderFolder(const QString &providerName) const; // NTE_KEYSET_NOT_DEF when not installed
    // The container's folder; NTE_KEYSET_NOT_DEF or NTE_BAD_KEYSET when either is missing.
    QString existingContainerFolder(const QString &providerName, const QString &containerName) const;
    QString storeFolder(const QString &store, KeyStoreLocation location) const;

    QString m_root;
};

// Detached CMS (PKCS #7) signed data in DER: the signer's certificate
// included, exactly one signed attribute (signing time, encoded as given,
// without a time-zone shift), the digest named by digestOid, or the one the
// certificate's signature algorithm uses when digestOid is empty. Raises
// KeyStoreError.
QByteArray SignDetachedCms(EVP_PKEY *key, const QByteArray &certDer, const QByteArray &content,
                           const QDateTime &signingTime, const QString &digestOid = {});

// The digest OID the certificate's signature algorithm uses (OpenSSL's table);
// empty when the algorithm names none.
QString CertificateDigestOid(const QByteArray &certDer);

} // namespace tramelo
