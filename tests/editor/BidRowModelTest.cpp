/*
 * Tests TBidRowModel, the grid model of the bid editor, on a 36-field template of one good priced
 * in a currency with VAT. The fixture applies the template under session type 1 and bid type 11,
 * and pricedLot fills a lot's fields in dependency order. Each test drives the model through calls
 * such as AddLot, AddSubRow, SetMoney, Edited, Collapse, Expand and DelNode, then checks stored
 * values, display text and edit permission. TestHost and TestTerms record what the model tells its
 * surroundings (lot count, "add"/"del"/"locate" calls), so side effects are checked too. The
 * session type is global state, so TearDown resets it after every test.
 */
#include "EditorFixture.h"

#include "editor/RowCounter.h"
#include "editor/SendBid.h"
#include "remote/data_Unit.h"
#include "support/MessageBoxRecorder.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

using K = EditorKind;

// Field numbers of the dependencies below: 2 the good's code, 4 the
// currency's code, 26 the direction's code.
BidTemplate amountsTemplate()
{
    // Dependency numbers count fields from 1, so 2 is STAT_CODE_1 at index 1, 7 is START_PRICE and
    // 13 is STAT_CODE_16, the VAT rate. FREE's 0 and FAR's 99 give a field with no dependency and
    // one pointing past the template. The tests show the other entries at work. A false after the
    // list number hides a column; those eight plus SORT are the nine hidden columns. "2" in the
    // sixth place marks the amounts that validation rounds. In the fifth, "1" columns are totalled
    // when a lot collapses, and WEIGHT's "9*" totals products with field 9, LOT_VALUE.
    return makeTemplate({
        {"NAME_GOOD", K::List, 1, 0, "", "", 71},                 // 0
        {"STAT_CODE_1", K::Text, 1},                              // 1
        {"VAL_NAME_ENG", K::List, 2, 0, "", "", 78},              // 2
        {"STAT_CODE_15", K::Text, 2},                             // 3
        {"PRECISION", K::List, 4, 0, "", "", 79, false},          // 4
        {"STAT_CODE_17", K::Text, 4, 0, "", "", 0, false},        // 5
        {"START_PRICE", K::Money2, 4, 2, "", "2"},                // 6
        {"START_PRICE_S", K::Text, 4, 2, "", "1", 0, false},      // 7
        {"LOT_VALUE", K::Money4, 4, 2, "1"},                      // 8
        {"LOT_VALUE_S", K::Text, 4, 2, "", "", 0, false},         // 9
        {"price_step", K::Money2, 7, 2, "", "2"},                 // 10
        {"ACT", K::List, 2, 0, "", "", 80},                       // 11
        {"STAT_CODE_16", K::Text, 2},                             // 12
        {"SUM_NDS", K::Money2, 13, 2, "1", "2"},                  // 13
        {"SUM_NDS_S", K::Text, 13, 2, "", "", 0, false},          // 14
        {"price_without_nds", K::Label, 2, 2, "1"},               // 15
        {"price_without_nds_s", K::Text, 2, 2, "", "", 0, false}, // 16
        {"price_with_nds", K::Label, 2, 2, "1"},                  // 17
        {"price_with_nds_s", K::Text, 2, 2, "", "", 0, false},    // 18
        {"WEIGHT", K::Money4, 2, 2, "9*", "2"},                   // 19
        {"WEIGHT_S", K::Text, 2, 2, "", "", 0, false},            // 20
        {"ADD_TERMS", K::Memo, 2, 1},                             // 21
        {"GRADE", K::Text, 2, 3},                                 // 22
        {"BASE_GOOD", K::CheckBox, 2},                            // 23
        {"ID_NAPRAV", K::List, 2, 0, "", "", 81},                 // 24
        {"STAT_CODE_2", K::Text, 2},                              // 25
        {"IS_TRADE_ANALOGUES", K::List, 26, 0, "", "", 82},       // 26
        {"STAT_CODE_60", K::Text, 26},                            // 27
        {"USL_OPL", K::PaymentPopup, 2},                          // 28
        {"DELIVERY_DATE_END", K::Date, 2, 2},                     // 29
        {"FREE", K::Text, 0},                                     // 30
        {"FAR", K::Text, 99},                                     // 31
        {"id_good", K::Text, 1},                                  // 32
        {"num_lot", K::Text, 1},                                  // 33
        {"id_session", K::Text, 1},                               // 34
        {"SORT", K::Text, 1},                                     // 35
    });
}

