/*
 * Serves GetDllPathAndMenu by looking up the menu text and address lines stored for a SoftwareID
 * and MenuID pair in discovery_answers. Each reply has four parts: the result flag, Menu, Paths
 * and Msg. A refusal leaves Menu and Paths empty and gives its reason in Msg. Placeholders in the
 * stored paths are filled from the running server's base address and port.
 */
#include "exchange/RovianService.h"

#include "discovery/RovianIntf.h"

namespace tramelo::exchange {

const QString RovianService::kPath = QStringLiteral("/scripts/RovianSrv.dll/soap/IRovianSrv");

RovianService::RovianService(ExchangeServer &server, Database &db)
    : RpcService(QStringLiteral("IRovianSrv"), IRovianSrv::kNamespace, {kPath}), m_server(server), m_db(db)
{
    onRefusable(IRovianSrv::kOperation,
                [this](const SoapMessage &request, const ServiceRequest &raw) { return getDllPathAndMenu(request, raw); });
}

std::vector<SoapParam> RovianService::getDllPathAndMenu(const SoapMessage &request, const ServiceRequest &raw)
{
    const auto answer = [](bool ok, const QString &menu, const QString &paths, const QString &msg) {
        return std::vector<SoapParam>{
            {IRovianSrv::kResultName, SoapValue::fromBool(ok)},
            {QStringLiteral("Menu"), SoapValue::fromString(menu)},
            {QStringLiteral("Paths"), SoapValue::fromString(paths)},
            {QStringLiteral("Msg"), SoapValue::fromString(msg)},
        };
    };
    // A refusal set on the raw request is returned before any lookup.
    if (raw.refusal)
        return answer(false, {}, {}, *raw.refusal);

    const auto text = [&request](const char16_t *name) {
        const SoapValue *v = request.part(QStringView(name));
        return v ? v->toString().trimmed() : QString();
    };
    const QString softwareId = text(u"SoftwareID");
    const QString menuId = text(u"MenuID");

    const ResultSet rows = m_db.query(
        QStringLiteral("SELECT menu, paths FROM discovery_answers WHERE software_id = ? AND menu_id = ?"),
        {softwareId, menuId});
    // When the pair has no match, a second query separates a known program asking for an unknown
    // menu from an unregistered program, and each gets its own message.
    if (rows.isEmpty()) {
        const bool knownSoftware = !m_db.scalar(QStringLiteral("SELECT 1 FROM discovery_answers WHERE software_id = ?"),
                                                {softwareId})
                                        .isNull();
        return answer(false, {}, {},
                      knownSoftware
                          ? QStringLiteral("Меню с идентификатором \"%1\" не найдено").arg(menuId)
                          : QStringLiteral("Программа с идентификатором \"%1\" не зарегистрирована в службе подключений")
                                .arg(softwareId));
    }

    const QString base = m_server.baseAddress();
    QString host = base.mid(int(qstrlen("http://")));
    host = host.left(host.lastIndexOf(QLatin1Char(':')));
    QString paths = rows.value(0, u"paths").toString();
    // Every {base}, {host} and {port} in the stored text is replaced. When several rows match,
    // only row 0 is used.
    paths.replace(QLatin1String("{base}"), base);
    paths.replace(QLatin1String("{host}"), host);
    paths.replace(QLatin1String("{port}"), QString::number(m_server.port()));
    return answer(true, rows.value(0, u"menu").toString(), paths, {});
}

} // namespace tramelo::exchange
