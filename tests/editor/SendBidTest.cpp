// Sending a lot from the editor's row model to the local exchange: the four
// outcomes of WriteLot and what the user is told, the packed positions, the
// payment terms of the lot being sent, and rows left as they were.
#include "EditorFixture.h"

#include "editor/SendBid.h"
#include "editor/TermsArray.h"
#include "editor/UslOplUnitNew.h"
#include "exchange/BidLoadingSupport.h"
#include "support/MessageBoxRecorder.h"
#include "support/Session.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Two terms arrays with one entry per field of PaymentTermsFields. They differ enough that a test
// can tell whose record went out; A has prepayment 100 with a term of 5.
const QStringList kTermsA = {"1", "100", "5", "1", "1", "", "", "", "", "", "", "", ""};
const QStringList kTermsB = {"1", "30", "3", "1", "1", "70", "10", "", "", "11", "1", "", ""};

// Each test starts its own exchange process with --test-control, so setFault settings, requests
// and filed lots do not carry over from other tests. Objects are created in SetUp in dependency
// order. As unique_ptr members they are destroyed in reverse declaration order: sender before
// model, model before terms and dm, and all of them before exchange.
class SendBid : public ::testing::Test {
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
        sender = std::make_unique<TBidSender>(*model, *dm);
        // The sender asks for the key on every send through this lambda, so a case can swap in a
        // bad key and later restore it.
        sender->sessionKey = [this] { return key; };
    }
    void TearDown() override { CurrentSessionType() = QVariant(); }

    // Fills a row with a complete petrol position (system fields are the
    // sender's), changed where asked.
    void fill(const QModelIndex &row, const QMap<QString, QString> &changes = {})
    {
        // These are skipped, ignoring case, because the sender writes them itself whenever it
        // packs.
        static const QStringList system = {"id_session", "id_stat_group", "id_type_market", "id_trader", "name_trader",
                                           "id_saler", "name_saler", "name_client", "name_fclient", "id_good"};
        QMap<QString, QString> values = petrolPosition();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            values[it.key()] = it.value();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const int c = model->columnOf(it.key());
            if (c < 0 || system.contains(it.key(), Qt::CaseInsensitive))
                continue;
            QVariant v = it.value();
            // Money columns get numbers, so "10,5" becomes 10.5 through strToFloat. An empty text
            // stores a null value rather than an empty string.
            if (model->tpl()[c].isMoney())
                v = strToFloat(it.value());
            model->setValue(row, c, it.value().isEmpty() ? QVariant() : v);
        }
    }
    // Writes a lot's payment-terms record as the frame's "Сохранить" would.
    void setTerms(const QModelIndex &lot, const QStringList &values)
    {
        ClientDataSet &t = dm->usl_opl_db_CDS;
        // An ASSERT here returns from setTerms only; the calling test goes on with the record
        // unchanged.
        ASSERT_TRUE(t.locate(u"id_good", model->value(lot, u"id_good")));
        t.edit();
        for (int i = 0; i < kPaymentTermsCount; ++i) {
            // Entries 7 and 8 are not written, so those fields keep whatever the record already
            // held.
            if (i == 7 || i == 8)
                continue;
            const QString field = PaymentTermsFields()[i];
            // An empty entry clears its field. From index 11 on, values are stored as text; before
            // that, as integers.
            if (values[i].isEmpty())
                t.fieldByName(field).clear();
            else if (i >= 11)
                t.fieldByName(field).setValue(values[i]);
            else
                t.fieldByName(field).setValue(values[i].toInt());
        }
        t.post();
    }
    QList<QVector<QVariant>> allRows() const
    {
        // Lots in order, each followed by its sub-rows, giving a snapshot of every value so a
        // check can show that sending left them alone.
        QList<QVector<QVariant>> out;
        for (int i = 0; i < model->lotCount(); ++i) {
            const QModelIndex lot = model->lot(i);
            out.append(model->rowValues(lot));
            for (int s = 0; s < model->subRowCount(lot); ++s)
                out.append(model->rowValues(model->subRow(lot, s)));
        }
        return out;
    }
    QString field(const QStringList &arr, int position, const char *name) const
    {
        const int c = model->columnOf(QString::fromUtf8(name));
        // Positions are packed one after another, each as columnCount identifier and value pairs,
        // so position p, column c has its value at 2 × (p × F + c) + 1.
        return arr.value(2 * (position * model->columnCount() + c) + 1);
    }
    int writeLotCalls()
    {
        // Counts only requests to Ivosk_Loader whose body contains WriteLot, so look-ups made
        // along the way are not counted.
        int n = 0;
        for (const auto &r : exchange->requests(QStringLiteral("Ivosk_Loader")))
            n += r.body.contains("WriteLot") ? 1 : 0;
        return n;
    }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    TestHost host;
    std::unique_ptr<ExchangeProcess> exchange;
    std::unique_ptr<Tdata_Mod> dm;
    std::unique_ptr<TUslOplIntrnlNew> terms;
    std::unique_ptr<TBidRowModel> model;
    std::unique_ptr<TBidSender> sender;
    QString key;
};

} // namespace

