#pragma once

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemModel;

namespace tramelo {

// Which lots of a bid editor are filed as they stand: a lot the server
// accepted, unchanged since (a change to it or to one of its positions makes
// it unsent again). Lots are the top-level rows of the editor's model. What
// is not filed is work a trader would lose by closing the window or leaving
// the session.
class TFiledLots : public QObject {
    Q_OBJECT
public:
    // Watches model, which must outlive this object or own it.
    explicit TFiledLots(QAbstractItemModel &model, QObject *parent = nullptr);

    // The lot holding row (a lot or one of its positions) was accepted.
    void markSent(const QModelIndex &row);
    bool isSent(const QModelIndex &row) const;
    // Lots not filed as they stand.
    int unsentCount() const;

private:
    QModelIndex lotOf(QModelIndex row) const;
    void changed(const QModelIndex &row);

    QAbstractItemModel &m_model;
    QList<QPersistentModelIndex> m_sent;
};

} // namespace tramelo
