/*
 * Wraps the four operations of the update service as blocking SOAP calls through a shared
 * SoapClient. configure must run on the client first: it sets the interface namespace, an empty
 * SOAPAction template and the endpoint address. Each operation sends every argument by name, with
 * the var pair strErrMsg and iErrCode going out at their current values. It then copies those two
 * back from the reply through readBack and converts the reply's result, falling back to 0 or an
 * empty string when the reply has none.
 */
#include "update/UpdateSrvIntf.h"

namespace tramelo {

const QString IUpdateSrv::kNamespace = QStringLiteral("urn:UpdateSrvIntf-IUpdateSrv");
const QString IUpdateSrv::kEndpointPath = QStringLiteral("/soap/IUpdateSrv");

namespace {

// Copies a reply part into its var argument only when the reply carries it. A reply without
// strErrMsg leaves the caller's text as it was, and likewise for iErrCode.
void readBack(const SoapMessage &reply, QString &strErrMsg, int &iErrCode)
{
    if (const SoapValue *v = reply.part(u"strErrMsg"))
        strErrMsg = v->toString();
    if (const SoapValue *v = reply.part(u"iErrCode"))
        iErrCode = v->toInt();
}

} // namespace

void IUpdateSrv::configure(SoapClient &client, const QString &serverPath)
{
    client.setInterfaceNamespace(kNamespace);
    client.setSoapActionTemplate({});
    // Plain concatenation: the base is used as given, so a serverPath ending in a slash yields two
    // slashes before soap.
    client.setUrl(serverPath + kEndpointPath);
}

int IUpdateSrv::CheckVersion(const QString &strModuleName, const QString &strVersion, int iBaseType, int iSection,
                             QString &strErrMsg, int &iErrCode)
{
    // Part names must match the service's parameter names exactly; the var parameters go out too,
    // carrying whatever the caller passed in.
    const SoapMessage reply = m_client.call(QStringLiteral("CheckVersion"),
                                            {{QStringLiteral("strModuleName"), SoapValue::fromString(strModuleName)},
                                             {QStringLiteral("strVersion"), SoapValue::fromString(strVersion)},
                                             {QStringLiteral("iBaseType"), SoapValue::fromInt(iBaseType)},
                                             {QStringLiteral("iSection"), SoapValue::fromInt(iSection)},
                                             {QStringLiteral("strErrMsg"), SoapValue::fromString(strErrMsg)},
                                             {QStringLiteral("iErrCode"), SoapValue::fromInt(iErrCode)}});
    // The var parameters are read back before the result is looked at, so they are updated even
    // when the reply has no result.
    readBack(reply, strErrMsg, iErrCode);
    const SoapValue *r = reply.result();
    // A reply without a result gives 0, the same value an explicit 0 result would give.
    return r ? r->toInt() : 0;
}

int IUpdateSrv::CheckVersionNew(const QString &strSoftwareID, const QString &strVersion, QString &strErrMsg,
                                int &iErrCode)
{
    const SoapMessage reply = m_client.call(QStringLiteral("CheckVersionNew"),
                                            {{QStringLiteral("strSoftwareID"), SoapValue::fromString(strSoftwareID)},
                                             {QStringLiteral("strVersion"), SoapValue::fromString(strVersion)},
                                             {QStringLiteral("strErrMsg"), SoapValue::fromString(strErrMsg)},
                                             {QStringLiteral("iErrCode"), SoapValue::fromInt(iErrCode)}});
    readBack(reply, strErrMsg, iErrCode);
    const SoapValue *r = reply.result();
    return r ? r->toInt() : 0;
}

QString IUpdateSrv::GetDownloadLink(const QString &strModuleName, int iSection, QString &strErrMsg, int &iErrCode)
{
    const SoapMessage reply = m_client.call(QStringLiteral("GetDownloadLink"),
                                            {{QStringLiteral("strModuleName"), SoapValue::fromString(strModuleName)},
                                             {QStringLiteral("iSection"), SoapValue::fromInt(iSection)},
                                             {QStringLiteral("strErrMsg"), SoapValue::fromString(strErrMsg)},
                                             {QStringLiteral("iErrCode"), SoapValue::fromInt(iErrCode)}});
    readBack(reply, strErrMsg, iErrCode);
    const SoapValue *r = reply.result();
    // A reply without a result gives an empty QString, the same as an empty link.
    return r ? r->toString() : QString();
}

QString IUpdateSrv::GetDownloadLinkNew(const QString &strSoftwareID, QString &strErrMsg, int &iErrCode)
{
    const SoapMessage reply = m_client.call(QStringLiteral("GetDownloadLinkNew"),
                                            {{QStringLiteral("strSoftwareID"), SoapValue::fromString(strSoftwareID)},
                                             {QStringLiteral("strErrMsg"), SoapValue::fromString(strErrMsg)},
                                             {QStringLiteral("iErrCode"), SoapValue::fromInt(iErrCode)}});
    readBack(reply, strErrMsg, iErrCode);
    const SoapValue *r = reply.result();
    return r ? r->toString() : QString();
}

} // namespace tramelo
