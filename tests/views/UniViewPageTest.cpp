// The filed-bids and archive pages against the exchange: parameter strings,
// paging, filters, collapsed lots, the rejection-reason column.
#include "ViewsSupport.h"

#include "platform/FormatSettings.h"
#include "support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;
using namespace tramelo::viewnames;

namespace {

// The no-break space (U+00A0) that grouped puts in place of plain spaces, so expected numbers
// typed with ordinary spaces match the digit groups the page renders.
const QChar nb(0x00A0);

// Turns a readable literal such as "1 500" into the text the grid shows by replacing every space
// with nb; a literal without spaces comes back unchanged.
QString grouped(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char(' '), nb);
}

// Only the named columns stay visible.
void showOnly(TUniViewPage &page, const QStringList &names)
{
    // Goes over every model column by index and shows it exactly when its name is in names; a name
    // matching no column is ignored, and an empty list would hide every column.
    for (int c = 0; c < page.model.columnCount(); ++c)
        page.model.setColumnVisible(c, names.contains(page.model.columns()[c].name));
}

} // namespace

// The pages against each set of view templates the exchange serves.
class ViewParams : public ViewTemplateTest {};
// Each suite is an empty ViewTemplateTest, so its tests get the template set as their parameter;
// the separate suites only group the tests by topic.
class ViewPages : public ViewTemplateTest {};
class ViewFilters : public ViewTemplateTest {};
class ViewCollapse : public ViewTemplateTest {};
class ViewColumns : public ViewTemplateTest {};
class ViewDetailsPanel : public ViewTemplateTest {};
// Each suite runs twice, once against the full template set and once against the shown-only one,
// through the macro in ViewsSupport.h.
INSTANTIATE_VIEW_TEMPLATES(ViewParams);
INSTANTIATE_VIEW_TEMPLATES(ViewPages);
INSTANTIATE_VIEW_TEMPLATES(ViewFilters);
INSTANTIATE_VIEW_TEMPLATES(ViewCollapse);
INSTANTIATE_VIEW_TEMPLATES(ViewColumns);
INSTANTIATE_VIEW_TEMPLATES(ViewDetailsPanel);

