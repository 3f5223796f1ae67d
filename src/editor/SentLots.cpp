/*
 * Records which lots of one model were accepted, keyed by id_good, with a snapshot of their rows,
 * so acceptedLot reports a lot as unsent again once its rows differ. One registry exists per
 * model, owned by it as QObject parent.
 */
#include "editor/SentLots.h"

#include "editor/BidRowModel.h"
#include "platform/FormatSettings.h"

namespace tramelo {

TSentLots::TSentLots(TBidRowModel &model) : QObject(&model), m_model(model)
{
    setObjectName(QStringLiteral("TSentLots"));
}

TSentLots &TSentLots::of(TBidRowModel &model)
{
    // The constructor sets this object name, so the lookup finds the registry made on the first
    // call.
    if (auto *existing = model.findChild<TSentLots *>(QStringLiteral("TSentLots"), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new TSentLots(model);
}

int TSentLots::idOf(const QModelIndex &lot) const
{
    bool ok = false;
    // An empty or non-numeric id_good gives -1, which markAccepted ignores, so such a lot is never
    // recorded.
    const int id = variantToText(m_model.value(m_model.topLevelOf(lot), u"id_good")).trimmed().toInt(&ok);
    return ok ? id : -1;
}

QVector<QVector<QVariant>> TSentLots::rowsOf(const QModelIndex &lotIndex) const
{
    const QModelIndex lot = m_model.topLevelOf(lotIndex);
    QVector<QVector<QVariant>> rows;
    // A collapsed lot shows totals; its own values are what was sent.
    const TBufRow *buf = m_model.isCollapsed(lot) ? m_model.bufRow(lot) : nullptr;
    rows.append(buf ? buf->values : m_model.rowValues(lot));
    for (int i = 0; i < m_model.subRowCount(lot); ++i)
        rows.append(m_model.rowValues(m_model.subRow(lot, i)));
    return rows;
}

void TSentLots::markAccepted(const QModelIndex &lot, const QString &numLot, qint64 journalId)
{
    const int id = idOf(lot);
    if (id < 0)
        return;
    // Accepting the same id again replaces the earlier record.
    m_lots.insert(id, Lot{numLot, journalId, QDateTime::currentDateTimeUtc(), rowsOf(lot)});
    emit lotAccepted(m_model.topLevelOf(lot));
}

std::optional<TSentLots::Lot> TSentLots::acceptedLot(const QModelIndex &lot) const
{
    const auto it = m_lots.constFind(idOf(lot));
    // Every value of the lot row and its sub-rows is compared; a changed value or row count gives
    // nullopt.
    if (it == m_lots.cend() || it->rows != rowsOf(lot))
        return std::nullopt;
    return *it;
}

} // namespace tramelo