TEST_F(SendBid, FourOutcomesAndTheRowsStayAsTheyWere)
{
    const QModelIndex lot = model->AddRow();
    fill(lot);
    setTerms(lot, kTermsA);
    // Packing once before the snapshot puts the system fields into the row already. Without it,
    // the first send would change the rows and break the later comparison.
    sender->PackLot(lot); // the system fields are filled by every pack
    const auto before = allRows();
    const QString mine = viewParams(512, "продажа", "Мои заявки", 77);
    // Lot numbers on the first page of the user's own bids before any send, used afterwards to
    // find the one new lot.
    const QStringList numbersBefore = lotNumbers(*viewPage(*dm, mine, false, 0, 40));

    struct Case {
        const char *name;
        std::function<void()> arrange;
        SendOutcome outcome;
        QString shown;
    };
    // The cases run in order on the same lot and share one exchange, so each restores the control
    // and the key after it runs.
    const Case cases[] = {
        {"accepted", [] {}, SendOutcome::Accepted, SendTexts::kSent},
        {"refused with the server's text", [this] { key = QStringLiteral("no-such-key"); }, SendOutcome::Refused,
         QStringLiteral("Сеанс работы с торговой системой недействителен. Выполните вход в систему повторно.")},
        {"false result",
         [this] {
             exchange->setFault(QStringLiteral("Ivosk_Loader"), QStringLiteral("refuse"),
                                {{QStringLiteral("reason"), QStringLiteral("Сервер занят")}});
         },
         SendOutcome::NotAccepted, SendTexts::kCannotSend},
        {"transport failure",
         [this] { exchange->setFault(QStringLiteral("Ivosk_Loader"), QStringLiteral("reset")); },
         SendOutcome::Failed, SendTexts::kCannotSend},
        {"HTTP error status",
         [this] {
             // Only the send fails: the lot left unknown by the reset above is
             // looked for among the filed ones first.
             exchange->setFault(QStringLiteral("Ivosk_Loader"), QStringLiteral("status"),
                                {{QStringLiteral("status"), QStringLiteral("500")},
                                 {QStringLiteral("operation"), QStringLiteral("WriteLot")}});
         },
         SendOutcome::Failed, SendTexts::kCannotSend},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        boxes.clear();
        const SendResult r = sender->PrepareBid(lot);
        EXPECT_EQ(int(r.outcome), int(c.outcome)) << qPrintable(r.detail);
        EXPECT_EQ(boxes.texts(), QStringList{c.shown}) << "one box with only that text";
        EXPECT_EQ(boxes.shown().value(0).caption, QString());
        EXPECT_EQ(allRows(), before);
        // Otherwise the setFault settings and the bad key would carry into the next case.
        exchange->resetControl();
        key = sessionKeyFor(*exchange, QStringLiteral("demo"));
    }

    // The accepted lot is on the next page of the view, with its amounts and
    // its terms.
    auto page = viewPage(*dm, mine, false, 0, 40);
    const QStringList numbersAfter = lotNumbers(*page);
    // Exactly one lot was added across all five cases: the accepted one.
    ASSERT_EQ(numbersAfter.size(), numbersBefore.size() + 1);
    QString added;
    for (const QString &n : numbersAfter) {
        if (!numbersBefore.contains(n))
            added = n;
    }
    ASSERT_TRUE(page->locate(u"NUM_LOT", added));
    EXPECT_EQ(page->fieldByName(u"LOT_VALUE").asFloat(), 120.0);
    EXPECT_EQ(page->fieldByName(u"START_PRICE").asFloat(), 2400.5);
    // The filed lot's terms are read back by its ID_GOOD and must match kTermsA.
    dm->GetUslOplFromDB(page->fieldByName(u"ID_GOOD").asInteger(), 0);
    EXPECT_EQ(dm->get_usl_opl_db_CDS.fieldByName(u"prepayment").asInteger(), 100);
    EXPECT_EQ(dm->get_usl_opl_db_CDS.fieldByName(u"prepayment_term").asInteger(), 5);
}

