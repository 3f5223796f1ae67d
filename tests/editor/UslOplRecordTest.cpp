// The payment-terms records: what "Сохранить" stores, what opening the
// pop-up loads back, the 13 values sent with a lot (its own record's, found
// by its id_good), and a filed lot's terms loaded from the exchange.
#include "UslOplTestSupport.h"

#include "editor/TermsArray.h"
#include "editor/UslOplUnitNew.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Items are picked by exact text through itemIndex, so each string must match an item of the
// frame's lists.
const QString kMonthly = QStringLiteral("ежемесячного объема товара");
const QString kFromDeal = QStringLiteral("с даты регистрации биржевой сделки");
const QString kBeforeStart = QStringLiteral("до начала поставки");
const QString kFromDelivery = QStringLiteral("с даты поставки товара");
const QString kWaybill = QStringLiteral("с даты подписания товарно-транспортной накладной");
const QString kGivenDate = QStringLiteral("на указанную дату");

QStringList values(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

// What a lookup gives when no record exists: 13 empty values.
const QStringList kEmptyTerms = values({"", "", "", "", "", "", "", "", "", "", "", "", ""});
// 30 % within 5 bank days of the deal, 70 % within 10 bank days of delivery.
const QStringList kMixedTerms = values({"1", "30", "5", "1", "1", "70", "10", "", "", "11", "1", "", ""});

// The exchange here is shared by the tests, unlike the fresh process of the journal tests, and the
// frame edits the dataset of its own data module.
class UslOplRecord : public ::testing::Test {
public:
    void SetUp() override
    {
        dm = std::make_unique<Tdata_Mod>();
        dm->SetServiceBase(sharedExchange().baseUrl());
        host.start = QStringLiteral("15.03.2027 10:00:00");
        frame = std::make_unique<TUslOplIntrnlNew>(*dm, &host, &row);
        frame->iBidType = 6;
        frame->setLoadDelayMs(0);
    }

    // Does what opening the pop-up does for the record with this id_good. It then clears
    // bIsEdited, so each test starts from an unedited frame.
    void open(int idGood)
    {
        frame->openVolumes();
        frame->setTypeApp(1);
        frame->locateContent(idGood);
        frame->setContent();
        frame->bIsEdited = false;
    }
    // The ASSERT in this helper returns only from the helper, so a caller goes on after a missing
    // item; the failure is still reported.
    void pick(const TermsList &list, const QString &text, void (TUslOplIntrnl::*choose)(int))
    {
        const int i = itemIndex(list, text);
        ASSERT_GE(i, 0) << qPrintable(text);
        (frame.get()->*choose)(i);
    }
    // 30 % from the deal within 5 days, the rest from delivery within 10 days. The frame derives
    // the delay share, which reads 70 after reopening, and the saved record yields kMixedTerms.
    void saveMixed()
    {
        frame->setPrepShareText(QStringLiteral("30"));
        pick(frame->prepMoments(), kFromDeal, &TUslOplIntrnl::choosePrepMoment);
        frame->setPrepDaysText(QStringLiteral("5"));
        pick(frame->delayMoments(), kFromDelivery, &TUslOplIntrnl::chooseDelayMoment);
        frame->setDelayDaysText(QStringLiteral("10"));
        ASSERT_FALSE(frame->Button1Click().isEmpty());
    }
    // createWStrArray fills the array from the dataset's current record and is expected to return
    // 1.
    QStringList current()
    {
        QStringList a;
        EXPECT_EQ(frame->createWStrArray(a), 1);
        return a;
    }
    int currentIdGood() { return dm->usl_opl_db_CDS.fieldByName(u"id_good").asInteger(); }

    TermsHost host;
    TermsRow row;
    std::unique_ptr<Tdata_Mod> dm;
    std::unique_ptr<TUslOplIntrnlNew> frame;
    MessageBoxRecorder boxes;
};

} // namespace

