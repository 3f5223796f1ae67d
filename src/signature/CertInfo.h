#pragma once

#include "signature/CryptoServiceClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

typedef struct asn1_string_st ASN1_TIME;
typedef struct x509_st X509;

namespace tramelo {

// A certificate or signature time as its fields, without a time zone, as the
// program shows such times; invalid when there is none.
QDateTime Asn1TimeFields(const ASN1_TIME *time);
// The certificate's DER encoding; empty when it cannot be encoded.
QByteArray X509Der(X509 *certificate);

// Maps the OIDs of one certificate profile to those of another; any other
// OID maps to itself.
QString MapCertOID(const QString &oid);

// One certificate described for display and lookup. Line lists hold
// "name=value" lines; their *String forms join them with CR LF.
class TCertInfo {
public:
    QByteArray CertRawData;
    QString CertName;
    QString SerialNumber;
    QString PublicKey;
    int PublicKeyLength = 0;
    QString PublicKeySHA1;
    QDateTime SigningTime, ValidFrom, ValidTo;
    int ProviderType = 0;
    QString SubjectString;
    QString IssuerString;
    QStringList SubjectOID, SubjectX500, IssuerOID, IssuerX500, ExtensionsOID;

    void Clear() { *this = TCertInfo(); }
    QString SubjectOIDString() const { return SubjectOID.join(QStringLiteral("\r\n")); }
    QString SubjectX500String() const { return SubjectX500.join(QStringLiteral("\r\n")); }
    QString IssuerOIDString() const { return IssuerOID.join(QStringLiteral("\r\n")); }
    QString IssuerX500String() const { return IssuerX500.join(QStringLiteral("\r\n")); }
    QString ExtensionsOIDString() const { return ExtensionsOID.join(QStringLiteral("\r\n")); }

    // The value of the first line named name (any case); empty when none.
    QString SubjectFieldByOIDName(const QString &name) const { return field(SubjectOID, name); }
    QString SubjectFieldByX500Name(const QString &name) const { return field(SubjectX500, name); }
    QString IssuerFieldByOIDName(const QString &name) const { return field(IssuerOID, name); }
    QString IssuerFieldByX500Name(const QString &name) const { return field(IssuerX500, name); }
    QString ExtensionFieldByOIDName(const QString &name) const { return field(ExtensionsOID, name); }

    // Fills the description from a DER X.509 certificate. Raises Error when
    // the certificate or one of its extensions cannot be decoded (the
    // description is then partly filled).
    void LoadFromX509(const QByteArray &der);
    // Fills the description from a crypto-service certificate; SigningTime
    // from verify when given.
    void LoadFromCryptoService(const TCertificateInfo &cert, const TVerifyInfo *verify = nullptr);

private:
    static QString field(const QStringList &lines, const QString &name);
};

} // namespace tramelo