// Shared fixture: one model per test, built on the amounts template, with the host and terms
// doubles it reports to.
class RowModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before ApplyTemplate because the analogue column's visibility is decided from the
        // session type as the template is applied.
        CurrentSessionType() = 1;
        // No analogue mode. ColumnsFromTheTemplate shows the analogue column stays visible in that
        // case whatever the session type.
        model.ApplyTemplate(amountsTemplate(), QVariant());
        model.bid_type = 11;
        model.type_market = 1;
    }
    // CurrentSessionType is process-wide, so a value left over would change visibility and price
    // steps in the next test.
    void TearDown() override { CurrentSessionType() = QVariant(); }

    // Column index by template name; the helpers below all address fields by name through it.
    int col(const char *name) const { return model.columnOf(QString::fromUtf8(name)); }
    QVariant v(const QModelIndex &row, const char *name) const { return model.value(row, QString::fromUtf8(name)); }
    // Text as the grid would show it, formatted by the row's precision, which can differ from the
    // stored value.
    QString text(const QModelIndex &row, const char *name) const { return model.displayText(row, col(name)); }
    // Stores a value as loaded, with none of SetMoney's rounding or recalculation (see "as loaded,
    // not typed" in MoneyFormatsFollowThePrecision).
    void set(const QModelIndex &row, const char *name, const QVariant &value)
    {
        model.setValue(row, QString::fromUtf8(name), value);
    }
    // A lot of petrol for roubles with the given amounts.
    QModelIndex pricedLot(const QVariant &price, const QVariant &quantity, const QVariant &rate = 20,
                          const QVariant &precision = QStringLiteral("2"))
    {
        // Fields are filled in dependency order, good then currency then precision and rate, so
        // each later field is already editable when it is set. The direction is a sale.
        const QModelIndex lot = model.AddLot();
        set(lot, "NAME_GOOD", QStringLiteral("Бензин автомобильный"));
        set(lot, "STAT_CODE_1", QStringLiteral("1101"));
        set(lot, "VAL_NAME_ENG", QStringLiteral("BYN"));
        set(lot, "STAT_CODE_15", QStringLiteral("933"));
        set(lot, "PRECISION", precision);
        set(lot, "STAT_CODE_16", rate);
        set(lot, "ID_NAPRAV", QStringLiteral("продажа"));
        // Amounts are recalculated once both price and quantity are known; AmountsAndVat checks
        // the totals stay null after the price alone.
        model.SetMoney(lot, col("START_PRICE"), price);
        model.SetMoney(lot, col("LOT_VALUE"), quantity);
        return lot;
    }

    FormatGuard formats;
    TestHost host;
    TestTerms terms;
    // Declared after host and terms, so it is built after them and destroyed before them, as
    // members are; the model keeps both for its whole life.
    TBidRowModel model{host, nullptr, &terms};
};

} // namespace

TEST_F(RowModel, ColumnsFromTheTemplate)
{
    // Every template entry becomes a column, hidden ones included.
    EXPECT_EQ(model.columnCount(), 36);
    EXPECT_FALSE(model.columnVisible(col("SORT")));
    EXPECT_FALSE(model.columnVisible(col("PRECISION"))) << "hidden by the template";
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("NAME_GOOD"));
    // 36 columns less the nine hidden ones: the eight with false and SORT.
    EXPECT_EQ(model.visibleColumns().size(), 36 - 9);

    // The analogue column follows the session type only when the bid type
    // has an analogue mode.
    const struct {
        // Each case re-applies the template with a session type and an analogue mode, then checks
        // the analogue column. With mode "1" it shows only in session type 4; with no mode it
        // shows in both.
        int sessionType;
        QVariant mode;
        bool visible;
    } cases[] = {{4, QStringLiteral("1"), true}, {1, QStringLiteral("1"), false}, {4, QVariant(), true},
                 {1, QVariant(), true}};
    for (const auto &c : cases) {
        CurrentSessionType() = c.sessionType;
        model.ApplyTemplate(amountsTemplate(), c.mode);
        EXPECT_EQ(model.columnVisible(col("IS_TRADE_ANALOGUES")), c.visible) << c.sessionType;
    }
    CurrentSessionType() = 1;
    // After the last case the column shows (no mode, session 1); setFieldAnalog under session type
    // 1 hides it anyway, so it does not keep the no-mode exception of ApplyTemplate.
    model.setFieldAnalog();
    EXPECT_FALSE(model.columnVisible(col("IS_TRADE_ANALOGUES")));
}

TEST_F(RowModel, EditPermission)
{
    // Nothing set: only fields whose dependency is met, absent or past the template can be edited.
    const QModelIndex empty = model.AddLot();
    const QModelIndex sold = pricedLot(10, 1);
    // A purchase with its direction code set: only here may analogues be chosen.
    const QModelIndex bought = pricedLot(10, 1);
    set(bought, "ID_NAPRAV", QStringLiteral("ПОКУПКА"));
    set(bought, "STAT_CODE_2", QStringLiteral("1"));
    const QModelIndex withSubs = pricedLot(10, 1);
    const QModelIndex sub = model.AddSubRow(withSubs);
    const QModelIndex collapsed = pricedLot(10, 1);
    model.AddSubRow(collapsed);
    // A collapsed lot shows totals, and every field of it is closed to editing, its first field
    // included.
    model.Collapse(collapsed);

    const struct {
        const char *name;
        QModelIndex row;
        const char *column;
        bool editable;
    } cases[] = {
        {"the first field of an empty row", empty, "NAME_GOOD", true},
        {"a field waits for its dependency", empty, "VAL_NAME_ENG", false},
        {"payment terms never wait", empty, "USL_OPL", true},
        {"no dependency at all", empty, "FREE", true},
        {"a dependency beyond the template", empty, "FAR", true},
        {"dependency filled", sold, "VAL_NAME_ENG", true},
        {"analogues of a sale", sold, "IS_TRADE_ANALOGUES", false},
        {"analogues of a purchase", bought, "IS_TRADE_ANALOGUES", true},
        {"check box of a lot without sub-rows", sold, "BASE_GOOD", true},
        {"check box of a lot with sub-rows", withSubs, "BASE_GOOD", false},
        {"sub-row: copied field", sub, "VAL_NAME_ENG", false},
        {"sub-row: its own field", sub, "START_PRICE", true},
        {"collapsed lot", collapsed, "START_PRICE", false},
        {"collapsed lot, first field", collapsed, "NAME_GOOD", false},
    };
    // CanEdit takes row and column. The table covers dependencies, the payment pop-up, direction,
    // sub-row ownership and collapse.
    for (const auto &c : cases)
        EXPECT_EQ(model.CanEdit(c.row, col(c.column)), c.editable) << c.name;
    // Label columns such as price_without_nds lose the editable flag even where their dependency
    // is met.
    EXPECT_FALSE(model.flags(model.index(sold.row(), col("price_without_nds"))) & Qt::ItemIsEditable)
        << "a label is never edited";
}

