/*
 * Converts the signature-login server's records to and from SoapValue trees. Each toSoap builds a
 * structure tagged with the record's kTypeName in kNamespace, with one named member per field.
 * Each fromSoap reads the same member names back by lookup. TUserCertificateInfo nests
 * TCertificateOIDRec: it writes SubjectInfo as an array of those records and reads it back member
 * by member. A member name changed in a toSoap must change in the matching fromSoap too, or that
 * field no longer round-trips.
 */
#include "login/qelDSLServerIntf.h"

namespace tramelo::qelDSLServerIntf {

// Type names that tag each structure written by toSoap. TCertificateOIDRec's name also qualifies
// the item type of the SubjectInfo array.
const QString TCertificateOIDRec::kTypeName = QStringLiteral("TCertificateOIDRec");
const QString TUserTraderData::kTypeName = QStringLiteral("TUserTraderData");
const QString TTraderData::kTypeName = QStringLiteral("TTraderData");
const QString TUserCertificateInfo::kTypeName = QStringLiteral("TUserCertificateInfo");

SoapValue TCertificateOIDRec::toSoap() const
{
    // Members are written in the record's field order. Reading looks them up by name, so order
    // does not matter to fromSoap.
    return SoapValue::structure(kTypeName, kNamespace,
                                {{QStringLiteral("OIDName"), SoapValue::fromString(OIDName)},
                                 {QStringLiteral("OIDValue"), SoapValue::fromString(OIDValue)}});
}

TCertificateOIDRec TCertificateOIDRec::fromSoap(const SoapValue &v)
{
    // Aggregate initialisation fills OIDName then OIDValue, so it depends on the declaration order
    // in the struct.
    return {v.field(u"OIDName").toString(), v.field(u"OIDValue").toString()};
}

SoapValue TUserTraderData::toSoap() const
{
    return SoapValue::structure(kTypeName, kNamespace,
                                {{QStringLiteral("Location"), SoapValue::fromString(Location)},
                                 {QStringLiteral("ClientSoftwareGUID"), SoapValue::fromString(ClientSoftwareGUID)},
                                 {QStringLiteral("ClientSoftwareVersion"), SoapValue::fromString(ClientSoftwareVersion)},
                                 {QStringLiteral("ClientHardwareID"), SoapValue::fromString(ClientHardwareID)},
                                 {QStringLiteral("ClientLocalIP"), SoapValue::fromString(ClientLocalIP)}});
}

TUserTraderData TUserTraderData::fromSoap(const SoapValue &v)
{
    TUserTraderData r;
    r.Location = v.field(u"Location").toString();
    r.ClientSoftwareGUID = v.field(u"ClientSoftwareGUID").toString();
    r.ClientSoftwareVersion = v.field(u"ClientSoftwareVersion").toString();
    r.ClientHardwareID = v.field(u"ClientHardwareID").toString();
    r.ClientLocalIP = v.field(u"ClientLocalIP").toString();
    return r;
}

SoapValue TTraderData::toSoap() const
{
    // IDTrader, IDFirm, Role and ErrorCode travel as SOAP ints; SessionKey and WarningMessage
    // travel as strings.
    return SoapValue::structure(kTypeName, kNamespace,
                                {{QStringLiteral("IDTrader"), SoapValue::fromInt(IDTrader)},
                                 {QStringLiteral("IDFirm"), SoapValue::fromInt(IDFirm)},
                                 {QStringLiteral("Role"), SoapValue::fromInt(Role)},
                                 {QStringLiteral("SessionKey"), SoapValue::fromString(SessionKey)},
                                 {QStringLiteral("ErrorCode"), SoapValue::fromInt(ErrorCode)},
                                 {QStringLiteral("WarningMessage"), SoapValue::fromString(WarningMessage)}});
}

TTraderData TTraderData::fromSoap(const SoapValue &v)
{
    TTraderData r;
    // Each field's default of 0 is overwritten by whatever toInt yields for the named member.
    r.IDTrader = v.field(u"IDTrader").toInt();
    r.IDFirm = v.field(u"IDFirm").toInt();
    r.Role = v.field(u"Role").toInt();
    r.SessionKey = v.field(u"SessionKey").toString();
    r.ErrorCode = v.field(u"ErrorCode").toInt();
    r.WarningMessage = v.field(u"WarningMessage").toString();
    return r;
}

SoapValue TUserCertificateInfo::toSoap() const
{
    // Every subject entry is serialised first, so the finished vector can be moved into the array
    // below.
    std::vector<SoapValue> items;
    for (const TCertificateOIDRec &r : SubjectInfo)
        items.push_back(r.toSoap());
    return SoapValue::structure(
        kTypeName, kNamespace,
        {{QStringLiteral("SerialNumber"), SoapValue::fromString(SerialNumber)},
         {QStringLiteral("PublicKey"), SoapValue::fromString(PublicKey)},
         {QStringLiteral("ValidFrom"), SoapValue::fromDouble(ValidFrom)},
         {QStringLiteral("ValidTo"), SoapValue::fromDouble(ValidTo)},
         {QStringLiteral("ProviderType"), SoapValue::fromInt(ProviderType)},
         {QStringLiteral("SubjectInfo"),
          SoapValue::array(QLatin1Char('{') + kNamespace + QLatin1Char('}') + TCertificateOIDRec::kTypeName,
                           std::move(items))}});
}

TUserCertificateInfo TUserCertificateInfo::fromSoap(const SoapValue &v)
{
    TUserCertificateInfo r;
    r.SerialNumber = v.field(u"SerialNumber").toString();
    r.PublicKey = v.field(u"PublicKey").toString();
    r.ValidFrom = v.field(u"ValidFrom").toDouble();
    r.ValidTo = v.field(u"ValidTo").toDouble();
    r.ProviderType = v.field(u"ProviderType").toInt();
    // Every member of the array is decoded as one OID record, whatever its element name, and the
    // order is kept. An array with no members leaves SubjectInfo empty.
    for (const SoapMember &m : v.field(u"SubjectInfo").members())
        r.SubjectInfo.push_back(TCertificateOIDRec::fromSoap(m.value));
    return r;
}

} // namespace tramelo::qelDSLServerIntf
