// Sends journaled against the local exchange with real faults on the wire:
// the outcome each fault leaves, the lot looked for among the filed ones on
// the next send (filed once, never twice), a lot sent again on purpose, the
// resolution the window runs when the connection is back, and drafts of the
// editor's unsent rows.
#include "EditorFixture.h"

#include "editor/DraftSaver.h"
#include "editor/SendBid.h"
#include "editor/SendResolution.h"
#include "editor/SentLots.h"
#include "editor/TermsArray.h"
#include "editor/UslOplUnitNew.h"
#include "exchange/BidLoadingSupport.h"
#include "support/MessageBoxRecorder.h"
#include "support/Session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tramelo;
using namespace tramelo::test;
using store::JournalOutcome;

namespace {

class SendJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        exchange = std::make_unique<ExchangeProcess>(QStringList{QStringLiteral("--test-control")});
        dm = std::make_unique<Tdata_Mod>();
        dm->SetServiceBase(exchange->baseUrl());
        key = sessionKeyFor(*exchange, QStringLiteral("demo"));
        CurrentSessionType() = 2;
        terms = std::make_unique<TUslOplIntrnlNew>(*dm, &host);
        model = std::make_unique<TBidRowModel>(host, dm.get(), terms.get());
        model->Create(11, 1);
        journal = std::make_shared<store::SendJournal>(
            std::make_shared<store::LocalStore>(dir.filePath(QStringLiteral("store.sqlite"))));
        sender = std::make_unique<TBidSender>(*model, *dm);
        // The key is read through this lambda on every send, so a case that changes `key` between
        // sends (the refusal case) reaches the sender without rebuilding it.
        sender->sessionKey = [this] { return key; };
        sender->journal = journal;
    }
    // CurrentSessionType() hands out a reference that outlives the fixture, so it is cleared here
    // to keep the value set in SetUp from reaching later tests in the same process.
    void TearDown() override { CurrentSessionType() = QVariant(); }

    // Builds a lot from petrolPosition() with the grade and quantity overridden. Columns the
    // template lacks (columnOf gives -1) and the listed system fields are skipped. Money columns
    // get the float parsed by strToFloat and the rest get the text as is. For example,
    // addLot("АИ-95-К5") gives a lot of 120.
    QModelIndex addLot(const QString &grade, const QString &quantity = QStringLiteral("120"))
    {
        const QModelIndex lot = model->AddRow();
        QMap<QString, QString> values = petrolPosition();
        values[QStringLiteral("GRADE")] = grade;
        values[QStringLiteral("LOT_VALUE")] = quantity;
        // The names are compared case-insensitively, so "ID_GOOD" in the position map is skipped
        // as well.
        static const QStringList system = {"id_session", "id_stat_group", "id_type_market", "id_trader", "name_trader",
                                           "id_saler", "name_saler", "name_client", "name_fclient", "id_good"};
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const int c = model->columnOf(it.key());
            if (c < 0 || system.contains(it.key(), Qt::CaseInsensitive))
                continue;
            model->setValue(lot, c, model->tpl()[c].isMoney() ? QVariant(strToFloat(it.value())) : QVariant(it.value()));
        }
        return lot;
    }
    // Counts loader requests whose body names WriteLot. In the first test, a case whose faulty
    // send did call WriteLot still expects 0 after resetControl, so the count only covers requests
    // since the last reset.
    int writeLotCalls()
    {
        int n = 0;
        for (const auto &r : exchange->requests(QStringLiteral("Ivosk_Loader")))
            n += r.body.contains("WriteLot") ? 1 : 0;
        return n;
    }
    QStringList myLotNumbers()
    {
        // Its own data module: the sender's may be pointed at a dead address.
        if (!viewDm)
            viewDm = dataModuleFor(*exchange);
        // The tests compare this list's size before and after sends and take its last element as
        // the lot just filed.
        return lotNumbers(*viewPage(*viewDm, viewParams(512, "продажа", "Мои заявки", 77), false, 0, 1000));
    }
    // An id with no entry yields a default JournalEntry, so a check on it fails in the assertion
    // instead of dereferencing an empty optional.
    store::JournalEntry entry(qint64 id) { return journal->entry(id).value_or(store::JournalEntry{}); }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    TestHost host;
    // Members are destroyed in reverse order, so the journal and its store file are released
    // before the temporary directory holding them is removed. Likewise terms and model go before
    // the host they were built with.
    QTemporaryDir dir;
    std::unique_ptr<ExchangeProcess> exchange;
    std::unique_ptr<Tdata_Mod> dm;
    // Created only on the first call to myLotNumbers, so tests that never look at the view do not
    // build it.
    std::unique_ptr<Tdata_Mod> viewDm;
    std::unique_ptr<TUslOplIntrnlNew> terms;
    std::unique_ptr<TBidRowModel> model;
    std::shared_ptr<store::SendJournal> journal;
    std::unique_ptr<TBidSender> sender;
    QString key;
};

} // namespace

