// The row model against the local exchange: the template and the analogue
// mode from the server, lists asked for with the packed row, choices with
// their codes and precision, single answers filled in, filed lots loaded.
#include "EditorFixture.h"

#include "editor/RowCounter.h"
#include "editor/SendBid.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Shown when a filed lot cannot be loaded; two cases in FiledLotsThatLoadNothing expect it.
const QString kNotATemplate =
    QStringLiteral("Выбранный Вами лот не может использоваться как шаблон. Попробуйте выбрать другой лот.");

class EditorLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetServiceBase(sharedExchange().baseUrl());
        // Session type is process-wide. Each test starts at 2, and TearDown resets it to null so
        // values set by a test (4, 1, 12) do not carry into the next one.
        CurrentSessionType() = 2;
    }
    void TearDown() override { CurrentSessionType() = QVariant(); }

    // Switches the fixture to the timber group: session 513 and group 12 on the host, then a model
    // for bid type 12, with bid_type set on the model as well.
    void timberSession()
    {
        host.session = QStringLiteral("513");
        host.group = QStringLiteral("Лесоматериалы");
        host.groupCode = 12;
        model.Create(12, 1);
        model.bid_type = 12;
    }
    int col(const char *name) const { return model.columnOf(QString::fromUtf8(name)); }
    QString text(const QModelIndex &row, const char *name) const
    {
        return model.value(row, QString::fromUtf8(name)).toString();
    }
    // Opens the list of a field and chooses the entry as the grid would.
    void choose(const char *field, const char *entry)
    {
        // The list is loaded before ChooseText, as the grid does when the list opens. A failed
        // choice prints the entries that were offered.
        const int c = col(field);
        model.LoadCombo(c);
        ASSERT_TRUE(model.ChooseText(c, QString::fromUtf8(entry)))
            << field << ": " << model.listItems(c).join(QStringLiteral(" | ")).toStdString();
    }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    Tdata_Mod dm;
    TestHost host;
    TestTerms terms;
    // Members are built in declaration order, so host, dm and terms already exist when the model
    // takes them. formats is built first and destroyed last, around everything else.
    TBidRowModel model{host, &dm, &terms};
};

} // namespace

TEST_F(EditorLists, TimberLotFromTheKeyboardsPointOfView)
{
    timberSession();
    // The timber template has 64 columns and no analogue mode, so the analogue column is hidden.
    ASSERT_EQ(model.columnCount(), 64);
    EXPECT_TRUE(model.vAnalog.isNull()) << "timber has no analogue mode";
    EXPECT_FALSE(model.columnVisible(col("IS_TRADE_ANALOGUES")));
    // The mask accepts zero to ten digits for the customs code.
    EXPECT_EQ(model.tpl()[col("KOD_TNVED")].rec.SetMaskEdit(), QStringLiteral("\\d{0,10}"));

    const QModelIndex lot = model.AddRow();
    // The goods list of the group has four entries.
    EXPECT_EQ(model.LoadCombo(0).size(), 4);
    choose("NAME_GOOD", "Лесоматериалы круглые хвойных пород");
    EXPECT_EQ(text(lot, "STAT_CODE_1"), QStringLiteral("1201"));
    // The one classification of the good is filled in and cut to its code.
    EXPECT_EQ(text(lot, "ID_OKRB"), QStringLiteral("02.20.11.100"));
    EXPECT_EQ(text(lot, "STAT_CODE_53"), QStringLiteral("53011"));
    // Lists of two or more entries wait for the user.
    EXPECT_TRUE(text(lot, "WOOD").isEmpty());
    EXPECT_TRUE(text(lot, "VAL_NAME_ENG").isEmpty());
    // id_stat_group carries the host's group code 12, showing the request included the system
    // fields.
    EXPECT_EQ(model.value(lot, u"id_stat_group"), QVariant(12)) << "system fields went with the request";

    // The grades come for the species in the packed row.
    choose("WOOD", "Ель");
    EXPECT_EQ(text(lot, "STAT_CODE_54"), QStringLiteral("7402"));
    EXPECT_EQ(model.listItems(col("GRADE")), (QStringList{"1 сорт", "2 сорт", "3 сорт"}));
    choose("GRADE", "2 сорт");

    // The size decides packing and unit, each a single answer here.
    choose("SIZE_GOOD", "Диаметр 14-24 см, длина 4 м");
    EXPECT_EQ(text(lot, "PACKING"), QStringLiteral("Без упаковки"));
    EXPECT_EQ(text(lot, "ED_IZM"), QStringLiteral("м³"));
    EXPECT_EQ(text(lot, "STAT_CODE_58"), QStringLiteral("7702"));

    // A currency brings its precision; BYR amounts are whole.
    choose("VAL_NAME_ENG", "BYR");
    EXPECT_EQ(text(lot, "STAT_CODE_15"), QStringLiteral("974"));
    EXPECT_EQ(text(lot, "PRECISION"), QStringLiteral("0"));
    EXPECT_EQ(text(lot, "STAT_CODE_17"), QStringLiteral("0"));
    EXPECT_EQ(model.iRecordIndx, -1);
    // Worked through: with BYR precision 0, a start price of 95.6 becomes 96. At lot value 10 that
    // is 960 without VAT, 20% VAT adds 192, and the total is 1152.
    model.SetMoney(lot, col("START_PRICE"), 95.6);
    model.SetMoney(lot, col("LOT_VALUE"), 10);
    choose("ACT", "20%");
    EXPECT_EQ(text(lot, "STAT_CODE_16"), QStringLiteral("20"));
    EXPECT_EQ(model.value(lot, u"START_PRICE"), QVariant(96.0));
    EXPECT_EQ(text(lot, "price_without_nds"), QStringLiteral("960"));
    EXPECT_EQ(model.displayText(lot, col("SUM_NDS")), QStringLiteral("192"));
    EXPECT_EQ(text(lot, "price_with_nds"), QStringLiteral("1152"));

    // The same currency again keeps the amounts; another clears them.
    choose("VAL_NAME_ENG", "BYR");
    EXPECT_EQ(model.value(lot, u"START_PRICE"), QVariant(96.0));
    // Choosing a different currency sets precision 2 and clears the start price, while choosing
    // BYR again kept 96.
    choose("VAL_NAME_ENG", "USD");
    EXPECT_EQ(text(lot, "PRECISION"), QStringLiteral("2"));
    EXPECT_TRUE(model.value(lot, u"START_PRICE").isNull());

    // A classification typed without "-" does not stay.
    model.setValue(lot, u"ID_OKRB", QStringLiteral("02.20.11.100"));
    // Edited runs the field's check after the direct setValue. The same code chosen from the list
    // earlier was not cleared.
    model.Edited(col("ID_OKRB"));
    EXPECT_EQ(text(lot, "ID_OKRB"), QString());
}

