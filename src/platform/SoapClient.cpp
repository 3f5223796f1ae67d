/*
 * Performs one SOAP RPC call. It builds the envelope through SoapCodec and posts it with
 * HttpTransport, using the client's settings and cancel token. The after-execute hook may inspect
 * or replace the reply body. The reply is then parsed, and HTTP statuses that carry no usable
 * envelope become errors.
 */
#include "platform/SoapClient.h"

#include "platform/Errors.h"

namespace tramelo {

QString SoapClient::soapActionFor(const QString &operation) const
{
    // With namespace "urn:Svc", operation "Get" and no template, the action is "urn:Svc#Get". A
    // template has every placeholder replaced.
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
        // An empty reason phrase becomes, for example, "HTTP error 503".
        return TransportError(reply.status, reason.isEmpty() ? QStringLiteral("HTTP error %1").arg(reply.status) : reason);
    };
    if (reply.status != 200 && reply.status != 500)
        throw statusError();
    // An empty 200 reply is a parse error; an empty 500 reply reports its HTTP status instead.
    if (reply.body.isEmpty()) {
        if (reply.status == 500)
            throw statusError();
        throw SoapParseError(QStringLiteral("The server sent an empty reply"));
    }
    if (reply.status == 500) {
        // A body that is no SOAP envelope (an error page) reports the status,
        // whether the hook or the parser finds it unreadable.
        try {
            if (m_afterExecute)
                m_afterExecute(operation, reply.body);
            return SoapCodec::read(std::move(reply.body));
        } catch (const SoapFault &) {
            throw;
        } catch (const AbortError &) {
            throw;
        } catch (const Error &) {
            throw statusError();
        }
    }
    if (m_afterExecute)
        m_afterExecute(operation, reply.body);
    // The reply's own buffer is parsed in place, not copied.
    return SoapCodec::read(std::move(reply.body));
}

} // namespace tramelo
