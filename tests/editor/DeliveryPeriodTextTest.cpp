// The delivery-period frame against the exchange's delivery methods and
// terms: the text in every branch with its messages, the enabling of the
// dates, loading from and writing to the focused row.
#include "UslOplTestSupport.h"

#include "editor/DeliveryPeriod.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// These are the exact texts the frame lists. method() and term() look entries up by these strings,
// so a change in the frame's wording makes the lookup assertion fail before any expectation runs.
const QString kFromDeal = QStringLiteral("с даты регистрации биржевой сделки");
const QString kFromPrepayment = QStringLiteral("с даты поступления предоплаты на счет продавца");
const QString kFromStart = QStringLiteral("с даты начала поставки");
const QString kByDate = QStringLiteral("в срок - не позднее указанной даты");
const QString kTenDays = QStringLiteral("в течение 10 календарных дней");
const QString kMonth = QStringLiteral("в течение месяца");
const QString kUntilEnd = QStringLiteral("до даты окончания поставки");
const QString kOnce = QStringLiteral("единовременно");

// Each test gets a fresh data module aimed at the shared exchange process, a host whose session
// starts at 15.03.2027 10:00:00, an empty row, and a frame that SetUp has already opened once.
class DeliveryPeriodText : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm = std::make_unique<Tdata_Mod>();
        dm->SetServiceBase(sharedExchange().baseUrl());
        host.start = QStringLiteral("15.03.2027 10:00:00");
        // The frame is built over dm, host and row. Members are destroyed in reverse order of
        // declaration, so frame goes first and never outlives the three it was given.
        frame = std::make_unique<TdeliveryPeriod>(*dm, &host, &row);
        open();
    }

    // The editor's opening of the pop-up.
    void open()
    {
        // Button1Click sets iNoFormText to 1, as TextAndMessagesInTheirOrder checks. Zeroing it
        // here makes each reopen start from the not-yet-saved state that closeUp tests depend on.
        frame->iNoFormText = 0;
        frame->loadFromMainGrid();
    }
    void method(const QString &text)
    {
        // A failing ASSERT inside a void helper returns only from the helper. chooseMethod is then
        // not called, and the test goes on with whatever method was chosen before.
        const int i = itemIndex(frame->methods(), text);
        ASSERT_GE(i, 0) << qPrintable(text);
        frame->chooseMethod(i);
    }
    void term(const QString &text)
    {
        // The list is opened first, as a user would before picking, so the index is looked up in
        // the list as it stands after opening.
        frame->termListOpening();
        const int i = itemIndex(frame->terms(), text);
        // On failure the message lists every term on offer, joined by "|", to show what the chosen
        // method actually provides.
        ASSERT_GE(i, 0) << qPrintable(text) << " in " << qPrintable(itemTexts(frame->terms()).join('|'));
        frame->chooseTerm(i);
    }
    // The name is lower-cased before the lookup, so cell("DELIVERY_DATE_BEGIN") and
    // cell("delivery_date_begin") read the same entry, and a key stored with capitals would never
    // be found.
    QVariant cell(const char *name) const { return row.values.value(QString::fromLatin1(name).toLower()); }

    TermsHost host;
    TermsRow row;
    std::unique_ptr<Tdata_Mod> dm;
    std::unique_ptr<TdeliveryPeriod> frame;
    // Records every message box shown while the fixture lives; tests call clear() just before the
    // step whose messages they compare.
    MessageBoxRecorder boxes;
};

} // namespace