TEST_F(EditorLists, ListsThatCannotBeAskedFor)
{
    timberSession();
    const QModelIndex lot = model.AddRow();
    const QStringList goods = model.LoadCombo(0);
    ASSERT_FALSE(goods.isEmpty());

    // No goods group: the message, no request, the list as it was.
    host.groupCode = -1;
    // With no group code the list stays as it was and a captionless message appears.
    EXPECT_EQ(model.LoadCombo(0), goods);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("Ошибка при выборе товарной группы!"));
    EXPECT_EQ(boxes.shown().last().caption, QString());

    // A filled dependency without the good: an empty list, nothing chosen.
    model.setValue(lot, u"STAT_CODE_54", QStringLiteral("7402"));
    EXPECT_TRUE(model.LoadCombo(col("GRADE")).isEmpty());
    // Choosing index 0 from an empty list sets neither the grade nor its code.
    model.ChooseFromList(col("GRADE"), 0);
    EXPECT_TRUE(model.value(lot, u"GRADE").isNull());
    EXPECT_TRUE(model.value(lot, u"STAT_CODE_55").isNull());
}

TEST_F(EditorLists, AnaloguesOfAPurchaseInAnAnalogueSession)
{
    // Session type 4 with group 13 turns analogue mode on, and the model reports it as "1".
    CurrentSessionType() = 4;
    host.session = QStringLiteral("514");
    host.group = QStringLiteral("Металлопрокат");
    host.groupCode = 13;
    model.Create(13, 1);
    EXPECT_EQ(model.vAnalog.toString(), QStringLiteral("1"));
    EXPECT_TRUE(model.columnVisible(col("IS_TRADE_ANALOGUES")));

    const QModelIndex lot = model.AddRow();
    choose("NAME_GOOD", "Арматура");
    choose("ID_NAPRAV", "покупка");
    // A purchase gets "Да" and an editable field; a sale clears the field and locks it.
    EXPECT_EQ(text(lot, "IS_TRADE_ANALOGUES"), QStringLiteral("Да"));
    EXPECT_TRUE(model.CanEdit(lot, col("IS_TRADE_ANALOGUES")));
    choose("ID_NAPRAV", "продажа");
    EXPECT_EQ(text(lot, "IS_TRADE_ANALOGUES"), QString());
    EXPECT_FALSE(model.CanEdit(lot, col("IS_TRADE_ANALOGUES")));

    CurrentSessionType() = 1;
    // After the session type changes to 1, setFieldAnalog hides the column again.
    model.setFieldAnalog();
    EXPECT_FALSE(model.columnVisible(col("IS_TRADE_ANALOGUES")));
}

