/*
 * Presents a SendJournal as a flat table model. The row count comes from one count query, and rows
 * are fetched in pages of kPageRows only when asked for. Pages sit in a mutable cache capped at
 * kPagesKept, so const data() can fill it. refresh and setFilter reset the model, drop every page
 * and count again.
 */
#include "store/JournalModel.h"

namespace tramelo::store {

TJournalModel::TJournalModel(std::shared_ptr<SendJournal> journal, QObject *parent)
    : QAbstractTableModel(parent), m_journal(std::move(journal))
{
    refresh();
}

void TJournalModel::setFilter(const JournalFilter &f)
{
    m_filter = f;
    refresh();
}

void TJournalModel::refresh()
{
    beginResetModel();
    m_pages.clear();
    m_pageOrder.clear();
    m_count = m_journal ? m_journal->count(m_filter) : 0;
    endResetModel();
}

const JournalEntry *TJournalModel::row(int r) const
{
    if (r < 0 || r >= m_count || !m_journal)
        return nullptr;
    // Row 450 lies in page 2 at index 50; that page is read from offset 400, 200 rows long.
    const int page = r / kPageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        // When 16 pages are held, the page read longest ago is dropped before the new one is read.
        if (m_pageOrder.size() >= kPagesKept)
            m_pages.remove(m_pageOrder.takeFirst());
        it = m_pages.insert(page, m_journal->page(m_filter, page * kPageRows, kPageRows));
        m_pageOrder.append(page);
    } else {
        // A hit moves the page to the back of the order, marking it as the most recently read.
        m_pageOrder.removeOne(page);
        m_pageOrder.append(page);
    }
    const int i = r % kPageRows;
    // A page shorter than expected gives null for the missing rows. The pointer stays valid only
    // until a later call evicts its page.
    return i < it->size() ? &it->at(i) : nullptr;
}

std::optional<JournalEntry> TJournalModel::entryAt(int r) const
{
    const JournalEntry *e = row(r);
    // The cached row supplies only the id; the entry is read again from the journal.
    return e ? m_journal->entry(e->id) : std::nullopt;
}

int TJournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int TJournalModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TJournalModel::data(const QModelIndex &index, int role) const
{
    const JournalEntry *e = index.isValid() ? row(index.row()) : nullptr;
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TimeColumn: return e->time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        case SessionColumn: return e->session;
        case BidTypeColumn: return e->bidType;
        case LotColumn: return e->numLot;
        case OutcomeColumn: return OutcomeText(e->outcome);
        case MessageColumn: return e->message;
        default: return {};
        }
    case EntryIdRole: return e->id;
    case OutcomeRole: return OutcomeCode(e->outcome);
    case UnresolvedRole: return e->unresolved();
    default: return {};
    }
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const captions[] = {"Время", "Сессия", "Тип заявки", "№ лота", "Исход", "Сообщение"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

} // namespace tramelo::store
