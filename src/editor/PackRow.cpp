/*
 * Turns one editor row into the text pairs a send or list request carries. PackRow first lets
 * FillSystemFields overwrite the session-derived columns of the row in place, so the caller's row
 * keeps those values afterwards. It then writes, for each template column, the field identifier
 * and the text PackValueText makes of the cell into arr. Cells past the end of a short row are
 * packed as empty text.
 */
#include "editor/PackRow.h"

#include "editor/EditorHost.h"
#include "platform/FormatSettings.h"

#include <QDate>
#include <QDateTime>

namespace tramelo {

QString PackValueText(const QVariant &value, const EditorColumn &column)
{
    // An invalid value and a null one both travel as empty text.
    if (value.isNull() || !value.isValid())
        return {};
    QString text;
    // The date format applies only when the column is a date and the value really is a date. A
    // date in any other column falls through to variantToText. A date-time loses its time.
    if (column.isDate() && value.typeId() == QMetaType::QDate)
        text = value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    else if (column.isDate() && value.typeId() == QMetaType::QDateTime)
        text = value.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        text = floatToStr(value.toDouble()); // never the grouped display text
    else
        text = variantToText(value);
    // The carriage returns are removed before the line feeds are replaced, so "a\r\nb" becomes "a
    // b" with one blank, not two.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        text.remove(QLatin1Char('\r'));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return text;
}

void FillSystemFields(const BidTemplate &tpl, QVector<QVariant> &row, const PackContext &ctx)
{
    // A template without name_good has no system fields, and the row is returned untouched.
    if (!ctx.host || tpl.column(u"name_good") < 0)
        return;
    const TEditorHost &h = *ctx.host;
    // Names the template lacks, or columns past the row's end, are skipped, so the row never grows
    // here.
    const auto set = [&](QStringView name, const QVariant &v) {
        const int c = tpl.column(name);
        if (c >= 0 && c < row.size())
            row[c] = v;
    };
    const auto get = [&](QStringView name) {
        const int c = tpl.column(name);
        return c >= 0 && c < row.size() ? row[c] : QVariant();
    };
    set(u"id_trader", QString::number(h.idTrader()));
    set(u"name_trader", h.traderFio());
    set(u"id_stat_group", ctx.bidType);
    set(u"id_type_market", ctx.typeMarket);
    set(u"name_saler", h.firmShortName());
    set(u"id_saler", QString::number(h.idFirm()));
    if (h.actingForClient()) {
        set(u"name_client", h.clientRegNumber());
        set(u"name_fclient", h.clientName());
    } else {
        set(u"name_client", h.brokerRegNumber());
        set(u"name_fclient", h.firmShortName());
    }
    const QString session = h.sessionNumberText().trimmed();
    // A lot taken over from another session is filed there as a new one.
    const QString numLot = variantToText(get(u"num_lot")).trimmed();
    const QString rowSession = variantToText(get(u"id_session")).trimmed();
    if (!numLot.isEmpty() && rowSession != session)
        set(u"num_lot", QString());
    bool ok = false;
    // A session text that is not a number leaves id_session null.
    const int sessionId = session.toInt(&ok);
    set(u"id_session", ok ? QVariant(sessionId) : QVariant());
    set(u"id_firm_branch", h.firmBranch());
}

void PackRow(const BidTemplate &tpl, QVector<QVariant> &row, const PackContext &ctx, QStringList &arr, int &k)
{
    FillSystemFields(tpl, row, ctx);
    // Each column takes two elements. For example, k = 10 with 5 columns needs 20 elements. arr is
    // only ever enlarged, never shortened.
    const int need = k + 2 * tpl.count();
    if (arr.size() < need)
        arr.resize(need);
    for (int c = 0; c < tpl.count(); ++c) {
        // The identifier is the record's ColumnIndx, which need not equal the column position c.
        arr[k++] = QString::number(tpl[c].rec.ColumnIndx());
        arr[k++] = PackValueText(c < row.size() ? row[c] : QVariant(), tpl[c]);
    }
}

} // namespace tramelo
