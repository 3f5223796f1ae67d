#pragma once

#include "login/CryptoClasses.h"

namespace tramelo::qelDSLServerIntf {

// Records of the signature-login server interface. Declared for its
// operations; this client calls none of them.
inline const QString kNamespace = QStringLiteral("urn:qelDSLServerIntf");

// Same shape as the crypto classes' record, in this unit's namespace.
struct TCertificateOIDRec {
    static const QString kTypeName;
    QString OIDName;
    QString OIDValue;

    SoapValue toSoap() const;
    static TCertificateOIDRec fromSoap(const SoapValue &v);
};
using TArrayOfCertificateOIDs = std::vector<TCertificateOIDRec>;

struct TUserTraderData {
    static const QString kTypeName;
    QString Location;
    QString ClientSoftwareGUID;
    QString ClientSoftwareVersion;
    QString ClientHardwareID;
    QString ClientLocalIP;

    SoapValue toSoap() const;
    static TUserTraderData fromSoap(const SoapValue &v);
};

struct TTraderData {
    static const QString kTypeName;
    int IDTrader = 0;
    int IDFirm = 0;
    int Role = 0;
    QString SessionKey;
    int ErrorCode = 0;
    QString WarningMessage;

    SoapValue toSoap() const;
    static TTraderData fromSoap(const SoapValue &v);
};

struct TUserCertificateInfo {
    static const QString kTypeName;
    QString SerialNumber;
    QString PublicKey;
    double ValidFrom = 0;
    double ValidTo = 0;
    int ProviderType = 0;
    TArrayOfCertificateOIDs SubjectInfo;

    SoapValue toSoap() const;
    static TUserCertificateInfo fromSoap(const SoapValue &v);
};

} // namespace tramelo::qelDSLServerIntf
