/*
 * Answers GetNotices for the software identifier in the Request part. Every path replies with the
 * same pair of parts: a boolean return and a Response text.
 */
#include "exchange/NoticeService.h"

#include "notices/ZARNInfoIntf.h"

namespace tramelo::exchange {

const QString NoticeService::kPath = QStringLiteral("/soap/IZARNInfo");

NoticeService::NoticeService(Database &db)
    : RpcService(QStringLiteral("IZARNInfo"), IZARNInfo::kNamespace, {kPath}), m_db(db)
{
    onRefusable(QStringLiteral("GetNotices"), [this](const SoapMessage &request, const ServiceRequest &raw) {
        const auto answer = [](bool ok, const QString &response) {
            return std::vector<SoapParam>{{QStringLiteral("return"), SoapValue::fromBool(ok)},
                                          {QStringLiteral("Response"), SoapValue::fromString(response)}};
        };
        // A refusal set on the raw request wins over any lookup, and its text becomes the
        // Response.
        if (raw.refusal)
            return answer(false, *raw.refusal);
        const SoapValue *v = request.part(u"Request");
        const QString softwareId = v ? v->toString().trimmed() : QString();
        // The board is checked in notice_boards first, so a listed program with no notices still
        // gets true and an empty Response.
        if (m_db.scalar(QStringLiteral("SELECT 1 FROM notice_boards WHERE software_id = ?"), {softwareId}).isNull())
            return answer(false,
                          QStringLiteral("Для программы с идентификатором \"%1\" доска объявлений не ведется")
                              .arg(softwareId));
        const ResultSet rows =
            m_db.query(QStringLiteral("SELECT text FROM notices WHERE software_id = ? ORDER BY position"), {softwareId});
        QStringList lines;
        for (qsizetype i = 0; i < rows.rows.size(); ++i)
            lines.append(rows.value(int(i), u"text").toString());
        // Texts are joined in position order with LF, so rows "a" and "b" give "a\nb".
        return answer(true, lines.join(QLatin1Char('\n')));
    });
}

} // namespace tramelo::exchange