TEST_F(RowModel, DependentFieldsClearedInLotsAndSubRows)
{
    // Precision "2" is also set in STAT_CODE_17 so a field beyond the four pricedLot fills can be
    // seen cleared.
    const QModelIndex lot = pricedLot(QStringLiteral("100"), QStringLiteral("2"));
    set(lot, "STAT_CODE_17", QStringLiteral("2"));
    const QModelIndex sub = model.AddSubRow(lot);
    // The sub-row has its own price but copies precision and rate from the lot.
    model.SetMoney(sub, col("START_PRICE"), 90);

    // A new currency: everything that hangs on the currency's code goes.
    model.setFocusedRow(lot);
    model.ListTextChanged(col("VAL_NAME_ENG"), QStringLiteral("USD"));
    // The fields whose dependency is 4, the currency's code, are cleared. Those hanging on the
    // good's code or further back stay, STAT_CODE_15 included.
    for (const char *gone : {"PRECISION", "STAT_CODE_17", "START_PRICE", "LOT_VALUE"})
        EXPECT_TRUE(v(lot, gone).isNull()) << gone;
    for (const char *kept : {"NAME_GOOD", "STAT_CODE_1", "STAT_CODE_15", "STAT_CODE_16"})
        EXPECT_FALSE(v(lot, kept).isNull()) << kept;

    // In a sub-row only its own fields go; copied ones stay the lot's.
    model.setFocusedRow(sub);
    // In a sub-row the same change clears only fields the sub-row owns: its price goes, while the
    // PRECISION copied from the lot stays "2".
    model.ListTextChanged(col("VAL_NAME_ENG"), QStringLiteral("USD"));
    EXPECT_TRUE(v(sub, "START_PRICE").isNull());
    EXPECT_EQ(v(sub, "PRECISION"), QVariant(QStringLiteral("2")));

    // Clearing the text of a list clears nothing.
    model.setFocusedRow(lot);
    set(lot, "PRECISION", QStringLiteral("2"));
    // An empty list text is not a new choice, so dependants are left alone.
    model.ListTextChanged(col("VAL_NAME_ENG"), QString());
    EXPECT_EQ(v(lot, "PRECISION"), QVariant(QStringLiteral("2")));
}

TEST_F(RowModel, AmountsAndVat)
{
    // The price step is this percentage of the price: 2400.5 × 0.5 / 100 = 12.0025, stored as
    // 12.0.
    host.stepPercent = 0.5;
    // One fresh lot per case. The expected columns are step, amount without VAT, VAT, amount with
    // VAT and the VAT's display text. In the first case 2400.5 × 120 = 288060, 20 % of it is
    // 57612, and the sum is 345672.
    const struct {
        const char *name;
        QVariant price, quantity, rate, precision;
        const char *currency;
        int sessionType;
        QVariant step, without, vat, with;
        QString vatText;
    } cases[] = {
        {"with VAT", 2400.5, 120, 20, "2", "BYN", 1, 12.0, "288060", 57612.0, "345672", nb("57 612,00")},
        {"without a rate", 2400.5, 120, QVariant(), "2", "BYN", 1, 12.0, "288060", QVariant(), "288060", "-"},
        {"rate of 0", 100, 3, 0, "2", "BYN", 1, 0.5, "300", 0.0, "300", "0,00"},
        {"precision 0: the price is rounded first", 99.4, 3, 10, "0", "RUB", 1, 1.0, "297", 30.0, "327", "30"},
        {"empty precision counts as 2", 1.005, 1, 20, QVariant(), "BYN", 1, 0.01, "1,01", 0.2, "1,21", "0,20"},
        {"absurd precision", 2.5, 2, 20, "400", "BYN", 1, 0.0125, "5", 1.0, "6", "1"},
        {"BYR amounts are whole", 10.75, 3, 20, QVariant(), "BYR", 1, 0.05, "30", 6.0, "36", "6,00"},
        {"no price step in session type 12", 2400.5, 120, 20, "2", "BYN", 12, QVariant(), "288060", 57612.0,
         "345672", nb("57 612,00")},
    };
    for (const auto &c : cases) {
        // Session type 12 leaves price_step null. All other cases run under type 1.
        CurrentSessionType() = c.sessionType;
        const QModelIndex lot = model.AddLot();
        set(lot, "NAME_GOOD", QStringLiteral("x"));
        set(lot, "VAL_NAME_ENG", QString::fromUtf8(c.currency));
        set(lot, "PRECISION", c.precision);
        set(lot, "STAT_CODE_16", c.rate);
        model.SetMoney(lot, col("START_PRICE"), c.price);
        // With a price but no quantity no amount is computed yet.
        EXPECT_TRUE(v(lot, "price_without_nds").isNull()) << c.name << ": no quantity yet";
        model.SetMoney(lot, col("LOT_VALUE"), c.quantity);
        EXPECT_EQ(v(lot, "price_step"), c.step) << c.name;
        // The expected amounts are compared as text, so whole sums read "288060" and others "1,01"
        // with a comma.
        EXPECT_EQ(v(lot, "price_without_nds").toString(), QString::fromUtf8(c.without.toByteArray())) << c.name;
        EXPECT_EQ(v(lot, "SUM_NDS"), c.vat) << c.name;
        EXPECT_EQ(v(lot, "price_with_nds").toString(), QString::fromUtf8(c.with.toByteArray())) << c.name;
        // The VAT text follows the precision. No rate shows "-", rate 0 shows "0,00", and
        // precision 0 shows "30".
        EXPECT_EQ(text(lot, "SUM_NDS"), c.vatText) << c.name;
    }
    // host.bidCount matches the lots in the grid, here one per case. AddCommand and DeletingRows
    // show that sub-rows do not add to it and that deleted lots come off.
    EXPECT_EQ(host.bidCount, 8);
}

