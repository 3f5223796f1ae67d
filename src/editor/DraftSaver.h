#pragma once

#include "store/Drafts.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tramelo {

class ClientDataSet;
class TBidRowModel;

// The draft key of an editor: the computer account, the session context's
// trader, firm and session, and the editor's bid type.
store::DraftKey DraftKeyOf(const TBidRowModel &model);

// The editor's unsent lots as they are now: every lot except those the
// exchange took and that have not changed since (TSentLots), each with its
// sub-rows, collapsed state and payment-terms record (terms may be null).
// Runs on the user-interface thread; copies values only.
store::DraftSnapshot TakeDraftSnapshot(TBidRowModel &model, ClientDataSet *terms);

struct DraftRestore {
    int lots = 0;
    int rows = 0;
    // Columns of the draft that the editor's template no longer has.
    QStringList droppedColumns;
};
// Puts a draft's lots back into an editor as they were: each becomes a new
// lot (a new row identifier and payment-terms record) with its sub-rows,
// values set as stored (no rule runs on them) and collapsed again when it
// was. Columns are matched by name.
DraftRestore RestoreDraft(const store::DraftSnapshot &draft, TBidRowModel &model, ClientDataSet *terms);

// Keeps an editor's draft in the store while the trader types: a change of
// the rows (or touch()) schedules a snapshot within delayMs, taken on the
// user-interface thread; writing happens on the saver's own thread, and only
// the newest snapshot waiting is written. Typing never waits for the disk.
// A child of the model; it must be made on the model's thread.
class TDraftSaver : public QObject {
    Q_OBJECT
public:
    TDraftSaver(TBidRowModel &model, ClientDataSet *terms, std::shared_ptr<store::LocalStore> store);
    ~TDraftSaver() override;

    void setDelayMs(int ms) { m_timer.setInterval(ms); }
    int delayMs() const { return m_timer.interval(); }
    // Something the model does not signal changed (the payment terms).
    void touch();
    // Takes a snapshot now and waits until it is written.
    void flush();
    // Snapshots written so far (for tests and benchmarks).
    int written() const;

signals:
    // Writing failed; the text says why (shown once by the caller if at all).
    void saveFailed(const QString &reason);

private:
    void takeSnapshot();
    void work();

    TBidRowModel &m_model;
    ClientDataSet *m_terms;
    std::shared_ptr<store::LocalStore> m_store;
    QTimer m_timer;
    std::optional<store::DraftKey> m_lastKey;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<store::DraftSnapshot> m_pending;
    std::optional<store::DraftKey> m_dropKey; // a key whose draft goes (the session changed)
    bool m_busy = false;
    bool m_stop = false;
    int m_written = 0;
    std::thread m_thread;
};

} // namespace tramelo
