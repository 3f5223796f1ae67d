/*
 * Keeps a local draft of the bid editor's lots that the exchange has not accepted.
 * TakeDraftSnapshot copies column names, lot and sub-row values and each lot's payment-terms
 * record, and RestoreDraft adds them back as new lots, matching columns by name. TDraftSaver takes
 * a snapshot on the GUI thread about half a second after the first model change. It hands the
 * snapshot to a worker thread that writes it to the store; only one snapshot waits at a time, so a
 * newer one replaces any not yet written.
 */
#include "editor/DraftSaver.h"

#include "editor/BidRowModel.h"
#include "editor/EditorHost.h"
#include "editor/SentLots.h"
#include "platform/ClientDataSet.h"
#include "platform/FormatSettings.h"
#include "store/SendJournal.h"

#include <QHash>

namespace tramelo {

namespace {

// Matches the field name without regard to case; -1 when there is no id_good field, in which case
// no lot gets terms.
int idGoodColumn(const ClientDataSet &ds)
{
    const QList<DataField> &defs = ds.fieldDefs();
    for (int f = 0; f < defs.size(); ++f) {
        if (defs[f].name.compare(QLatin1String("id_good"), Qt::CaseInsensitive) == 0)
            return f;
    }
    return -1;
}

int lotId(const TBidRowModel &model, const QModelIndex &lot)
{
    bool ok = false;
    // A lot whose id_good is empty or not an integer gets -1.
    const int id = variantToText(model.value(lot, u"id_good")).trimmed().toInt(&ok);
    return ok ? id : -1;
}

} // namespace

store::DraftKey DraftKeyOf(const TBidRowModel &model)
{
    const TEditorHost &host = model.editorHost();
    // The draft key is user, trader, firm, session number and bid type; a session number that is
    // not a number gives 0.
    return {store::SendJournal::currentUser(), host.idTrader(), host.idFirm(),
            host.sessionNumberText().trimmed().toInt(), model.bid_type};
}

store::DraftSnapshot TakeDraftSnapshot(TBidRowModel &model, ClientDataSet *terms)
{
    store::DraftSnapshot s;
    s.key = DraftKeyOf(model);
    s.saved = QDateTime::currentDateTimeUtc();
    const BidTemplate &tpl = model.tpl();
    s.columns.reserve(tpl.count());
    for (int c = 0; c < tpl.count(); ++c)
        s.columns.append(tpl[c].name);

    // The terms records by row identifier, read once.
    QHash<int, int> termsRecord;
    const bool withTerms = terms && terms->active();
    if (withTerms) {
        for (const DataField &f : terms->fieldDefs())
            s.termsFields.append(f.name);
        const int idCol = idGoodColumn(*terms);
        for (int r = 0; idCol >= 0 && r < terms->recordCount(); ++r) {
            bool ok = false;
            const int id = terms->recordValue(r, idCol).toInt(&ok);
            if (ok)
                termsRecord.insert(id, r);
        }
    }
    const TSentLots &sent = TSentLots::of(model);
    s.lots.reserve(model.lotCount());
    for (int i = 0; i < model.lotCount(); ++i) {
        const QModelIndex lot = model.lot(i);
        if (sent.acceptedLot(lot))
            continue; // on the exchange, as it is
        store::DraftLot d;
        d.collapsed = model.isCollapsed(lot);
        const TBufRow *buf = d.collapsed ? model.bufRow(lot) : nullptr;
        // A collapsed lot shows totals, so the values buffered at collapse are saved instead, and
        // the collapse is redone on restore.
        d.lot = buf ? buf->values : model.rowValues(lot);
        for (int k = 0; k < model.subRowCount(lot); ++k)
            d.subRows.append(model.rowValues(model.subRow(lot, k)));
        if (withTerms) {
            const auto it = termsRecord.constFind(lotId(model, lot));
            if (it != termsRecord.cend())
                d.terms = terms->rowValues(*it);
        }
        s.lots.append(std::move(d));
    }
    return s;
}

DraftRestore RestoreDraft(const store::DraftSnapshot &draft, TBidRowModel &model, ClientDataSet *terms)
{
    DraftRestore report;
    QList<int> columnOf;
    // Columns are matched by name against the current template; names it lacks are reported, and
    // their values are skipped.
    for (const QString &name : draft.columns) {
        const int c = model.columnOf(name);
        columnOf.append(c);
        if (c < 0)
            report.droppedColumns.append(name);
    }
    const int idCol = model.columnOf(u"id_good");
    const auto fill = [&](const QModelIndex &row, const QVector<QVariant> &values) {
        for (int i = 0; i < values.size() && i < columnOf.size(); ++i) {
            // id_good is never restored, so each lot keeps the id_good the newly added lot has.
            if (columnOf[i] >= 0 && columnOf[i] != idCol)
                model.setValue(row, columnOf[i], values[i]);
        }
    };
    for (const store::DraftLot &d : draft.lots) {
        const QModelIndex lot = model.AddLot();
        // A lot the model does not add is skipped and left out of the report.
        if (!lot.isValid())
            continue;
        for (int k = 0; k < d.subRows.size(); ++k)
            model.AddSubRow(lot);
        fill(lot, d.lot);
        for (int k = 0; k < d.subRows.size(); ++k)
            fill(model.subRow(lot, k), d.subRows[k]);
        if (terms && terms->active() && !d.terms.isEmpty()) {
            const int id = lotId(model, lot);
            const int saved = terms->recNo();
            // The terms record is found by the restored lot's id_good: an existing one is edited,
            // otherwise one is appended. The cursor then returns to its old record if that record
            // still exists.
            if (terms->locate(u"id_good", id))
                terms->edit();
            else
                terms->append();
            for (int i = 0; i < d.terms.size() && i < draft.termsFields.size(); ++i) {
                if (draft.termsFields[i].compare(QLatin1String("id_good"), Qt::CaseInsensitive) == 0)
                    continue;
                if (auto f = terms->findField(draft.termsFields[i]))
                    f->setValue(d.terms[i]);
            }
            terms->fieldByName(u"id_good").setValue(id);
            terms->post();
            if (saved >= 0 && saved < terms->recordCount())
                terms->moveTo(saved);
        }
        // Collapsed only after the values are in, so the collapse buffers the restored values.
        if (d.collapsed && model.hasSubRows(lot))
            model.Collapse(lot);
        ++report.lots;
        // Two lots with three sub-rows between them give lots 2 and rows 5.
        report.rows += 1 + int(d.subRows.size());
    }
    return report;
}

TDraftSaver::TDraftSaver(TBidRowModel &model, ClientDataSet *terms, std::shared_ptr<store::LocalStore> store)
    : QObject(&model), m_model(model), m_terms(terms), m_store(std::move(store))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &TDraftSaver::takeSnapshot);
    const auto changed = [this] { touch(); };
    connect(&model, &QAbstractItemModel::dataChanged, this, changed);
    connect(&model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&model, &QAbstractItemModel::modelReset, this, changed);
    connect(&model, &TBidRowModel::collapsedChanged, this, changed);
    connect(&TSentLots::of(model), &TSentLots::lotAccepted, this, changed);
    m_thread = std::thread([this] { work(); });
}