TEST_F(UslOplRecord, SavedTermsAreTheThirteenValuesSent)
{
    const struct {
        const char *name;
        std::function<void(UslOplRecord &)> fill;
        QStringList sent;
    } cases[] = {
        {"full prepayment",
         [](UslOplRecord &t) {
             // The share is not typed here: a new record opens with a prepayment share of 100,
             // which is why "100" is sent.
             t.pick(t.frame->prepMoments(), kBeforeStart, &TUslOplIntrnl::choosePrepMoment);
             t.frame->setPrepDaysText(QStringLiteral("3"));
         },
         values({"1", "100", "3", "2", "1", "", "", "", "", "", "", "", ""})},
        {"payment after delivery",
         [](UslOplRecord &t) {
             t.frame->setPrepShareText(QStringLiteral("0"));
             t.pick(t.frame->delayMoments(), kWaybill, &TUslOplIntrnl::chooseDelayMoment);
             t.frame->setDelayDaysText(QStringLiteral("15"));
         },
         values({"1", "0", "", "5", "", "100", "15", "", "", "12", "1", "", ""})},
        {"mixed", [](UslOplRecord &t) { t.saveMixed(); }, kMixedTerms},
        {"fixed prepayment date",
         [](UslOplRecord &t) {
             t.pick(t.frame->volumeList(), kMonthly, &TUslOplIntrnl::chooseVolume);
             t.pick(t.frame->prepMoments(), kGivenDate, &TUslOplIntrnl::choosePrepMoment);
             t.frame->setPrepDate(QDate(2027, 3, 20));
         },
         values({"3", "100", "", "4", "", "", "", "", "", "", "", "20.03.2027", ""})},
        {"fixed payment date",
         [](UslOplRecord &t) {
             t.frame->setPrepShareText(QStringLiteral("0"));
             t.pick(t.frame->delayMoments(), kGivenDate, &TUslOplIntrnl::chooseDelayMoment);
             t.frame->setDelayDate(QDate(2027, 4, 1));
         },
         values({"1", "0", "", "5", "", "100", "", "", "", "14", "", "", "01.04.2027"})},
    };
    // Each case gets a new record, 101 to 105, so no case opens values another one saved.
    int id = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frame->addRecord(++id);
        open(id);
        c.fill(*this);
        if (!frame->bIsEdited) {
            EXPECT_FALSE(frame->Button1Click().isEmpty()) << qPrintable(boxes.texts().join('\n'));
        }
        EXPECT_EQ(current(), c.sent);
        // Saving leaves the record that was opened current.
        EXPECT_EQ(currentIdGood(), id);
    }
}

TEST_F(UslOplRecord, OpeningLoadsTheRecordBack)
{
    frame->addRecord(1);
    frame->addRecord(2);
    open(1);
    frame->chooseVolume(itemIndex(frame->volumeList(), kMonthly));
    saveMixed();

    // Record 2 was never saved, so it opens with a share of 100, empty day counts and the delay
    // days disabled.
    open(2);
    EXPECT_EQ(frame->prepShare().text, QStringLiteral("100"));
    EXPECT_TRUE(frame->prepDays().text.isEmpty());
    EXPECT_TRUE(frame->delayDays().text.isEmpty());
    EXPECT_FALSE(frame->delayDays().enabled);

    // The memo shows the row's usl_opl text as it stands, with no change to the record.
    row.values[QStringLiteral("usl_opl")] = QStringLiteral("как в ячейке");
    open(1);
    EXPECT_EQ(frame->volumeList().text(), kMonthly);
    EXPECT_EQ(frame->prepShare().text, QStringLiteral("30"));
    EXPECT_EQ(frame->prepDays().text, QStringLiteral("5"));
    EXPECT_EQ(frame->prepMoments().text(), kFromDeal);
    EXPECT_EQ(frame->delayShare().text, QStringLiteral("70"));
    EXPECT_EQ(frame->delayDays().text, QStringLiteral("10"));
    EXPECT_TRUE(frame->delayDays().enabled);
    EXPECT_EQ(frame->delayMoments().text(), kFromDelivery);
    EXPECT_EQ(frame->memoText(), QStringLiteral("как в ячейке"));

    // Cancelling leaves the record alone.
    frame->setPrepShareText(QStringLiteral("0"));
    frame->Button2Click();
    EXPECT_FALSE(frame->bIsEdited);
    // Cancel leaves the saved values, including a first value of "3" rather than kMixedTerms' "1",
    // because the monthly volume was chosen.
    EXPECT_EQ(current(), values({"3", "30", "5", "1", "1", "70", "10", "", "", "11", "1", "", ""}));
}