// Each case builds a page, narrows its visible columns, sets filters and fixes session 512 and
// trader 77, then expects BuildViewParams both to return the parameter string and to leave it in
// sParams.
TEST_P(ViewParams, StringsThePagesBuild)
{
    auto dm = viewDataModule(exchange());
    // The columns left visible in most cases; a filter on a column outside them, as GRADE in the
    // third case, leaves no trace in the string.
    const QStringList three = {QStringLiteral("NUM_LOT"), QStringLiteral("NAME_GOOD"), QStringLiteral("LOT_VALUE")};
    const struct {
        const char *name;
        bool archive;
        QString view;
        QString direction;
        QStringList visible;                           // empty: as the template and the view leave them
        QList<std::pair<const char *, QString>> filters;
        QString expected;
    } cases[] = {
        {"the example of own bids", false, kMyBids, kPurchase, three, {}, QStringLiteral("512;покупка;77;Мои заявки;;;;")},
        {"the example of all bids", false, kAllBids, kPurchase, three, {}, QStringLiteral("512;покупка;Все заявки;;;;;")},
        {"filters in visible order, \";\" as a blank", false, kAllBids, kSale, three,
         {{"LOT_VALUE", QStringLiteral("5;0")}, {"NUM_LOT", QStringLiteral("1")}, {"GRADE", QStringLiteral("hidden")}},
         QStringLiteral("512;продажа;Все заявки;;1;;5 0;")},
        {"the analogue column's filter comes last", false, kAllBids, kPurchase,
         {QStringLiteral("IS_TRADE_ANALOGUES"), QStringLiteral("NUM_LOT"), QStringLiteral("NAME_GOOD")},
         {{"IS_TRADE_ANALOGUES", QStringLiteral("Да;Нет")}, {"NAME_GOOD", QStringLiteral("Арматура")}},
         QStringLiteral("512;покупка;Все заявки;;;Арматура;_analog: Да Нет;")},
        {"the rejected view adds the reason's field", false, kMyRejectedBids, kSale, {},
         {{"REASON_REJECTION", QStringLiteral("цена")}},
         QStringLiteral("512;продажа;77;Мои заявки, отклоненные отделом;") + QStringLiteral(";").repeated(13)
             + QStringLiteral("цена;_analog: ;")},
        {"all bids: thirteen filter fields and the analogue one", false, kAllBids, kSale, {}, {},
         QStringLiteral("512;продажа;Все заявки;;") + QStringLiteral(";").repeated(13) + QStringLiteral("_analog: ;")},
        {"archive, own bids name the trader", true, kMyBids, kPurchase, three, {},
         QStringLiteral("512;покупка;77;Мои заявки;;;;")},
        {"archive, all bids do not", true, kAllBids, kPurchase, three, {},
         QStringLiteral("512;покупка;Все заявки;;;;;")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Archive cases go through the base pointer to TUniArchViewPage and expect the same
        // strings as the matching filed-bids cases, so for these views the archive page builds its
        // parameters alike.
        std::unique_ptr<TUniViewPage> page = c.archive ? std::make_unique<TUniArchViewPage>(*dm, 0)
                                                       : std::make_unique<TUniViewPage>(*dm, 0);
        // setUpPage builds the columns first, which showOnly and setFilter look up by name;
        // setFilter asserts that the column exists.
        setUpPage(*page, c.direction, c.view);
        if (!c.visible.isEmpty())
            showOnly(*page, c.visible);
        // Filter texts go in by column, and their order here does not matter: in the third case
        // NUM_LOT is set after LOT_VALUE, yet "1" comes before "5 0" because the string follows
        // the visible column order, with the ";" inside a filter turned into a space.
        for (const auto &[column, text] : c.filters)
            setFilter(*page, column, text);
        // Set by hand so BuildViewParams can be called on its own; the expected strings start with
        // 512 and carry 77 only in the own-bids views.
        page->id_session_view = 512;
        page->id_trader_view = 77;
        EXPECT_EQ(page->BuildViewParams(), c.expected);
        EXPECT_EQ(page->sParams, c.expected);
    }
}

// Page k of size n asks rows (k-1)*n+1 to k*n, except that page 1 starts at 0: by 40, page 2 is
// 41..80 and page 3 is 81..120; by 30, page 4 is 91..120.
TEST(ViewPaging, BoundsAndScrollRanges)
{
    const struct {
        int pageSize, page, first, last;
    } bounds[] = {{40, 1, 0, 40}, {40, 2, 41, 80}, {40, 3, 81, 120}, {30, 1, 0, 30}, {30, 4, 91, 120}};
    for (const auto &b : bounds) {
        SCOPED_TRACE(testing::Message() << b.pageSize << " per page, page " << b.page);
        const PageBounds got = ViewPageBounds(b.pageSize, b.page);
        EXPECT_EQ(got.first, b.first);
        EXPECT_EQ(got.last, b.last);
    }

    // The range is the pages the total fills (at least one), and the
    // position never lies beyond it: a stale range from an earlier count or
    // a position past the data comes back to the last page.
    const struct {
        const char *name;
        int total, size, k;
        // The maximum becomes the number of pages the total fills: 81 by 40 gives 3, while 80 by
        // 40 gives 2 and 30, 40 or 0 rows give 1. Every case ends enabled, including one that
        // started disabled.
        PageScrollBar before, after;
    } ranges[] = {
        {"81 by 40 from page 1", 81, 40, 1, {1, 2, 1, true}, {1, 3, 1, true}},
        {"81 by 40 from page 2", 81, 40, 2, {1, 2, 2, true}, {1, 3, 2, true}},
        {"81 by 40 on the last page, a stale range", 81, 40, 3, {1, 7, 3, false}, {1, 3, 3, true}},
        {"81 by 40 past the last page", 81, 40, 5, {1, 7, 5, true}, {1, 3, 3, true}},
        {"80 by 40 on page 2 of 2", 80, 40, 2, {1, 5, 2, true}, {1, 2, 2, true}},
        {"30 by 40: one page", 30, 40, 1, {1, 9, 4, false}, {1, 1, 1, true}},
        {"4 by 40 asked for page 2", 4, 40, 2, {1, 2, 2, true}, {1, 1, 1, true}},
        {"40 by 40: one page", 40, 40, 1, {1, 3, 1, true}, {1, 1, 1, true}},
        {"no bids", 0, 40, 1, {1, 3, 1, true}, {1, 1, 1, true}},
    };
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.name);
        PageScrollBar bar = r.before;
        // k is the requested page; a k past the last page, such as 5 of 3 or 2 of 1, becomes the
        // last page's position.
        ApplyScrollRange(bar, r.total, r.size, r.k);
        EXPECT_EQ(bar.minimum, r.after.minimum);
        EXPECT_EQ(bar.maximum, r.after.maximum);
        EXPECT_EQ(bar.position, r.after.position);
        EXPECT_EQ(bar.enabled, r.after.enabled);
    }
}

