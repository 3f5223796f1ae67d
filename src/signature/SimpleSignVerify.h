#pragma once

#include "signature/CertInfo.h"
#include "signature/ContainerInfo.h"
#include "platform/HttpTransport.h"
#include "signature/CryptoServiceClient.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace tramelo {

// Filter of GetContainerList.
enum TSignContainerList { coListWithCert, coListWithoutCert, coListAll, coListOnlyContainerCert };

// Provider type of the crypto service's containers.
constexpr int kCryptoServiceProviderType = 99999;
// Provider type of the ID card's key.
constexpr int kIdCardProviderType = 424;
inline const QString kCryptoServiceProviderName = QStringLiteral("Contact");

// A list of texts, each owning the description of its container (none for
// entries that only carry a text).
struct TContainerListEntry {
    QString text;
    std::unique_ptr<TContainerInfo> info;
};
using TContainerList = std::vector<TContainerListEntry>;

// --- verification
// Which trust stores the chain of a signer's certificate is built over.
enum TChainEngine { ceCurrentUser, ceLocalMachine };
// Where revocation lists come from during verification.
enum TSiteCRL { scStore, scFile };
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
// Failures are raised as Error with the text the user is shown.
class TSimpleSignVerify {
public:
    int CryptoPort = 49018;
    QString CryptoServer = QStringLiteral("127.0.0.1");
    int CryptoSendTimeOut = 300;   // seconds
    int CryptoReciveTimeOut = 600; // seconds
    QString IdCardReaderURL;

    // --- verification
    // The component's name, which starts the texts of its own misuse errors.
    QString Name = QStringLiteral("SimpleSignVerify1");
    TChainEngine ChainEngine = ceCurrentUser;
    TSiteCRL SiteCRL = scStore;
    QString DirectoryCRL;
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

    // Signs through the ID-card reader service at IdCardReaderURL: the
    // content's Base64 text goes to the card, its signature text comes back.
    // AProviderType is 424. ASigningTime is not used.
    void SignByIDCard(const TMemoryStream &ATextStream, const QDateTime &ASigningTime, QString &AEncodedSignature,
                      int &AProviderType, const CancelToken &cancel = {});

    // Batch signing: items joined by "@!@!@!", each 8-bit text or, with
    // ISStringInBASE64, Base64 of the bytes; the result joins
    // "type!!!Base64(signature)" entries the same way. Only crypto-service
    // containers sign batches in this build (the vendor library is absent).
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

    // Base64 of the whole stream (rewound before and after); false on error.
    static bool EncodeMIME(TMemoryStream &InStream, QString &Str64);
    // Decodes at the output's position and rewinds it; false on error.
    static bool DecodeMIME(const QString &Str64, TMemoryStream &OutStream);
    // The text's 8-bit bytes written, stream rewound.
    static void AnsiStringToMemoryStream(const QString &InStr, TMemoryStream &OutStream);
};

} // namespace tramelo
