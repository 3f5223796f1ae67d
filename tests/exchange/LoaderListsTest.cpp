// Lists of the bid-loading interface: goods groups, goods and the editor's
// dependent lists, asked with rows packed the way the editor packs them.
#include "BidLoadingSupport.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

// Checks the loader's dictionary reads against the shared test exchange. GetNsiData1 lists the
// goods groups of a session, GetNsiData2 lists goods and the editor's dependent lists from a row
// packed by LotPacker, and GetNsiData answers the same dictionaries. Each answer is a flat list of
// alternating display text and code. The dependent-list cases put the good, and where needed a
// parent value such as a species or currency, into the row, and expect an empty list while that
// parent is missing. The bad requests show that an unknown dictionary is named in sRezult and that
// a wrong row size raises SoapFault.
TEST(LoaderLists, GoodsGroupsOfASessionAndGoodsOfAGroup)
{
    auto dm = dataModuleFor(sharedExchange());
    Ivosk_Loader &il = dm->GetIvosk_Loader();
    int rezult = 0;
    // Session 514 gives two groups as name, code, name, code; session 999 has none and gives an
    // empty list rather than an error.
    EXPECT_EQ(il.GetNsiData1(0, 1, 514, QStringLiteral("70"), rezult), (QStringList{"Металлопрокат", "13", "Нефтепродукты", "11"}));
    EXPECT_EQ(il.GetNsiData1(0, 1, 999, QStringLiteral("70"), rezult), QStringList());

    QString sRezult;
    // The packed row is empty and the group, 12, goes in as the start id, so the goods returned
    // depend on that argument alone.
    const QStringList row = LotPacker(*dm, 12, 1).pack({{}});
    const QStringList goods = il.GetNsiData2(12, 0, 1, 12, QStringLiteral("71"), int(row.size()), row, sRezult);
    EXPECT_EQ(goods, (QStringList{"Лесоматериалы круглые хвойных пород", "1201", "Лесоматериалы круглые лиственных пород", "1202",
                                  "Пиломатериалы обрезные", "1203", "Древесина топливная", "1204"}));

    // The operation nothing calls answers the same dictionaries.
    rezult = 0;
    EXPECT_EQ(il.GetNsiData(0, 1104, QStringLiteral("73"), rezult), (QStringList{"БНД 70/100", "7331", "БНД 100/130", "7332"}));
    // rezult counts the pairs returned: two names with their two codes give 2.
    EXPECT_EQ(rezult, 2);
    il.GetNsiData(0, 0, QStringLiteral("555"), rezult);
    // An unknown dictionary is reported through rezult as -1, not by an exception.
    EXPECT_EQ(rezult, -1);
}