// A collapsed lot with two sub-rows is sent as three positions, the lot and each sub-row, each
// carrying every template column.
TEST_F(SendBid, PositionsOfACollapsedLotAreTheirOwnValues)
{
    const QModelIndex lot = model->AddRow();
    fill(lot, {{"ADD_TERMS", "первая\r\nвторая"}});
    setTerms(lot, kTermsA);
    for (const char *grade : {"АИ-95-К5", "АИ-98-К5"})
        fill(model->AddSubRow(lot), {{"GRADE", QString::fromUtf8(grade)}, {"LOT_VALUE", "10,5"}, {"ADD_TERMS", ""}});
    model->Collapse(lot);
    ASSERT_TRUE(model->isCollapsed(lot));

    const SendResult r = sender->PrepareBid(lot);
    ASSERT_EQ(int(r.outcome), int(SendOutcome::Accepted)) << qPrintable(r.detail);
    const int F = model->columnCount();
    EXPECT_EQ(r.goodsNumber, 3);
    // Three positions × F columns × 2 entries (identifier and value) gives 6 × F.
    ASSERT_EQ(r.dataArr.size(), 6 * F);
    for (int p = 0; p < 3; ++p) {
        for (int c = 0; c < F; ++c)
            ASSERT_EQ(r.dataArr[2 * (p * F + c)], QString::number(model->tpl()[c].rec.ColumnIndx())) << p << " " << c;
    }
    // The total would be 120 + 10.5 + 10.5 = 141; instead the lot's own 120 is sent.
    EXPECT_EQ(field(r.dataArr, 0, "LOT_VALUE"), "120") << "the lot's own quantity, not the total";
    EXPECT_EQ(field(r.dataArr, 0, "START_PRICE"), "2400,5");
    EXPECT_EQ(field(r.dataArr, 0, "ADD_TERMS"), "первая вторая");
    EXPECT_EQ(field(r.dataArr, 1, "GRADE"), "АИ-95-К5");
    EXPECT_EQ(field(r.dataArr, 2, "GRADE"), "АИ-98-К5");
    EXPECT_EQ(field(r.dataArr, 2, "LOT_VALUE"), "10,5");
    EXPECT_EQ(field(r.dataArr, 2, "id_session"), "512");
    // fill set this sub-row's ADD_TERMS to empty, so it was stored as null; it goes out as an
    // empty value with its identifier still in place.
    EXPECT_EQ(field(r.dataArr, 1, "ADD_TERMS"), "") << "an empty field keeps its pair";
    EXPECT_EQ(r.uslOplArr, kTermsA);
    EXPECT_FALSE(model->isCollapsed(lot)) << "expanded to be packed";
    EXPECT_EQ(model->value(lot, u"LOT_VALUE").toDouble(), 120.0);
}

