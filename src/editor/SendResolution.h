#pragma once

#include "store/SendJournal.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tramelo {

class Tdata_Mod;
class TUniViewPage;

// A trader's filed lots of a session, read page by page through the
// filed-bids view ("Мои заявки", provider "odpViewN") as the view reads
// them, looked through for the lot of a journal entry. Calls block; remote
// failures raise.
class TFiledLotFinder {
public:
    explicit TFiledLotFinder(Tdata_Mod &dm);
    ~TFiledLotFinder();

    struct Found {
        bool decidable = false;  // the view gives enough of the lot's fields to tell
        std::optional<QString> numLot;
    };
    // The lot filed last whose content is the entry's (store::CompareFiledLot),
    // passing over the numbers in skip (lots other entries already account for).
    Found find(const store::JournalEntry &e, const QSet<QString> &skip);

    static constexpr int kPageRows = 100;

private:
    Tdata_Mod &m_dm;
    std::unique_ptr<TUniViewPage> m_page;
};

// What became of an entry whose lot may or may not be filed.
struct Resolution {
    enum class Kind {
        Filed,     // found among the filed lots: the entry is now accepted
        NotFiled,  // not there: the entry is now "not filed"
        Unchecked, // could not be looked for (no connection, too few fields): unchanged
    };
    Kind kind = Kind::Unchecked;
    qint64 entryId = -1;
    int session = 0;
    QString numLot;
    QString reason; // why it could not be checked
};

// Settles unresolved journal entries by looking among the trader's filed
// lots of their session.
class TSendResolver {
public:
    TSendResolver(Tdata_Mod &dm, store::SendJournal &journal);

    // One entry; the journal is updated for Filed and NotFiled.
    Resolution resolve(const store::JournalEntry &e);
    // Every unresolved entry of a trader (and firm), oldest first: what the
    // window runs when the connection is back.
    QList<Resolution> resolveAll(int trader, int firm);
    // The number the view shows for a lot just accepted; empty when it is not
    // found (or cannot be looked for). The entry must carry its content.
    QString findLotNumber(const store::JournalEntry &e);

    // The Russian report of resolveAll for the user; empty when there was nothing to settle.
    static QString Summary(const QList<Resolution> &results);

private:
    Tdata_Mod &m_dm;
    store::SendJournal &m_journal;
    TFiledLotFinder m_finder;
};

} // namespace tramelo
