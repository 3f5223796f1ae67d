#pragma once

#include "platform/SoapClient.h"

namespace tramelo {

// Client of the notice-board service. Calls block until the reply is parsed;
// transport failures and faults are raised as exceptions.
class IZARNInfo {
public:
    static const QString kNamespace;      // urn:ZARNInfoIntf-IZARNInfo
    static const QString kActionTemplate; // urn:ZARNInfoIntf-IZARNInfo#%operationName%
    static const QString kEndpointPath;   // /soap/IZARNInfo

    explicit IZARNInfo(SoapClient &client) : m_client(client) {}

    // Sets up a client for the service at base address url (trimmed).
    static void configure(SoapClient &client, const QString &url);

    // Request: the application's software identifier. True: Response holds
    // the notices, one per line (LF); false: the service refused and
    // Response is the reason.
    bool GetNotices(const QString &Request, QString &Response);

private:
    SoapClient &m_client;
};

} // namespace tramelo