TEST_F(EditorLists, FiledLotWithTwoSubLots)
{
    // The counter is reset so the loaded lot gets id_good 300, the number seen in the recorded
    // load and locate calls.
    RowCounter::reset(300);
    host.session = QStringLiteral("515");
    host.market = 2;
    host.group = QStringLiteral("Металлопрокат");
    host.groupCode = 13;
    CurrentSessionType() = 12;
    model.Create(13, 2);
    ASSERT_TRUE(model.GetDBEditLot(QStringLiteral("1032"), QStringLiteral("-1"), QStringLiteral("1"), QString()));
    ASSERT_EQ(model.lotCount(), 1);
    const QModelIndex lot = model.lot(0);
    ASSERT_EQ(model.subRowCount(lot), 2);
    const QModelIndex sub2 = model.subRow(lot, 1);
    // The lot opens focused and expanded. Sub-rows carry no id_good, and the host is told there is
    // one bid.
    EXPECT_EQ(model.focusedRow(), lot);
    EXPECT_FALSE(model.isCollapsed(lot));
    EXPECT_EQ(model.value(lot, u"id_good"), QVariant(300));
    EXPECT_TRUE(model.value(sub2, u"id_good").isNull());
    EXPECT_EQ(terms.calls, (QStringList{"load 1032 300 0", "locate 300"}));
    EXPECT_EQ(host.bidCount, 1);

    EXPECT_EQ(text(lot, "SIZE_GOOD"), QStringLiteral("Ø 10 мм"));
    EXPECT_EQ(text(lot, "STAT_CODE_56"), QStringLiteral("7511"));
    EXPECT_EQ(text(model.subRow(lot, 0), "SIZE_GOOD"), QStringLiteral("Ø 12 мм"));
    EXPECT_EQ(model.value(lot, u"START_PRICE"), QVariant(610.5)) << "money read with a decimal comma";
    EXPECT_EQ(model.value(sub2, u"LOT_VALUE"), QVariant(12.5));
    EXPECT_EQ(text(lot, "num_lot"), QStringLiteral("3")) << "the owner's lot keeps its number";
    // Recomputed on load, not read as filed, and printed with the decimal comma FormatGuard
    // installs.
    EXPECT_EQ(text(sub2, "price_without_nds"), QStringLiteral("7478,13")) << "amounts worked out again";
    EXPECT_EQ(model.value(lot, u"BASE_GOOD"), QVariant(QStringLiteral("True"))) << "as the exchange keeps it";

    // Sending it again packs the loaded values, line breaks and all cleaned.
    int k = 0;
    // PackRow fills wstr_arr in pairs per column, with the value at 2 * column + 1, so the array
    // is emptied before packing.
    model.wstr_arr = QStringList();
    model.PackRow(lot, k);
    const int terms = col("ADD_TERMS");
    EXPECT_EQ(model.wstr_arr[2 * terms + 1], QStringLiteral("Отгрузка партиями не менее 10 т"));
    EXPECT_EQ(model.wstr_arr[2 * col("START_PRICE") + 1], QStringLiteral("610,5"));
    EXPECT_EQ(model.wstr_arr[2 * col("num_lot") + 1], QStringLiteral("3"));
}