TEST_F(SendJournalTest, FaultsOnTheWireAndTheNextSendOfTheSameLot)
{
    struct Case {
        const char *name;
        std::function<void()> fault;
        JournalOutcome first;   // what the faulty send leaves
        bool filedByFirst;      // whether the exchange took the lot anyway
    };
    // Each fault is installed after resetControl. The expected first outcome is Unknown whenever
    // the request may have reached the exchange, NotSent when no connection opened, and Refused
    // when the server answered with a refusal.
    const Case cases[] = {
        {"answer lost after the lot was stored",
         [this] { exchange->setFault("Ivosk_Loader", "commit-reset"); }, JournalOutcome::Unknown, true},
        {"request reset before it was carried out",
         [this] { exchange->setFault("Ivosk_Loader", "reset"); }, JournalOutcome::Unknown, false},
        {"reply held past the time-out",
         [this] {
             // The client gives up after 1000 ms while the exchange holds the reply for 4000 ms
             // and still commits, so the lot is filed but the sender never hears of it.
             dm->HTTPRIO1.http().stallTimeoutMs = 1000;
             exchange->setFault("Ivosk_Loader", "commit-stall", {{"stall_ms", "4000"}});
         },
         JournalOutcome::Unknown, true},
        {"no connection could be made",
         [this] { dm->SetServiceBase(closedPortUrl()); }, JournalOutcome::NotSent, false},
        {"a gateway's error page", [this] { exchange->setFault("Ivosk_Loader", "status", {{"status", "502"}}); },
         JournalOutcome::Unknown, false},
        {"a refusal the server answers", [this] { key = QStringLiteral("no-such-key"); }, JournalOutcome::Refused, false},
    };
    // Gives each case its own grade and quantity, so the lookup on the second send cannot match a
    // lot an earlier case filed. Case 1 gets "АИ-90-К5" with 101, and case 6 gets "АИ-95-К5" with
    // 106.
    int grade = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The good address and key are saved before the fault can replace them, and are put back
        // before the second send.
        const QString good = exchange->baseUrl();
        const QString realKey = key;
        ++grade;
        const QModelIndex lot = addLot(QStringLiteral("АИ-9%1-К5").arg((grade - 1) % 10), QString::number(100 + grade));
        // Read before the fault is installed, through the view's own data module, so the count
        // holds even when the sender's address is dead.
        const QStringList before = myLotNumbers();
        exchange->resetControl();
        c.fault();

        const SendResult first = sender->WriteLot(lot);
        EXPECT_EQ(first.journalOutcome, c.first) << qPrintable(first.detail);
        EXPECT_EQ(entry(first.journalId).outcome, c.first);
        const QStringList afterFirst = myLotNumbers();
        // ASSERT rather than EXPECT: a wrong count returns from the whole test body, skipping the
        // remaining cases instead of piling up failures on a broken baseline.
        ASSERT_EQ(afterFirst.size(), before.size() + (c.filedByFirst ? 1 : 0));

        // The connection is back; the trader sends the same lot again.
        dm->SetServiceBase(good);
        // Undoes the 1000 ms time-out the stall case set, so the second send is not cut short.
        dm->HTTPRIO1.http().stallTimeoutMs = 60000;
        key = realKey;
        exchange->resetControl();
        const SendResult second = sender->WriteLot(lot);
        const QStringList afterSecond = myLotNumbers();
        EXPECT_EQ(afterSecond.size(), before.size() + 1) << "filed once, never twice";
        const QString filed = afterSecond.last();
        // When the exchange took the first send, the second must find that lot and send nothing.
        // The first send's entry is also turned from Unknown into Accepted, with the filed number,
        // and marked resolved.
        if (c.filedByFirst) {
            EXPECT_EQ(int(second.outcome), int(SendOutcome::AlreadyFiled));
            EXPECT_EQ(writeLotCalls(), 0) << "nothing sent";
            EXPECT_EQ(second.numLot, filed);
            EXPECT_TRUE(second.message.startsWith(QStringLiteral("Лот уже подан: заявка №") + filed + QLatin1Char('.')))
                << qPrintable(second.message);
            EXPECT_EQ(entry(first.journalId).outcome, JournalOutcome::Accepted);
            EXPECT_EQ(entry(first.journalId).numLot, filed);
            EXPECT_TRUE(entry(first.journalId).resolved);
        } else {
            // Here the second send files the lot itself. An Unknown first entry is settled as
            // NotFiled, while a NotSent or Refused entry keeps its outcome.
            EXPECT_EQ(int(second.outcome), int(SendOutcome::Accepted)) << qPrintable(second.detail);
            EXPECT_EQ(writeLotCalls(), 1);
            EXPECT_EQ(second.numLot, filed) << "the number the view shows";
            EXPECT_EQ(entry(second.journalId).numLot, filed);
            if (c.first == JournalOutcome::Unknown)
                EXPECT_EQ(entry(first.journalId).outcome, JournalOutcome::NotFiled);
            else
                EXPECT_EQ(entry(first.journalId).outcome, c.first) << "a known outcome is left alone";
        }
        // Either way, the model's sent-lot tracking ends up holding the filed number for this row.
        const auto taken = TSentLots::of(*model).acceptedLot(lot);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->numLot, filed);
    }
}

