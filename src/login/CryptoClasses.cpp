/*
 * Maps the signature-side records of the login service to and from SoapValue trees. Each record's
 * toSoap writes a structure named by its kTypeName in the CryptoClasses namespace, with one member
 * per field, and fromSoap reads the same member names back. Certificate attribute lists travel as
 * SOAP arrays of TCertificateOIDRec structures, built and read by the helpers in the anonymous
 * namespace. The member names on the two sides must stay identical, or a round trip loses the
 * value.
 */
#include "login/CryptoClasses.h"

namespace tramelo {

using CryptoClasses::kNamespace;

const QString TCertificateOIDRec::kTypeName = QStringLiteral("TCertificateOIDRec");
const QString TSignerCertificateData::kTypeName = QStringLiteral("TSignerCertificateData");
const QString TSignatureValidationStatus::kTypeName = QStringLiteral("TSignatureValidationStatus");
const QString ECryptoException::kTypeName = QStringLiteral("ECryptoException");

namespace {

// Takes the namespace as a parameter, so that array items and single records share one builder.
SoapValue oidRec(const QString &ns, const TCertificateOIDRec &r)
{
    return SoapValue::structure(TCertificateOIDRec::kTypeName, ns,
                                {{QStringLiteral("OIDName"), SoapValue::fromString(r.OIDName)},
                                 {QStringLiteral("OIDValue"), SoapValue::fromString(r.OIDValue)}});
}

TArrayOfCertificateOIDs oidsFromSoap(const SoapValue &v)
{
    TArrayOfCertificateOIDs out;
    // Reads the members in order, so the attributes keep the order they arrived in; an empty array
    // gives an empty vector.
    for (const SoapMember &m : v.members())
        out.push_back(TCertificateOIDRec::fromSoap(m.value));
    return out;
}

SoapValue certificateOIDsToSoap(const QString &typeNamespace, const TArrayOfCertificateOIDs &oids)
{
    std::vector<SoapValue> items;
    items.reserve(oids.size());
    for (const TCertificateOIDRec &r : oids)
        items.push_back(oidRec(typeNamespace, r));
    // The item type is the namespace-qualified name in braces; with kNamespace it reads
    // {urn:CryptoClasses}TCertificateOIDRec.
    return SoapValue::array(QLatin1Char('{') + typeNamespace + QLatin1Char('}') + TCertificateOIDRec::kTypeName,
                            std::move(items));
}

} // namespace

SoapValue TCertificateOIDRec::toSoap() const
{
    return oidRec(kNamespace, *this);
}

TCertificateOIDRec TCertificateOIDRec::fromSoap(const SoapValue &v)
{
    // Reads the two member names oidRec writes; the braces build the record in declaration order,
    // OIDName first.
    return {v.field(u"OIDName").toString(), v.field(u"OIDValue").toString()};
}

// Dates go as plain doubles, and both attribute lists go as arrays even when they are empty.
SoapValue TSignerCertificateData::toSoap() const
{
    return SoapValue::structure(kTypeName, kNamespace,
                                {{QStringLiteral("SerialNumber"), SoapValue::fromString(SerialNumber)},
                                 {QStringLiteral("PublicKey"), SoapValue::fromString(PublicKey)},
                                 {QStringLiteral("ValidFrom"), SoapValue::fromDouble(ValidFrom)},
                                 {QStringLiteral("ValidTo"), SoapValue::fromDouble(ValidTo)},
                                 {QStringLiteral("ProviderType"), SoapValue::fromInt(ProviderType)},
                                 {QStringLiteral("SubjectInfo"), certificateOIDsToSoap(kNamespace, SubjectInfo)},
                                 {QStringLiteral("IssuerInfo"), certificateOIDsToSoap(kNamespace, IssuerInfo)}});
}

TSignerCertificateData TSignerCertificateData::fromSoap(const SoapValue &v)
{
    TSignerCertificateData r;
    r.SerialNumber = v.field(u"SerialNumber").toString();
    r.PublicKey = v.field(u"PublicKey").toString();
    // Read as doubles, matching how toSoap writes them; no date conversion happens here.
    r.ValidFrom = v.field(u"ValidFrom").toDouble();
    r.ValidTo = v.field(u"ValidTo").toDouble();
    r.ProviderType = v.field(u"ProviderType").toInt();
    // Both lists go through oidsFromSoap, so each keeps its order and an empty array gives an
    // empty list.
    r.SubjectInfo = oidsFromSoap(v.field(u"SubjectInfo"));
    r.IssuerInfo = oidsFromSoap(v.field(u"IssuerInfo"));
    return r;
}

SoapValue TSignatureValidationStatus::toSoap() const
{
    // Writes eight members, the same names fromSoap reads back below.
    return SoapValue::structure(
        kTypeName, kNamespace,
        {{QStringLiteral("ProviderType"), SoapValue::fromInt(ProviderType)},
         {QStringLiteral("SigningDateTime"), SoapValue::fromDouble(SigningDateTime)},
         {QStringLiteral("IsValid"), SoapValue::fromBool(IsValid)},
         {QStringLiteral("VerificationStatus"), SoapValue::fromString(VerificationStatus)},
         {QStringLiteral("IsSignatureValid"), SoapValue::fromBool(IsSignatureValid)},
         {QStringLiteral("IsCertificateValid"), SoapValue::fromBool(IsCertificateValid)},
         {QStringLiteral("CertificatePublicKey"), SoapValue::fromString(CertificatePublicKey)},
         {QStringLiteral("SignatureValue"), SoapValue::fromString(SignatureValue)}});
}

TSignatureValidationStatus TSignatureValidationStatus::fromSoap(const SoapValue &v)
{
    TSignatureValidationStatus r;
    r.ProviderType = v.field(u"ProviderType").toInt();
    // The signing time stays a raw double, as toSoap wrote it.
    r.SigningDateTime = v.field(u"SigningDateTime").toDouble();
    r.IsValid = v.field(u"IsValid").toBool();
    r.VerificationStatus = v.field(u"VerificationStatus").toString();
    r.IsSignatureValid = v.field(u"IsSignatureValid").toBool();
    r.IsCertificateValid = v.field(u"IsCertificateValid").toBool();
    r.CertificatePublicKey = v.field(u"CertificatePublicKey").toString();
    r.SignatureValue = v.field(u"SignatureValue").toString();
    return r;
}

} // namespace tramelo