TEST_F(RowModel, MoneyValidationRoundsAndNeverRejects)
{
    // Precision "0", so the price column rounds to whole units.
    const QModelIndex lot = pricedLot(1, 1, 20, QStringLiteral("0"));
    const struct {
        const char *name;
        const char *column;
        QVariant typed;
        QVariant expected;
    } cases[] = {
        {"price rounds to the row's precision", "START_PRICE", 7.5, 8.0},
        {"other fields of \"2\" round to 2", "SUM_NDS", 1.005, 1.01},
        {"typed text", "SUM_NDS", QStringLiteral("1,005"), 1.01},
        {"empty entry unchanged", "SUM_NDS", QString(), QString()},
        {"not a number unchanged", "SUM_NDS", QStringLiteral("abc"), QStringLiteral("abc")},
        {"no precision switch", "LOT_VALUE", 1.23456, 1.23456},
    };
    // CurrencyEditValidate returns the value to store and never refuses. 7.5 becomes 8 at
    // precision 0, and 1.005 or the typed "1,005" becomes 1.01 in a "2" column. Empty or
    // non-numeric input comes back as typed, and LOT_VALUE, with no "2", is left unrounded.
    for (const auto &c : cases)
        EXPECT_EQ(model.CurrencyEditValidate(lot, col(c.column), c.typed), c.expected) << c.name;

    // A sub-row's price follows its lot's precision.
    set(lot, "PRECISION", QStringLiteral("2"));
    const QModelIndex sub = model.AddSubRow(lot);
    set(sub, "PRECISION", QStringLiteral("0"));
    // The sub-row's own "0" is ignored: its price rounds by the lot's "2", so 1.005 gives 1.01.
    EXPECT_EQ(model.CurrencyEditValidate(sub, col("START_PRICE"), 1.005), QVariant(1.01));
}

TEST_F(RowModel, MoneyFormatsFollowThePrecision)
{
    // The lot gets precision "0", so its price shows no decimals: "1 234".
    const QModelIndex whole = pricedLot(1234.5, 12.5, 20, QStringLiteral("0"));
    set(whole, "START_PRICE", 1234.5); // as loaded, not typed
    const QModelIndex cents = pricedLot(1234.5, 12.5, 20, QStringLiteral("2"));
    // Unset precision counts as 2, like "2" itself, both in display text and in the editor's
    // decimals.
    const QModelIndex unset = pricedLot(1234.5, 12.5, 20, QVariant());
    EXPECT_EQ(text(whole, "START_PRICE"), nb("1 234"));
    EXPECT_EQ(text(cents, "START_PRICE"), nb("1 234,50"));
    EXPECT_EQ(text(unset, "START_PRICE"), nb("1 234,50"));
    // LOT_VALUE is not bound to the precision: 12.5 shows without padding zeros, while its edit
    // format allows four decimals.
    EXPECT_EQ(text(cents, "LOT_VALUE"), QStringLiteral("12,5"));
    EXPECT_EQ(model.GetEditingProperties(whole, col("START_PRICE")).decimals, 0);
    EXPECT_EQ(model.GetEditingProperties(whole, col("START_PRICE")).displayFormat, QStringLiteral("0"));
    EXPECT_EQ(model.GetEditingProperties(unset, col("START_PRICE")).decimals, 2);
    EXPECT_EQ(model.GetEditingProperties(cents, col("LOT_VALUE")).editFormat, QStringLiteral(",0.0000"));
}