// One page object is reused across directions and page sizes, so this also checks that each
// GetFirstPage resets the total, range, position and rows left by earlier paging.
TEST_P(ViewPages, EightyOneSalesByFortyAndThirtyPurchases)
{
    auto dm = viewDataModule(exchange());
    chooseSession(*dm, 515);
    TUniViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    page.GetFirstPage(515, 77);
    EXPECT_EQ(page.totalText, QStringLiteral("81"));
    EXPECT_EQ(page.rangeText, QStringLiteral("1-40"));
    EXPECT_EQ(page.model.rowCount(), 40);
    // Three pages hold the 81 lots, as 40 + 40 + 1.
    EXPECT_EQ(page.scrollBar.maximum, 3);
    EXPECT_EQ(lotNumbers(page).first(), QStringLiteral("1"));

    // Page 3 holds only lot 81, though its range still reads 81-120, the bounds asked rather than
    // the rows received; going back to page 1 checks paging in both directions.
    const struct {
        int page;
        QString range;
        int lots;
        QString firstLot;
    } pages[] = {{2, QStringLiteral("41-80"), 40, QStringLiteral("41")},
                 {3, QStringLiteral("81-120"), 1, QStringLiteral("81")},
                 {1, QStringLiteral("1-40"), 40, QStringLiteral("1")}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        page.scrollTo(p.page);
        EXPECT_EQ(page.currentPageText, QString::number(p.page));
        EXPECT_EQ(page.rangeText, p.range);
        EXPECT_EQ(page.model.rowCount(), p.lots);
        EXPECT_EQ(lotNumbers(page).value(0), p.firstLot);
        // The maximum stays 3 on every page, since paging does not recount the total.
        EXPECT_EQ(page.scrollBar.maximum, 3);
    }

    // Paging past the last page stays on it.
    page.scrollTo(4);
    EXPECT_EQ(page.currentPageText, QStringLiteral("3"));
    EXPECT_EQ(page.scrollBar.position, 3);
    EXPECT_EQ(page.rangeText, QStringLiteral("81-120"));
    EXPECT_EQ(lotNumbers(page), QStringList{QStringLiteral("81")});

    // A smaller count afterwards: 30 purchases fit on one page of 40, and
    // paging on stays on it.
    page.direction = kPurchase;
    page.GetFirstPage(515, 77);
    EXPECT_EQ(page.totalText, QStringLiteral("30"));
    EXPECT_EQ(page.model.rowCount(), 30);
    EXPECT_EQ(page.scrollBar.position, 1);
    EXPECT_EQ(page.scrollBar.maximum, 1);
    // The range keeps the asked bounds 1-40 though only 30 rows came back.
    EXPECT_EQ(page.rangeText, QStringLiteral("1-40"));
    page.scrollTo(2);
    EXPECT_EQ(page.currentPageText, QStringLiteral("1"));
    EXPECT_EQ(page.scrollBar.position, 1);
    EXPECT_EQ(page.rangeText, QStringLiteral("1-40"));
    EXPECT_EQ(page.model.rowCount(), 30);

    // By 30: page 1 asks rows 0 to 30, so its last lot is the 30th.
    page.pageSizeText = QStringLiteral("30");
    // GetFirstPage reads the new size from pageSizeText; ViewPageBounds(30, 1) gives 0..30, shown
    // as 1-30.
    page.GetFirstPage(515, 77);
    EXPECT_EQ(page.model.rowCount(), 30);
    EXPECT_EQ(page.rangeText, QStringLiteral("1-30"));
}

