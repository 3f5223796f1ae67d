#pragma once

#include "login/CryptoClasses.h"
#include "login/LoginClasses.h"
#include "platform/SoapClient.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tramelo {

// Declarations of the login service family as the client registers them:
// namespaces, SOAPAction templates and every operation with its parameters in
// order. Only ILogin is called; the other two are declared for completeness.
struct InvokableParam {
    enum class Dir { In, Var, Out };
    QString name;
    QString type; // "xsd:string", "xsd:int", ... or a record's type name
    Dir dir = Dir::In;
};

struct InvokableOperation {
    QString name;
    std::vector<InvokableParam> params;
    QString resultType; // empty for procedures

    const InvokableParam *param(QStringView name) const; // letters' case ignored
};

struct InvokableInterface {
    QString name;
    QString ns;
    // Empty means the namespace + "#" + operation.
    QString soapActionTemplate;
    QString encoding;
    QString faultClass;
    std::vector<InvokableOperation> operations;

    QString soapActionFor(const QString &operation) const;
    const InvokableOperation *operation(QStringView name) const; // letters' case ignored
};

// A remotable record: XML type name, namespace and fields in order.
struct RemotableType {
    QString name;
    QString ns;
    QStringList fields;
};

class LoginInvRegistry {
public:
    static const std::vector<InvokableInterface> &interfaces();
    static const InvokableInterface *find(QStringView interfaceName);
    static const std::vector<RemotableType> &types();
    // First registered type of that name in that namespace; nullptr when none.
    static const RemotableType *type(QStringView name, QStringView ns);
};

// Client proxy of ILogin. Each call blocks until the reply is parsed; var
// records are sent as given and replaced by the service's version. Transport
// failures raise TransportError, faults of the service ELoginException (or
// SoapFault when the detail names no class).
class ILogin {
public:
    static const QString kNamespace;    // urn:LoginIntf-ILogin
    static const QString kEndpointPath; // /soap/ILoginSRV

    ILogin();
    // Endpoint: the trimmed base address + kEndpointPath.
    explicit ILogin(const QString &baseUrl);

    SoapClient &client() { return m_client; }
    void setBaseUrl(const QString &baseUrl);

    double GetServerDateTime();
    void LoginByPassword(const TAuthorisationData &AuthorisationData, TAuthorizedUserData &AuthorizedUserData);
    void GetTempKey(QString &TempKey);
    void GetServerUTCDateTime(double &ServerDateTime);
    void LoginByElectronicSignature(const TAuthorisationDataEDS &AuthorisationData,
                                    TAuthorizedUserData &AuthorizedUserData,
                                    TSignerCertificateData &SignerCertificateData);
    void GetTempCode(const QString &ALogin, const QString &APasswordHash, int &AIDTrader);
    void LogInBySMSCode(const TAuthorisationDataPhone &AuthorisationData, TAuthorizedUserData &AuthorizedUserData);

private:
    SoapMessage call(const QString &operation, const std::vector<SoapParam> &params);
    SoapClient m_client;
};

} // namespace tramelo
