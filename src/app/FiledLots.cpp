/*
 * Tracks which top-level lots of an item model were accepted by the server and stay unchanged.
 * markSent records a lot as a persistent index. Model signals about edits, inserted rows or rows
 * about to be removed under a lot drop it again, and a model reset drops all of them. Every public
 * call first maps any row to its top-level lot through lotOf.
 */
#include "app/FiledLots.h"

#include <QAbstractItemModel>

namespace tramelo {

TFiledLots::TFiledLots(QAbstractItemModel &model, QObject *parent) : QObject(parent), m_model(model)
{
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // Each row in the changed range is reduced to column 0 before its lot is looked
                // up.
                for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                    changed(m_model.index(r, 0, topLeft.parent()));
            });
    // A position added to a lot or taken from it changes the lot.
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) { changed(parent); });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent) { changed(parent); });
    // A reset invalidates every recorded index, so the list is emptied.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_sent.clear(); });
}

QModelIndex TFiledLots::lotOf(QModelIndex row) const
{
    if (!row.isValid())
        return {};
    row = row.siblingAtColumn(0);
    // Climbs parent links until reaching a top-level row, which is the lot.
    while (row.parent().isValid())
        row = row.parent();
    return row;
}

void TFiledLots::markSent(const QModelIndex &row)
{
    const QModelIndex lot = lotOf(row);
    // Checking isSent first keeps each lot in the list at most once.
    if (lot.isValid() && !isSent(lot))
        m_sent.append(QPersistentModelIndex(lot));
}

bool TFiledLots::isSent(const QModelIndex &row) const
{
    const QModelIndex lot = lotOf(row);
    return lot.isValid() && m_sent.contains(QPersistentModelIndex(lot));
}

void TFiledLots::changed(const QModelIndex &row)
{
    const QModelIndex lot = lotOf(row);
    if (lot.isValid())
        m_sent.removeAll(QPersistentModelIndex(lot));
}

int TFiledLots::unsentCount() const
{
    int sent = 0;
    for (const QPersistentModelIndex &lot : m_sent)
        sent += lot.isValid() ? 1 : 0;
    // Recorded lots whose rows were removed hold invalid indexes and are not counted. Example: 5
    // lots with 2 still validly sent gives 3.
    return m_model.rowCount() - sent;
}

} // namespace tramelo
