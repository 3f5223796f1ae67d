#pragma once

#include "platform/SoapClient.h"

namespace tramelo {

// Client of the update service. Each call blocks until the reply is parsed;
// transport failures and faults are raised as exceptions. Var parameters are
// sent and read back from the reply (left as they were when the reply lacks
// them).
class IUpdateSrv {
public:
    static const QString kNamespace;    // urn:UpdateSrvIntf-IUpdateSrv
    static const QString kEndpointPath; // /soap/IUpdateSrv

    explicit IUpdateSrv(SoapClient &client) : m_client(client) {}

    // Sets up a client for the service at base address serverPath.
    static void configure(SoapClient &client, const QString &serverPath);

    int CheckVersion(const QString &strModuleName, const QString &strVersion, int iBaseType, int iSection,
                     QString &strErrMsg, int &iErrCode);
    int CheckVersionNew(const QString &strSoftwareID, const QString &strVersion, QString &strErrMsg, int &iErrCode);
    QString GetDownloadLink(const QString &strModuleName, int iSection, QString &strErrMsg, int &iErrCode);
    QString GetDownloadLinkNew(const QString &strSoftwareID, QString &strErrMsg, int &iErrCode);

private:
    SoapClient &m_client;
};

} // namespace tramelo