// Each case reopens the frame, chooses the method, the optional term and the dates, then presses
// Save. It checks together the returned text, the hide request, the iNoFormText flag and exactly
// one expected message, or none.
TEST_F(DeliveryPeriodText, TextAndMessagesInTheirOrder)
{
    const QString noTerm = QStringLiteral("Не заполнено поле \"Срок поставки\"!");
    const QString noStart = QStringLiteral("Не заполнено или неправильно заполнено поле \"Дата начала поставки\"!");
    const QString noEnd = QStringLiteral("Не заполнено или неправильно заполнено поле \"Дата окончания поставки\"!");
    const QString startEarly = QStringLiteral("Дата начала поставки не должна быть меньше даты начала сессии!");
    const QString endEarly = QStringLiteral("Дата окончания поставки не должна быть меньше даты начала сессии!");
    const QString endBeforeStart = QStringLiteral("Дата окончания поставки не должна быть меньше даты начала поставки!");
    const QString session = QStringLiteral("15.03.2027 10:00:00");
    // The rows show that dates are compared by day. A start of 15.03.2027 passes against a session
    // starting 15.03.2027 10:00, while 14.03.2027 gives startEarly. With an empty session start,
    // 01.01.2001 is accepted. An end of 14.03.2027 after a start of 15.03.2027 fails both checks,
    // yet only endEarly is shown, so the session check comes first.
    const struct {
        QString method;
        QString term; // empty: not chosen (a "-" method chooses its first)
        const char *start;
        const char *end;
        const char *text;
        QString message;
        QString sessionStart = QStringLiteral("15.03.2027 10:00:00");
    } cases[] = {
        {kFromDeal, {}, "", "", "", noTerm},
        {kFromDeal, kTenDays, "", "", "в течение 10 календарных дней с даты регистрации биржевой сделки", {}},
        {kFromPrepayment, QStringLiteral("в течение 5 банковских дней"), "", "",
         "в течение 5 банковских дней с даты поступления предоплаты на счет продавца", {}},
        {kFromStart, kMonth, "15.03.2027", "", "в течение месяца с 15.03.2027", {}},
        {kFromStart, kMonth, "", "", "", noStart},
        {kFromStart, kMonth, "14.03.2027", "", "", startEarly},
        {kFromStart, kMonth, "01.01.2001", "", "в течение месяца с 01.01.2001", {}, QString()},
        {kFromStart, kUntilEnd, "15.03.2027", "20.03.2027", "с 15.03.2027 по 20.03.2027", {}},
        {kFromStart, kUntilEnd, "15.03.2027", "15.03.2027", "с 15.03.2027 по 15.03.2027", {}},
        {kFromStart, kUntilEnd, "15.03.2027", "", "", noEnd},
        {kFromStart, kUntilEnd, "15.03.2027", "14.03.2027", "", endEarly},
        {kFromStart, kUntilEnd, "17.03.2027", "16.03.2027", "", endBeforeStart},
        {kByDate, {}, "", "20.03.2027", "по 20.03.2027", {}},
        {kByDate, {}, "", "15.03.2027", "по 15.03.2027", {}},
        {kByDate, {}, "", "", "", noEnd},
        {kByDate, {}, "", "14.03.2027", "", endEarly},
    };
    for (const auto &c : cases) {
        // Cases share methods and terms, so the trace names the combination that failed.
        SCOPED_TRACE(qPrintable(c.method + " / " + c.term + " / " + c.start + " / " + c.end));
        // Set before open() so the reload starts from this case's session start, not the previous
        // case's.
        host.start = c.sessionStart;
        open();
        method(c.method);
        if (!c.term.isEmpty())
            term(c.term);
        // An empty C string leaves the field untouched instead of setting it to an empty text, so
        // the case tests a date that was never entered.
        if (*c.start)
            frame->setStartDateText(QString::fromUtf8(c.start));
        if (*c.end)
            frame->setEndDateText(QString::fromUtf8(c.end));
        // Messages from the choices above are dropped, so only what Save shows is compared.
        boxes.clear();
        bool hidden = false;
        // The lambda holds the loop's local flag by reference. Disconnecting right after the click
        // keeps a later case, or a later emission, from writing to a variable that no longer
        // exists.
        const auto conn = QObject::connect(frame.get(), &TdeliveryPeriod::hideRequested, [&hidden] { hidden = true; });
        EXPECT_EQ(frame->Button1Click(), QString::fromUtf8(c.text));
        QObject::disconnect(conn);
        // The flag becomes 1 on every click, whether the text was accepted or refused.
        EXPECT_EQ(frame->iNoFormText, 1);
        // The frame asks to be hidden only when it produced a text; a refused entry keeps the
        // pop-up open.
        EXPECT_EQ(hidden, *c.text != 0);
        EXPECT_EQ(boxes.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Every message is captionless with a single OK button.
        for (const auto &box : boxes.shown()) {
            EXPECT_TRUE(box.caption.isEmpty());
            EXPECT_EQ(box.buttons, MsgButtons::Ok);
        }
    }
}

// The start date still reports set after the unparseable entry, yet Save refuses with the
// start-date message. The check follows the text as typed, not the last valid date.
TEST_F(DeliveryPeriodText, StartDateTypedWrongAfterAValidOne)
{
    method(kFromStart);
    term(kMonth);
    frame->setStartDateText(QStringLiteral("16.03.2027"));
    frame->setStartDateText(QStringLiteral("16.03.20"));
    EXPECT_TRUE(frame->startDate().isSet());
    EXPECT_TRUE(frame->Button1Click().isEmpty());
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("Не заполнено или неправильно заполнено поле \"Дата начала поставки\"!")});
}

