#pragma once

#include "store/SendJournal.h"

#include <QAbstractTableModel>
#include <QHash>

#include <memory>

namespace tramelo::store {

// The journal's entries for a list, newest first, read a page at a time as
// the view asks for rows: opening it costs one count and one page whatever
// the journal holds. Columns: time, session, bid type, lot number, outcome,
// message. The widget colours what UnresolvedRole marks.
class TJournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1, // qint64
        OutcomeRole,                    // the outcome code ("accepted" ...)
        UnresolvedRole,                 // bool: the lot may or may not be filed
    };
    enum Column { TimeColumn, SessionColumn, BidTypeColumn, LotColumn, OutcomeColumn, MessageColumn, ColumnCount };

    explicit TJournalModel(std::shared_ptr<SendJournal> journal, QObject *parent = nullptr);

    void setFilter(const JournalFilter &f);
    const JournalFilter &filter() const { return m_filter; }
    // Counts again and drops the pages read (new entries, changed outcomes).
    void refresh();

    // The whole entry of a row, with what was sent.
    std::optional<JournalEntry> entryAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static constexpr int kPageRows = 200;
    static constexpr int kPagesKept = 16;

private:
    const JournalEntry *row(int r) const;

    std::shared_ptr<SendJournal> m_journal;
    JournalFilter m_filter;
    int m_count = 0;
    mutable QHash<int, QList<JournalEntry>> m_pages;
    mutable QList<int> m_pageOrder; // least recently read first
};

} // namespace tramelo::store