TEST(LoaderLists, DependentListsFollowTheRow)
{
    auto dm = dataModuleFor(sharedExchange());
    Ivosk_Loader &il = dm->GetIvosk_Loader();
    // Each case names the column whose list is asked, the dictionary, the good and any extra row
    // values the list depends on; expected is the flat name/code list, empty where a parent value
    // is missing.
    const struct {
        const char *name;
        int bidType;
        int market;
        const char *field; // the list's column
        const char *dict;
        int good;
        QMap<QString, QString> row;
        QStringList expected;
    } cases[] = {
        {"classification: one pair", 11, 1, "ID_OKRB", "72", 1101, {},
         {"19.20.21.100 - Бензин автомобильный", "53001"}},
        {"grades of the good", 11, 1, "GRADE", "73", 1101, {}, {"АИ-92-К5", "7301", "АИ-95-К5", "7302", "АИ-98-К5", "7303"}},
        {"species of a timber good", 12, 1, "WOOD", "74", 1202, {}, {"Береза", "7403", "Осина", "7404", "Ольха черная", "7405"}},
        {"grades of the species in the row", 12, 1, "GRADE", "84", 1202, {{"STAT_CODE_54", "7404"}},
         {"2 сорт", "2", "3 сорт", "3"}},
        {"grades wait for the species", 12, 1, "GRADE", "84", 1202, {}, {}},
        {"sizes of a steel good", 13, 1, "SIZE_GOOD", "75", 1303, {}, {"57×3,5 мм", "7531", "108×4 мм", "7532"}},
        {"packing: the general kind", 12, 1, "PACKING", "76", 1201, {}, {"Без упаковки", "7601"}},
        {"currencies of the internal market", 11, 1, "VAL_NAME_ENG", "78", 1101, {},
         {"BYN", "933", "RUB", "643", "USD", "840", "EUR", "978", "BYR", "974"}},
        {"currencies of fuel oil", 11, 1, "VAL_NAME_ENG", "78", 1103, {}, {"BYN", "933", "USD", "840"}},
        {"currencies of exports", 11, 2, "VAL_NAME_ENG", "78", 1101, {}, {"USD", "840", "EUR", "978", "RUB", "643", "CNY", "156"}},
        {"precision of roubles", 11, 1, "PRECISION", "79", 1101, {{"STAT_CODE_15", "933"}}, {"2", "2"}},
        {"precision of old roubles", 11, 1, "PRECISION", "79", 1101, {{"STAT_CODE_15", "974"}}, {"0", "0"}},
        {"precision waits for the currency", 11, 1, "PRECISION", "79", 1101, {}, {}},
        {"VAT rates", 11, 1, "ACT", "80", 1101, {}, {"20%", "20", "10%", "10", "0%", "0", "Без НДС", ""}},
        {"VAT of exports", 11, 2, "ACT", "80", 1101, {}, {"0%", "0"}},
        {"fuel wood without VAT", 12, 1, "ACT", "80", 1204, {}, {"Без НДС", ""}},
        {"directions", 11, 1, "ID_NAPRAV", "81", 1101, {}, {"покупка", "1", "продажа", "2"}},
        {"analogues flag", 13, 1, "IS_TRADE_ANALOGUES", "82", 1301, {{"STAT_CODE_2", "1"}}, {"Да", "1", "Нет", "0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LotPacker packer(*dm, c.bidType, c.market);
        QMap<QString, QString> row = c.row;
        // The good always goes in STAT_CODE_1; insert replaces any value the case's row already
        // holds under that key.
        row.insert(QStringLiteral("STAT_CODE_1"), QString::number(c.good));
        const QStringList data = packer.pack({row});
        QString sRezult;
        // The column index comes from the packer's template for this bid type and market, so
        // ASSERT_GE stops a case whose template has no such field before the request is sent.
        const int column = packer.column(QString::fromUtf8(c.field));
        ASSERT_GE(column, 0);
        EXPECT_EQ(il.GetNsiData2(c.bidType, column, c.market, c.good, QString::fromUtf8(c.dict), int(data.size()), data, sRezult),
                  c.expected);
        // A valid request leaves sRezult empty even when the list is empty, as in the cases that
        // wait for a species or a currency.
        EXPECT_TRUE(sRezult.isEmpty()) << qPrintable(sRezult);
    }
}

TEST(LoaderLists, BadRequests)
{
    auto dm = dataModuleFor(sharedExchange());
    Ivosk_Loader &il = dm->GetIvosk_Loader();
    const QStringList row = LotPacker(*dm, 11, 1).pack({{}});
    QString sRezult;
    // Dictionary 555 is unknown: the call returns an empty list and does not throw.
    EXPECT_TRUE(il.GetNsiData2(11, 3, 1, 1101, QStringLiteral("555"), int(row.size()), row, sRezult).isEmpty());
    EXPECT_FALSE(sRezult.isEmpty()) << "an unknown dictionary is named in sRezult";
    // A size two less than the packed row's length makes the call raise SoapFault instead of
    // returning a list.
    EXPECT_THROW(il.GetNsiData2(11, 3, 1, 1101, QStringLiteral("73"), int(row.size()) - 2, row, sRezult), SoapFault);
    // The exchange is still there.
    int rezult = 0;
    // Session 512 has goods groups, so a non-empty answer shows the earlier fault leaves later
    // calls on the same module working.
    EXPECT_FALSE(il.GetNsiData1(0, 1, 512, QStringLiteral("70"), rezult).isEmpty());
}
