/*
 * Checks the two steps that turn an editor row into text for sending. PackValueText renders one
 * cell by its column's editor kind: dates as dd.MM.yyyy, money with a decimal comma and no
 * grouping, check boxes as True or False, and memo line breaks as spaces. PackRow walks a template
 * and appends one identifier and value pair per column. It fills system fields from the host and
 * the PackContext and also writes them back into the row. The fixture packs one row at a time and
 * reads values by column name.
 */
#include "EditorFixture.h"

#include "editor/PackRow.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Only the editor kind is set, so nothing else in the column can change the text PackValueText
// produces.
EditorColumn column(EditorKind kind)
{
    EditorColumn c;
    c.editorType = int(kind);
    return c;
}

} // namespace

TEST(PackRow, ValueTexts)
{
    FormatGuard formats;
    const struct {
        const char *name;
        QVariant value;
        EditorKind kind;
        QString expected;
    } cases[] = {
        {"null", QVariant(), EditorKind::Text, QString()},
        {"null date", QVariant(), EditorKind::Date, QString()},
        {"date", QDate(2026, 3, 7), EditorKind::Date, QStringLiteral("07.03.2026")},
        {"date and time in a date field", QDateTime(QDate(2026, 12, 31), QTime(15, 4)), EditorKind::Date,
         QStringLiteral("31.12.2026")},
        {"date typed as text", QStringLiteral("01.02.2027"), EditorKind::Date, QStringLiteral("01.02.2027")},
        {"integer", 1301, EditorKind::Text, QStringLiteral("1301")},
        {"whole amount", 288060.0, EditorKind::Money2, QStringLiteral("288060")},
        {"decimal comma, no grouping", 1234567.5, EditorKind::Money2, QStringLiteral("1234567,5")},
        {"binary error never shows", 0.1 + 0.2, EditorKind::Money2, QStringLiteral("0,3")},
        {"negative", -15.25, EditorKind::Money4, QStringLiteral("-15,25")},
        {"fifteen digits", 123456789.123456789, EditorKind::Money4, QStringLiteral("123456789,123457")},
        {"amount already text", QStringLiteral("2400,5"), EditorKind::Label, QStringLiteral("2400,5")},
        {"check box on", true, EditorKind::CheckBox, QStringLiteral("True")},
        {"check box off", false, EditorKind::CheckBox, QStringLiteral("False")},
        {"memo with line breaks", QStringLiteral("первая\r\nвторая\nтретья\r"), EditorKind::Memo,
         QStringLiteral("первая вторая третья")},
        {"blank lines keep their blanks", QStringLiteral("a\n\nb"), EditorKind::Memo, QStringLiteral("a  b")},
        {"string as it is", QStringLiteral("  ОАО \"БМЗ\"; 1 "), EditorKind::Text, QStringLiteral("  ОАО \"БМЗ\"; 1 ")},
    };
    // Worked cases: 0.1 + 0.2 comes out as 0,3, and 123456789.123456789 comes out as
    // 123456789,123457, which is fifteen significant digits (nine before the comma, six after).
    // Each \r\n, lone \n or lone \r counts as one break and becomes one space; a trailing break
    // leaves nothing, while \n\n leaves two spaces.
    for (const auto &c : cases)
        EXPECT_EQ(PackValueText(c.value, column(c.kind)), c.expected) << c.name;
}

class PackRowSystemFields : public ::testing::Test {
protected:
    // Thirteen columns: a NAME_GOOD list, a memo and the system fields. OnlyWithAGoodColumn
    // replaces this with a template that lacks NAME_GOOD.
    BidTemplate tpl = makeTemplate({{"NAME_GOOD", EditorKind::List},
                                    {"MEMO", EditorKind::Memo},
                                    {"id_trader"}, {"NAME_TRADER"}, {"id_stat_group"}, {"id_type_market"},
                                    {"name_saler"}, {"id_saler"}, {"name_client"}, {"name_fclient"},
                                    {"num_lot"}, {"id_session"}, {"id_firm_branch"}});
    TestHost host;
    // The values 11 and 1 come back as id_stat_group and id_type_market.
    PackContext ctx{&host, 11, 1};