// Opening shows the record's moments. A new lot's record has none, so no
// moment is chosen for the trader; a list of a single moment offers no
// choice (it is disabled) and keeps it.
TEST_F(UslOplRecord, MomentsOpenAsTheRecordHasThem)
{
    // Writes straight into the current record, which addRecord has just made, as if it had been
    // loaded with those values.
    const auto setRecord = [this](std::initializer_list<std::pair<const char *, QVariant>> fields) {
        ClientDataSet &t = dm->usl_opl_db_CDS;
        t.edit();
        for (const auto &[name, value] : fields)
            t.fieldByName(QString::fromLatin1(name)).setValue(value);
        t.post();
    };
    frame->addRecord(1);
    open(1);
    EXPECT_GE(frame->prepMoments().items.size(), 2);
    EXPECT_TRUE(frame->prepMoments().enabled);
    EXPECT_EQ(frame->prepMoments().selected, -1);
    EXPECT_EQ(frame->prepMoments().text(), QString());
    EXPECT_EQ(frame->delayMoments().selected, -1);
    EXPECT_EQ(frame->volumeList().selected, 0) << "the volume a save stores";

    frame->addRecord(2);
    // Moment 2 opens as kBeforeStart, the same value the full-prepayment case sends for that
    // moment.
    setRecord({{"prepayment", 100}, {"prepayment_term", 3}, {"prepayment_moment", 2}});
    open(2);
    EXPECT_EQ(frame->prepMoments().text(), kBeforeStart);

    // No prepayment: its list holds one moment only.
    frame->addRecord(3);
    setRecord({{"prepayment", 0}, {"deferred_1", 100}, {"deferred_term_1", 10}});
    open(3);
    ASSERT_EQ(frame->prepMoments().items.size(), 1);
    EXPECT_FALSE(frame->prepMoments().enabled);
    EXPECT_EQ(frame->prepMoments().selected, 0);
    EXPECT_GE(frame->delayMoments().items.size(), 2);
    EXPECT_EQ(frame->delayMoments().selected, -1);
    // Moment 12 opens as kWaybill, the value the payment-after-delivery case sends for it.
    setRecord({{"deferred_moment", 12}});
    open(3);
    EXPECT_EQ(frame->delayMoments().text(), kWaybill);
}

TEST_F(UslOplRecord, ArrayHasThirteenValuesAndNoSecondDeferral)
{
    EXPECT_EQ(current(), kEmptyTerms); // no record at all

    frame->addRecord(1);
    ClientDataSet &t = dm->usl_opl_db_CDS;
    t.edit();
    for (int i = 0; i < t.fieldCount(); ++i)
        t.field(i).setValue(i + 1 == 13 || i + 1 == 14 ? QVariant(QStringLiteral("01.02.2027")) : QVariant(i + 1));
    t.post();
    const QStringList sent = current();
    ASSERT_EQ(sent.size(), 13);
    // Fields 2 to 8 fill positions 0 to 6, positions 7 and 8 stay blank though fields 9 and 10
    // hold values, then fields 11 to 14 follow. The first field is not among the values sent.
    EXPECT_EQ(sent, values({"2", "3", "4", "5", "6", "7", "8", "", "", "11", "12", "01.02.2027", "01.02.2027"}));
}