// A filter that matches nothing brings up exactly one box with the server's text and empties the
// grid, while the total keeps the 3 of the unfiltered search.
TEST_P(ViewPages, NoBidsShowTheServersTextAndKeepTheTotal)
{
    auto dm = viewDataModule(exchange());
    MessageBoxRecorder boxes;
    chooseSession(*dm, 512);
    TUniViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    page.GetFirstPage(512, 77);
    ASSERT_EQ(page.totalText, QStringLiteral("3"));
    // No sale of session 512 matches this text, so the second search finds nothing.
    setFilter(page, "NAME_GOOD", QStringLiteral("арматура"));
    page.GetFirstPage(512, 77);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("По заданным условиям заявки не найдены")});
    EXPECT_EQ(page.totalText, QStringLiteral("3"));
    EXPECT_EQ(page.model.rowCount(), 0);

    // Nothing is asked for until both selectors hold a value.
    boxes.clear();
    TUniViewPage empty(*dm, 0);
    setUpPage(empty, QString(), kAllBids);
    empty.GetFirstPage(512, 77);
    // With an empty direction no parameter string is built, so sParams stays empty and no box
    // appears.
    EXPECT_TRUE(empty.sParams.isEmpty());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// Every column of the filter row narrows the count and the page alike, to
// lots one of whose positions holds the text (as stored or as shown).
TEST_P(ViewFilters, EveryColumnNarrowsCountAndPage)
{
    auto dm = viewDataModule(exchange());
    chooseSession(*dm, 513);
    // Two views, each in its own direction: all sales and own rejected purchases, both for trader
    // 78.
    for (const QString &view : {kAllBids, kMyRejectedBids}) {
        TUniViewPage page(*dm, 0);
        setUpPage(page, view == kAllBids ? kSale : kPurchase, view);
        page.GetFirstPage(513, 78);
        ASSERT_GT(page.model.rowCount(), 0);
        const int analog = page.model.columnIndex(u"IS_TRADE_ANALOGUES");
        const QList<int> columns = page.model.visibleColumns();
        // The analogue column is hidden in these views of session 513, so the loop over visible
        // columns never filters on it.
        ASSERT_FALSE(columns.contains(analog));
        for (const int c : columns) {
            const QString name = page.model.columns()[c].name;
            // The first and the last lot's own texts, as stored and as the grid shows them.
            for (const int r : {0, page.model.rowCount() - 1}) {
                const QModelIndex lot = page.model.index(r, c);
                // Each cell gives two filter texts, the stored value as text and the grid's
                // display text, so a filter has to match either form.
                for (const QString &text : QStringList{variantToText(page.model.value(lot, c)), page.model.displayText(lot)}) {
                    // Empty and "-" cells have nothing to search for.
                    if (text.isEmpty() || text == QLatin1String("-"))
                        continue;
                    SCOPED_TRACE(qPrintable(view + QLatin1Char(' ') + name + QStringLiteral(" = ") + text));
                    // A fresh page for each filter, so no text from an earlier pass stays in
                    // filterTexts.
                    TUniViewPage f(*dm, 0);
                    setUpPage(f, page.direction, view);
                    f.filterTexts[c] = text;
                    f.GetFirstPage(513, 78);
                    // The total equals the rows on the first page, so every filtered result here
                    // fits on one page; the lot the text came from must be among them, and
                    // filtering never adds rows.
                    EXPECT_EQ(f.totalText.toInt(), f.model.rowCount());
                    EXPECT_TRUE(lotNumbers(f).contains(lotNumbers(page).at(r)));
                    EXPECT_LE(f.model.rowCount(), page.model.rowCount());
                }
            }
        }
    }
}

