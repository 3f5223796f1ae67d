// The payment-terms frame against the exchange's payment-term volumes and
// moments: the composed sentence, the checks and their messages, the
// fixed-date rules and the reactions to input.
#include "UslOplTestSupport.h"

#include "editor/UslOplUnitNew.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Each of these texts is matched exactly against the frame's list items through itemIndex, so a
// single changed letter or blank makes the helpers below fail to find the item.
const QString kAll = QStringLiteral("всего объема товара");
const QString kMonthly = QStringLiteral("ежемесячного объема товара");
const QString kFromDeal = QStringLiteral("с даты регистрации биржевой сделки");
const QString kBeforeStart = QStringLiteral("до начала поставки");
// This moment is offered only for the monthly volume, or under type 2 for every volume, as
// VolumeAndMomentChoicesReloadTheLists checks.
const QString kPrepDayOfMonth = QStringLiteral("до числа месяца, предшествующего месяцу поставки");
// The fixed-date moment appears in the prepayment list only at a 100% share, and in the deferred
// list only at a 0% share.
const QString kGivenDate = QStringLiteral("на указанную дату");
// At a 0% share this is the one item of the prepayment list, and that list is disabled.
const QString kNoPrep = QStringLiteral("без предоплаты");
const QString kFromDelivery = QStringLiteral("с даты поставки товара");
const QString kWaybill = QStringLiteral("с даты подписания товарно-транспортной накладной");
const QString kDelayDayOfMonth = QStringLiteral("до числа месяца, следующего за месяцем поставки");

// Each test gets a fresh data module, host, row and frame, opened on good 1. boxes records every
// message box the frame shows, so a test can require that none or exactly one appeared.
class UslOplText : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm = std::make_unique<Tdata_Mod>();
        dm->SetServiceBase(sharedExchange().baseUrl());
        // The frame reads the start through the host when it checks. Changing host.start later, as
        // FixedDatesAgainstTheSessionStart does per case, takes effect without building a new
        // frame.
        host.start = QStringLiteral("15.03.2027 10:00:00");
        frame = std::make_unique<TUslOplIntrnlNew>(*dm, &host, &row);
        // The bid type must be set before open. NoBidTypeAsksForNoMoments shows that a frame
        // without it gets empty moment lists.
        frame->iBidType = 6;
        frame->addRecord(1);
        open(1);
    }

    // The editor's opening of the pop-up.
    void open(int idGood)
    {
        // Volumes come first, then the type, then the good's content is located and put into the
        // controls, in that order.
        frame->openVolumes();
        frame->setTypeApp(1);
        frame->locateContent(idGood);
        frame->setContent();
        // The memo is emptied and the edited flag is cleared. Each test then starts unedited, and
        // FullPrepaymentSentence can see Button1Click set the flag.
        frame->clearMemo();
        frame->bIsEdited = false;
    }

    // A failing ASSERT here ends only the helper, not the test. The choose call is then skipped
    // and the test goes on, so later expectations may fail too.
    void volume(const QString &text)
    {
        const int i = itemIndex(frame->volumeList(), text);
        ASSERT_GE(i, 0) << qPrintable(text);
        frame->chooseVolume(i);
    }
    void prepMoment(const QString &text)
    {
        const int i = itemIndex(frame->prepMoments(), text);
        // On a miss, the message lists the current items joined by '|', which shows what the
        // volume or share choice actually loaded.
        ASSERT_GE(i, 0) << qPrintable(text) << " in " << qPrintable(itemTexts(frame->prepMoments()).join('|'));
        frame->choosePrepMoment(i);
    }
    void delayMoment(const QString &text)
    {
        const int i = itemIndex(frame->delayMoments(), text);
        ASSERT_GE(i, 0) << qPrintable(text) << " in " << qPrintable(itemTexts(frame->delayMoments()).join('|'));
        frame->chooseDelayMoment(i);
    }

    // Members are destroyed in reverse order, so frame goes before dm, row and host, which it
    // holds by reference and pointer.
    TermsHost host;
    TermsRow row;
    std::unique_ptr<Tdata_Mod> dm;
    std::unique_ptr<TUslOplIntrnlNew> frame;
    MessageBoxRecorder boxes;
};

} // namespace

