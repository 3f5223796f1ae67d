#pragma once

#include "platform/HttpTransport.h"
#include "platform/SoapCodec.h"

#include <functional>

namespace tramelo {

// The SOAP client object of one remote interface: endpoint, proxy, transport
// options and an after-execute hook that may rewrite the reply bytes before
// they are parsed. One client belongs to one thread.
class SoapClient {
public:
    // Called with the operation name and the raw reply body; may replace it.
    using AfterExecute = std::function<void(const QString &operation, QByteArray &reply)>;

    SoapClient() = default;
    SoapClient(QString ns, QString url = {}) : m_ns(std::move(ns)), m_url(std::move(url)) {}

    const QString &url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    // Interface namespace of the operation elements.
    const QString &interfaceNamespace() const { return m_ns; }
    void setInterfaceNamespace(const QString &ns) { m_ns = ns; }
    // SOAPAction template; "%operationName%" is replaced by the operation.
    // Empty means namespace + "#" + operation.
    void setSoapActionTemplate(const QString &t) { m_actionTemplate = t; }
    QString soapActionFor(const QString &operation) const;

    HttpSettings &http() { return m_http; }
    const HttpSettings &http() const { return m_http; }
    void setProxy(const QString &proxy, const QString &user, const QString &password);

    void setAfterExecute(AfterExecute hook) { m_afterExecute = std::move(hook); }
    // Abandons a running call from another thread.
    void setCancelToken(CancelToken token) { m_cancel = std::move(token); }

    // Sends the request and returns the parsed reply. Statuses 200 and 500
    // carry a body to parse (a fault raises SoapFault); any other status, or a
    // 500 without a readable envelope, raises TransportError with that status.
    SoapMessage call(const QString &operation, const std::vector<SoapParam> &params) const;

    // The request bytes as call() would send them.
    QByteArray buildRequest(const QString &operation, const std::vector<SoapParam> &params) const;

private:
    QString m_ns;
    QString m_url;
    QString m_actionTemplate;
    HttpSettings m_http;
    AfterExecute m_afterExecute;
    CancelToken m_cancel;
};

} // namespace tramelo