// Collapsing a lot with sub-lots shows sums over them (LOT_VALUE 1 500 becomes 2 250), "-" for the
// start price and the group name in place of the good's; expanding restores the lot's own texts.
TEST_P(ViewCollapse, SumsOfSubLotsAndTheGroupInPlaceOfTheGood)
{
    auto dm = viewDataModule(exchange());
    chooseSession(*dm, 513);
    TUniViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    page.GetFirstPage(513, 77);

    // Loading expands every lot without swapping.
    EXPECT_EQ(cellText(page, 4003, "NAME_GOOD"), QStringLiteral("Древесина топливная"));
    const struct {
        int idGood;
        const char *column;
        QString expanded, collapsed;
    } cells[] = {
        {4003, "LOT_VALUE", QStringLiteral("0"), QStringLiteral("12")},
        {4003, "PRICE_WITH_NDS", QStringLiteral("0,00"), QStringLiteral("379,50")},
        {4003, "START_PRICE", QStringLiteral("30,00"), QStringLiteral("-")},
        {4003, "SUM_NDS", QStringLiteral("-"), QStringLiteral("-")},
        {4003, "NAME_GOOD", QStringLiteral("Древесина топливная"), QStringLiteral("Лесоматериалы")},
        {4006, "SUM_NDS", QStringLiteral("-"), QStringLiteral("-")},
        {4006, "PRICE_WITH_NDS", QStringLiteral("-"), QStringLiteral("-")},
        {4006, "LOT_VALUE", QStringLiteral("400"), QStringLiteral("600")},
        {4001, "SUM_NDS", grouped("295 500 000"), grouped("447 375 000")},
        {4001, "PRICE_WITH_NDS", grouped("1 773 000 000"), grouped("2 684 250 000")},
        {4001, "START_PRICE", grouped("985 000"), QStringLiteral("-")},
        {4001, "LOT_VALUE", grouped("1 500"), grouped("2 250")},
        {1010, "PRICE_WITH_NDS", grouped("136 800,00"), grouped("242 400,00")},
    };
    // Each case collapses and then expands the same row, so the next case starts from the expanded
    // state.
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << c.idGood << ' ' << c.column);
        const QModelIndex lot = rowOfGood(page, c.idGood);
        ASSERT_TRUE(lot.isValid());
        // Only top-level rows are collapsed here; a sub-lot's index would have a valid parent.
        ASSERT_FALSE(lot.parent().isValid());
        EXPECT_EQ(cellText(page, c.idGood, c.column), c.expanded);
        page.model.setCollapsed(lot, true, true);
        EXPECT_EQ(cellText(page, c.idGood, c.column), c.collapsed);
        page.model.setCollapsed(lot, false, true);
        EXPECT_EQ(cellText(page, c.idGood, c.column), c.expanded);
    }
    // What the commands take comes from the row's record, whatever columns
    // the template lists: the edit command's goods group among them.
    const QModelIndex subLot = rowOfGood(page, 4002);
    ASSERT_TRUE(subLot.isValid());
    // Read by field name from the row's record, which has to work in the shown-only set too, where
    // these identifiers are not listed as columns; sub-lot 4002 points to lot 4001 through
    // ADD_GOOD.
    EXPECT_EQ(page.model.value(subLot, u"id_good").toInt(), 4002);
    EXPECT_EQ(page.model.value(subLot, u"ADD_GOOD").toInt(), 4001);
    EXPECT_EQ(page.model.value(subLot, u"id_trader").toInt(), 78);
    EXPECT_EQ(page.model.value(subLot, u"id_stat_group").toInt(), 12);
    EXPECT_EQ(page.model.value(subLot, u"precision").toInt(), 0);

    // Sub-lots keep their own texts, a lot without sub-lots never collapses.
    EXPECT_EQ(cellText(page, 4005, "LOT_VALUE"), QStringLiteral("7"));
    const QModelIndex single = rowOfGood(page, 1013);
    // Lot 1013 has no sub-lots, so the request is ignored and its start price of 32,50 stays.
    page.model.setCollapsed(single, true, true);
    EXPECT_FALSE(page.model.isCollapsed(single));
    EXPECT_EQ(cellText(page, 1013, "START_PRICE"), QStringLiteral("32,50"));
}