TEST_F(RowModel, SubRowsCopyTheirLot)
{
    // Price 100 and quantity 10 under the default rate 20 and precision "2".
    const QModelIndex lot = pricedLot(100, 10);
    set(lot, "ADD_TERMS", QStringLiteral("только своё"));
    set(lot, "DELIVERY_DATE_END", QDate(2027, 1, 15));
    // AddSubRow copies the lot's fields except the sub-row's own ones (ADD_TERMS, the delivery
    // date, the price) and moves focus to the new sub-row.
    const QModelIndex sub = model.AddSubRow(lot);
    EXPECT_EQ(model.focusedRow(), sub);
    EXPECT_EQ(v(sub, "NAME_GOOD"), v(lot, "NAME_GOOD"));
    EXPECT_EQ(v(sub, "STAT_CODE_16"), v(lot, "STAT_CODE_16"));
    EXPECT_TRUE(v(sub, "ADD_TERMS").isNull()) << "not_copy fields stay the sub-row's";
    EXPECT_TRUE(v(sub, "DELIVERY_DATE_END").isNull());
    EXPECT_TRUE(v(sub, "START_PRICE").isNull());

    model.setFocusedRow(sub);
    model.SetMoney(sub, col("START_PRICE"), 50);
    model.SetMoney(sub, col("LOT_VALUE"), 4);
    // 50 × 4 = 200, plus 20 % VAT, gives 240 with no decimals shown.
    EXPECT_EQ(v(sub, "price_with_nds").toString(), QStringLiteral("240"));

    // A changed VAT rate in the lot reaches the sub-row and its amounts;
    // a new currency clears what the sub-row priced in the old one.
    model.setFocusedRow(lot);
    set(lot, "STAT_CODE_16", 10);
    // set alone changes no dependants; Edited on the focused lot carries the new rate into the
    // sub-row. Its VAT becomes 10 % of 200 = 20.
    model.Edited(col("STAT_CODE_16"));
    EXPECT_EQ(v(sub, "SUM_NDS"), QVariant(20.0));
    set(lot, "VAL_NAME_ENG", QStringLiteral("USD"));
    set(lot, "STAT_CODE_15", QStringLiteral("840"));
    // A new currency clears the price the sub-row owned. The lot keeps its 100, and focus stays on
    // the lot.
    model.Edited(col("VAL_NAME_ENG"));
    EXPECT_TRUE(v(sub, "START_PRICE").isNull());
    EXPECT_EQ(v(lot, "START_PRICE"), QVariant(100.0)) << "the lot itself keeps its own";
    EXPECT_EQ(model.focusedRow(), lot);
}

TEST_F(RowModel, AddCommand)
{
    // The next new row takes id_good 40, then 41.
    RowCounter::reset(40);
    host.group.clear();
    // Without a goods group in the host, AddRow makes no row and returns an invalid index.
    EXPECT_FALSE(model.AddRow().isValid()) << "no goods group chosen";
    host.group = QStringLiteral("Нефтепродукты");

    const QModelIndex first = model.AddRow();
    const QModelIndex second = model.AddRow();
    EXPECT_EQ(v(first, "id_good"), QVariant(40));
    EXPECT_EQ(v(second, "id_good"), QVariant(41));
    // terms is told "add" with the new row's number for each row, in order.
    EXPECT_EQ(terms.calls, (QStringList{"add 40", "add 41"})) << "focused before it has its number";
    const QModelIndex sub = model.AddSubRow(second);
    // With a sub-row focused, AddRow adds a sub-row to the same lot and focuses it. bidCount stays
    // 2.
    const QModelIndex sibling = model.AddRow();
    EXPECT_EQ(model.topLevelOf(sibling), second) << "a sub-row focused: a sibling sub-row";
    EXPECT_EQ(model.subRowCount(second), 2);
    EXPECT_EQ(model.focusedRow(), sibling);
    EXPECT_NE(sub, sibling);
    EXPECT_EQ(host.bidCount, 2);

    // The row indicator numbers every row among its siblings, a lot with
    // sub-rows too.
    EXPECT_EQ(model.indicatorText(first), QStringLiteral("1"));
    // indicatorText numbers rows from 1 within their parent, so lots and sub-rows each restart at
    // 1.
    EXPECT_EQ(model.indicatorText(second), QStringLiteral("2"));
    EXPECT_EQ(model.indicatorText(sub), QStringLiteral("1"));
    EXPECT_EQ(model.indicatorText(sibling), QStringLiteral("2"));
}

TEST_F(RowModel, CheckBoxStartsSubRowsOnlyInALot)
{
    const QModelIndex lot = pricedLot(100, 1);
    model.setFocusedRow(lot);
    // Checking BASE_GOOD in a lot with no sub-rows makes its first sub-row, which copies the
    // checked value.
    model.CheckBoxChanged(col("BASE_GOOD"), true);
    ASSERT_EQ(model.subRowCount(lot), 1);
    const QModelIndex sub = model.subRow(lot, 0);
    EXPECT_EQ(v(sub, "BASE_GOOD"), QVariant(true)) << "copied from the lot";

    // A sub-row that owns nothing cannot start sub-rows of its own.
    model.setFocusedRow(sub);
    // In a sub-row the same check is undone to false and no nested row is made.
    model.CheckBoxChanged(col("BASE_GOOD"), true);
    EXPECT_EQ(v(sub, "BASE_GOOD"), QVariant(false));
    EXPECT_EQ(model.subRowCount(sub), 0);
}

