#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <vector>

namespace tramelo {

// A byte buffer with a position, as the crypto-service layer reads and writes
// its contents and signatures.
struct TMemoryStream {
    QByteArray Data;
    qint64 Position = 0;

    void Clear()
    {
        Data.clear();
        Position = 0;
    }
    // Writes at the position, growing the buffer as needed.
    void Write(const QByteArray &bytes);
    QByteArray Rest() const { return Data.mid(Position); }
};

// One certificate as the crypto service describes it. Texts have passed
// through the ANSI code page; a date that is absent is a null QDateTime.
class TCertificateInfo {
public:
    QString IDCertificate;
    QDateTime ValidFrom, ValidTo;
    QString SubjectCommonName, SubjectOrganizationName, SubjectCountryName, SubjectRegion, SubjectDistrict, SubjectCity,
        SubjectStreet, SubjectZip, SubjectTitle, SubjectOrganizationUnit, SubjectSurName, SubjectSubjectName, UNP,
        PassportSerial, PassportInfo, SubjectCredentialDocum, SubjectCredentialNum;
    QDateTime SubjectCredentialDate, SubjectCredentialDateBegin, SubjectCredentialDateEnd;
    QString IssuerCommonName, IssuerOrganizationName, IssuerCountryName, IssuerRegion, IssuerCity, IssuerStreet,
        IssuerMail, IssuerKeyldentifier, SubjectType, KeyUsage, Keyldentifier, ExtendedKeyUsage, PublicKey,
        IncorporationForm;
    bool IsCanBeVisitor = false;

    // Composed on each read from the name, organisation, validity and issuer.
    QString CertSubjectName() const;
};

// Slots may be empty (nullptr) when the service announced more certificates
// than it sent.
using TArrayCertificateInfo = std::vector<std::unique_ptr<TCertificateInfo>>;

class TVerifyInfo {
public:
    bool CertificateValid = false;
    QString CertificateValidDescription;
    bool SignatureValid = false;
    QString SignatureValidDescription;
    QDateTime SigningDate;
};

// Package type bytes, one per operation; kAnyReply is accepted for any.
namespace CryptoPackage {
constexpr char kList = 0x61, kSign = 0x62, kVerify = 0x63, kEnvelop = 0x64, kCreateIAP = 0x65, kAnyReply = 0x60;
// Longest reply document accepted; a longer announced length fails like a
// broken package rather than allocating what a peer asks for.
constexpr quint32 kMaxReplyLength = 64u * 1024 * 1024;
} // namespace CryptoPackage

class TTimeManager {
public:
    // "2023-10-2T6:51:7Z": no leading zeros, years clamped to 2000..2127.
    static QString FormattedTimeForCS(const QDateTime &dataTime);
    static QString ConvertWithoutColon(const QDateTime &dataTime);
    // ADateFormat is "yyyy-mm-dd" or "dd-mm-yyyy". Empty text gives a null
    // date-time; text that does not parse raises Error.
    static QDateTime ConvertDateTimeStringToTDateTime(const QString &strDateTime, const QString &ADateFormat);
};

class TBase64Converter {
public:
    static bool EncodePointerToBase64(const char *Input, qint64 dwLength, QByteArray &szBase64StringZ,
                                      QString &AErrorMessage);
    static bool EncodeMemoryStreamToBase64(const TMemoryStream &InputMemoryStream, QByteArray &szOutBase64String,
                                           QString &AErrorMessage);
    static bool EncodeFileToBase64(const QString &strInPathToFie, QByteArray &szOutBase64String,
                                   QString &AErrorMessage);
    static bool DecodeMemoryStreamFromBase64(const TMemoryStream &InputMemoryStream, TMemoryStream &OutputMemoryStream,
                                             QString &AErrorMessage);
};

// Builds one request document and its package.
class TRequestsCreatorForCS {
public:
    TRequestsCreatorForCS();
    void CreateBufForSignCertificateList();
    void CreateBufForAllCertificateList();
    void CreateBufForCryptCertificateList();
    void CreateBufForSignString(const QString &AIDCertificate, const QString &APassword, const QDateTime &ANow,
                                const QByteArray &strForSigned);
    void CreateBufForVerifySignature(const QByteArray &strContentInBase64, const TMemoryStream &ASignature);
    void CreateBufForEnvelopSubscriberString(const QString &AIDCertificate, const QString &APassword,
                                             const QDateTime &ANow, const QByteArray &strForSigned);
    void CreateBufForCreateIapString(const QByteArray &strForSoap);
    const QByteArray &BufferForPackage() const { return m_bufferForPackage; }
    qint64 SizeBufferForPackage() const { return m_bufferForPackage.size(); }

private:
    void listRequest(const char *mask);
    void addChild(const char *name, const QString &text, bool base64Attr = false);
    void finish(char type, const char *operation);