// The table pins the choice by last digits. An ending of 1 (1, 21, 101) takes the singular.
// Endings 2–4 (2, 4, 34) take "дня" in form 2 and "дней" in form 1. Endings 11–19 (including 111
// and 112), 0, 5 and 10 always take "дней". For example, 21 ends in 1 but not 11, so it is
// singular, while 112 ends in 12, so it is plural.
TEST(UslOplDayPhrase, NumberAndFormChooseThePhrase)
{
    const struct {
        int n;
        int form;
        const char *phrase;
    } cases[] = {
        {1, 1, " банковского дня"},   {1, 2, " банковский день"},  {21, 1, " банковского дня"},
        {101, 2, " банковский день"}, {2, 1, " банковских дней"},  {2, 2, " банковских дня"},
        {4, 2, " банковских дня"},    {34, 2, " банковских дня"},  {5, 1, " банковских дней"},
        {5, 2, " банковских дней"},   {10, 2, " банковских дней"}, {11, 1, " банковских дней"},
        {11, 2, " банковских дней"},  {12, 2, " банковских дней"}, {14, 2, " банковских дней"},
        {19, 2, " банковских дней"},  {111, 2, " банковских дней"}, {112, 2, " банковских дней"},
        {0, 2, " банковских дней"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TUslOplIntrnl::dayPhrase(c.n, c.form), QString::fromUtf8(c.phrase)) << c.n << " form " << c.form;
}

// The sentences show which form follows which phrase. After "в течение" comes form 1 (1
// банковского дня), and after "за" comes form 2 (1 банковский день, 2 банковских дня).
TEST_F(UslOplText, FullPrepaymentSentence)
{
    const struct {
        QString volume;
        QString moment;
        const char *days;
        const char *text;
    } cases[] = {
        {kAll, kFromDeal, "5",
         "Предоплата 100% всего объема товара в течение 5 банковских дней с даты регистрации биржевой сделки"},
        {kAll, kFromDeal, "1",
         "Предоплата 100% всего объема товара в течение 1 банковского дня с даты регистрации биржевой сделки"},
        {kAll, kFromDeal, "12",
         "Предоплата 100% всего объема товара в течение 12 банковских дней с даты регистрации биржевой сделки"},
        {kAll, kBeforeStart, "2", "Предоплата 100% всего объема товара за 2 банковских дня до начала поставки"},
        {kAll, kBeforeStart, "1", "Предоплата 100% всего объема товара за 1 банковский день до начала поставки"},
        {kAll, kBeforeStart, "5", "Предоплата 100% всего объема товара за 5 банковских дней до начала поставки"},
        // A moment counted to a day of the month takes the days as that day.
        {kMonthly, kPrepDayOfMonth, "10",
         "Предоплата 100% ежемесячного объема товара до 10 числа месяца, предшествующего месяцу поставки"},
    };
    // All cases run on one frame, so each one chooses its volume and moment again. The monthly
    // case comes last because only kMonthly brings kPrepDayOfMonth into the list.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        volume(c.volume);
        prepMoment(c.moment);
        // setPrepDaysText returns false when it refuses the input, as
        // ShareChangesSetTheOtherControls shows.
        ASSERT_TRUE(frame->setPrepDaysText(QString::fromUtf8(c.days)));
        // Button1Click returns the sentence and also puts it into the memo, which the next line
        // checks.
        EXPECT_EQ(frame->Button1Click(), QString::fromUtf8(c.text));
        EXPECT_EQ(frame->memoText(), QString::fromUtf8(c.text));
        EXPECT_TRUE(frame->bIsEdited);
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(UslOplText, PaymentAfterDeliverySentence)
{
    // A 0% share drops "Предоплата" and the percent, so each sentence starts with "Оплата".
    ASSERT_TRUE(frame->setPrepShareText(QStringLiteral("0")));
    const struct {
        QString moment;
        const char *days;
        const char *text;
    } cases[] = {
        {kFromDelivery, "15", "Оплата всего объема товара в течение 15 банковских дней с даты поставки товара"},
        {kFromDelivery, "1", "Оплата всего объема товара в течение 1 банковского дня с даты поставки товара"},
        {kWaybill, "3",
         "Оплата всего объема товара в течение 3 банковских дней с даты подписания товарно-транспортной накладной"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        delayMoment(c.moment);
        ASSERT_TRUE(frame->setDelayDaysText(QString::fromUtf8(c.days)));
        EXPECT_EQ(frame->Button1Click(), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(UslOplText, MixedSentenceWithAndWithoutDo)
{
    // 30% prepayment leaves 70% deferred, and both parts appear, joined by " и 70% ".
    ASSERT_TRUE(frame->setPrepShareText(QStringLiteral("30")));
    prepMoment(kFromDeal);
    frame->setPrepDaysText(QStringLiteral("5"));
    delayMoment(kFromDelivery);
    frame->setDelayDaysText(QStringLiteral("10"));
    // The doubled blanks inside the expected texts come from the frame's own composition and must
    // be matched exactly.
    EXPECT_EQ(frame->Button1Click(),
              QStringLiteral("Предоплата 30% всего объема товара в течение 5 банковских дней с даты регистрации "
                             "биржевой сделки и 70%  в течение 10 банковских дней с даты поставки товара"));

    // A deferred moment with "до" takes the days after it (the moment's own
    // blank after "до" stays).
    volume(kMonthly);
    prepMoment(kBeforeStart);
    frame->setPrepDaysText(QStringLiteral("3"));
    // A deferred day-of-month moment puts the days after "до", giving "до 10  числа", while a
    // deferred moment without "до" keeps "в течение N …".
    delayMoment(kDelayDayOfMonth);
    frame->setDelayDaysText(QStringLiteral("10"));
    EXPECT_EQ(frame->Button1Click(),
              QStringLiteral("Предоплата 30% ежемесячного объема товара за 3 банковских дня до начала поставки  и 70% "
                             "до 10  числа месяца, следующего за месяцем поставки"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(UslOplText, ChecksRefuseMissingDaysWithTheirMessage)
{
    // Both messages carry the doubled blank and the trailing quote exactly as the frame shows
    // them.
    const QString prep = QStringLiteral("Поле \"Предоплата -> Срок\"  заполнено неправильно!\"");
    const QString delay = QStringLiteral("Поле \"Отсрочка -> Срок\"  заполнено неправильно!\"");
    const struct {
        const char *share;
        const char *prepDays;
        const char *delayDays;
        QString message;
    } cases[] = {
        {"100", "", "", prep}, {"100", "0", "", prep},  {"30", "5", "", delay},
        {"30", "5", "0", delay}, {"30", "", "10", prep}, {"0", "", "", delay},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.share) + "/" + c.prepDays + "/" + c.delayDays);
        frame->setPrepShareText(QString::fromUtf8(c.share));
        // A 100% share disables the deferred days and a 0% share disables the prepayment days, so
        // typing is done only where the control accepts it.
        if (frame->prepDays().enabled)
            frame->setPrepDaysText(QString::fromUtf8(c.prepDays));
        if (frame->delayDays().enabled)
            frame->setDelayDaysText(QString::fromUtf8(c.delayDays));
        bool hidden = false;
        // hideRequested would close the pop-up, and a refusal must not send it. The connection is
        // dropped before the iteration ends, so the lambda never touches a stale hidden.
        const auto conn = QObject::connect(frame.get(), &TUslOplIntrnl::hideRequested, [&hidden] { hidden = true; });
        boxes.clear();
        // The flag is cleared here so that the check below proves the refusal itself marks the
        // frame edited.
        frame->bIsEdited = false;

        EXPECT_TRUE(frame->Button1Click().isEmpty());
        QObject::disconnect(conn);
        EXPECT_EQ(boxes.texts(), QStringList{c.message});
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_TRUE(boxes.shown().first().caption.isEmpty());
        EXPECT_EQ(boxes.shown().first().buttons, MsgButtons::Ok);
        // The memo is emptied and the frame counts as edited; nothing saved.
        EXPECT_TRUE(frame->memoText().isEmpty());
        EXPECT_TRUE(frame->bIsEdited);
        EXPECT_FALSE(hidden);
        // After a refusal, the record's prepayment field stays null.
        EXPECT_TRUE(dm->usl_opl_db_CDS.fieldByName(u"prepayment").isNull());
    }
}

TEST_F(UslOplText, FixedDatesAgainstTheSessionStart)
{
    // The session starts at 10:00 on 15.03 and a date of 15.03 is accepted, so only the start's
    // day counts. With no session start, even 01.01.2001 passes. An empty date draws the same
    // message as missing days.
    const QString prepEarly = QStringLiteral("Дата предоплаты не должна быть меньше даты начала сессии!");
    const QString delayEarly = QStringLiteral("Дата оплаты не должна быть меньше даты начала сессии!");
    const QString prepDays = QStringLiteral("Поле \"Предоплата -> Срок\"  заполнено неправильно!\"");
    const QString delayDays = QStringLiteral("Поле \"Отсрочка -> Срок\"  заполнено неправильно!\"");
    const struct {
        const char *share; // "100": the prepayment date, "0": the deferred one
        const char *session;
        QDate date;
        const char *text; // empty: refused with message
        QString message;
    } cases[] = {
        {"100", "15.03.2027 10:00:00", QDate(2027, 3, 14), "", prepEarly},
        {"100", "15.03.2027 10:00:00", QDate(2027, 3, 15), "Предоплата 100% всего объема товара по 15.03.2027", {}},
        {"100", "", QDate(2001, 1, 1), "Предоплата 100% всего объема товара по 01.01.2001", {}},
        {"100", "15.03.2027 10:00:00", QDate(), "", prepDays},
        {"0", "15.03.2027 10:00:00", QDate(2027, 3, 14), "", delayEarly},
        {"0", "15.03.2027 10:00:00", QDate(2027, 3, 15), "Оплата всего объема товара по 15.03.2027", {}},
        {"0", "15.03.2027 10:00:00", QDate(2027, 4, 1), "Оплата всего объема товара по 01.04.2027", {}},
        {"0", "15.03.2027 10:00:00", QDate(), "", delayDays},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.share) + " " + c.text + " " + c.date.toString().toStdString());
        host.start = QString::fromUtf8(c.session);
        // A 100% share tests the prepayment date and a 0% share tests the deferred date. Choosing
        // the fixed-date moment swaps the day controls for a date edit.
        const bool prep = QByteArray(c.share) == "100";
        frame->setPrepShareText(QString::fromUtf8(c.share));
        if (prep) {
            prepMoment(kGivenDate);
            EXPECT_FALSE(frame->prepDays().visible);
            EXPECT_FALSE(frame->prepDayKind().visible);
            EXPECT_TRUE(frame->prepDate().visible);
            frame->setPrepDate(c.date);
        } else {
            delayMoment(kGivenDate);
            EXPECT_FALSE(frame->delayDays().visible);
            EXPECT_TRUE(frame->delayDate().visible);
            EXPECT_TRUE(frame->delayDate().enabled);
            frame->setDelayDate(c.date);
        }
        boxes.clear();
        // An empty expected text means the check refused the input and exactly the given message
        // was shown.
        EXPECT_EQ(frame->Button1Click(), QString::fromUtf8(c.text));
        EXPECT_EQ(boxes.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // The dates are stored whatever the checks said.
        const char *field = prep ? "prepayment_date" : "deferred_date";
        // The stored date must equal TermsDateText of the entered date, including the empty one,
        // whether or not the check accepted it.
        EXPECT_EQ(dm->usl_opl_db_CDS.fieldByName(QString::fromLatin1(field)).asString(), TermsDateText(c.date));
    }
}

TEST_F(UslOplText, ShareChangesSetTheOtherControls)
{
    ASSERT_TRUE(frame->setPrepShareText(QStringLiteral("30")));
    // The deferred share is always 100 minus the prepayment share: 30 gives 70, 0 gives 100, 100
    // gives 0.
    EXPECT_EQ(frame->delayShare().text, QStringLiteral("70"));
    EXPECT_TRUE(frame->prepDays().enabled);
    EXPECT_TRUE(frame->delayDays().enabled);
    EXPECT_EQ(itemTexts(frame->prepMoments()), (QStringList{kFromDeal, kBeforeStart}));
    EXPECT_EQ(itemTexts(frame->delayMoments()), (QStringList{kFromDelivery, kWaybill}));
    EXPECT_TRUE(frame->delayMoments().enabled);

    frame->setPrepDaysText(QStringLiteral("5"));
    // Going to 0% empties the days typed earlier, and going to 100% empties the deferred days and
    // the deferred moment.
    ASSERT_TRUE(frame->setPrepShareText(QStringLiteral("0")));
    EXPECT_EQ(frame->delayShare().text, QStringLiteral("100"));
    EXPECT_FALSE(frame->prepDays().enabled);
    EXPECT_TRUE(frame->prepDays().text.isEmpty());
    EXPECT_TRUE(frame->delayDays().enabled);
    EXPECT_EQ(itemTexts(frame->prepMoments()), QStringList{kNoPrep});
    EXPECT_FALSE(frame->prepMoments().enabled);
    EXPECT_EQ(itemTexts(frame->delayMoments()), (QStringList{kFromDelivery, kWaybill, kGivenDate}));

    frame->setDelayDaysText(QStringLiteral("15"));
    ASSERT_TRUE(frame->setPrepShareText(QStringLiteral("100")));
    EXPECT_EQ(frame->delayShare().text, QStringLiteral("0"));
    EXPECT_FALSE(frame->delayDays().enabled);
    EXPECT_TRUE(frame->delayDays().text.isEmpty());
    EXPECT_TRUE(frame->delayMoments().text().isEmpty());
    EXPECT_TRUE(frame->prepDays().enabled);
    EXPECT_TRUE(frame->prepMoments().enabled);
    EXPECT_EQ(itemTexts(frame->prepMoments()), (QStringList{kFromDeal, kBeforeStart, kGivenDate}));

    // An empty share waits; leaving the edit makes it 100.
    ASSERT_TRUE(frame->setPrepShareText(QStringLiteral("30")));
    // An empty share leaves the deferred share at its last value, 70. Only prepShareExit turns the
    // empty share into 100 and the deferred share into 0.
    ASSERT_TRUE(frame->setPrepShareText(QString()));
    EXPECT_EQ(frame->delayShare().text, QStringLiteral("70"));
    frame->prepShareExit();
    EXPECT_EQ(frame->prepShare().text, QStringLiteral("100"));
    EXPECT_EQ(frame->delayShare().text, QStringLiteral("0"));

    // Only whole percents up to 100 and up to three digits of days get in.
    for (const char *bad : {"101", "1000", "10050", "-5", "5a", "1,5"})
        EXPECT_FALSE(frame->setPrepShareText(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(frame->prepShare().text, QStringLiteral("100"));
    EXPECT_FALSE(frame->setPrepDaysText(QStringLiteral("1234")));
    EXPECT_FALSE(frame->setPrepDaysText(QStringLiteral("1 2")));
    // Three digits is the limit for days, so 999 is accepted while 1234 was refused.
    EXPECT_TRUE(frame->setPrepDaysText(QStringLiteral("999")));
}

TEST_F(UslOplText, VolumeAndMomentChoicesReloadTheLists)
{
    EXPECT_EQ(frame->volumeList().text(), kAll);
    EXPECT_FALSE(itemTexts(frame->prepMoments()).contains(kPrepDayOfMonth));
    volume(kMonthly);
    EXPECT_TRUE(itemTexts(frame->prepMoments()).contains(kPrepDayOfMonth));
    // The day-kind choices are hidden while a day-of-month moment is chosen, since the number is
    // then a day of the month, and shown again for a counted moment.
    EXPECT_TRUE(frame->prepDayKind().visible);

    prepMoment(kPrepDayOfMonth);
    EXPECT_FALSE(frame->prepDayKind().visible);
    EXPECT_FALSE(frame->delayDayKind().visible);
    prepMoment(kFromDeal);
    EXPECT_TRUE(frame->prepDayKind().visible);
    EXPECT_TRUE(frame->delayDayKind().visible);

    // The deferred list follows the chosen prepayment moment.
    frame->setPrepShareText(QStringLiteral("30"));
    EXPECT_EQ(itemTexts(frame->delayMoments()), (QStringList{kFromDelivery, kWaybill, kDelayDayOfMonth}));
    EXPECT_TRUE(frame->delayMoments().enabled);
    prepMoment(kPrepDayOfMonth);
    // A day-of-month prepayment narrows the deferred list to its day-of-month counterpart. That
    // item is chosen and the list is disabled.
    EXPECT_EQ(itemTexts(frame->delayMoments()), QStringList{kDelayDayOfMonth});
    EXPECT_EQ(frame->delayMoments().text(), kDelayDayOfMonth);
    EXPECT_FALSE(frame->delayMoments().enabled);

    // Type 2 asks for the moments of every volume.
    volume(kAll);
    EXPECT_FALSE(itemTexts(frame->prepMoments()).contains(kPrepDayOfMonth));
    // The new type shows only after setContent reloads the content.
    frame->setTypeApp(2);
    frame->setContent();
    EXPECT_TRUE(itemTexts(frame->prepMoments()).contains(kPrepDayOfMonth));
}

TEST_F(UslOplText, NoBidTypeAsksForNoMoments)
{
    // This frame shares dm, host and row with the fixture's frame, but it has no bid type and no
    // type set. Only its moment lists come back empty; the three volumes still load.
    TUslOplIntrnlNew idle(*dm, &host, &row);
    idle.openVolumes();
    idle.locateContent(1);
    idle.setContent();
    EXPECT_TRUE(idle.prepMoments().items.isEmpty());
    EXPECT_TRUE(idle.delayMoments().items.isEmpty());
    EXPECT_EQ(idle.volumeList().items.size(), 3);
}