    QStringList pack(QVector<QVariant> &row)
    {
        QStringList arr;
        int k = 0;
        PackRow(tpl, row, ctx, arr, k);
        // k is the next index in arr and moves by two per column, so after one row it equals twice
        // the column count.
        EXPECT_EQ(k, 2 * tpl.count());
        return arr;
    }
    QString field(const QStringList &arr, const char *name)
    {
        // Values sit at odd indices, each right after its column's identifier.
        return arr.value(2 * tpl.column(QString::fromUtf8(name)) + 1);
    }
};

TEST_F(PackRowSystemFields, OwnFirm)
{
    QVector<QVariant> row(tpl.count());
    row[1] = QStringLiteral("строка 1\r\nстрока 2");
    host.branch = 1201;
    const QStringList arr = pack(row);
    ASSERT_EQ(arr.size(), 2 * tpl.count());
    for (int c = 0; c < tpl.count(); ++c)
        EXPECT_EQ(arr[2 * c], QString::number(101 + c)) << "identifier of column " << c;
    EXPECT_EQ(field(arr, "MEMO"), QStringLiteral("строка 1 строка 2"));
    EXPECT_EQ(field(arr, "id_trader"), QStringLiteral("77"));
    EXPECT_EQ(field(arr, "name_trader"), host.fio) << "look-ups ignore the letters' case";
    EXPECT_EQ(field(arr, "id_stat_group"), QStringLiteral("11"));
    EXPECT_EQ(field(arr, "id_type_market"), QStringLiteral("1"));
    EXPECT_EQ(field(arr, "name_saler"), host.firmName);
    EXPECT_EQ(field(arr, "id_saler"), QStringLiteral("12"));
    EXPECT_EQ(field(arr, "name_client"), QStringLiteral("0000012001"));
    EXPECT_EQ(field(arr, "name_fclient"), host.firmName);
    EXPECT_EQ(field(arr, "id_session"), QStringLiteral("512"));
    EXPECT_EQ(field(arr, "id_firm_branch"), QStringLiteral("1201"));
    // Packing also writes id_session into the row itself, as the integer 512.
    EXPECT_EQ(row[tpl.column(u"id_session")], QVariant(512)) << "the row itself gets the system fields";
}

// Acting for a client, the client names come from the host's client fields and id_firm_branch goes
// out empty. num_lot is kept only when the row's id_session equals 512, whether it is stored as a
// number or as text. With 480 or no session, num_lot is sent empty.
TEST_F(PackRowSystemFields, ClientAndLotNumber)
{
    host.forClient = true;
    host.clientReg = QStringLiteral("1234567001");
    host.client = QStringLiteral("ООО \"Лесторгинвест\"");
    const struct {
        const char *name;
        QVariant numLot;
        QVariant rowSession;
        QString expected;
    } cases[] = {
        {"lot of this session keeps its number", QStringLiteral("4"), 512, QStringLiteral("4")},
        {"session as text", QStringLiteral("4"), QStringLiteral("512"), QStringLiteral("4")},
        {"lot of another session is filed anew", QStringLiteral("4"), 480, QString()},
        {"new lot", QVariant(), QVariant(), QString()},
    };
    for (const auto &c : cases) {
        QVector<QVariant> row(tpl.count());
        row[tpl.column(u"num_lot")] = c.numLot;
        row[tpl.column(u"id_session")] = c.rowSession;
        const QStringList arr = pack(row);
        EXPECT_EQ(field(arr, "num_lot"), c.expected) << c.name;
        EXPECT_EQ(field(arr, "id_session"), QStringLiteral("512")) << c.name;
        EXPECT_EQ(field(arr, "name_client"), host.clientReg) << c.name;
        EXPECT_EQ(field(arr, "name_fclient"), host.client) << c.name;
        EXPECT_EQ(field(arr, "id_firm_branch"), QString()) << c.name;
    }
}

// With no NAME_GOOD column (GOOD here), no system field is filled. id_trader stays empty, and
// num_lot 9 and id_session 480 go out as stored, although the other tests get 512.
TEST_F(PackRowSystemFields, OnlyWithAGoodColumn)
{
    tpl = makeTemplate({{"GOOD", EditorKind::List}, {"id_trader"}, {"num_lot"}, {"id_session"}});
    QVector<QVariant> row(tpl.count());
    row[2] = QStringLiteral("9");
    row[3] = 480;
    const QStringList arr = pack(row);
    EXPECT_EQ(arr, (QStringList{"101", "", "102", "", "103", "9", "104", "480"}));
}
