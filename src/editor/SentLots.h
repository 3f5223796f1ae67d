#pragma once

#include <QDateTime>
#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QVector>

#include <optional>

namespace tramelo {

class TBidRowModel;

// The lots of one editor that the exchange took in this run, each as it was
// when it was taken. A lot changed since counts as unsent again. The sender
// records here; the editor's row indicator (the lot number and its mark),
// the question before sending a lot again and the draft saver read it. Lives
// as a child of its model.
class TSentLots : public QObject {
    Q_OBJECT
public:
    // The registry of a model, made on first use.
    static TSentLots &of(TBidRowModel &model);

    struct Lot {
        QString numLot;    // the number the view shows; empty when it was not found
        qint64 journalId = -1;
        QDateTime at;
        QVector<QVector<QVariant>> rows; // the lot's positions when taken
    };

    void markAccepted(const QModelIndex &lot, const QString &numLot, qint64 journalId);
    // The lot as taken, when it has not changed since; nullopt otherwise.
    std::optional<Lot> acceptedLot(const QModelIndex &lot) const;

signals:
    // A lot was recorded as taken (its lot index).
    void lotAccepted(const QModelIndex &lot);

private:
    explicit TSentLots(TBidRowModel &model);
    QVector<QVector<QVariant>> rowsOf(const QModelIndex &lot) const;
    int idOf(const QModelIndex &lot) const;

    TBidRowModel &m_model;
    QHash<int, Lot> m_lots; // by the lot row's id_good
};

} // namespace tramelo
