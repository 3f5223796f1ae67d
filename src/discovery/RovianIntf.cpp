/*
 * Client side of the path-discovery SOAP interface: the interface's fixed names and one blocking
 * operation. The operation sends the software and menu identifiers and unpacks the reply's result
 * and its three text parts. configure must be applied to the SoapClient before an IRovianSrv built
 * on it makes calls; it sets no URL.
 */
#include "discovery/RovianIntf.h"

#include "platform/Errors.h"

namespace tramelo {

const QString IRovianSrv::kNamespace = QStringLiteral("urn:uRovianIntf-IRovianSrv");
const QString IRovianSrv::kSoapActionTemplate = QStringLiteral("urn:uRovianIntf-IRovianSrv#%operationName%");
const QString IRovianSrv::kTypesNamespace = QStringLiteral("urn:uRovianIntf");
const QString IRovianSrv::kResultName = QStringLiteral("return");
const QString IRovianSrv::kEndpointPath = QStringLiteral("/soap/IRovianSrv");
const QString IRovianSrv::kOperation = QStringLiteral("GetDllPathAndMenu");

const QList<IRovianSrv::RegisteredType> &IRovianSrv::registeredTypes()
{
    // Built once on the first call and shared by every later caller.
    static const QList<RegisteredType> types = {{QStringLiteral("TArrayOfPath"), kTypesNamespace}};
    return types;
}

void IRovianSrv::configure(SoapClient &client)
{
    client.setInterfaceNamespace(kNamespace);
    client.setSoapActionTemplate(kSoapActionTemplate);
}

bool IRovianSrv::GetDllPathAndMenu(const QString &SoftwareID, const QString &MenuID, QString &Menu, QString &Paths,
                                   QString &Msg)
{
    const SoapMessage reply = m_client.call(kOperation, {
        {QStringLiteral("SoftwareID"), SoapValue::fromString(SoftwareID)},
        {QStringLiteral("MenuID"), SoapValue::fromString(MenuID)},
    });
    // The result is looked up by its declared name first, then as the reply's result; if neither
    // is present, parsing fails.
    const SoapValue *result = reply.part(kResultName);
    if (!result)
        result = reply.result();
    if (!result)
        throw SoapParseError(QStringLiteral("The reply of %1 carries no result").arg(kOperation));
    // A missing Menu, Paths or Msg part reads as an empty string. All three outputs are
    // overwritten even when the result is false.
    const auto text = [&reply](const char16_t *name) {
        const SoapValue *v = reply.part(QStringView(name));
        return v ? v->toString() : QString();
    };
    Menu = text(u"Menu");
    Paths = text(u"Paths");
    Msg = text(u"Msg");
    return result->toBool();
}

} // namespace tramelo
