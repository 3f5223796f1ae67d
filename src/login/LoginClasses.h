#pragma once

#include "platform/Errors.h"
#include "platform/SoapValue.h"

#include <QString>

namespace tramelo {

// Remotable records of the login service. Each travels as a multi-reference
// structure named after its class in the namespace below, fields in the order
// declared here. fromSoap() reads fields by name; a field the reply lacks
// keeps its empty value.
namespace LoginClasses {
inline const QString kNamespace = QStringLiteral("urn:LoginClasses");
}

// Request of the password login.
struct TAuthorisationData {
    static const QString kTypeName;
    QString Login;
    QString Password; // the password hash, never the password
    QString IDApplication;
    QString ApplicationVersion;

    SoapValue toSoap() const;
    static TAuthorisationData fromSoap(const SoapValue &v);
};

// Request of the signature and ID-card logins.
struct TAuthorisationDataEDS {
    static const QString kTypeName;
    QString TempKey;
    QString TempKeySignature;
    QString IDApplication;
    QString ApplicationVersion;

    SoapValue toSoap() const;
    static TAuthorisationDataEDS fromSoap(const SoapValue &v);
};

// Answer of every login operation.
struct TAuthorizedUserData {
    static const QString kTypeName;
    QString SessionKey;
    int IDTrader = 0;
    int IDFirm = 0;
    int IDRole = 0;
    int ErrorCode = 0;
    QString WarningMessage;
    QString IDLanguage;

    SoapValue toSoap() const;
    static TAuthorizedUserData fromSoap(const SoapValue &v);
};

// Request of the SMS-code login.
struct TAuthorisationDataPhone {
    static const QString kTypeName;
    int IDTrader = 0;
    QString SMSCode;
    QString IDApplication;

    SoapValue toSoap() const;
    static TAuthorisationDataPhone fromSoap(const SoapValue &v);
};

// The login service's fault class: a fault whose detail names it.
class ELoginException : public SoapFault {
public:
    static const QString kTypeName;
    explicit ELoginException(const SoapFault &fault)
        : SoapFault(fault.faultCode(), fault.message(), fault.faultActor(), fault.detail()) {}
};

} // namespace tramelo
