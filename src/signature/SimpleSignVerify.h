#pragma once

#include "signature/AvestLibrary.h"
#include "signature/CertInfo.h"
#include "signature/ContainerInfo.h"
#include "platform/HttpTransport.h"
#include "signature/CryptoServiceClient.h"
#include "platform/KeyStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tramelo {

// Filter of GetContainerList.
enum TSignContainerList { coListWithCert, coListWithoutCert, coListAll, coListOnlyContainerCert };
// Which certificate-chain engine verification uses.
enum TChainEngine { ceCurrentUser, ceLocalMachine };
// Where revocation lists come from during verification.
enum TSiteCRL { scStore, scFile };

using ArrayofProvidersType = std::vector<int>;

// Provider type of the crypto service's containers.
constexpr int kCryptoServiceProviderType = 99999;
// Provider type of the ID card's key.
constexpr int kIdCardProviderType = 424;
inline const QString kCryptoServiceProviderName = QStringLiteral("Contact");
// The vendor's provider types: 420 to 424; 423 its "BelPro" provider; 422 is
// not listed while a 423 provider is installed.
constexpr int kAvestBelProProviderType = 423;
constexpr int kAvestSkippedProviderType = 422;

// A list of texts, each owning the description of its container (none for
// entries that only carry a text).
struct TContainerListEntry {
    QString text;
    std::unique_ptr<TContainerInfo> info;
};
using TContainerList = std::vector<TContainerListEntry>;

// --- verification
// Revocation reasons by their RFC 5280 codes (7 is not used).
enum class CRLReason {
    unspecified = 0,
    keyCompromise = 1,
    cACompromise = 2,
    affiliationChanged = 3,
    superseded = 4,
    cessationOfOperation = 5,
    certificateHold = 6,
    removeFromCRL = 8,
    privilegeWithdrawn = 9,
    aACompromise = 10
};

// The outcome of one verification.
struct TEDInfo {
    bool Valid = false;     // SignValid and CertValid
    bool SignValid = false; // the signature matches the content
    bool CertValid = false; // the signer's certificate is trusted
    QString CertTrustStatusErrorDescription;
    QString CertTrustStatusInfoDescription;
    QString SignatureValue; // Base64; the vendor library's path only
};
// --- end of verification

// The component through which the program lists signing containers and signs.
// Failures are raised as Error with the text the user is shown; failed calls
// of the key store as ECryptoError.
class TSimpleSignVerify {
public:
    TChainEngine ChainEngine = ceCurrentUser;
    TSiteCRL SiteCRL = scStore;
    QString DirectoryCRL;
    // The key store's folder; empty: KeyStore::Location().
    QString KeyStorePath;
    int CryptoPort = 49018;
    QString CryptoServer = QStringLiteral("127.0.0.1");
    int CryptoSendTimeOut = 300;   // seconds
    int CryptoReciveTimeOut = 600; // seconds
    QString IdCardReaderURL;

    // --- verification
    // The component's name, which starts the texts of its own misuse errors.
    QString Name = QStringLiteral("SimpleSignVerify1");
    // Roots (DER) trusted by this object's verifications besides the trust
    // stores', e.g. a root a diagnostics run names.
    QList<QByteArray> ExtraTrustedRoots;

    // Checks a detached signature over msText. Provider type 421 and the
    // crypto service on 127.0.0.1:49018 with time-outs 300/600 s.
    void Verify(const TMemoryStream &msText, const TMemoryStream &msSignature, TEDInfo &EDInfo,
                TCertInfo &CertificateInfo, const QDateTime &RevocationCheckingTime);
    // The same with the given provider type and this object's crypto-service
    // properties.
    void Verify(const TMemoryStream &msText, const TMemoryStream &msSignature, TEDInfo &EDInfo,
                TCertInfo &CertificateInfo, int iProviderType, const QDateTime &RevocationCheckingTime);
    // 99999: through the crypto service; otherwise through the key store's
    // chain engine (or the vendor library for its provider types when it is
    // loaded). An untrusted or revoked certificate is reported in EDInfo;
    // a signature that does not match raises ECryptoError.
    void Verify(const TMemoryStream &msText, const TMemoryStream &msSignature, TEDInfo &EDInfo,
                TCertInfo &CertificateInfo, int iProviderType, const QString &ipAddressCS, int portCS,
                int sendTimeoutCS, int reciveTimeoutCS, const QDateTime &RevocationCheckingTime);
    // --- end of verification

    static QString About();

    // Types of the installed providers above the standard ones (1 to 24), a
    // type once per provider; notes the vendor's providers and loads the
    // vendor library when one is installed.
    ArrayofProvidersType GetCryptoProvidersType();