// The lot sent is not always the one whose record is current: sending lot 1
// from a sub-row after lot 2 got the focus must still send lot 1's terms.
TEST_F(UslOplRecord, TermsOfTheLotSentNotOfTheCurrentRecord)
{
    frame->addRecord(1);
    frame->addRecord(2);
    open(1);
    saveMixed();
    open(2);
    pick(frame->prepMoments(), kFromDeal, &TUslOplIntrnl::choosePrepMoment);
    frame->setPrepDaysText(QStringLiteral("7"));
    ASSERT_FALSE(frame->Button1Click().isEmpty());
    const QStringList lot2 = values({"1", "100", "7", "1", "1", "", "", "", "", "", "", "", ""});

    QStringList sent;
    // createWStrArrayFor reads record 1 by id without moving the dataset, as the next two checks
    // show.
    EXPECT_EQ(frame->createWStrArrayFor(1, sent), 1);
    EXPECT_EQ(sent, kMixedTerms);
    EXPECT_EQ(current(), lot2);
    EXPECT_EQ(currentIdGood(), 2); // the focused row's record stays current

    // found starts true so the check shows the lookup clears it for id 99, which has no record.
    bool found = true;
    EXPECT_EQ(PaymentTermsArrayOf(dm->usl_opl_db_CDS, 99, &found), kEmptyTerms);
    EXPECT_FALSE(found);
    EXPECT_EQ(PaymentTermsArrayOf(dm->usl_opl_db_CDS, 2, &found), lot2);
    EXPECT_TRUE(found);
}

TEST_F(UslOplRecord, FiledLotTermsBecomeANewRecord)
{
    const struct {
        int good;
        bool archive;
        QStringList terms;
    } cases[] = {
        {1003, false, kMixedTerms},
        {1002, false, values({"1", "100", "5", "1", "1", "0", "", "", "", "", "", "", ""})}, // a sub-lot: its lot's
        {1030, true, values({"2", "0", "", "5", "", "100", "15", "", "", "11", "1", "", ""})},
        {1030, false, kEmptyTerms}, // not among the current sessions' lots
    };
    // Each filed lot's terms go into a new record under the next row id, 501 to 504. A lot not
    // found still gets a record of empty values, which is why there are 4 records.
    int row = 500;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.good);
        frame->LoadTermsOfLot(c.good, ++row, c.archive);
        EXPECT_EQ(currentIdGood(), row);
        EXPECT_EQ(current(), c.terms);
    }
    EXPECT_EQ(dm->usl_opl_db_CDS.recordCount(), 4);
}

TEST_F(UslOplRecord, DeleteTakesOnlyTheCurrentRecordOfThatRow)
{
    frame->addRecord(1);
    frame->addRecord(2);
    frame->locateContent(2);
    // Record 1 is not the current record, so deleting it takes nothing. Deleting the current
    // record 2 then leaves record 1 current.
    frame->delRecord(1);
    EXPECT_EQ(dm->usl_opl_db_CDS.recordCount(), 2);
    frame->delRecord(2);
    EXPECT_EQ(dm->usl_opl_db_CDS.recordCount(), 1);
    EXPECT_EQ(currentIdGood(), 1);
}

// A row whose record is missing (its filed terms failed to load) must not
// show or overwrite the record that happens to be current.
TEST_F(UslOplRecord, ARowWithoutARecordLeavesTheOthersAlone)
{
    frame->addRecord(1);
    open(1);
    saveMixed();

    // There is no record 7: the controls show a new record's values, and current() gives the empty
    // array, not record 1's values.
    open(7);
    EXPECT_EQ(frame->prepShare().text, QStringLiteral("100"));
    EXPECT_TRUE(frame->prepDays().text.isEmpty());
    EXPECT_EQ(current(), kEmptyTerms);
    frame->setPrepDaysText(QStringLiteral("5"));
    EXPECT_ANY_THROW(frame->Button1Click());
    // Nothing is deleted: the count stays 1 and record 1 keeps its saved terms.
    frame->delRecord(7);

    EXPECT_EQ(dm->usl_opl_db_CDS.recordCount(), 1);
    EXPECT_EQ(PaymentTermsArrayOf(dm->usl_opl_db_CDS, 1), kMixedTerms);
}

TEST_F(UslOplRecord, SavingWithoutARecordFailsAndStoresNothing)
{
    open(1);
    frame->setPrepDaysText(QStringLiteral("5"));
    // The failed save adds no record and leaves the dataset browsing, not half in edit.
    EXPECT_ANY_THROW(frame->Button1Click());
    EXPECT_EQ(dm->usl_opl_db_CDS.recordCount(), 0);
    EXPECT_EQ(dm->usl_opl_db_CDS.state(), DataSetState::Browse);
}