// No send here ends Unknown, and every send is expected to go out: two identical rows, and row a
// sent twice, give three WriteLot calls.
TEST_F(SendJournalTest, AnIdenticalLotSentOnPurposeIsNeverStopped)
{
    const QModelIndex a = addLot(QStringLiteral("АИ-95-К5"));
    const QModelIndex b = addLot(QStringLiteral("АИ-95-К5"));
    const SendResult first = sender->WriteLot(a);
    const SendResult second = sender->WriteLot(b);
    const SendResult third = sender->WriteLot(a);
    for (const SendResult *r : {&first, &second, &third})
        EXPECT_EQ(int(r->outcome), int(SendOutcome::Accepted)) << qPrintable(r->detail);
    EXPECT_EQ(writeLotCalls(), 3);
    // The QSet collapses equal numbers, so a size of 3 shows that the three sends got three
    // different numbers.
    EXPECT_EQ(QSet<QString>({first.numLot, second.numLot, third.numLot}).size(), 3)
        << "each send is told its own lot's number";
}

TEST_F(SendJournalTest, ResolvingEverythingWhenTheConnectionIsBack)
{
    const QModelIndex filed = addLot(QStringLiteral("АИ-92-К5"));
    const QModelIndex lost = addLot(QStringLiteral("АИ-98-К5"));
    // commit-reset lets the first lot be stored and loses the answer, while reset drops the second
    // request, so both sends end Unknown with different truths behind them.
    exchange->setFault("Ivosk_Loader", "commit-reset");
    const SendResult r1 = sender->WriteLot(filed);
    exchange->setFault("Ivosk_Loader", "reset");
    const SendResult r2 = sender->WriteLot(lost);
    ASSERT_EQ(r1.journalOutcome, JournalOutcome::Unknown);
    ASSERT_EQ(r2.journalOutcome, JournalOutcome::Unknown);

    // Still no connection: nothing can be settled, nothing changes.
    dm->SetServiceBase(closedPortUrl());
    // With no connection, resolveAll still reports one result per unresolved entry, but as
    // Unchecked, and the journal entries stay Unknown.
    TSendResolver offline(*dm, *journal);
    const QList<Resolution> none = offline.resolveAll(77, 12);
    ASSERT_EQ(none.size(), 2);
    EXPECT_EQ(int(none[0].kind), int(Resolution::Kind::Unchecked));
    EXPECT_EQ(entry(r1.journalId).outcome, JournalOutcome::Unknown);
    // And a send of the lot then is held back, not risked.
    const SendResult held = sender->WriteLot(filed);
    // With the earlier send unsettled and no way to look it up, the sender withholds the lot
    // instead of sending it again.
    EXPECT_EQ(int(held.outcome), int(SendOutcome::NotChecked));

    dm->SetServiceBase(exchange->baseUrl());
    TSendResolver resolver(*dm, *journal);
    // The results come in the order of the sends: the lot the exchange stored comes back Filed
    // with its number, and the dropped one comes back NotFiled.
    const QList<Resolution> results = resolver.resolveAll(77, 12);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(int(results[0].kind), int(Resolution::Kind::Filed));
    EXPECT_EQ(int(results[1].kind), int(Resolution::Kind::NotFiled));
    EXPECT_EQ(results[0].numLot, myLotNumbers().last());
    const QString summary = TSendResolver::Summary(results);
    EXPECT_TRUE(summary.contains(QStringLiteral("подана: лот №") + results[0].numLot)) << qPrintable(summary);
    EXPECT_TRUE(summary.contains(QStringLiteral("не подана"))) << qPrintable(summary);
    // The first resolution settled both entries, so a second pass finds nothing to report.
    EXPECT_TRUE(resolver.resolveAll(77, 12).isEmpty()) << "settled once";
}