TDraftSaver::~TDraftSaver()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TDraftSaver::touch()
{
    // Not restarted by further changes: a snapshot follows the first change
    // within the delay however fast the typing goes on.
    if (!m_timer.isActive())
        m_timer.start();
}

void TDraftSaver::takeSnapshot()
{
    m_timer.stop();
    store::DraftSnapshot s = TakeDraftSnapshot(m_model, m_terms);
    {
        std::lock_guard lock(m_mutex);
        // A changed key means another session or bid type, so the old draft is queued for removal
        // with the next write.
        if (m_lastKey && !(*m_lastKey == s.key))
            m_dropKey = m_lastKey; // the editor moved to another session
        m_lastKey = s.key;
        // Replaces any snapshot the worker has not picked up yet; only the latest is written.
        m_pending = std::move(s);
    }
    m_wake.notify_one();
}

void TDraftSaver::flush()
{
    takeSnapshot();
    std::unique_lock lock(m_mutex);
    // Blocks the caller until the worker has taken and finished this snapshot, whether it was
    // written or failed.
    m_done.wait(lock, [this] { return !m_pending && !m_busy; });
}

int TDraftSaver::written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

void TDraftSaver::work()
{
    store::DraftStore drafts(m_store);
    bool failedBefore = false;
    for (;;) {
        std::optional<store::DraftSnapshot> snapshot;
        std::optional<store::DraftKey> drop;
        {
            std::unique_lock lock(m_mutex);
            // On stop, a pending snapshot is still written before the thread returns.
            m_wake.wait(lock, [this] { return m_pending || m_stop; });
            if (!m_pending && m_stop)
                return;
            snapshot = std::move(m_pending);
            m_pending.reset();
            drop = std::move(m_dropKey);
            m_dropKey.reset();
            m_busy = true;
        }
        QString failure;
        try {
            // The old draft is removed before the new one is saved. If either step throws, the
            // rest is skipped and the error is caught below.
            if (drop)
                drafts.remove(*drop);
            drafts.save(*snapshot);
        } catch (const store::StoreError &e) {
            failure = e.message();
        }
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
            // written() counts only successful saves.
            if (failure.isEmpty())
                ++m_written;
        }
        m_done.notify_all();
        // Only the first failure is signalled, queued to the saver's thread; later failures stay
        // silent.
        if (!failure.isEmpty() && !failedBefore) {
            failedBefore = true;
            QMetaObject::invokeMethod(this, [this, failure] { emit saveFailed(failure); }, Qt::QueuedConnection);
        }
    }
}

} // namespace tramelo
