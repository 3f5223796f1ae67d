/*
 * Implements the IUpdateSrv SOAP service, which answers version checks and download-address
 * requests from the update_software and update_rules tables. The constructor registers four
 * operations. The "New" operations take a software id. The other two take a module name, which
 * softwareIdOfModule maps to a software id first. judge settles a version: a matching rule wins,
 * and otherwise compareVersions compares the version with the current one. downloadUrl looks up
 * the address and fills in the server's base address. Every operation returns a return value,
 * strErrMsg and iErrCode, all built by reply from one Verdict.
 */
#include "exchange/UpdateService.h"

#include "update/UpdateSrvIntf.h"

#include <QRegularExpression>

namespace tramelo::exchange {

const QString UpdateService::kPath = QStringLiteral("/soap/IUpdateSrv");

namespace {

// Reads a named part of the request as trimmed text. An absent part gives an empty string, which
// the callers then treat as an unknown program or a missing version.
QString text(const SoapMessage &request, QStringView name)
{
    const SoapValue *v = request.part(name);
    return v ? v->toString().trimmed() : QString();
}

// The reply of an operation with the var parameters strErrMsg and iErrCode.
std::vector<SoapParam> reply(SoapValue result, const UpdateService::Verdict &v)
{
    return {{QStringLiteral("return"), std::move(result)},
            {QStringLiteral("strErrMsg"), SoapValue::fromString(v.message)},
            {QStringLiteral("iErrCode"), SoapValue::fromInt(v.code)}};
}

QString unknownProgram(const QString &name)
{
    return QStringLiteral("Программа \"%1\" не зарегистрирована на сервере обновлений").arg(name);
}

} // namespace

// Both strings must be 1 to 9 digit groups joined by dots, so each part fits in an int. Parts are
// compared numerically, and a shorter list is padded with 0. Examples: "1.10" against "1.9" gives
// 1, and "1.2" against "1.2.0" gives 0.
int compareVersions(const QString &a, const QString &b, bool *ok)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    *ok = dotted.match(a).hasMatch() && dotted.match(b).hasMatch();
    if (!*ok)
        return 0;
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa[i].toInt() : 0;
        const int y = i < pb.size() ? pb[i].toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

UpdateService::UpdateService(ExchangeServer &server, Database &db)
    : RpcService(QStringLiteral("IUpdateSrv"), IUpdateSrv::kNamespace, {kPath}), m_server(server), m_db(db)
{
    // A refusal set on the raw request replaces the normal answer with code 1 and the refusal
    // text, and the database is not read.
    onRefusable(QStringLiteral("CheckVersionNew"), [this](const SoapMessage &request, const ServiceRequest &raw) {
        const Verdict v = raw.refusal ? Verdict{1, *raw.refusal}
                                      : judge(text(request, u"strSoftwareID"), text(request, u"strVersion"));
        return reply(SoapValue::fromInt(v.code), v);
    });
    // The module name is mapped to a software id by judgeByModule, so an unregistered module is
    // refused with its own name.
    onRefusable(QStringLiteral("CheckVersion"), [this](const SoapMessage &request, const ServiceRequest &raw) {
        const Verdict v = raw.refusal ? Verdict{1, *raw.refusal}
                                      : judgeByModule(text(request, u"strModuleName"), text(request, u"strVersion"));
        return reply(SoapValue::fromInt(v.code), v);
    });
    onRefusable(QStringLiteral("GetDownloadLinkNew"), [this](const SoapMessage &request, const ServiceRequest &raw) {
        // A default Verdict has code 0. downloadUrl overwrites it either way.
        Verdict v;
        QString url;
        if (raw.refusal)
            v = {1, *raw.refusal};
        else
            url = downloadUrl(text(request, u"strSoftwareID"), v);
        return reply(SoapValue::fromString(url), v);
    });
    onRefusable(QStringLiteral("GetDownloadLink"), [this](const SoapMessage &request, const ServiceRequest &raw) {
        Verdict v;
        QString url;
        if (raw.refusal) {
            v = {1, *raw.refusal};
        } else {
            const QString module = text(request, u"strModuleName");
            const QString id = softwareIdOfModule(module);
            // The empty id is checked here so that the refusal names the module the client sent,
            // not an empty id.
            if (id.isEmpty())
                v = {1, unknownProgram(module)};
            else
                url = downloadUrl(id, v);
        }
        return reply(SoapValue::fromString(url), v);
    });
}

UpdateService::Verdict UpdateService::judge(const QString &softwareId, const QString &version)
{
    const QVariant current =
        m_db.scalar(QStringLiteral("SELECT current_version FROM update_software WHERE software_id = ?"), {softwareId});
    // A program unknown to update_software is refused before the version is looked at.
    if (current.isNull())
        return {1, unknownProgram(softwareId)};
    if (version.isEmpty())
        return {1, QStringLiteral("Не указана версия программы")};

    // update_rules rows are matched with SQLite GLOB against their pattern, and the lowest
    // position wins. A matching rule skips the version comparison, so it can settle a version that
    // is not a dotted number.
    const ResultSet rule = m_db.query(QStringLiteral("SELECT code, message FROM update_rules "
                                                     "WHERE software_id = ? AND ? GLOB pattern "
                                                     "ORDER BY position LIMIT 1"),
                                      {softwareId, version});
    int code = -1;
    QString message;
    if (!rule.isEmpty()) {
        code = rule.value(0, u"code").toInt();
        message = rule.value(0, u"message").toString();
    } else {
        bool ok = false;
        const int order = compareVersions(version, current.toString(), &ok);
        if (!ok)
            return {1, QStringLiteral("Некорректный номер версии: %1").arg(version)};
        // Without a rule, older than current gives code 2 and equal or newer gives 0. Example:
        // version 1.4 against current 1.5 gives order -1, so the result is code 2 with the message
        // "1.5".
        code = order < 0 ? 2 : 0;
    }
    if (code == 2)
        return {2, current.toString()};
    // A code 1 rule with no message gets a generic text naming the rejected version. Any rule code
    // other than 1 and 2 counts as a pass.
    if (code == 1)
        return {1, message.isEmpty() ? QStringLiteral("Версия %1 не допускается к работе").arg(version) : message};
    return {0, QString()};
}

UpdateService::Verdict UpdateService::judgeByModule(const QString &moduleName, const QString &version)
{
    const QString id = softwareIdOfModule(moduleName);
    if (id.isEmpty())
        return {1, unknownProgram(moduleName)};
    return judge(id, version);
}

QString UpdateService::softwareIdOfModule(const QString &moduleName)
{
    // An empty result means no program is registered under this module name.
    return m_db.scalar(QStringLiteral("SELECT software_id FROM update_software WHERE module_name = ?"), {moduleName})
        .toString();
}

QString UpdateService::downloadUrl(const QString &softwareId, Verdict &verdict)
{
    const ResultSet row = m_db.query(
        QStringLiteral("SELECT module_name, download_url FROM update_software WHERE software_id = ?"), {softwareId});
    // No row for the id means an unregistered program.
    if (row.isEmpty()) {
        verdict = {1, unknownProgram(softwareId)};
        return {};
    }
    QString url = row.value(0, u"download_url").toString();
    // A registered program without an address is refused, and the message names its module_name
    // rather than the id.
    if (url.isEmpty()) {
        verdict = {1, QStringLiteral("Дистрибутив программы \"%1\" не опубликован").arg(row.value(0, u"module_name").toString())};
        return {};
    }
    verdict = {0, QString()};
    // Every "{base}" in the stored address becomes the server's base address. So
    // "{base}/dist/app.zip" is served as that base followed by "/dist/app.zip".
    return url.replace(QLatin1String("{base}"), m_server.baseAddress());
}

} // namespace tramelo::exchange
