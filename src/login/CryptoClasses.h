#pragma once

#include "platform/Errors.h"
#include "platform/SoapValue.h"

#include <QString>

#include <vector>

namespace tramelo {

// Remotable records of the signature side of the login service.
namespace CryptoClasses {
inline const QString kNamespace = QStringLiteral("urn:CryptoClasses");
}

// One subject or issuer attribute of a certificate.
struct TCertificateOIDRec {
    static const QString kTypeName;
    QString OIDName;
    QString OIDValue;

    SoapValue toSoap() const;
    static TCertificateOIDRec fromSoap(const SoapValue &v);
};

// Held by value: a record owns its attributes, and clearing the array frees them.
using TArrayOfCertificateOIDs = std::vector<TCertificateOIDRec>;

// Third parameter of the signature login; sent empty.
struct TSignerCertificateData {
    static const QString kTypeName;
    QString SerialNumber;
    QString PublicKey;
    double ValidFrom = 0; // OLE automation dates
    double ValidTo = 0;
    int ProviderType = 0;
    TArrayOfCertificateOIDs SubjectInfo;
    TArrayOfCertificateOIDs IssuerInfo;

    SoapValue toSoap() const;
    static TSignerCertificateData fromSoap(const SoapValue &v);
};

struct TSignatureValidationStatus {
    static const QString kTypeName;
    int ProviderType = 0;
    double SigningDateTime = 0;
    bool IsValid = false;
    QString VerificationStatus;
    bool IsSignatureValid = false;
    bool IsCertificateValid = false;
    QString CertificatePublicKey;
    QString SignatureValue;

    SoapValue toSoap() const;
    static TSignatureValidationStatus fromSoap(const SoapValue &v);
};

class ECryptoException : public SoapFault {
public:
    static const QString kTypeName;
    explicit ECryptoException(const SoapFault &fault)
        : SoapFault(fault.faultCode(), fault.message(), fault.faultActor(), fault.detail()) {}
};

} // namespace tramelo
