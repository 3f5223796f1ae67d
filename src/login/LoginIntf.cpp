/*
 * Describes three login interfaces and the remotable records they use, and implements the ILogin
 * proxy that calls the first of them through a SoapClient. The registry tables are built once, on
 * their first request, inside function-local statics, so the pointers returned by the lookups stay
 * valid for the rest of the process. Interface, operation and parameter lookups ignore letters'
 * case; type lookups match exactly on name and namespace. Each proxy method sends its arguments as
 * named parts in declaration order, then copies the var parts of the reply back into the caller's
 * variables, and faults whose detail names the login fault class are rethrown as ELoginException.
 */
#include "login/LoginIntf.h"

#include "login/qelDSLServerIntf.h"

namespace tramelo {

const QString ILogin::kNamespace = QStringLiteral("urn:LoginIntf-ILogin");
const QString ILogin::kEndpointPath = QStringLiteral("/soap/ILoginSRV");

// ------------------------------------------------------------------ registry

const InvokableParam *InvokableOperation::param(QStringView n) const
{
    // Linear scan in declaration order; the first parameter whose name matches, ignoring case, is
    // returned, and nullptr when none does.
    for (const InvokableParam &p : params) {
        if (QStringView(p.name).compare(n, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

QString InvokableInterface::soapActionFor(const QString &operation) const
{
    // Without a template the action is namespace, "#", operation; for ILogin's GetTempKey that
    // gives "urn:LoginIntf-ILogin#GetTempKey".
    if (soapActionTemplate.isEmpty())
        return ns + QLatin1Char('#') + operation;
    QString action = soapActionTemplate;
    // Every occurrence of the placeholder is replaced; a template without it would give one action
    // for all operations.
    action.replace(QLatin1String("%operationName%"), operation);
    return action;
}

const InvokableOperation *InvokableInterface::operation(QStringView n) const
{
    // First match wins, ignoring letters' case; nullptr when the interface has no such operation.
    for (const InvokableOperation &op : operations) {
        if (QStringView(op.name).compare(n, Qt::CaseInsensitive) == 0)
            return &op;
    }
    return nullptr;
}

namespace {

using D = InvokableParam::Dir;
// XML Schema names used as the type of scalar parameters and results; records use their own
// kTypeName instead.
const QString kString = QStringLiteral("xsd:string");
const QString kInt = QStringLiteral("xsd:int");
const QString kDouble = QStringLiteral("xsd:double");
const QString kBoolean = QStringLiteral("xsd:boolean");

// Each builder returns the operation's name, its parameters in the order they travel with their
// direction, and its result type, where an empty result type marks a procedure.
InvokableOperation loginByPassword()
{
    return {QStringLiteral("LoginByPassword"),
            {{QStringLiteral("AuthorisationData"), TAuthorisationData::kTypeName, D::In},
             {QStringLiteral("AuthorizedUserData"), TAuthorizedUserData::kTypeName, D::Var}},
            {}};
}

InvokableOperation loginByElectronicSignature()
{
    return {QStringLiteral("LoginByElectronicSignature"),
            {{QStringLiteral("AuthorisationData"), TAuthorisationDataEDS::kTypeName, D::In},
             {QStringLiteral("AuthorizedUserData"), TAuthorizedUserData::kTypeName, D::Var},
             {QStringLiteral("SignerCertificateData"), TSignerCertificateData::kTypeName, D::Var}},
            {}};
}

// The login and password hash go in; the trader identifier comes back through the var part
// AIDTrader.
InvokableOperation getTempCode()
{
    return {QStringLiteral("GetTempCode"),
            {{QStringLiteral("ALogin"), kString, D::In},
             {QStringLiteral("APasswordHash"), kString, D::In},
             {QStringLiteral("AIDTrader"), kInt, D::Var}},
            {}};
}

InvokableOperation logInBySMSCode()
{
    return {QStringLiteral("LogInBySMSCode"),
            {{QStringLiteral("AuthorisationData"), TAuthorisationDataPhone::kTypeName, D::In},
             {QStringLiteral("AuthorizedUserData"), TAuthorizedUserData::kTypeName, D::Var}},
            {}};
}

InvokableOperation getTempKey()
{
    // The key is a var part: sent with the caller's value and replaced by the service's one.
    return {QStringLiteral("GetTempKey"), {{QStringLiteral("TempKey"), kString, D::Var}}, {}};
}

InvokableOperation getServerUTCDateTime()
{
    return {QStringLiteral("GetServerUTCDateTime"), {{QStringLiteral("ServerDateTime"), kDouble, D::Var}}, {}};
}

// Among ILogin's operations this is the only one returning a function result instead of var parts.
InvokableOperation getServerDateTime()
{
    return {QStringLiteral("GetServerDateTime"), {}, kDouble};
}

// Shared by LogInTrader as is and by LogInByEDS, which appends UserCertificateInfo to its own
// copy.
std::vector<InvokableParam> traderLoginParams()
{
    return {{QStringLiteral("TempKey"), kString, D::In},
            {QStringLiteral("TempKeySignature"), kString, D::In},
            {QStringLiteral("TraderData"), qelDSLServerIntf::TTraderData::kTypeName, D::Var},
            {QStringLiteral("UserTraderData"), qelDSLServerIntf::TUserTraderData::kTypeName, D::Var}};
}

} // namespace

const std::vector<InvokableInterface> &LoginInvRegistry::interfaces()
{
    // The lambda runs once; C++ initialises a function-local static exactly once even when first
    // calls race, so every caller gets the same table.
    static const std::vector<InvokableInterface> all = [] {
        const QString utf8 = QStringLiteral("utf-8");
        const QString fault = ELoginException::kTypeName;
        // A copy, so appending UserCertificateInfo does not change the list LogInTrader gets.
        std::vector<InvokableParam> byEds = traderLoginParams();
        byEds.push_back({QStringLiteral("UserCertificateInfo"), qelDSLServerIntf::TUserCertificateInfo::kTypeName, D::Var});
        // ILogin gives an empty template, so its actions come from its namespace; the other two
        // interfaces give explicit templates with the operation placeholder.
        return std::vector<InvokableInterface>{
            {QStringLiteral("ILogin"),
             ILogin::kNamespace,
             {},
             utf8,
             fault,
             {getServerDateTime(), loginByPassword(), getTempKey(), getServerUTCDateTime(),
              loginByElectronicSignature(), getTempCode(), logInBySMSCode()}},
            {QStringLiteral("ILoginSRV"),
             QStringLiteral("urn:uLoginSrvIntf-ILoginSrv"),
             QStringLiteral("urn:uLoginSrvIntf-ILoginSrv#%operationName%"),
             utf8,
             fault,
             {getServerDateTime(),
              {QStringLiteral("GetLoginTicket"),
               {{QStringLiteral("Request"), kString, D::In}, {QStringLiteral("Response"), kString, D::Var}},
               kBoolean},
              loginByPassword()}},
            {QStringLiteral("ILoginDS"),
             QStringLiteral("urn:qelDSLServerIntf-IDSLogin"),
             QStringLiteral("urn:qelDSLServerIntf-IDSLogin#%operationName%"),
             utf8,
             fault,
             {getTempKey(),
              getServerUTCDateTime(),
              {QStringLiteral("LogInTrader"), traderLoginParams(), {}},
              {QStringLiteral("LogInByEDS"), byEds, {}},
              loginByElectronicSignature(),
              getTempCode(),
              logInBySMSCode(),
              {QStringLiteral("LogInByTelephone"),
               {{QStringLiteral("AIDTrader"), kInt, D::In},
                {QStringLiteral("ASmsCode"), kString, D::In},
                {QStringLiteral("ATraderData"), qelDSLServerIntf::TTraderData::kTypeName, D::Var},
                {QStringLiteral("AUserTraderData"), qelDSLServerIntf::TUserTraderData::kTypeName, D::Var}},
               {}}}},
        };
    }();
    // A reference into the static table, valid for the process's lifetime.
    return all;
}

const InvokableInterface *LoginInvRegistry::find(QStringView interfaceName)
{
    // The first interface whose name matches, ignoring letters' case; nullptr when none.
    for (const InvokableInterface &i : interfaces()) {
        if (QStringView(i.name).compare(interfaceName, Qt::CaseInsensitive) == 0)
            return &i;
    }
    return nullptr;
}

const std::vector<RemotableType> &LoginInvRegistry::types()
{
    static const std::vector<RemotableType> all = [] {
        const QString login = LoginClasses::kNamespace;
        const QString crypto = CryptoClasses::kNamespace;
        const QString dsl = qelDSLServerIntf::kNamespace;
        // Field names are read from the members a default record's toSoap() writes, so each list
        // follows exactly the fields and order toSoap produces.
        const auto names = [](const SoapValue &record) {
            QStringList fields;
            for (const SoapMember &m : record.members())
                fields.append(m.name);
            return fields;
        };
        // Fault classes and arrays register without fields. TCertificateOIDRec and
        // TArrayOfCertificateOIDs each appear under two namespaces, so a lookup needs both name
        // and namespace to tell them apart.
        return std::vector<RemotableType>{
            {TAuthorisationData::kTypeName, login, names(TAuthorisationData().toSoap())},
            {TAuthorisationDataEDS::kTypeName, login, names(TAuthorisationDataEDS().toSoap())},
            {TAuthorizedUserData::kTypeName, login, names(TAuthorizedUserData().toSoap())},
            {TAuthorisationDataPhone::kTypeName, login, names(TAuthorisationDataPhone().toSoap())},
            {ELoginException::kTypeName, login, {}},
            {TCertificateOIDRec::kTypeName, crypto, names(TCertificateOIDRec().toSoap())},
            {QStringLiteral("TArrayOfCertificateOIDs"), crypto, {}},
            {TSignerCertificateData::kTypeName, crypto, names(TSignerCertificateData().toSoap())},
            {TSignatureValidationStatus::kTypeName, crypto, names(TSignatureValidationStatus().toSoap())},
            {ECryptoException::kTypeName, crypto, {}},
            {qelDSLServerIntf::TUserTraderData::kTypeName, dsl, names(qelDSLServerIntf::TUserTraderData().toSoap())},
            {qelDSLServerIntf::TTraderData::kTypeName, dsl, names(qelDSLServerIntf::TTraderData().toSoap())},
            {qelDSLServerIntf::TUserCertificateInfo::kTypeName, dsl,
             names(qelDSLServerIntf::TUserCertificateInfo().toSoap())},
            {qelDSLServerIntf::TCertificateOIDRec::kTypeName, dsl, names(qelDSLServerIntf::TCertificateOIDRec().toSoap())},
            {QStringLiteral("TArrayOfCertificateOIDs"), dsl, {}},
        };
    }();
    // A reference into the static table, built on the first call like interfaces().
    return all;
}

const RemotableType *LoginInvRegistry::type(QStringView name, QStringView ns)
{
    for (const RemotableType &t : types()) {
        // Exact, case-sensitive comparison of both name and namespace, unlike the interface and
        // operation lookups.
        if (t.name == name && t.ns == ns)
            return &t;
    }
    return nullptr;
}

// ------------------------------------------------------------------- ILogin

namespace {

// A var record: replaced by the answer's version; nil in the answer empties
// it; a reply without the part leaves it as sent.
template <typename Record>
void readVar(const SoapMessage &reply, QStringView name, Record &record)
{
    // The record is assigned only after fromSoap has returned, so a parse that throws leaves the
    // caller's record as it was sent.
    if (const SoapValue *v = reply.part(name))
        record = v->isNull() ? Record() : Record::fromSoap(*v);
}

} // namespace

// The SoapClient is created with ILogin's namespace; this constructor sets no endpoint of its own.
ILogin::ILogin() : m_client(kNamespace) {}

ILogin::ILogin(const QString &baseUrl) : ILogin()
{
    // Delegates first, so the client exists before its address is set.
    setBaseUrl(baseUrl);
}

void ILogin::setBaseUrl(const QString &baseUrl)
{
    m_client.setUrl(baseUrl.trimmed() + kEndpointPath);
}

SoapMessage ILogin::call(const QString &operation, const std::vector<SoapParam> &params)
{
    try {
        // Returning inside the try confines the fault mapping below to failures of this call.
        return m_client.call(operation, params);
    } catch (const SoapFault &f) {
        // The detail must equal the fault class name as a whole string; any other fault, and every
        // exception that is not a SoapFault, passes through unchanged.
        if (f.detail() == ELoginException::kTypeName)
            throw ELoginException(f);
        // A bare throw rethrows the caught object itself, keeping its dynamic type for callers.
        throw;
    }
}

double ILogin::GetServerDateTime()
{
    const SoapMessage reply = call(QStringLiteral("GetServerDateTime"), {});
    const SoapValue *result = reply.result();
    // A reply without a result part is treated as malformed rather than read as zero.
    if (!result)
        throw SoapParseError(QStringLiteral("The reply of GetServerDateTime holds no result"));
    return result->toDouble();
}

void ILogin::LoginByPassword(const TAuthorisationData &AuthorisationData, TAuthorizedUserData &AuthorizedUserData)
{
    // The var record is sent with its current contents as well as read back.
    const SoapMessage reply = call(QStringLiteral("LoginByPassword"),
                                   {{QStringLiteral("AuthorisationData"), AuthorisationData.toSoap()},
                                    {QStringLiteral("AuthorizedUserData"), AuthorizedUserData.toSoap()}});
    readVar(reply, u"AuthorizedUserData", AuthorizedUserData);
}

void ILogin::GetTempKey(QString &TempKey)
{
    // The caller's current key travels too, since the part is var.
    const SoapMessage reply = call(QStringLiteral("GetTempKey"), {{QStringLiteral("TempKey"), SoapValue::fromString(TempKey)}});
    // When the reply lacks the part, TempKey keeps the value the caller passed.
    if (const SoapValue *v = reply.part(u"TempKey"))
        TempKey = v->toString();
}

void ILogin::GetServerUTCDateTime(double &ServerDateTime)
{
    const SoapMessage reply = call(QStringLiteral("GetServerUTCDateTime"),
                                   {{QStringLiteral("ServerDateTime"), SoapValue::fromDouble(ServerDateTime)}});
    // A reply without ServerDateTime leaves the caller's value untouched.
    if (const SoapValue *v = reply.part(u"ServerDateTime"))
        ServerDateTime = v->toDouble();
}

void ILogin::LoginByElectronicSignature(const TAuthorisationDataEDS &AuthorisationData,
                                        TAuthorizedUserData &AuthorizedUserData,
                                        TSignerCertificateData &SignerCertificateData)
{
    const SoapMessage reply = call(QStringLiteral("LoginByElectronicSignature"),
                                   {{QStringLiteral("AuthorisationData"), AuthorisationData.toSoap()},
                                    {QStringLiteral("AuthorizedUserData"), AuthorizedUserData.toSoap()},
                                    {QStringLiteral("SignerCertificateData"), SignerCertificateData.toSoap()}});
    // The two var parts are read independently; one missing from the reply does not affect the
    // other.
    readVar(reply, u"AuthorizedUserData", AuthorizedUserData);
    readVar(reply, u"SignerCertificateData", SignerCertificateData);
}

void ILogin::GetTempCode(const QString &ALogin, const QString &APasswordHash, int &AIDTrader)
{
    const SoapMessage reply = call(QStringLiteral("GetTempCode"),
                                   {{QStringLiteral("ALogin"), SoapValue::fromString(ALogin)},
                                    {QStringLiteral("APasswordHash"), SoapValue::fromString(APasswordHash)},
                                    {QStringLiteral("AIDTrader"), SoapValue::fromInt(AIDTrader)}});
    // AIDTrader is overwritten only when the reply carries it.
    if (const SoapValue *v = reply.part(u"AIDTrader"))
        AIDTrader = v->toInt();
}

void ILogin::LogInBySMSCode(const TAuthorisationDataPhone &AuthorisationData, TAuthorizedUserData &AuthorizedUserData)
{
    const SoapMessage reply = call(QStringLiteral("LogInBySMSCode"),
                                   {{QStringLiteral("AuthorisationData"), AuthorisationData.toSoap()},
                                    {QStringLiteral("AuthorizedUserData"), AuthorizedUserData.toSoap()}});
    // Same var handling as the password login.
    readVar(reply, u"AuthorizedUserData", AuthorizedUserData);
}

} // namespace tramelo
