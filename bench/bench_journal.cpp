// The journal of sends and the drafts: what a send pays for its entry and
// outcome (full synchronisation, on the disk the store is on), what the
// user-interface thread pays for a snapshot of a 1,000-row draft, and the
// journal list's first page with 100,000 entries, bare and in its window.
#include "app/gui/JournalWindow.h"
#include "editor/BidRowModel.h"
#include "editor/DraftSaver.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"
#include "store/JournalModel.h"
#include "store/LotContent.h"
#include "store/SendJournal.h"

#include <QDate>
#include <QDir>
#include <QCoreApplication>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "DemoEditorHost.h"

using namespace tramelo;
using namespace tramelo::store;

namespace {

// Benchmarks' files go beside the build, on the disk a user's store would be.
QString benchDir()
{
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-store-XXXXXX"));
    return dir.path();
}

// A lot of two positions of 60 fields, as WriteLot carries it.
JournalEntry sampleEntry(int i)
{
    JournalEntry e;
    e.trader = 77;
    e.firm = 12;
    e.session = 512 + i % 4;
    e.bidType = 11;
    e.marketType = 1;
    for (int f = 0; f < 60; ++f)
        e.fields.append({QString::number(100 + f), QStringLiteral("FIELD_%1").arg(f), QStringLiteral("Поле %1").arg(f)});
    for (int p = 0; p < 2; ++p) {
        for (int f = 0; f < 60; ++f) {
            e.dataArr.append(QString::number(100 + f));
            e.dataArr.append(QStringLiteral("Значение %1 позиции %2, лот %3").arg(f).arg(p).arg(i));
        }
    }
    e.uslPostArr = {"1", "100", "5", "1", "1", "", "", "", "", "", "", "", ""};
    e.goodsNumber = 2;
    e.goodSize = int(e.dataArr.size());
    e.fingerprint = LotFingerprint(e.bidType, e.fieldNames(), e.dataArr, e.uslPostArr);
    return e;
}

void BM_JournalEntryAndOutcome(benchmark::State &state)
{
    SendJournal journal(std::make_shared<LocalStore>(benchDir() + QStringLiteral("/entries.sqlite")));
    const JournalEntry sample = sampleEntry(1);
    for (auto _ : state) {
        JournalEntry e = sample;
        if (!journal.begin(e) || !journal.finish(e.id, JournalOutcome::Accepted, {}, QStringLiteral("17")))
            state.SkipWithError("the journal could not be written");
    }
}
BENCHMARK(BM_JournalEntryAndOutcome)->Unit(benchmark::kMillisecond);

using DraftHost = bench::DemoEditorHost;

BidTemplate template60()
{
    QList<EditorColumn> cols;
    for (int f = 0; f < 60; ++f) {
        EditorColumn c;
        c.fieldNumber = f + 1;
        c.name = f == 0 ? QStringLiteral("id_good") : QStringLiteral("FIELD_%1").arg(f + 1);
        c.caption = c.name;
        c.editorType = f % 7 == 3 ? 7 : (f % 11 == 5 ? 9 : 2);
        c.rec = TMyRecord(0, 1, 1, 100 + f, QString(), QString(), QString());
        cols.append(c);
    }
    return BidTemplate(cols);
}

// The user-interface thread's part of saving a draft: 500 lots with a
// sub-row each (1,000 rows) and their payment-terms records.
void BM_DraftSnapshot1000Rows(benchmark::State &state)
{
    DraftHost host;
    Tdata_Mod dm;
    TBidRowModel model(host, &dm);
    model.ApplyTemplate(template60(), QVariant());
    ClientDataSet &terms = dm.usl_opl_db_CDS;
    for (int l = 0; l < 500; ++l) {
        const QModelIndex lot = model.AddLot();
        model.AddSubRow(lot);
        for (const QModelIndex &row : {lot, model.subRow(lot, 0)}) {
            for (int c = 1; c < 60; ++c) {
                const EditorColumn &col = model.tpl()[c];
                model.setValue(row, c, col.isMoney() ? QVariant(1234.5 + l) : col.kind() == EditorKind::Date
                                                           ? QVariant(QDate(2027, 3, 15))
                                                           : QVariant(QStringLiteral("Значение %1 лота %2").arg(c).arg(l)));
            }
        }
        terms.append();
        terms.fieldByName(u"id_good").setValue(model.value(lot, u"id_good"));
        terms.fieldByName(u"prepayment").setValue(100);
        terms.post();
    }
    for (auto _ : state) {
        const DraftSnapshot s = TakeDraftSnapshot(model, &terms);
        if (s.rowCount() != 1000)
            state.SkipWithError("not 1,000 rows");
        benchmark::DoNotOptimize(s.lots.size());
    }
}
BENCHMARK(BM_DraftSnapshot1000Rows)->Unit(benchmark::kMillisecond);

// A journal of 100,000 entries, every 50th unknown, made once.
std::shared_ptr<SendJournal> bigJournal()
{
    const QString path = benchDir() + QStringLiteral("/big.sqlite");
    static std::shared_ptr<SendJournal> journal = std::make_shared<SendJournal>(std::make_shared<LocalStore>(path));
    if (journal->count({}) < 100000) {
        Connection &c = journal->store().connection();
        c.exec("PRAGMA synchronous = OFF");
        c.exec("BEGIN");
        for (int i = journal->count({}); i < 100000; ++i) {
            JournalEntry e = sampleEntry(i);
            journal->begin(e);
            journal->finish(e.id, i % 50 == 0 ? JournalOutcome::Unknown : JournalOutcome::Accepted, {},
                            QString::number(i));
        }
        c.exec("COMMIT");
        c.exec("PRAGMA synchronous = FULL");
    }
    return journal;
}

// Opening the journal's list: count and first page of 100,000 entries.
void BM_JournalModelFirstPage100k(benchmark::State &state)
{
    const std::shared_ptr<SendJournal> journal = bigJournal();
    for (auto _ : state) {
        TJournalModel model(journal);
        for (int c = 0; c < TJournalModel::ColumnCount; ++c)
            benchmark::DoNotOptimize(model.data(model.index(0, c)));
        benchmark::DoNotOptimize(model.data(model.index(TJournalModel::kPageRows - 1, 0)));
        if (model.rowCount() != 100000)
            state.SkipWithError("not 100,000 entries");
    }
}
BENCHMARK(BM_JournalModelFirstPage100k)->Unit(benchmark::kMillisecond)->Iterations(20);

// "Журнал отправки" opened on 100,000 entries: the window made, shown and
// its first page painted (offscreen), as the trader waits for it.
void BM_JournalWindowFirstPage100k(benchmark::State &state)
{
    const std::shared_ptr<SendJournal> journal = bigJournal();
    for (auto _ : state) {
        TJournalWindow window(journal);
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.list()->grab());
        if (window.list()->model()->rowCount() != 100000)
            state.SkipWithError("not 100,000 entries");
        state.PauseTiming();
        window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JournalWindowFirstPage100k)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