// The reason column exists once buildColumns runs, but it is shown only for the own rejected view;
// the list ends on all bids again to check that it hides after having been shown.
TEST_P(ViewColumns, TheReasonOfRejectionOnlyForRejectedBids)
{
    auto dm = viewDataModule(exchange());
    MessageBoxRecorder boxes;
    chooseSession(*dm, 513);
    TUniViewPage page(*dm, 0);
    // Only buildColumns runs here, not setUpPage, so no view has been chosen when the visibility
    // is first checked.
    page.buildColumns();
    const int reason = page.model.columnIndex(u"REASON_REJECTION");
    ASSERT_GE(reason, 0);
    EXPECT_FALSE(page.model.columnVisible(reason)) << "hidden while no view is chosen";
    page.direction = kPurchase;
    for (const QString &view : {kAllBids, kMyBids, kMyRejectedBids, kAllBids}) {
        SCOPED_TRACE(qPrintable(view));
        // The view changes without setUpPage, so GetFirstPage itself has to update the reason
        // column.
        page.viewName = view;
        page.GetFirstPage(513, 78);
        EXPECT_EQ(page.model.columnVisible(reason), view == kMyRejectedBids);
    }
    page.viewName = kMyRejectedBids;
    page.GetFirstPage(513, 78);
    EXPECT_EQ(lotNumbers(page), QStringList{QStringLiteral("8")});
    EXPECT_EQ(cellText(page, 4008, "REASON_REJECTION"),
              QStringLiteral("Цена ниже минимальной цены, установленной на сессию"));
    EXPECT_EQ(page.iShowVgPanel, 1);
}

// The analogue column is shown for purchases of session 514 only; sales of 514 and purchases of
// 512 keep it hidden.
TEST_P(ViewColumns, TheAnalogueColumnFollowsTheFirstRowAndTheSessionType)
{
    auto dm = viewDataModule(exchange());
    const struct {
        int session;
        QString direction;
        bool shown;
    } cases[] = {{514, kPurchase, true}, {514, kSale, false}, {512, kPurchase, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.session << ' ' << qPrintable(c.direction));
        // The session type is global state, so each case chooses its session before it creates the
        // page.
        chooseSession(*dm, c.session);
        TUniViewPage page(*dm, 0);
        setUpPage(page, c.direction, kAllBids);
        page.GetFirstPage(c.session, 77);
        EXPECT_EQ(page.model.columnVisible(page.model.columnIndex(u"IS_TRADE_ANALOGUES")), c.shown);
        // The next search sends the analogue filter only while its column is shown.
        page.GetFirstPage(c.session, 77);
        EXPECT_EQ(page.sParams.contains(QLatin1String("_analog: ")), c.shown) << qPrintable(page.sParams);
    }
}