TEST_F(SendJournalTest, DraftsOfUnsentRowsComeBackAsTheyWere)
{
    ClientDataSet &t = dm->usl_opl_db_CDS;
    auto storeFile = std::make_shared<store::LocalStore>(dir.filePath(QStringLiteral("drafts.sqlite")));
    // The 50 ms delay only shortens the timer; flush() is still called before each check, so the
    // assertions do not depend on timing.
    auto *saver = new TDraftSaver(*model, &t, storeFile);
    saver->setDelayMs(50);

    const QModelIndex sent = addLot(QStringLiteral("АИ-92-К5"));
    const QModelIndex lot = addLot(QStringLiteral("АИ-95-К5"), QStringLiteral("75"));
    // The lot gets a sub-row, a date, a multi-line text and edited payment terms, so the round
    // trip covers sub-rows, typed values and the terms record.
    model->AddSubRow(lot);
    model->setValue(model->subRow(lot, 0), u"GRADE", QStringLiteral("АИ-98-К5"));
    model->setValue(model->subRow(lot, 0), u"LOT_VALUE", 25.0);
    model->setValue(model->subRow(lot, 0), u"START_PRICE", 2300.0);
    model->setValue(lot, u"DELIVERY_DATE_BEGIN", QDate(2027, 3, 15));
    model->setValue(lot, u"ADD_TERMS", QStringLiteral("Доставка\nдо склада"));
    // The terms record is found by the lot's id_good, and its prepayment fields are changed, so
    // the draft must carry this record too.
    ASSERT_TRUE(t.locate(u"id_good", model->value(lot, u"id_good")));
    t.edit();
    t.fieldByName(u"prepayment").setValue(100);
    t.fieldByName(u"prepayment_term").setValue(5);
    t.fieldByName(u"prepayment_date").setValue(QStringLiteral("20.03.2027"));
    t.post();
    model->Collapse(lot);
    // The first lot is accepted before the flush, so the one draft holds only the unsent lot: 1
    // lot and 2 rows, the lot and its sub-row.
    ASSERT_EQ(int(sender->WriteLot(sent).outcome), int(SendOutcome::Accepted));
    saver->flush();
    EXPECT_GE(saver->written(), 1);

    store::DraftStore drafts(storeFile);
    const QList<store::DraftInfo> list = drafts.list(77, 12);
    ASSERT_EQ(list.size(), 1);
    // 11 is the bid type the model was created with in SetUp; 512 is the session the tests also
    // pass to viewParams.
    EXPECT_EQ(list[0].key.session, 512);
    EXPECT_EQ(list[0].key.bidType, 11);
    EXPECT_EQ(list[0].lots, 1) << "the accepted lot is no draft";
    EXPECT_EQ(list[0].rows, 2);

    // Another run: a new editor gets the draft back.
    TestHost host2;
    TUslOplIntrnlNew terms2(*dm, &host2);
    TBidRowModel again(host2, dm.get(), &terms2);
    again.Create(11, 1);
    const auto draft = drafts.load(list[0].key);
    ASSERT_TRUE(draft);
    const DraftRestore restored = RestoreDraft(*draft, again, &t);
    EXPECT_EQ(restored.lots, 1);
    EXPECT_TRUE(restored.droppedColumns.isEmpty());
    const QModelIndex back = again.lot(0);
    EXPECT_TRUE(again.isCollapsed(back));
    // id_good is skipped: each row's terms are then compared through its own id_good, so the
    // restored row's id may differ.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->tpl()[c].name.compare(QLatin1String("id_good"), Qt::CaseInsensitive) == 0)
            continue;
        EXPECT_EQ(again.rowValues(back)[c], model->rowValues(lot)[c]) << qPrintable(model->tpl()[c].name);
        EXPECT_EQ(again.bufRow(back)->values[c], model->bufRow(lot)->values[c]) << qPrintable(model->tpl()[c].name);
        EXPECT_EQ(again.rowValues(again.subRow(back, 0))[c], model->rowValues(model->subRow(lot, 0))[c]);
    }
    bool found = false;
    // found must come back true, which shows the draft put a terms record back under the restored
    // row's id_good.
    const QStringList termsBack = PaymentTermsArrayOf(t, again.value(back, u"id_good").toInt(), &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(termsBack, PaymentTermsArrayOf(t, model->value(lot, u"id_good").toInt()));

    // Its lot accepted, the draft goes.
    const SendResult last = sender->WriteLot(lot);
    ASSERT_EQ(int(last.outcome), int(SendOutcome::Accepted)) << qPrintable(last.detail);
    saver->flush();
    EXPECT_TRUE(drafts.list(77, 12).isEmpty());
}