    // Describes the container of the type's default provider; raises
    // ECryptoError when it cannot be opened.
    void GetContainerInfo(const QString &sContainerNameUnique, TContainerInfo &ContainerInfo, int iProviderType);

    // Frees the descriptions already in the list, clears it and fills it with
    // the containers the filter admits, then the crypto service's
    // certificates (unfiltered; a service that does not answer adds none).
    void GetContainerList(TContainerList &slContainerList, TSignContainerList signCont);

    // Signs the whole content; the signature's bytes go to ASignatureStream,
    // the signer's description to ACertificateInfo when given. A null
    // ASigningTime stamps the local clock.
    void SignByCont(const TContainerInfo &AContainerInfo, const QString &APassword, const TMemoryStream &ATextStream,
                    TMemoryStream &ASignatureStream, TCertInfo *ACertificateInfo,
                    const QDateTime &ASigningTime);

    // Signs with the key of the first personal-store certificate whose
    // subject contains sSignerNameAsCertId, stamping the local clock.
    void SignByCert(const QString &sSignerNameAsCertId, const QString &sPassword, const TMemoryStream &msText,
                    TMemoryStream &msSignature, TCertInfo *CertificateInfo);

    // Signs through the ID-card reader service at IdCardReaderURL: the
    // content's Base64 text goes to the card, its signature text comes back.
    // AProviderType is 424. ASigningTime is not used.
    void SignByIDCard(const TMemoryStream &ATextStream, const QDateTime &ASigningTime, QString &AEncodedSignature,
                      int &AProviderType, const CancelToken &cancel = {});

    // Batch signing: items joined by "@!@!@!", each 8-bit text or, with
    // ISStringInBASE64, Base64 of the bytes; the result joins
    // "type!!!Base64(signature)" entries the same way. Crypto-service
    // containers and, with its library loaded, the vendor's containers only.
    void SignStringArrayByCont(const TContainerInfo &AContainerInfo, const QString &APassword,
                               const QString &AEncodedFilesList, QString &AEncodedSignaturesList,
                               TCertInfo *ACertificateInfo, const QDateTime &ASigningTime, bool ISStringInBASE64);
    void SignStringArrayByIDCRD(const QString &aEncodedFilesList, QString &aEncodedSignaturesList,
                                bool ISStringInBASE64);

    // A certificate request (IAP) for a subscriber SOAP document from the
    // crypto service.
    void GenerateContactKeys(const TMemoryStream &ASubscriberInfo, TMemoryStream &ACertificateRequest,
                             QString &ASignPublicKey, QString &ACrptPublicKey);

    // True when a certificate-list request succeeds; else the error text.
    void CheckIsCryptoServiceLive(bool &AIsCryptoSErviceLive, QString &ACheckMessage);

    // The simple subject names of the personal store's certificates, in store order.
    void GetCertificateList(QStringList &slCertificateList);
    void GetCertificateInfoFromStream(const TMemoryStream &msCertificate, TCertInfo &CertificateInfo);
    void GetCertificateInfoFromFile(const QString &sCertFileName, TCertInfo &CertificateInfo);

    // Imports an attribute certificate into the vendor's store; raises when
    // the vendor's provider or library is not installed.
    void ImportAvestAttrCertifite(const TMemoryStream &ACertificate);

    // The key store this component reads.
    KeyStore keyStore() const;
    // The loaded vendor library (null when absent); discovery runs first when
    // it has not run yet.
    std::shared_ptr<AvestLibrary> avestLibrary();
    bool IsAvestExists() const { return FIsAvestExists; }
    bool IsAvestBelProExists() const { return FIsAvestBelProExists; }

    // Base64 of the whole stream (rewound before and after); false on error.
    static bool EncodeMIME(TMemoryStream &InStream, QString &Str64);
    // Decodes at the output's position and rewinds it; false on error.
    static bool DecodeMIME(const QString &Str64, TMemoryStream &OutStream);
    // The text's 8-bit bytes written, stream rewound.
    static void AnsiStringToMemoryStream(const QString &InStr, TMemoryStream &OutStream);
    // The file's bytes, stream rewound; false when it cannot be read.
    static bool LoadMemoryStreamFromFile(TMemoryStream &PMStream, const QString &FileName);

private:
    void checkProviders();
    bool isAvestContainer(const TContainerInfo &info);
    // One content signed by the crypto service with the container; raises the
    // service's text on failure.
    QByteArray signByCryptoService(const TContainerInfo &container, const QString &password, const QDateTime &when,
                                   const QByteArray &content, TCertificateInfo &certificate);

    bool FIsAvestChecked = false;
    bool FIsAvestExists = false;
    bool FIsAvestBelProExists = false;
    // Shared with every other instance: the library counts its users.
    std::shared_ptr<AvestLibrary> FAvestDLLHandle;
};

} // namespace tramelo