// loadDetails gives an optional holding the bid's label and value lines and, for own bids, the
// participant's lines in a fixed order.
TEST_P(ViewDetailsPanel, LinesOfTheBidAndItsParticipant)
{
    auto dm = viewDataModule(exchange());
    chooseSession(*dm, 513);
    TUniViewPage page(*dm, 0);
    setUpPage(page, kSale, kMyBids);
    page.GetFirstPage(513, 78);
    ASSERT_EQ(lotNumbers(page), (QStringList{"5", "7"}));
    // Keys the bid lines by label; for a repeated label the later value wins, since QMap::insert
    // replaces.
    const auto lines = [](const QList<DetailLine> &list) {
        QMap<QString, QString> out;
        for (const DetailLine &l : list)
            out.insert(l.label, l.value);
        return out;
    };

    // Whole roubles: the amounts are computed from quantity, price and rate.
    auto d = page.loadDetails(rowOfGood(page, 4001));
    ASSERT_TRUE(d.has_value());
    QMap<QString, QString> bid = lines(d->bid);
    EXPECT_EQ(bid.value(QStringLiteral("Количество")), grouped("1 500"));
    EXPECT_EQ(bid.value(QStringLiteral("Цена за единицу")), grouped("985 000"));
    EXPECT_EQ(bid.value(QStringLiteral("Ставка НДС")), QStringLiteral("20%"));
    EXPECT_EQ(bid.value(QStringLiteral("Сумма НДС")), grouped("295 500 000"));
    // 1 500 × 985 000 = 1 477 500 000 without VAT; 20% of that is 295 500 000, and the sum is 1
    // 773 000 000.
    EXPECT_EQ(bid.value(QStringLiteral("Стоимость без НДС")), grouped("1 477 500 000"));
    EXPECT_EQ(bid.value(QStringLiteral("Стоимость с НДС")), grouped("1 773 000 000"));
    EXPECT_FALSE(bid.contains(QStringLiteral("Несколько позиций")));
    EXPECT_FALSE(bid.contains(QStringLiteral("Торговля аналогами")));
    EXPECT_EQ(d->nameOkrb, QStringLiteral("Пиломатериалы хвойных пород"));
    ASSERT_TRUE(d->showParticipant);
    // Compared index by index, so the order counts; the client lines are present even with empty
    // values.
    QList<DetailLine> expected = {
        {QStringLiteral("Участник торгов"), QStringLiteral("ОАО \"Полесьенефтепродукт\"")},
        {QStringLiteral("Рег.№ участника торгов"), QStringLiteral("0000012001")},
        {QStringLiteral("Наименование клиента"), QString()},
        {QStringLiteral("Рег.№ клиента"), QString()},
        {QStringLiteral("Структурное подразделение"), QStringLiteral("Филиал \"Речицкий АЗК\"")},
        {QStringLiteral("Рег.№ структурного подразделения"), QStringLiteral("0000012102")},
    };
    ASSERT_EQ(d->participant.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(d->participant[i].label, expected[i].label);
        EXPECT_EQ(d->participant[i].value, expected[i].value);
    }

    // No start price: no amounts, so the amount lines are empty; "-" is
    // only for a VAT sum without a rate.
    d = page.loadDetails(rowOfGood(page, 4006));
    ASSERT_TRUE(d.has_value());
    bid = lines(d->bid);
    EXPECT_EQ(bid.value(QStringLiteral("Количество")), QStringLiteral("400"));
    EXPECT_EQ(bid.value(QStringLiteral("Ставка НДС")), QStringLiteral("20%"));
    // Each amount line must be present with an empty value, not left out.
    for (const char *label : {"Цена за единицу", "Сумма НДС", "Стоимость без НДС", "Стоимость с НДС"}) {
        ASSERT_TRUE(bid.contains(QString::fromUtf8(label))) << label;
        EXPECT_EQ(bid.value(QString::fromUtf8(label)), QString()) << label;
    }

    // Without VAT the amount with VAT is the amount; all bids show no participant.
    page.viewName = kAllBids;
    page.GetFirstPage(513, 78);
    d = page.loadDetails(rowOfGood(page, 1013));
    ASSERT_TRUE(d.has_value());
    bid = lines(d->bid);
    // Lot 1013 carries no VAT sum, so its sum is "-" and both amounts read 97 500,00.
    EXPECT_EQ(bid.value(QStringLiteral("Сумма НДС")), QStringLiteral("-"));
    EXPECT_EQ(bid.value(QStringLiteral("Стоимость без НДС")), grouped("97 500,00"));
    EXPECT_EQ(bid.value(QStringLiteral("Стоимость с НДС")), grouped("97 500,00"));
    EXPECT_FALSE(d->showParticipant);
    EXPECT_TRUE(d->participant.isEmpty());
}
