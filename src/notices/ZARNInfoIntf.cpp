/*
 * Binds a SoapClient to the notice-board service and calls its one operation, GetNotices.
 * configure must run on the client before the call, because it sets the namespace, the action and
 * the endpoint.
 */
#include "notices/ZARNInfoIntf.h"

#include "platform/Errors.h"

namespace tramelo {

const QString IZARNInfo::kNamespace = QStringLiteral("urn:ZARNInfoIntf-IZARNInfo");
const QString IZARNInfo::kActionTemplate = QStringLiteral("urn:ZARNInfoIntf-IZARNInfo#%operationName%");
const QString IZARNInfo::kEndpointPath = QStringLiteral("/soap/IZARNInfo");

void IZARNInfo::configure(SoapClient &client, const QString &url)
{
    client.setInterfaceNamespace(kNamespace);
    client.setSoapActionTemplate(kActionTemplate);
    // Example: the url " base " becomes "base/soap/IZARNInfo". Surrounding blanks are dropped
    // before the path is added.
    client.setUrl(url.trimmed() + kEndpointPath);
}

bool IZARNInfo::GetNotices(const QString &Request, QString &Response)
{
    const SoapMessage reply =
        m_client.call(QStringLiteral("GetNotices"), {{QStringLiteral("Request"), SoapValue::fromString(Request)}});
    // The Response part is optional; when it is absent, the caller's string is left as it was.
    if (const SoapValue *v = reply.part(u"Response"))
        Response = v->toString();
    // A reply without a return part is raised as a parse error rather than read as false.
    const SoapValue *r = reply.part(u"return");
    if (!r)
        throw SoapParseError(QStringLiteral("The reply of GetNotices has no result"));
    return r->toBool();
}

} // namespace tramelo