// Lot A gets a sub-row, and lot B is added after it; each lot has its own terms record. Focusing B
// and then A's sub-row leaves the terms table positioned on B.
TEST_F(SendBid, TermsOfTheLotSentFromItsSubRowAfterAnotherLotWasFocused)
{
    const QModelIndex a = model->AddRow();
    fill(a);
    setTerms(a, kTermsA);
    const QModelIndex aSub = model->AddSubRow(a);
    fill(aSub, {{"GRADE", "АИ-95-К5"}});
    const QModelIndex b = model->AddLot();
    fill(b);
    setTerms(b, kTermsB);

    model->setFocusedRow(b); // B's record becomes the current one
    model->setFocusedRow(aSub);
    QStringList current;
    terms->createWStrArray(current);
    ASSERT_EQ(current, kTermsB) << "the fault's setting: the table stands on B";

    // SendBid works from the focused row, A's sub-row, so lot A is sent: two positions with A's
    // terms, not the current record's.
    const auto sent = sender->SendBid(1);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(int(sent->outcome), int(SendOutcome::Accepted)) << qPrintable(sent->detail);
    EXPECT_EQ(sent->uslOplArr, kTermsA);
    EXPECT_EQ(sent->goodsNumber, 2) << "A with its sub-row";
    EXPECT_EQ(field(sent->dataArr, 1, "GRADE"), "АИ-95-К5");
    terms->createWStrArray(current);
    EXPECT_EQ(current, kTermsB) << "the focused lot's record stays current";

    // The exchange stored A's terms with A's rows.
    const QString mine = viewParams(512, "продажа", "Мои заявки", 77);
    auto page = viewPage(*dm, mine, false, 0, 40);
    int newest = 0;
    // Among the user's lot rows (ADD_GOOD -1), the one with the highest ID_GOOD is taken as the
    // lot just filed.
    for (page->first(); !page->eof(); page->next()) {
        if (page->fieldByName(u"ADD_GOOD").asInteger() == -1)
            newest = std::max(newest, page->fieldByName(u"ID_GOOD").asInteger());
    }
    dm->GetUslOplFromDB(newest, 0);
    EXPECT_EQ(dm->get_usl_opl_db_CDS.fieldByName(u"prepayment").asInteger(), 100);
    EXPECT_TRUE(dm->get_usl_opl_db_CDS.fieldByName(u"deferred_1").isNull());
}

// SendBid(n) first asks for confirmation with the count in the text: 3 is shown as 3, and 0 as 1.
// Answering No ends the command with no further box. With no focused row, a second box says so and
// the end-edit callback does not run. With the lot focused, the callback runs before packing, so a
// value it posts is sent.
TEST_F(SendBid, CommandAsksFirstAndNeedsAFocusedRow)
{
    // No: nothing is sent and nothing more is said.
    const QModelIndex lot = model->AddRow();
    fill(lot);
    boxes.answerNext(MsgResult::No);
    EXPECT_FALSE(sender->SendBid(3).has_value());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text,
              "Выбрано заявок: 3. Вы действительно хотите подать эту заявку в торговую сессию?");
    EXPECT_EQ(boxes.shown()[0].caption, "Подать заявки");
    EXPECT_EQ(int(boxes.shown()[0].buttons), int(MsgButtons::YesNo));
    EXPECT_EQ(int(boxes.shown()[0].icon), int(MsgIcon::Question));

    // Yes with no focused row.
    model->setFocusedRow({});
    boxes.clear();
    bool ended = false;
    EXPECT_FALSE(sender->SendBid(0, [&] { ended = true; }).has_value());
    EXPECT_EQ(boxes.texts(), (QStringList{"Выбрано заявок: 1. Вы действительно хотите подать эту заявку в торговую сессию?",
                                          SendTexts::kNoLot}));
    EXPECT_FALSE(ended);
    EXPECT_EQ(writeLotCalls(), 0);

    // Yes with the lot focused: the edit is ended before packing.
    model->setFocusedRow(lot);
    ended = false;
    const auto sent = sender->SendBid(0, [&] {
        ended = true;
        model->setValue(lot, u"LOT_VALUE", 77.0); // the value being typed is posted
    });
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(ended);
    // 77 from the callback, not the 120 set by fill, shows that the edit was ended before packing.
    EXPECT_EQ(field(sent->dataArr, 0, "LOT_VALUE"), "77");
    EXPECT_EQ(writeLotCalls(), 1);
}