    pugi::xml_document m_xmlDocument;
    pugi::xml_node m_rootNode;
    QByteArray m_bufferForXml;
    QByteArray m_bufferForPackage;
};

// One request and one reply over one TCP connection.
class TWinsockNetworkManager {
public:
    TWinsockNetworkManager(const QString &host, int port, int timeoutForSendInSec, int timeoutForReciveInSec);
    bool SendRequstAndReciveResponse(char bExpectedPackage, const QByteArray &bufForSend, QString &AErrorMessage);
    const QByteArray &XmlBufferFromCS() const { return m_recivXmlBuffer; }
    qint64 SizeXmlBufferFromCS() const { return m_recivXmlBuffer.size(); }

private:
    QString m_host;
    int m_port;
    int m_dwSendTimeout;   // milliseconds
    int m_dwReciveTimeout; // milliseconds
    QByteArray m_recivXmlBuffer;
};

class TResponseManager {
public:
    bool XmlBufWithCertificatesToCertificateList(const QByteArray &xml, TArrayCertificateInfo &ACetificateList,
                                                 QString &AErrorMessage);
    bool GetSignatureAndCertificateInfoFromXmlBuff(const QByteArray &xml, TMemoryStream &ASignature,
                                                   TCertificateInfo &ACertificateInfo, QString &AErrorMessage);
    bool GetSoapFromXmlBuff(const QByteArray &xml, TMemoryStream &ASoap, QString &AErrorMessage);
    bool GetIapFromXmlBuff(const QByteArray &xml, TMemoryStream &AIap, QString &ASignPublicKey,
                           QString &ACrptPublicKey, QString &AErrorMessage);
    bool GetVerifyInfoAndCertificateInfoFromXmlBuff(const QByteArray &xml, TVerifyInfo &AVerifyInfo,
                                                    TCertificateInfo &ACertificateInfo, QString &AErrorMessage);

    // The certificate element's values into info (raises on an unparsable date).
    static void ParseCertificate(pugi::xml_node certificate, TCertificateInfo &info);
};

// The operations end to end; one object serves one operation.
class TCryptoOperation {
public:
    TCryptoOperation(const QString &hostCriptoservise, int portCryptoservise, int sendTimeout, int reciveTimeout);

    bool GetCertificateList(TArrayCertificateInfo &ACetificateList, QString &AErrorMessage);
    bool SignStream(const QString &AIDCertificate, const QString &APassword, const QDateTime &ANow,
                    const TMemoryStream &AContent, TMemoryStream &ASignature, TCertificateInfo &ACertificateInfo,
                    QString &AErrorMessage);
    bool SignFile(const QString &AIDCertificate, const QString &APassword, const QDateTime &ANow,
                  const QString &AFileName, TMemoryStream &ASignature, TCertificateInfo &ACertificateInfo,
                  QString &AErrorMessage);
    bool VerifySignature(const TMemoryStream &AContent, const TMemoryStream &ASignature, TVerifyInfo &AVerifyInfo,
                         TCertificateInfo &ACertificateInfo, QString &AErrorMessage);
    bool EnvelopSubscriberStream(const QString &AIDCertificate, const QString &APassword, const QDateTime &ANow,
                                 const TMemoryStream &ASubscriber, TMemoryStream &ASoap, QString &AErrorMessage);
    bool EnvelopSubscriberFile(const QString &AIDCertificate, const QString &APassword, const QDateTime &ANow,
                               const QString &ASubscriberFileName, TMemoryStream &ASoap, QString &AErrorMessage);
    bool CreateIAPFromStream(const TMemoryStream &ASoap, TMemoryStream &AIap, QString &ASignPublicKey,
                             QString &ACrptPublicKey, QString &AErrorMessage);
    bool CreateIAPFromFile(const QString &ASoapFileName, TMemoryStream &AIap, QString &ASignPublicKey,
                           QString &ACrptPublicKey, QString &AErrorMessage);

private:
    bool signBase64(const QString &id, const QString &password, const QDateTime &now, const QByteArray &base64,
                    TMemoryStream &signature, TCertificateInfo &info, QString &error);
    bool envelopBase64(const QString &id, const QString &password, const QDateTime &now, const QByteArray &base64,
                       TMemoryStream &soap, QString &error);
    bool iapBase64(const QByteArray &base64, TMemoryStream &iap, QString &signKey, QString &crptKey, QString &error);

    QString m_hostCS;
    int m_portCS;
    int m_sendTimeout;
    int m_reciveTimeout;
    TRequestsCreatorForCS m_requestCreator;
};

// The facade's entry points: a fresh operation per call.
bool GetCertificateListFromCS(const QString &host, int port, int sendTimeout, int reciveTimeout,
                              TArrayCertificateInfo &ACetificateList, QString &AErrorMessage);
bool SignStreamByCS(const QString &host, int port, int sendTimeout, int reciveTimeout, const QString &AIDCertificate,
                    const QString &APassword, const QDateTime &ANow, const TMemoryStream &AContent,
                    TMemoryStream &ASignature, TCertificateInfo &ACertificateInfo, QString &AErrorMessage);
bool VerifySignatureByCS(const QString &host, int port, int sendTimeout, int reciveTimeout,
                         const TMemoryStream &AContent, const TMemoryStream &ASignature, TVerifyInfo &AVerifyInfo,
                         TCertificateInfo &ACertificateInfo, QString &AErrorMessage);
bool CreateIAPByCS(const QString &host, int port, int sendTimeout, int reciveTimeout, const TMemoryStream &ASoap,
                   TMemoryStream &AIap, QString &ASignPublicKey, QString &ACrptPublicKey, QString &AErrorMessage);

} // namespace tramelo
