// Deposit figures: the display rules, the type-1 rows of the exchange's
// answer, and what the deposit button leads to.
#include "ViewsSupport.h"

#include "views/Deposit.h"

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

QString grouped(const char *text)
{
    // Swaps each plain space for U+00A0 NO-BREAK SPACE, the thousands separator of the money
    // texts, so expected values can be typed with spaces: "12 345,60" becomes 12, U+00A0, 345,60.
    return QString::fromUtf8(text).replace(QLatin1Char(' '), QChar(0x00A0));
}

// The visible cells of every row.
QList<QStringList> visibleRows(const TDepositModel &model)
{
    // One list of cells per model row, in visibleColumns order. A model with no rows gives an
    // empty list, which is what the cases without figures compare against.
    QList<QStringList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (const int c : TDepositModel::visibleColumns())
            cells.append(model.displayText(r, c));
        rows.append(cells);
    }
    return rows;
}

} // namespace

// Null and empty text give "-" under rule A but an empty string under rule B. Text with a decimal
// comma is parsed like a number. The precision pads or cuts decimals, and no precision cuts them:
// 48749.5 gives 48 749, not 48 750. Negatives keep their raw form, ungrouped.
TEST(DepositRules, TextsOfTheMoneyColumns)
{
    const struct {
        const char *name;
        QVariant value, precision;
        QString ruleA, ruleB;
    } cases[] = {
        {"empty", QVariant(), 2, QStringLiteral("-"), QString()},
        {"empty text", QString(), 0, QStringLiteral("-"), QString()},
        {"12345,6 with precision 2", QStringLiteral("12345,6"), 2, grouped("12 345,60"), grouped("12 345,60")},
        {"12345,6 with precision 0", QStringLiteral("12345,6"), 0, grouped("12 345"), grouped("12 345")},
        {"a number with precision 2", 12345.6, 2, grouped("12 345,60"), grouped("12 345,60")},
        {"a whole number with precision 2", 1500000000.0, 2, grouped("1 500 000 000,00"), grouped("1 500 000 000,00")},
        {"no precision cuts the decimals", 48749.5, QVariant(), grouped("48 749"), grouped("48 749")},
        {"negative stays as it is", -1250.5, 2, QStringLiteral("-1250,5"), QStringLiteral("-1250,5")},
        {"zero", 0.0, 2, QStringLiteral("0,00"), QStringLiteral("0,00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DepositRuleAText(c.value, c.precision), c.ruleA);
        EXPECT_EQ(DepositRuleBText(c.value, c.precision), c.ruleB);
    }
}

TEST(DepositRules, DirectionCodeBySessionType)
{
    // Only session type 4, given as a number or as text, maps to "1". Types 1, 2, 12 and a null
    // value all map to "2".
    EXPECT_EQ(DepositDirectionCode(4), QStringLiteral("1"));
    EXPECT_EQ(DepositDirectionCode(QStringLiteral("4")), QStringLiteral("1"));
    for (const QVariant &type : {QVariant(1), QVariant(2), QVariant(12), QVariant()})
        EXPECT_EQ(DepositDirectionCode(type), QStringLiteral("2")) << qPrintable(type.toString());
}

TEST(DepositFigures, OnlyMoneyDepositsWithTheirRules)
{
    auto dm = viewDataModule(sharedExchange());
    TDepositData data(*dm);
    TDepositModel model(data.DepositCDS);
    const struct {
        const char *name;
        int trader, firm, session;
        const char *naprav;
        QList<QStringList> rows;
    } cases[] = {
        {"a broker and its client; guarantees left out", 88, 20, 515, "2",
         {{"1", "ООО \"БрокКапитал\"", "0000020001", "-", "0,00", "", "USD"},
          {"2", "ОДО \"Нефтехимтрейд\"", "3456789001", grouped("12 345,60"), "0,00", grouped("48 749,50"), "USD"}}},
        {"whole roubles", 88, 20, 513, "2",
         {{"1", "ООО \"БрокКапитал\"", "0000020001", grouped("25 000 000"), "0", grouped("1 500 000 000"), "BYR"}}},
        {"the required deposit of filed sales", 77, 12, 512, "2",
         {{"1", "ОАО \"Полесьенефтепродукт\"", "0000012001", grouped("5 000,00"), grouped("148 290,00"),
           grouped("1 710,00"), "BYN"}}},
        {"a guarantee alone shows nothing", 77, 12, 513, "2", {}},
        {"a trader of another firm", 77, 20, 512, "1", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads from the same data object and refreshes the model. hasCurrentRecord must
        // be false exactly for the cases that expect no rows.
        data.GetDepositInfoData(c.trader, c.firm, c.session, QString::fromLatin1(c.naprav));
        model.refresh();
        EXPECT_EQ(data.hasCurrentRecord(), !c.rows.isEmpty());
        EXPECT_EQ(visibleRows(model), c.rows);
        // Each read rebuilds the list: six parameters, in order.
        QStringList names;
        // Checked after every case, including the empty ones, so a list kept across reads would
        // show up on the second pass.
        for (const Param &p : data.DepositCDS.params())
            names.append(p.name());
        EXPECT_EQ(names, (QStringList{"viIdSession", "viIdTrader", "viIdFirm", "vsIdNaprav", "vsDepositSumMin", "vpCursor"}));
    }

    // The blocked deposit and the precision are there, hidden.
    data.GetDepositInfoData(88, 20, 515, QStringLiteral("2"));
    model.refresh();
    // Nine columns in all and two of them hidden leaves seven visible, matching the seven cells of
    // each expected row.
    const QList<DepositColumn> &columns = DepositColumns();
    QStringList hidden;
    for (int c = 0; c < columns.size(); ++c) {
        if (!columns[c].visible)
            hidden.append(columns[c].field);
    }
    EXPECT_EQ(hidden, (QStringList{"lock_deposit", "precision"}));
    // Hidden columns still give display text by index: the money column keeps the grouped rule and
    // precision stays plain.
    EXPECT_EQ(model.displayText(1, 6), grouped("1 250,50"));
    EXPECT_EQ(model.displayText(1, 8), QStringLiteral("2"));
    EXPECT_EQ(model.columnCount(), 9);
}

TEST(DepositButton, ProbeClickReleaseAndFailure)
{
    auto dm = viewDataModule(sharedExchange());
    TDepositData data(*dm);
    const DepositContext withFigures{77, 12, 512, 1};
    const DepositContext without{77, 12, 513, 2};
    const DepositContext analogues{77, 12, 514, 4};

    const struct {
        const char *name;
        DepositContext ctx;
        bool down;
        int first;
        DepositButtonState expected;
    } cases[] = {
        {"probe finds figures", withFigures, true, 1, {false, true, false}},
        {"probe finds none", without, true, 1, {false, false, false}},
        {"probe of a session with analogues reads purchases", analogues, true, 1, {false, true, false}},
        {"ordinary click shows the window", withFigures, true, 0, {true, std::nullopt, true}},
        {"ordinary click without figures still shows it", without, true, 0, {true, std::nullopt, true}},
        {"released", withFigures, false, 0, {false, std::nullopt, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int first = c.first;
        // first is passed by reference and must come back as 0 in every case. A probe (first = 1)
        // leaves the button up and the window closed, and only reports through buttonVisible
        // whether figures exist. An ordinary click opens the window and leaves buttonVisible
        // unset.
        const DepositButtonState s = DepositButtonClick(data, c.ctx, c.down, first);
        EXPECT_EQ(s.buttonDown, c.expected.buttonDown);
        EXPECT_EQ(s.buttonVisible, c.expected.buttonVisible);
        EXPECT_EQ(s.windowVisible, c.expected.windowVisible);
        EXPECT_EQ(first, 0);
    }
    // Session 514 has type 4, so its read sends direction "1", which is why the probe of that
    // session reads purchases.
    data.GetDepositInfoData(77, 12, 514, DepositDirectionCode(4));
    EXPECT_EQ(data.DepositCDS.params().paramByName(u"vsIdNaprav").asString(), QStringLiteral("1"));

    // A read that fails closes everything silently; the button stays as it was.
    Tdata_Mod unreachable;
    unreachable.SetServiceBase(QStringLiteral("http://127.0.0.1:1"));
    TDepositData broken(unreachable);
    // Both a probe and an ordinary click against a data module that cannot connect come back with
    // everything closed, buttonVisible unset, and first reset to 0.
    for (const int first : {0, 1}) {
        int f = first;
        const DepositButtonState s = DepositButtonClick(broken, withFigures, true, f);
        EXPECT_FALSE(s.buttonDown);
        EXPECT_FALSE(s.windowVisible);
        EXPECT_FALSE(s.buttonVisible.has_value());
        EXPECT_EQ(f, 0) << "the next click is an ordinary one";
    }
}
