#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

typedef struct x509_st X509;
struct stack_st_X509;

namespace tramelo {

// Bits of a certificate chain's trust status, with the values the system's
// chain engine uses, so that stored statuses and texts keep their meaning.
namespace ChainError {
constexpr quint32 NotTimeValid = 0x1, NotTimeNested = 0x2, Revoked = 0x4, NotSignatureValid = 0x8,
                  NotValidForUsage = 0x10, UntrustedRoot = 0x20, RevocationStatusUnknown = 0x40, Cyclic = 0x80,
                  InvalidExtension = 0x100, InvalidPolicyConstraints = 0x200, InvalidBasicConstraints = 0x400,
                  InvalidNameConstraints = 0x800, NotSupportedNameConstraint = 0x1000,
                  NotDefinedNameConstraint = 0x2000, NotPermittedNameConstraint = 0x4000,
                  ExcludedNameConstraint = 0x8000, PartialChain = 0x10000, CtlNotTimeValid = 0x20000,
                  CtlNotSignatureValid = 0x40000, CtlNotValidForUsage = 0x80000, OfflineRevocation = 0x1000000,
                  NoIssuanceChainPolicy = 0x2000000, ExplicitDistrust = 0x4000000,
                  NotSupportedCriticalExt = 0x8000000;
// A verification failure the chain engine has no bit for; it is reported as
// an unknown status rather than dropped.
constexpr quint32 Unmapped = 0x80000000u;
} // namespace ChainError

namespace ChainInfo {
constexpr quint32 ExactMatchIssuer = 0x1, KeyMatchIssuer = 0x2, NameMatchIssuer = 0x4, SelfSigned = 0x8,
                  PreferredIssuer = 0x100, IssuanceChainPolicy = 0x200, ValidNameConstraints = 0x400,
                  PeerTrusted = 0x800, CrlValidityExtended = 0x1000, FromExclusiveTrustStore = 0x2000,
                  CompleteSet = 0x10000;
} // namespace ChainInfo

// The error texts of the status's bits, each followed by CR LF; a status
// with no known bit gives the unknown-status text with its value.
QString ChainErrorDescription(quint32 status);
// The same for the information bits.
QString ChainInfoDescription(quint32 status);
// The chain error bit for one of OpenSSL's verification results (X509_V_ERR_*).
quint32 ChainErrorBit(int opensslError);

// "Сертификат или подпись была отозвана.\r\nПричина : " and the reason of an
// RFC 5280 reason code (empty for codes without a text).
QString CrlReasonText(int reasonCode);

// Certificates and revocation lists (DER) a chain is built from.
struct TChainMaterial {
    QList<QByteArray> trustedRoots;
    QList<QByteArray> intermediates;
    QList<QByteArray> crls;
};

struct TChainStatus {
    quint32 errorStatus = 0;
    quint32 infoStatus = 0;
};

// Builds the chain of cert over the material (and the untrusted certificates
// the message carried) at the given time (now when absent); with
// checkRevocation every certificate of the chain is looked up in the
// material's revocation lists, a missing list counting as unknown status.
TChainStatus BuildCertificateChain(X509 *cert, stack_st_X509 *untrusted, const TChainMaterial &material,
                                   const std::optional<QDateTime> &atUtc, bool checkRevocation);

struct TCrlRevocation {
    int reasonCode = 0;
    QDateTime revocationTimeUtc;
};

// Every "*.crl" file (any case) in folder and all its sub-folders that is
// current at nowUtc and lists cert (same issuer and
// serial number) with a revocation date not after nowUtc. Files that are no
// revocation list are passed over.
QList<TCrlRevocation> FindRevocationsInFolder(const QString &folder, X509 *cert, const QDateTime &nowUtc);

} // namespace tramelo