// A check box the template makes read-only shows its value and is never
// toggled, from the keyboard or the mouse alike; an editable one is.
TEST_F(RowModel, ReadOnlyCheckBoxIsNeverToggled)
{
    // The ninth entry, 1, on CERTIFIED is what makes it read-only; BASE_GOOD keeps the default.
    model.ApplyTemplate(makeTemplate({
                            {"NAME_GOOD", K::List, 1, 0, "", "", 71},
                            {"STAT_CODE_1", K::Text, 1},
                            {"CERTIFIED", K::CheckBox, 2, 0, "", "", 0, true, 1},
                            {"BASE_GOOD", K::CheckBox, 2},
                            {"id_good", K::Text, 1},
                        }),
                        QVariant());
    const QModelIndex lot = model.AddLot();
    set(lot, "NAME_GOOD", QStringLiteral("Бензин автомобильный"));
    set(lot, "STAT_CODE_1", QStringLiteral("1101"));
    set(lot, "CERTIFIED", QStringLiteral("1")); // as a filed lot brings it
    const QModelIndex certified = model.index(0, col("CERTIFIED"));
    const QModelIndex base = model.index(0, col("BASE_GOOD"));

    EXPECT_EQ(certified.data(Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_FALSE(model.flags(certified) & Qt::ItemIsUserCheckable);
    // setData refuses the toggle and the stored "1" is untouched.
    EXPECT_FALSE(model.setData(certified, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(v(lot, "CERTIFIED"), QVariant(QStringLiteral("1")));

    EXPECT_TRUE(model.flags(base) & Qt::ItemIsUserCheckable);
    // Toggling the editable check box through setData behaves like CheckBoxChanged: the lot gets
    // its first sub-row.
    EXPECT_TRUE(model.setData(base, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(v(lot, "BASE_GOOD"), QVariant(true));
    EXPECT_EQ(model.subRowCount(lot), 1);
}

TEST_F(RowModel, DeletingRows)
{
    // The lot will be 7 and the other lot 8.
    RowCounter::reset(7);
    const QModelIndex lot = pricedLot(100, 1);
    set(lot, "BASE_GOOD", true);
    model.AddSubRow(lot);
    const QModelIndex second = model.AddSubRow(lot);
    const QModelIndex other = pricedLot(5, 5);
    // Only calls made while deleting are compared.
    terms.calls.clear();

    model.setFocusedRow(second);
    // With a sub-row left, BASE_GOOD stays true and focus moves to the previous sibling.
    model.DelNode();
    EXPECT_EQ(v(lot, "BASE_GOOD"), QVariant(true)) << "a sub-row is left";
    EXPECT_EQ(model.focusedRow(), model.subRow(lot, 0)) << "the previous sibling";
    // Removing the last sub-row clears the lot's BASE_GOOD and moves focus back to the lot.
    model.DelNode();
    EXPECT_TRUE(v(lot, "BASE_GOOD").isNull()) << "the only sub-row went";
    EXPECT_EQ(model.focusedRow(), lot);

    // Deleting a lot focuses the next one. terms sees "locate 7" and "del 7" for the deleted lot,
    // then "locate 8" for the newly focused one.
    model.DelNode();
    EXPECT_EQ(model.lotCount(), 1);
    EXPECT_EQ(model.focusedRow(), model.lot(0));
    EXPECT_EQ(model.value(model.lot(0), u"id_good"), v(other, "id_good"));
    EXPECT_EQ(terms.calls, (QStringList{"locate 7", "del 7", "locate 8"}));
    EXPECT_EQ(host.bidCount, 1);
    model.DelNode();
    // Once the grid is empty and nothing is focused, DelNode does nothing.
    model.DelNode(); // nothing focused: nothing happens
    EXPECT_EQ(model.lotCount(), 0);
    EXPECT_FALSE(model.focusedRow().isValid());
}

TEST_F(RowModel, CollapseTotalsAndExactRestore)
{
    // At precision "2" the price is stored as 100.13.
    const QModelIndex lot = pricedLot(100.125, 2.5);
    set(lot, "ADD_TERMS", QStringLiteral("своё"));
    set(lot, "GRADE", QStringLiteral("АИ-92"));
    set(lot, "DELIVERY_DATE_END", QDate(2027, 2, 1));
    model.SetMoney(lot, col("WEIGHT"), 1.5);
    const QModelIndex sub1 = model.AddSubRow(lot);
    model.SetMoney(sub1, col("START_PRICE"), 50);
    model.SetMoney(sub1, col("LOT_VALUE"), 4);
    model.SetMoney(sub1, col("WEIGHT"), 0.3333);
    const QModelIndex sub2 = model.AddSubRow(lot);
    model.SetMoney(sub2, col("START_PRICE"), 10);
    model.SetMoney(sub2, col("LOT_VALUE"), QStringLiteral("0,25"));
    model.SetMoney(sub2, col("WEIGHT"), 2);

    QStringList shown;
    for (int c = 0; c < model.columnCount(); ++c)
        shown.append(model.displayText(lot, c));
    // Values and display text from before the collapse, to compare after Expand.
    const QVector<QVariant> before = model.rowValues(lot);

    model.Collapse(lot);
    ASSERT_TRUE(model.isCollapsed(lot));
    // The collapsed row's buffer keeps the texts shown before the collapse.
    EXPECT_EQ(model.bufRow(lot)->aRowData, shown);
    // 2.5 + 4 + 0.25 = 6.75.
    EXPECT_EQ(text(lot, "LOT_VALUE"), QStringLiteral("6,75"));
    // The lot's own quantity is kept in LOT_VALUE_S while LOT_VALUE shows the total.
    EXPECT_EQ(v(lot, "LOT_VALUE_S").toString(), QStringLiteral("2,5")) << "own value parked";
    // 2,5 × 100,13 + 4 × 50 + 0,25 × 10 without VAT, 20 % of each on top.
    EXPECT_EQ(text(lot, "price_without_nds"), QStringLiteral("452,83"));
    EXPECT_EQ(text(lot, "SUM_NDS"), QStringLiteral("90,57"));
    EXPECT_EQ(text(lot, "price_with_nds"), QStringLiteral("543,4"));
    // Products with the quantity (the lot's own parked one): 1,5 × 2,5 +
    // 0,33 × 4 + 2 × 0,25 (the typed 0,3333 was rounded to 2 decimals).
    EXPECT_EQ(v(lot, "WEIGHT").toString(), QStringLiteral("5,57"));
    // Collapse clears ADD_TERMS and shows the host's goods group in GRADE.
    EXPECT_TRUE(v(lot, "ADD_TERMS").isNull());
    EXPECT_EQ(v(lot, "GRADE").toString(), host.group);
    EXPECT_EQ(text(lot, "START_PRICE"), QStringLiteral("100,13")) << "no total asked for";

    // Expand restores every stored value and display text exactly and frees the buffer.
    model.Expand(lot);
    EXPECT_FALSE(model.isCollapsed(lot));
    EXPECT_EQ(model.bufRow(lot), nullptr);
    EXPECT_EQ(model.rowValues(lot), before);
    for (int c = 0; c < model.columnCount(); ++c)
        EXPECT_EQ(model.displayText(lot, c), shown[c]) << "column " << c;
}

TEST_F(RowModel, CollapsedRowBufferFollowsItsRow)
{
    const QModelIndex first = pricedLot(1, 1);
    const QModelIndex collapsed = pricedLot(2, 2);
    // Two lots get one sub-row each so both can be collapsed.
    model.AddSubRow(collapsed);
    const QModelIndex later = pricedLot(3, 3);
    model.AddSubRow(later);
    const QVector<QVariant> ownValues = model.rowValues(collapsed);
    model.Collapse(collapsed);
    model.Collapse(later);

    // Rows above come and go while it is collapsed.
    model.setFocusedRow(first);
    model.DelNode();
    model.setFocusedRow({});
    // With nothing focused the new lot does not go above the collapsed one, which stays lot(0).
    model.AddLot();
    const QModelIndex row = model.lot(0);
    ASSERT_TRUE(model.isCollapsed(row));
    model.Expand(row);
    // The row moved up a place after the deletion, and its buffer moved with it: Expand brings
    // back its own values.
    EXPECT_EQ(model.rowValues(row), ownValues);

    // A collapsed row deleted takes its buffer along; the others keep theirs.
    const QModelIndex laterRow = model.lot(1);
    model.Collapse(row);
    model.setFocusedRow(row);
    // The deleted collapsed row takes its buffer along. The later lot, now lot(0), is still
    // collapsed and expands to its own price and quantity of 3.
    model.DelNode();
    ASSERT_TRUE(model.isCollapsed(model.lot(0)));
    model.Expand(model.lot(0));
    EXPECT_EQ(model.value(model.lot(0), u"START_PRICE"), QVariant(3.0));
    EXPECT_EQ(model.value(model.lot(0), u"LOT_VALUE"), QVariant(3.0));
    EXPECT_NE(laterRow, QModelIndex());
}

TEST_F(RowModel, SubRowsOfACollapsedLotChangeOnlyAfterExpanding)
{
    const QModelIndex lot = pricedLot(10, 1);
    model.AddSubRow(lot);
    const QVector<QVariant> own = model.rowValues(lot);
    model.Collapse(lot);
    // Adding a sub-row to a collapsed lot expands it first, and the lot's own values come back
    // unchanged.
    const QModelIndex added = model.AddSubRow(lot);
    EXPECT_FALSE(model.isCollapsed(lot)) << "a new position is never hidden under old totals";
    EXPECT_EQ(model.rowValues(lot), own);
    model.Collapse(lot);
    model.setFocusedRow(added);
    // Deleting a sub-row expands a collapsed lot the same way.
    model.DelNode();
    EXPECT_FALSE(model.isCollapsed(lot));
    EXPECT_EQ(model.rowValues(lot), own);
}

// Each case adds a lot, puts "старое" in the flag, and lets SetAnaloguesFlag set it from the mode
// and direction. Mode "1" or 1 with a purchase in any letter case gives "Да". Other modes give
// "Нет". A sale or an empty direction gives an empty flag, overwriting the old text.
TEST_F(RowModel, AnaloguesFlag)
{
    const struct {
        QVariant mode;
        const char *direction;
        QString flag;
    } cases[] = {
        {QStringLiteral("1"), "ПОКУПКА", QStringLiteral("Да")}, {1, "покупка", QStringLiteral("Да")},
        {QStringLiteral("0"), "покупка", QStringLiteral("Нет")}, {QStringLiteral("2"), "Покупка", QStringLiteral("Нет")},
        {QStringLiteral("1"), "продажа", QString()},             {QStringLiteral("1"), "", QString()},
    };
    for (const auto &c : cases) {
        model.vAnalog = c.mode;
        const QModelIndex lot = model.AddLot();
        set(lot, "IS_TRADE_ANALOGUES", QStringLiteral("старое"));
        model.SetAnaloguesFlag(QString::fromUtf8(c.direction), lot);
        EXPECT_EQ(v(lot, "IS_TRADE_ANALOGUES").toString(), c.flag) << c.direction;
    }

    // Every visible row from its own direction.
    model.vAnalog = 1;
    const QModelIndex lot = model.lot(0);
    set(lot, "ID_NAPRAV", QStringLiteral("покупка"));
    const QModelIndex sub = model.AddSubRow(lot);
    // SetIdTradeAnaloguesField sets the flag of each row from that row's direction. The sub-row
    // copied the lot's purchase, and lot(1) has no direction at all.
    model.SetIdTradeAnaloguesField();
    EXPECT_EQ(v(lot, "IS_TRADE_ANALOGUES").toString(), QStringLiteral("Да"));
    EXPECT_EQ(v(sub, "IS_TRADE_ANALOGUES").toString(), QStringLiteral("Да"));
    EXPECT_EQ(v(model.lot(1), "IS_TRADE_ANALOGUES").toString(), QString());
}

// setPureOkrb keeps the trimmed code before the first "-". Input with no "-" yields an empty
// string, as does a bare "-".
TEST_F(RowModel, PureOkrbAndLotNumbers)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"19.20.21.100 - Бензин автомобильный", "19.20.21.100"}, {"  02.20 -x", "02.20"},
                 {"19.20.21.100", ""}, {"", ""}, {"-", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TBidRowModel::setPureOkrb(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    const QModelIndex lot = pricedLot(1, 1);
    set(lot, "num_lot", QStringLiteral("5"));
    const QModelIndex sub = model.AddSubRow(lot);
    // A lot with a num_lot counts as on the server.
    EXPECT_TRUE(model.lotOnServer(lot));
    // ClearNumLot empties num_lot in lots and sub-rows alike, and the lot no longer counts as on
    // the server.
    model.ClearNumLot();
    EXPECT_TRUE(v(lot, "num_lot").isNull());
    EXPECT_TRUE(v(sub, "num_lot").isNull());
    EXPECT_FALSE(model.lotOnServer(lot));
}

// A lot leaves the editor only through the sender, which packs its payment
// terms with it; the model packs single rows and never a lot of its own.
template <typename T>
concept PacksLots = requires(T &t, const QModelIndex &i) { t.PackLot(i); };
// Checked at compile time: only the sender has a PackLot taking an index.
static_assert(!PacksLots<TBidRowModel>);
static_assert(PacksLots<TBidSender>);

TEST_F(RowModel, LotPackedWithItsPositionsOwnValues)
{
    Tdata_Mod dm; // its payment-terms table only: nothing goes to a server
    TBidSender sender(model, dm);
    const QModelIndex lot = pricedLot(100, 2);
    set(lot, "ADD_TERMS", QStringLiteral("строка 1\nстрока 2"));
    set(lot, "DELIVERY_DATE_END", QDate(2027, 3, 9));
    const QModelIndex sub1 = model.AddSubRow(lot);
    model.SetMoney(sub1, col("LOT_VALUE"), 3);
    const QModelIndex sub2 = model.AddSubRow(lot);
    model.SetMoney(sub2, col("LOT_VALUE"), 4);
    model.Collapse(lot);
    ASSERT_EQ(text(lot, "LOT_VALUE"), QStringLiteral("9"));

    const int F = model.columnCount();
    // Packing from a sub-row packs its whole lot. The result 3 counts the lot and its two
    // positions.
    EXPECT_EQ(sender.PackLot(sub2), 3) << "from a sub-row: its lot";
    // wstr_arr holds two strings per field per position: 3 × F × 2.
    ASSERT_EQ(model.wstr_arr.size(), 3 * F * 2);
    // Packing expands the lot, so own values are sent and not the collapsed totals.
    EXPECT_FALSE(model.isCollapsed(lot));
    // The text of a field is at 2 × (position × F + column) + 1; the string before it is the
    // field's code.
    const auto field = [&](int position, const char *name) { return model.wstr_arr[2 * (position * F + col(name)) + 1]; };
    EXPECT_EQ(field(0, "LOT_VALUE"), QStringLiteral("2")) << "own value, not the total";
    EXPECT_EQ(field(1, "LOT_VALUE"), QStringLiteral("3"));
    EXPECT_EQ(field(2, "LOT_VALUE"), QStringLiteral("4"));
    // Line breaks in a memo become spaces, and dates are packed in day.month.year form.
    EXPECT_EQ(field(0, "ADD_TERMS"), QStringLiteral("строка 1 строка 2"));
    EXPECT_EQ(field(0, "DELIVERY_DATE_END"), QStringLiteral("09.03.2027"));
    EXPECT_EQ(field(1, "ADD_TERMS"), QString()) << "an empty field still sends its pair";
    // The code is 101 plus the column index, sent even when the text is empty.
    EXPECT_EQ(model.wstr_arr[2 * (1 * F + col("ADD_TERMS"))], QString::number(101 + col("ADD_TERMS")));
    // The lot's own 100 × 2 = 200, plus 20 % VAT, gives 240.
    EXPECT_EQ(field(0, "price_with_nds"), QStringLiteral("240"));

    model.setFocusedRow({});
    const QModelIndex single = pricedLot(1, 1);
    EXPECT_EQ(sender.PackLot(single), 1);
    // A lot without sub-rows packs one position, and wstr_arr is refilled rather than appended to.
    EXPECT_EQ(model.wstr_arr.size(), 2 * F);
}
