#pragma once

#include "store/LocalStore.h"
#include "store/LotContent.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QIODevice;

namespace tramelo::store {

// How a send ended, as the journal keeps it.
enum class JournalOutcome {
    Pending,  // the entry is written, no outcome yet (the send is under way, or the program ended in it)
    Accepted, // the exchange took the lot
    Refused,  // the exchange (or the client, before sending) did not take it
    Unknown,  // the request may have reached the exchange and no answer came
    NotSent,  // it failed before the request could leave
    NotFiled, // was unknown; the lot was looked for among the filed ones and is not there
};
// "pending", "accepted", "refused", "unknown", "not-sent", "not-filed".
QString OutcomeCode(JournalOutcome o);
std::optional<JournalOutcome> OutcomeFromCode(const QString &code);
// The Russian name of an outcome for lists.
QString OutcomeText(JournalOutcome o);

// A template field as the entry keeps it: identifier on the wire, name and caption.
struct JournalField {
    QString id;
    QString name;
    QString caption;
};

// One send. Never holds the session key.
struct JournalEntry {
    qint64 id = -1;
    QDateTime time; // UTC
    QString user;   // the computer account that sent
    int trader = 0;
    int firm = 0;
    int session = 0;
    int bidType = 0;
    int marketType = 0;
    int goodSize = 0;
    int goodsNumber = 0;
    QString direction; // the lot's ID_NAPRAV text
    QStringList dataArr;
    QStringList uslPostArr;
    QList<JournalField> fields;
    QString fingerprint;
    int rowId = 0;       // the editor row's id_good
    QString sentNumLot;  // num_lot as sent (a change of a filed lot)
    QString owner;       // the process that sends, while pending
    JournalOutcome outcome = JournalOutcome::Pending;
    QString message;     // the server's answer or the client's reason
    QString numLot;      // the lot number the filed-bids view shows
    QDateTime finished;  // UTC
    bool resolved = false; // the outcome was settled by looking at the filed lots

    QStringList fieldNames() const;
    QList<NamedPosition> positions() const;
    // Unknown, or pending in a process that has ended: its lot may or may not be filed.
    bool unresolved() const;
};

struct JournalFilter {
    std::optional<int> session;
    std::optional<int> trader;
    std::optional<QDate> from; // local dates, inclusive
    std::optional<QDate> to;
    QList<JournalOutcome> outcomes; // empty: all
};

// The journal of sends in the user's store. Every send writes an entry before
// the request leaves (committed with full synchronisation) and its outcome
// after. A journal that cannot be written never stops a send: the first
// failure leaves a Russian warning for the caller to show (takeWarning).
// Calls block; one thread at a time.
class SendJournal {
public:
    explicit SendJournal(std::shared_ptr<LocalStore> store);

    // The journal in the user's store (LocalStore::defaultPath), one per process.
    static std::shared_ptr<SendJournal> shared();
    // A journal in the given file (shared with other users of that file).
    static std::shared_ptr<SendJournal> at(const QString &path);

    LocalStore &store() { return *m_store; }

    // Writes the entry (sets id, time, owner and user when empty); false when
    // it could not be written.
    bool begin(JournalEntry &e);
    bool finish(qint64 id, JournalOutcome outcome, const QString &message, const QString &numLot = {},
                bool resolved = false);
    bool setLotNumber(qint64 id, const QString &numLot);

    // Entries whose lot may or may not be filed (see JournalEntry::unresolved),
    // oldest first: of a trader's lot with that fingerprint in a session, or
    // all of a trader (and firm) when fingerprint and session are not given.
    QList<JournalEntry> unresolved(int trader, int firm, std::optional<int> session = {},
                                   const QString &fingerprint = {});
    // Lot numbers already known for accepted entries of a trader in a session.
    QSet<QString> knownLotNumbers(int trader, int session);

    std::optional<JournalEntry> entry(qint64 id);
    int count(const JournalFilter &f);
    // Newest first; the lists' columns only unless withContent.
    QList<JournalEntry> page(const JournalFilter &f, int offset, int limit, bool withContent = false);

    // The text the user must be told about the store or the journal, each
    // once per process; empty when there is nothing new.
    QString takeWarning();

    // The computer account the program runs under.
    static QString currentUser();

private:
    bool writable();
    void failed(const StoreError &e);
    JournalEntry read(class Statement &s, bool withContent);

    std::shared_ptr<LocalStore> m_store;
    bool m_noticeTaken = false;
    bool m_writeWarned = false;
    QString m_warning;
};

// Lines of the journal: time (local), session, bid type, lot number,
// outcome, message. CSV: a header line, ";" between fields, quoted as
// needed, UTF-8.
QString JournalLine(const JournalEntry &e);
void WriteJournalCsv(SendJournal &journal, const JournalFilter &f, QIODevice &out);

} // namespace tramelo::store