// Traces how the date fields follow the choices: a start-based method enables the start date, and
// the until-end term adds the end date. Going back to a one-month term keeps the start and clears
// the end. By-date enables only the end, and from-the-deal enables neither.
TEST_F(DeliveryPeriodText, ChoicesEnableTheDates)
{
    method(kFromStart);
    EXPECT_TRUE(frame->startDate().enabled);
    EXPECT_FALSE(frame->endDate().enabled);
    // The method's own terms, none chosen yet; no term of another method.
    EXPECT_EQ(frame->terms().items.size(), 2);
    // -1 means no term is selected yet, although the method's terms are already listed.
    EXPECT_EQ(frame->terms().selected, -1);
    EXPECT_GE(frame->terms().indexOfText(kUntilEnd), 0);

    term(kUntilEnd);
    EXPECT_TRUE(frame->startDate().enabled);
    EXPECT_TRUE(frame->endDate().enabled);
    frame->setStartDateText(QStringLiteral("15.03.2027"));
    frame->setEndDateText(QStringLiteral("20.03.2027"));

    term(kMonth);
    EXPECT_TRUE(frame->startDate().enabled);
    EXPECT_FALSE(frame->endDate().enabled);
    EXPECT_EQ(frame->startDate().text(), QStringLiteral("15.03.2027"));
    EXPECT_FALSE(frame->endDate().isSet());

    method(kByDate);
    EXPECT_FALSE(frame->startDate().enabled);
    EXPECT_FALSE(frame->startDate().isSet());
    EXPECT_TRUE(frame->endDate().enabled);
    // The by-date method selects its term on its own. This is why the by-date cases in the table
    // leave the term empty.
    EXPECT_EQ(frame->terms().text(), kOnce);

    method(kFromDeal);
    EXPECT_FALSE(frame->startDate().enabled);
    EXPECT_FALSE(frame->endDate().enabled);
    // The one-month term from before is not among this method's terms, so the text is cleared
    // rather than kept.
    EXPECT_TRUE(frame->terms().text().isEmpty());
    frame->termListOpening();
    EXPECT_EQ(itemTexts(frame->terms()),
              (QStringList{kTenDays, QStringLiteral("в течение 30 календарных дней"),
                           QStringLiteral("в течение 60 календарных дней")}));
}

