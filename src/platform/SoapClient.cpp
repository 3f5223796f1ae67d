#include "platform/SoapClient.h"

#include "platform/Errors.h"

namespace tramelo {

QString SoapClient::soapActionFor(const QString &operation) const
{
    if (m_actionTemplate.isEmpty())
        return m_ns + QLatin1Char('#') + operation;
    QString action = m_actionTemplate;
    action.replace(QLatin1String("%operationName%"), operation);
    return action;
}

void SoapClient::setProxy(const QString &proxy, const QString &user, const QString &password)
{
    m_http.proxy = proxy;
    m_http.proxyUser = user;
    m_http.proxyPassword = password;
}

QByteArray SoapClient::buildRequest(const QString &operation, const std::vector<SoapParam> &params) const
{
    return SoapCodec::writeRequest(m_ns, operation, params);
}

SoapMessage SoapClient::call(const QString &operation, const std::vector<SoapParam> &params) const
{
    const QByteArray request = buildRequest(operation, params);
    const HttpTransport::Headers headers = {
        {"Content-Type", "text/xml; charset=\"utf-8\""},
        {"SOAPAction", '"' + soapActionFor(operation).toUtf8() + '"'},
    };
    HttpReply reply = HttpTransport::post(m_url, request, headers, m_http, m_cancel);

    const auto statusError = [&reply] {
        const QString reason = QString::fromUtf8(reply.reasonPhrase).trimmed();
        return TransportError(reply.status, reason.isEmpty() ? QStringLiteral("HTTP error %1").arg(reply.status) : reason);
    };
    if (reply.status != 200 && reply.status != 500)
        throw statusError();
    if (reply.body.isEmpty()) {
        if (reply.status == 500)
            throw statusError();
        throw SoapParseError(QStringLiteral("The server sent an empty reply"));
    }
    if (m_afterExecute)
        m_afterExecute(operation, reply.body);
    if (reply.status == 500) {
        try {
            return SoapCodec::read(reply.body);
        } catch (const SoapParseError &) {
            throw statusError();
        }
    }
    return SoapCodec::read(reply.body);
}

} // namespace tramelo