// A server may keep check boxes as "1" and "0": a filed lot shows them and
// sends them back as they came, the read-only one included; a box the
// trader ticks goes as "True".
TEST_F(EditorLists, FiledCheckBoxesGoBackAsTheyCame)
{
    RowCounter::reset(600);
    host.session = QStringLiteral("517");
    model.Create(20, 1);
    ASSERT_TRUE(model.GetDBEditLot(QStringLiteral("1042"), QStringLiteral("-1"), QStringLiteral("1"), QString()));
    const QModelIndex lot = model.lot(0);
    ASSERT_EQ(model.subRowCount(lot), 1);
    const QModelIndex certified = lot.siblingAtColumn(col("CERTIFIED"));
    EXPECT_EQ(certified.data(Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_EQ(model.subRow(lot, 0).siblingAtColumn(col("CERTIFIED")).data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    // CERTIFIED is read-only here, so setData refuses the change and returns false.
    EXPECT_FALSE(model.setData(certified, Qt::Unchecked, Qt::CheckStateRole)) << "read-only";

    TBidSender sender(model, dm);
    // Two packed positions: the lot and its sub-row. Position p's value for column c sits at 2 *
    // (p * F + c) + 1, so the sub-row's CERTIFIED is at 2 * (F + c) + 1.
    ASSERT_EQ(sender.PackLot(lot), 2);
    const int F = model.columnCount();
    const auto sent = [&](int position, const char *name) { return model.wstr_arr[2 * (position * F + col(name)) + 1]; };
    EXPECT_EQ(sent(0, "CERTIFIED"), QStringLiteral("1"));
    EXPECT_EQ(sent(1, "CERTIFIED"), QStringLiteral("0"));
    EXPECT_EQ(sent(0, "BASE_GOOD"), QStringLiteral("1"));
    EXPECT_EQ(sent(1, "BASE_GOOD"), QStringLiteral("1"));
    EXPECT_EQ(sent(0, "CERT_NUMBER"), QStringLiteral("BY/112 02.01.033 00512"));

    // A new lot whose box the trader ticks.
    const QModelIndex fresh = model.AddLot();
    model.setValue(fresh, u"NAME_GOOD", QStringLiteral("Бензин автомобильный"));
    model.setValue(fresh, u"STAT_CODE_1", QStringLiteral("1101"));
    ASSERT_TRUE(model.setData(fresh.siblingAtColumn(col("BASE_GOOD")), Qt::Checked, Qt::CheckStateRole));
    // A new lot also packs as two positions, written over the same array; the ticked box goes out
    // as "True" in both.
    ASSERT_EQ(sender.PackLot(fresh), 2);
    EXPECT_EQ(sent(0, "BASE_GOOD"), QStringLiteral("True"));
    EXPECT_EQ(sent(1, "BASE_GOOD"), QStringLiteral("True")) << "copied into the new sub-row";
    // The new lot's untouched box goes out empty, not "0".
    EXPECT_EQ(sent(0, "CERTIFIED"), QString());
}

TEST_F(EditorLists, ArchivedLotLoadsAsATemplate)
{
    RowCounter::reset(400);
    timberSession();
    // The last argument "YES" loads from the archive, and the terms are loaded with archive flag
    // 1.
    ASSERT_TRUE(model.GetDBEditLot(QStringLiteral("1035"), QStringLiteral("-1"), QStringLiteral("0"),
                                   QStringLiteral("YES")));
    const QModelIndex lot = model.lot(0);
    ASSERT_EQ(model.subRowCount(lot), 2);
    EXPECT_EQ(text(model.subRow(lot, 1), "GRADE"), QStringLiteral("3 сорт"));
    // No lot number is kept, since the lot is not the trader's own.
    EXPECT_TRUE(model.value(lot, u"num_lot").isNull()) << "not the trader's own lot";
    EXPECT_EQ(terms.calls, (QStringList{"load 1035 400 1", "locate 400"}));
}

TEST_F(EditorLists, FiledLotsThatLoadNothing)
{
    const struct {
        const char *name;
        int bidType;
        const char *idGood;
        QString message;
    } cases[] = {
        {"seven columns cannot be divided into positions", 19, "1001", kNotATemplate},
        {"an editor without columns", 99, "1001", kNotATemplate},
        {"an empty answer", 11, "99999", QStringLiteral("Заявка не найдена")},
    };
    for (const auto &c : cases) {
        // A fresh model per case, with messages cleared, so each case expects exactly one message
        // and no lot.
        model.Create(c.bidType, 1);
        boxes.clear();
        EXPECT_FALSE(model.GetDBEditLot(QString::fromUtf8(c.idGood), QStringLiteral("-1"), QStringLiteral("1"), QString()))
            << c.name;
        EXPECT_EQ(model.lotCount(), 0) << c.name;
        EXPECT_EQ(boxes.texts(), QStringList{c.message}) << c.name;
    }
}

TEST_F(EditorLists, FieldWithoutDependencyIsEditableAtOnce)
{
    // Bid type 19 lets a field without a dependency, or with a dependency outside the template, be
    // edited on a new lot. ED_IZM waits for its dependency.
    model.Create(19, 1);
    const QModelIndex lot = model.AddLot();
    EXPECT_TRUE(model.CanEdit(lot, col("MANUFACTURER"))) << "field_deps 0";
    EXPECT_TRUE(model.CanEdit(lot, col("ADD_TERMS"))) << "field_deps beyond the template";
    EXPECT_FALSE(model.CanEdit(lot, col("ED_IZM")));
}