// A row's method, term and dates fill the frame on open(). Dates may arrive as QDate or as
// dd.mm.yyyy text. In the "start only" row the end date is present but disabled, and it is left
// out of the text.
TEST_F(DeliveryPeriodText, LoadsFromTheFocusedRow)
{
    const struct {
        const char *name;
        QString method;
        QString term;
        QVariant begin;
        QVariant end;
        bool startEnabled;
        bool endEnabled;
        const char *text;
    } cases[] = {
        {"two dates", kFromStart, kUntilEnd, QDate(2027, 3, 15), QDate(2027, 3, 20), true, true,
         "с 15.03.2027 по 20.03.2027"},
        {"dates as text", kFromStart, kUntilEnd, QStringLiteral("16.03.2027"), QStringLiteral("18.03.2027"), true, true,
         "с 16.03.2027 по 18.03.2027"},
        {"start only", kFromStart, kMonth, QDate(2027, 3, 15), QDate(2027, 3, 20), true, false,
         "в течение месяца с 15.03.2027"},
        {"by a date", kByDate, kOnce, QVariant(), QDate(2027, 3, 20), false, true, "по 20.03.2027"},
        {"from the deal", kFromDeal, kTenDays, QVariant(), QVariant(), false, false,
         "в течение 10 календарных дней с даты регистрации биржевой сделки"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Keys are lower-case, matching how cell() and the frame read the row.
        row.values = {{QStringLiteral("delivery_method"), c.method},
                      {QStringLiteral("stat_term"), c.term},
                      {QStringLiteral("delivery_date_begin"), c.begin},
                      {QStringLiteral("delivery_date_end"), c.end}};
        open();
        EXPECT_EQ(frame->methods().text(), c.method);
        EXPECT_EQ(frame->terms().text(), c.term);
        EXPECT_EQ(frame->startDate().enabled, c.startEnabled);
        EXPECT_EQ(frame->endDate().enabled, c.endEnabled);
        // textPrepare builds the text without the Save checks, so no message box is expected; this
        // is checked once after the loop.
        EXPECT_EQ(frame->textPrepare(), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(DeliveryPeriodText, ClosingWritesTheRowOnlyAfterAGoodSave)
{
    // The process-wide short date format is changed to a different pattern. This shows that the
    // written dates and text keep dd.mm.yyyy, and the original settings are put back further down.
    const FormatSettings saved = FormatSettings::global();
    FormatSettings::global().shortDateFormat = QStringLiteral("yyyy-mm-dd");

    method(kFromStart);
    term(kUntilEnd);
    frame->setStartDateText(QStringLiteral("15.03.2027"));
    frame->setEndDateText(QStringLiteral("20.03.2027"));
    // Closing before Save returns nothing and leaves the row without a single value.
    EXPECT_TRUE(frame->closeUp().isEmpty()); // "Сохранить" not pressed
    EXPECT_TRUE(row.values.isEmpty());

    ASSERT_EQ(frame->Button1Click(), QStringLiteral("с 15.03.2027 по 20.03.2027"));
    EXPECT_EQ(frame->closeUp(), QStringLiteral("с 15.03.2027 по 20.03.2027"));
    EXPECT_EQ(cell("stat_term"), QVariant(kUntilEnd));
    // For the from-start method with the until-end term, the codes written are 20 and 3. The
    // from-the-deal part below expects 10 and 1.
    EXPECT_EQ(cell("stat_code_49").toInt(), 20);
    EXPECT_EQ(cell("delivery_method"), QVariant(kFromStart));
    EXPECT_EQ(cell("stat_code_50").toInt(), 3);
    EXPECT_EQ(cell("DELIVERY_DATE_BEGIN"), QVariant(QDate(2027, 3, 15)));
    EXPECT_EQ(cell("DELIVERY_DATE_END"), QVariant(QDate(2027, 3, 20)));
    EXPECT_EQ(cell("delivery_period"), QVariant(QStringLiteral("с 15.03.2027 по 20.03.2027")));
    // After saving and closing, the global short date format reads dd.mm.yyyy instead of the
    // pattern set above, which is why the saved settings are restored next.
    EXPECT_EQ(FormatSettings::global().shortDateFormat, QStringLiteral("dd.mm.yyyy"));
    FormatSettings::global() = saved;

    // Without dates the date fields are emptied.
    open();
    method(kFromDeal);
    term(kTenDays);
    // The returned text is ignored; a non-empty closeUp shows the save was accepted.
    frame->Button1Click();
    EXPECT_FALSE(frame->closeUp().isEmpty());
    // The row still held 15.03.2027 and 20.03.2027 from the first save, so null here proves the
    // dates are cleared, not merely left alone.
    EXPECT_TRUE(cell("DELIVERY_DATE_BEGIN").isNull());
    EXPECT_TRUE(cell("DELIVERY_DATE_END").isNull());
    EXPECT_EQ(cell("stat_code_49").toInt(), 10);
    EXPECT_EQ(cell("stat_code_50").toInt(), 1);

    // A refused text writes nothing.
    const auto before = row.values;
    open();
    // By-date with no end date is refused with the end-date message, and closeUp then leaves every
    // earlier value unchanged.
    method(kByDate);
    EXPECT_TRUE(frame->Button1Click().isEmpty());
    EXPECT_TRUE(frame->closeUp().isEmpty());
    EXPECT_EQ(row.values, before);
}

// A method the frame has no text for (here one the list does not know) gives
// no text and no message: saving does nothing visible, closing writes nothing.
TEST_F(DeliveryPeriodText, UnknownMethodGivesNoTextAndNoMessage)
{
    // The method is outside the frame's list, while the term is a known one. Loading shows the
    // term is taken even though the method is not.
    row.values = {{QStringLiteral("delivery_method"), QStringLiteral("самовывоз")},
                  {QStringLiteral("stat_term"), kTenDays}};
    open();
    EXPECT_TRUE(frame->methods().text().isEmpty());
    EXPECT_EQ(frame->terms().text(), kTenDays);
    bool hidden = false;
    QObject::connect(frame.get(), &TdeliveryPeriod::hideRequested, [&hidden] { hidden = true; });
    EXPECT_TRUE(frame->Button1Click().isEmpty());
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(frame->closeUp().isEmpty());
    // A missing key reads as an invalid QVariant, so this shows closeUp wrote no delivery_period
    // at all.
    EXPECT_EQ(cell("delivery_period"), QVariant());
}
