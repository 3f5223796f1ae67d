/*
 * Maps the login service's request and answer records to and from SoapValue trees in the
 * LoginClasses namespace. Each toSoap writes a structure named by kTypeName with one member per
 * field, and each fromSoap reads the same names back. TAuthorisationData carries the password
 * login, whose Password holds the hash the password worker sets. TAuthorisationDataEDS carries the
 * signed one-time key, TAuthorisationDataPhone an SMS code, and TAuthorizedUserData the answer the
 * workers turn into a LoginResult. Renaming a member on only one side breaks the round trip.
 */
#include "login/LoginClasses.h"

namespace tramelo {

using LoginClasses::kNamespace;

const QString TAuthorisationData::kTypeName = QStringLiteral("TAuthorisationData");
const QString TAuthorisationDataEDS::kTypeName = QStringLiteral("TAuthorisationDataEDS");
const QString TAuthorizedUserData::kTypeName = QStringLiteral("TAuthorizedUserData");
const QString TAuthorisationDataPhone::kTypeName = QStringLiteral("TAuthorisationDataPhone");
const QString ELoginException::kTypeName = QStringLiteral("ELoginException");

SoapValue TAuthorisationData::toSoap() const
{
    // The Password member holds whatever the caller set; the password worker puts only the hash
    // here.
    return SoapValue::structure(kTypeName, kNamespace,
                                {{QStringLiteral("Login"), SoapValue::fromString(Login)},
                                 {QStringLiteral("Password"), SoapValue::fromString(Password)},
                                 {QStringLiteral("IDApplication"), SoapValue::fromString(IDApplication)},
                                 {QStringLiteral("ApplicationVersion"), SoapValue::fromString(ApplicationVersion)}});
}

TAuthorisationData TAuthorisationData::fromSoap(const SoapValue &v)
{
    TAuthorisationData r;
    r.Login = v.field(u"Login").toString();
    r.Password = v.field(u"Password").toString();
    r.IDApplication = v.field(u"IDApplication").toString();
    r.ApplicationVersion = v.field(u"ApplicationVersion").toString();
    return r;
}

SoapValue TAuthorisationDataEDS::toSoap() const
{
    // TempKeySignature is the combined provider-type-and-signature text that loginBySignedKey
    // builds.
    return SoapValue::structure(kTypeName, kNamespace,
                                {{QStringLiteral("TempKey"), SoapValue::fromString(TempKey)},
                                 {QStringLiteral("TempKeySignature"), SoapValue::fromString(TempKeySignature)},
                                 {QStringLiteral("IDApplication"), SoapValue::fromString(IDApplication)},
                                 {QStringLiteral("ApplicationVersion"), SoapValue::fromString(ApplicationVersion)}});
}

TAuthorisationDataEDS TAuthorisationDataEDS::fromSoap(const SoapValue &v)
{
    TAuthorisationDataEDS r;
    r.TempKey = v.field(u"TempKey").toString();
    r.TempKeySignature = v.field(u"TempKeySignature").toString();
    r.IDApplication = v.field(u"IDApplication").toString();
    r.ApplicationVersion = v.field(u"ApplicationVersion").toString();
    return r;
}

SoapValue TAuthorizedUserData::toSoap() const
{
    // Writes all seven members, including the three the login workers never read.
    return SoapValue::structure(kTypeName, kNamespace,
                                {{QStringLiteral("SessionKey"), SoapValue::fromString(SessionKey)},
                                 {QStringLiteral("IDTrader"), SoapValue::fromInt(IDTrader)},
                                 {QStringLiteral("IDFirm"), SoapValue::fromInt(IDFirm)},
                                 {QStringLiteral("IDRole"), SoapValue::fromInt(IDRole)},
                                 {QStringLiteral("ErrorCode"), SoapValue::fromInt(ErrorCode)},
                                 {QStringLiteral("WarningMessage"), SoapValue::fromString(WarningMessage)},
                                 {QStringLiteral("IDLanguage"), SoapValue::fromString(IDLanguage)}});
}

TAuthorizedUserData TAuthorizedUserData::fromSoap(const SoapValue &v)
{
    TAuthorizedUserData r;
    // Unlike ErrorCode below, these reads are not guarded.
    r.SessionKey = v.field(u"SessionKey").toString();
    r.IDTrader = v.field(u"IDTrader").toInt();
    r.IDFirm = v.field(u"IDFirm").toInt();
    r.IDRole = v.field(u"IDRole").toInt();
    // The client never reads the service's code, so a malformed one must not
    // spoil an otherwise good answer.
    try {
        // Only a SoapParseError is absorbed, leaving the code 0; any other exception still leaves
        // the call.
        r.ErrorCode = v.field(u"ErrorCode").toInt();
    } catch (const SoapParseError &) {
        r.ErrorCode = 0;
    }
    // Read and kept on the record, though loginResultOf takes only the session key and the three
    // IDs.
    r.WarningMessage = v.field(u"WarningMessage").toString();
    r.IDLanguage = v.field(u"IDLanguage").toString();
    return r;
}

SoapValue TAuthorisationDataPhone::toSoap() const
{
    // Unlike the other two requests, it sends no ApplicationVersion.
    return SoapValue::structure(kTypeName, kNamespace,
                                {{QStringLiteral("IDTrader"), SoapValue::fromInt(IDTrader)},
                                 {QStringLiteral("SMSCode"), SoapValue::fromString(SMSCode)},
                                 {QStringLiteral("IDApplication"), SoapValue::fromString(IDApplication)}});
}

TAuthorisationDataPhone TAuthorisationDataPhone::fromSoap(const SoapValue &v)
{
    TAuthorisationDataPhone r;
    // Reads the same three member names toSoap writes.
    r.IDTrader = v.field(u"IDTrader").toInt();
    r.SMSCode = v.field(u"SMSCode").toString();
    r.IDApplication = v.field(u"IDApplication").toString();
    return r;
}

} // namespace tramelo
