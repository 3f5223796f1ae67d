/*
 * Tests the in-memory dataset and the XML data packets it reads and writes. The dataset tests run
 * twice over the same four deposit rows: once built by appends in memory, once read back from a
 * packet. Both stores must behave alike when locating, editing, deleting and filtering. The packet
 * tests cover round trips of types and nulls, refusal of malformed text with SoapParseError, and
 * agreement between the quick row reader and the full parser. They also cover other encodings,
 * duplicate field names, and the written forms of numbers, dates and flags. The last test
 * round-trips remote call parameters.
 */
#include "platform/AnsiCodePage.h"
#include "platform/ClientDataSet.h"
#include "platform/DataPacket.h"
#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

using namespace tramelo;
using tramelo::test::ScopedTimeZone;

namespace {

// Rows 2 and 3 leave min_deposit null, and row 4's name holds an apostrophe for the quoted-literal
// filter. Each row is appended, filled and posted in turn.
ClientDataSet depositTable()
{
    ClientDataSet ds(QStringLiteral("deposits"));
    ds.createDataSet({{QStringLiteral("num"), FieldType::Integer, 0},
                      {QStringLiteral("name_sh"), FieldType::String, 40},
                      {QStringLiteral("deposit_type"), FieldType::Integer, 0},
                      {QStringLiteral("min_deposit"), FieldType::Float, 0}});
    const struct {
        int num;
        const char *name;
        int type;
        QVariant min;
    } rows[] = {{1, "Альфа", 1, 10.5}, {2, "Бета", 2, QVariant()}, {3, "Гамма", 1, QVariant()}, {4, "O'Brien", 3, 7.0}};
    for (const auto &r : rows) {
        ds.append();
        ds.fieldByName(u"num").setValue(r.num);
        // Written in capitals on purpose: field lookup ignores case, so this still sets name_sh.
        ds.fieldByName(u"NAME_SH").setValue(QString::fromUtf8(r.name));
        ds.fieldByName(u"deposit_type").setValue(r.type);
        // An invalid QVariant stores a null, which recordValue(1, 3) checks later.
        ds.fieldByName(u"min_deposit").setValue(r.min);
        ds.post();
    }
    return ds;
}

// The same table as the exchange sends it: a packet whose rows the dataset
// keeps by column.
ClientDataSet depositPacketTable()
{
    // Starting from depositTable gives both stores identical fields and values. Going through
    // toXml and read exercises the packet writer and reader together.
    ClientDataSet memory = depositTable();
    DataPacket p;
    p.fields = memory.fieldDefs();
    for (int r = 0; r < memory.recordCount(); ++r)
        p.rows.append(memory.rowValues(r));
    ClientDataSet ds(QStringLiteral("deposits"));
    ds.openPacket(DataPacket::read(p.toXml()));
    return ds;
}

// Walks from first to eof, so it lists only the records the current filter lets through, and it
// leaves the cursor at eof.
QList<int> visibleNums(ClientDataSet &ds)
{
    QList<int> nums;
    for (ds.first(); !ds.eof(); ds.next())
        nums.append(ds.fieldByName(u"num").asInteger());
    return nums;
}

} // namespace

TEST(ClientDataSet, EditsInPlace)
{
    for (const bool fromPacket : {false, true}) {
        SCOPED_TRACE(fromPacket ? "packet" : "in memory");
        ClientDataSet ds = fromPacket ? depositPacketTable() : depositTable();
        EXPECT_EQ(ds.recordCount(), 4);
        // ASSERT because edit, post and deleteRecord below all act on the record locate made
        // current.
        ASSERT_TRUE(ds.locate(u"num", 3));
        ds.edit();
        ds.fieldByName(u"name_sh").setValue(QStringLiteral("Гамма-2"));
        // cancel drops the pending value, so the read below still sees the posted original.
        ds.cancel();
        EXPECT_EQ(ds.fieldByName(u"name_sh").asString(), QStringLiteral("Гамма"));
        ds.edit();
        ds.fieldByName(u"name_sh").setValue(QStringLiteral("Гамма-2"));
        ds.post();
        EXPECT_EQ(ds.fieldByName(u"num").asInteger(), 3);
        EXPECT_EQ(ds.fieldByName(u"name_sh").asString(), QStringLiteral("Гамма-2"));
        // Deleting num 3 must leave 1, 2, 4 visible and make locate fail for it.
        ds.deleteRecord();
        EXPECT_EQ(visibleNums(ds), (QList<int>{1, 2, 4}));
        EXPECT_FALSE(ds.locate(u"num", 3));
        // Writing outside edit mode is refused, never silently lost.
        EXPECT_THROW(ds.fieldByName(u"num").setValue(9), DataSetError);
        EXPECT_THROW(ds.fieldByName(u"no_such_field"), DataSetError);
        // The test does not pin which record is current after the delete, so it accepts either a
        // null min_deposit or a positive one.
        EXPECT_TRUE(ds.fieldByName(u"min_deposit").isNull() || ds.fieldByName(u"min_deposit").asFloat() > 0);
        ASSERT_TRUE(ds.locate(u"name_sh", QStringLiteral("O'Brien")));
        EXPECT_EQ(ds.fieldByName(u"num").asInteger(), 4);
        // recordValue takes a record index and a field index in createDataSet order. After the
        // delete, (0, 1) is row 1's name_sh and (1, 3) is row 2's min_deposit, appended as null.
        EXPECT_EQ(ds.recordValue(0, 1), QVariant(QStringLiteral("Альфа")));
        EXPECT_TRUE(ds.recordValue(1, 3).isNull());
    }
}

// Covers case-insensitive names, <>, and/or/not, parentheses and doubled apostrophes inside
// quotes. Nulls: "min_deposit > 8" keeps only row 1 (10.5 passes, 7.0 fails, nulls fail).
// "min_deposit <> 8" keeps all four, so a null counts as unequal to 8. "not deposit_type = 1"
// gives 2 and 4, so not applies to the whole comparison.
TEST(ClientDataSet, FilterExpressions)
{
    const struct {
        const char *expr;
        QList<int> nums;
    } cases[] = {
        {"deposit_type = 1", {1, 3}},
        {"DEPOSIT_TYPE<>1", {2, 4}},
        {"deposit_type >= 2 and num < 4", {2}},
        {"num = 1 or (deposit_type = 3)", {1, 4}},
        {"not deposit_type = 1", {2, 4}},
        {"name_sh = 'O''Brien'", {4}},
        {"min_deposit > 8", {1}},
        {"min_deposit <> 8", {1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        for (const bool fromPacket : {false, true}) {
            SCOPED_TRACE(std::string(c.expr) + (fromPacket ? " (packet)" : ""));
            ClientDataSet ds = fromPacket ? depositPacketTable() : depositTable();
            ds.setFilter(QString::fromLatin1(c.expr));
            ds.setFiltered(true);
            EXPECT_EQ(visibleNums(ds), c.nums);
            // recordCount follows the filter and counts only visible records.
            EXPECT_EQ(ds.recordCount(), c.nums.size());
        }
    }
    ClientDataSet ds = depositTable();
    // Syntax errors are raised by setFilter itself. An unknown field passes setFilter and fails
    // only when the filter is switched on.
    for (const char *bad : {"deposit_type =", "= 1", "deposit_type = 'open", "(num = 1"})
        EXPECT_THROW(ds.setFilter(QString::fromLatin1(bad)), DataSetError) << bad;
    ds.setFilter(QStringLiteral("missing_field = 1"));
    EXPECT_THROW(ds.setFiltered(true), DataSetError);
}

// Record 5 has type 2, which the filter rejects. post stores it but hides it, and switching the
// filter off shows it after 4.
TEST(ClientDataSet, RecordsAppendedUnderAFilterStayConsistent)
{
    for (const bool fromPacket : {false, true}) {
        SCOPED_TRACE(fromPacket ? "packet" : "in memory");
        ClientDataSet ds = fromPacket ? depositPacketTable() : depositTable();
        ds.setFilter(QStringLiteral("deposit_type = 1"));
        ds.setFiltered(true);
        ds.append();
        ds.fieldByName(u"num").setValue(5);
        ds.fieldByName(u"deposit_type").setValue(2);
        ds.post(); // filtered out: stays stored, not visible
        EXPECT_EQ(visibleNums(ds), (QList<int>{1, 3}));
        ds.setFiltered(false);
        EXPECT_EQ(visibleNums(ds), (QList<int>{1, 2, 3, 4, 5}));
    }
}

// Row 0 mixes quotes, angle brackets, an ampersand and a newline in a string with a millisecond
// date-time and a flag. Row 1 is null everywhere but id and flag, so only nullness is compared for
// it.
TEST(DataPacket, RoundTripKeepsTypesAndNulls)
{
    DataPacket p;
    p.fields = {{QStringLiteral("ID_SESSION"), FieldType::Integer, 0},
                {QStringLiteral("NAME_SESSION"), FieldType::String, 100},
                {QStringLiteral("TIME_BEGIN"), FieldType::DateTime, 0},
                {QStringLiteral("cur_date"), FieldType::Date, 0},
                {QStringLiteral("price_step"), FieldType::Float, 0},
                {QStringLiteral("flag"), FieldType::Boolean, 0}};
    p.rows.append({512, QStringLiteral("Торги \"нефть\" <&>\nвторая строка"),
                   dateTimeFields(QDate(2026, 12, 14), QTime(10, 30, 5, 250)), QDate(2026, 12, 12), 0.1, true});
    p.rows.append({513, QVariant(), QVariant(), QVariant(), QVariant(), false});
    const DataPacket back = DataPacket::parse(p.toXml());
    ASSERT_EQ(back.fields.size(), p.fields.size());
    ASSERT_EQ(back.rows.size(), 2);
    for (int i = 0; i < p.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].type, p.fields[i].type) << i;
        EXPECT_EQ(back.rows[0][i], p.rows[0][i]) << i;
        EXPECT_EQ(back.rows[1][i].isNull(), p.rows[1][i].isNull()) << i;
    }
}

TEST(DataPacket, BadPacketsRaise)
{
    // The cases are an empty text, an unterminated tag, a wrong root, an i4 value that is no
    // number, and a field without attrname.
    for (const char *bad : {"", "<DATAPACKET", "<NOTAPACKET/>",
                            "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"n\" fieldtype=\"i4\"/></FIELDS></METADATA>"
                            "<ROWDATA><ROW n=\"twelve\"/></ROWDATA></DATAPACKET>",
                            "<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>"})
        EXPECT_THROW(DataPacket::parse(QByteArray(bad)), SoapParseError) << bad;

    // Every truncation of a real packet reads or raises, never crashes.
    DataPacket p;
    p.fields = {{QStringLiteral("n"), FieldType::Integer, 0}, {QStringLiteral("s"), FieldType::String, 20},
                {QStringLiteral("d"), FieldType::DateTime, 0}};
    p.rows.append({1, QStringLiteral("строка"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))});
    const QByteArray xml = p.toXml();
    // Parses every prefix from 0 to size-1 bytes. A SoapParseError or a successful parse both
    // pass; any other exception or a crash fails the test.
    for (qsizetype n = 0; n < xml.size(); ++n) {
        try {
            DataPacket::parse(xml.left(n));
        } catch (const SoapParseError &) {
        }
    }
}

TEST(DataPacket, RowsReadFromTheTextAsTheParserReadsThem)
{
    // Rows of the plain shape are read without the parser; a comment among
    // them hands the whole packet to the parser. Both must read alike.
    const QByteArray head = "<?xml version=\"1.0\"?>\r\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                            "<FIELD attrname=\"s\" fieldtype=\"string\" WIDTH=\"40\"/>"
                            "<FIELD attrname=\"n\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
    const QByteArray tail = "</ROWDATA></DATAPACKET>\r\n";
    // A case is refused only when both values are invalid. An invalid s alone, as for <ROW
    // n="5"/>, expects a null string.
    const struct {
        const char *row;
        QVariant s; // invalid: the packet is refused
        QVariant n;
    } cases[] = {
        {"<ROW s=\"a &amp; b &lt;c&gt; &quot;&apos;&#1044;&#x41;\" n=\"1\"/>", QStringLiteral("a & b <c> \"'ДA"), 1},
        {"<ROW s=\"x\r\ny\tz\nw\rv\" n=\"2\"/>", QStringLiteral("x y z w v"), 2},
        {"<ROW  n = '3'\n s='say \"hi\"' />", QStringLiteral("say \"hi\""), 3},
        {"<ROW s=\"\" n=\"4\"/>", QString(), 4},
        {"<ROW n=\"5\"/>", QVariant(), 5},
        {"<ROW RowState=\"4\" n=\"6\" s=\"Поставка №6\"></ROW>", QStringLiteral("Поставка №6"), 6},
        {"<ROW s=\"v\" n=\" &#32;7\t\"/>", QStringLiteral("v"), 7},
        {"<ROW s=\"a\"/>\r\n\t<ROW s=\"b\" n=\"8\"/>", QStringLiteral("b"), 8},
        {"<ROW s=\"&unknown; &\" n=\"9\"/>", QStringLiteral("&unknown; &"), 9},
        {"<ROW s=\"a\" n=\"1\"", QVariant(), QVariant()},
        {"<ROW s=\"a n=\"1\"/>", QVariant(), QVariant()},
        {"<ROW s=\"a\" n=\"1\"><X/></ROW>", QStringLiteral("a"), 1},
        {"<ROW s=a n=\"1\"/>", QVariant(), QVariant()},
        {"<ROWS s=\"a\"/><ROW n=\"10\"/>", QVariant(), 10},
        {"<ROW s=\"a\" n=\"1\"/></ROWDATA><ROWDATA><ROW n=\"2\"/>", QStringLiteral("a"), 1},
    };
    // Line breaks and tabs inside a value become spaces, and an empty value reads as a null
    // string. Blanks and &#32; around 7 still give 7, and unknown entities stay as written. With
    // two rows the last one is checked. <ROWS> is not a row, and a row after the closing ROWDATA
    // is not read, leaving a/1 as the last row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        for (const char *between : {"", "<!-- parser -->"}) {
            const QByteArray xml = head + between + c.row + tail;
            if (!c.s.isValid() && !c.n.isValid()) {
                EXPECT_THROW(DataPacket::parse(xml), SoapParseError) << between;
                continue;
            }
            const DataPacket p = DataPacket::parse(xml);
            ASSERT_GE(p.rows.size(), 1) << between;
            EXPECT_EQ(p.rows.last()[0], c.s) << between;
            EXPECT_EQ(p.rows.last()[1], c.n) << between;
            // The dataset's own reading of the same text.
            ClientDataSet ds;
            ds.openPacket(DataPacket::read(QByteArray(xml)));
            ASSERT_EQ(ds.recordCount(), p.rows.size()) << between;
            // Compares the dataset's last row with the parser's, so the two readers must agree
            // with each other as well as with the expected values.
            EXPECT_EQ(ds.rowValues(ds.recordCount() - 1), p.rows.last()) << between;
        }
    }
}

TEST(DataPacket, PacketsInOtherEncodingsKeepTheirTexts)
{
    DataPacket p;
    p.fields = {{QStringLiteral("s"), FieldType::String, 40}, {QStringLiteral("n"), FieldType::Integer, 0}};
    p.rows.append({QStringLiteral("Поставка \"А&Б\""), 1});
    p.rows.append({QStringLiteral("вторая"), 2});
    // The same text is written two ways: as UTF-16 little-endian behind the FF FE byte-order mark,
    // and as windows-1251 bytes with the declaration changed to match.
    const QString text = QString::fromUtf8(p.toXml());
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QByteArray declared = toAnsi(QString(text).replace(QStringLiteral("\"UTF-8\""), QStringLiteral("\"windows-1251\"")));
    // Checks that the replacement happened, that is, that toXml writes a "UTF-8" declaration;
    // otherwise the second packet would silently test UTF-8 again.
    ASSERT_TRUE(declared.contains("windows-1251"));
    for (const QByteArray &xml : {utf16, declared}) {
        // The trace shows the first two bytes in hex, which is fffe for the UTF-16 packet.
        SCOPED_TRACE(xml.left(2).toHex().toStdString());
        ClientDataSet ds;
        ds.openPacket(DataPacket::read(QByteArray(xml)));
        ASSERT_EQ(ds.recordCount(), 2);
        EXPECT_EQ(ds.rowValues(0), p.rows[0]);
        EXPECT_EQ(ds.rowValues(1), p.rows[1]);
        EXPECT_EQ(DataPacket::parse(xml).rows, p.rows);
    }
}

TEST(DataPacket, FieldNamedTwiceIsRefused)
{
    // Names the dataset cannot tell apart (it ignores letters' case) are one
    // field named twice; names it can are two fields.
    const struct {
        const char *first;
        const char *second;
        bool twice;
    } cases[] = {
        {"price", "price", true},
        {"id_good", "ID_GOOD", true},
        {"Цена", "цЕНА", true},
        {"ёлка", "ЁЛКА", true},
        {"\u212A", "k", true}, // the Kelvin sign is a capital K to the dataset
        {"id", "id_good", false},
        {"е", "ё", false},
        {"ß", "SS", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        // The duplicate sits third with x between, so the check is not limited to adjacent names.
        // Only x gets a value in the row.
        const QByteArray xml = QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"") + c.first
                               + "\" fieldtype=\"i4\"/><FIELD attrname=\"x\" fieldtype=\"i4\"/><FIELD attrname=\""
                               + c.second + "\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS></METADATA>"
                               "<ROWDATA><ROW x=\"1\"/></ROWDATA></DATAPACKET>";
        if (c.twice) {
            try {
                DataPacket::parse(xml);
                ADD_FAILURE() << "a packet naming a field twice was read";
            } catch (const SoapParseError &e) {
                // The message quotes the second spelling as it was written.
                EXPECT_EQ(e.message(), QStringLiteral("Пакет данных описывает поле \"%1\" дважды").arg(QString::fromUtf8(c.second)));
            }
            continue;
        }
        // Names the dataset tells apart give three fields, each found under its own exact name. So
        // ß does not count as SS, and е and ё stay distinct.
        const DataPacket p = DataPacket::parse(xml);
        ClientDataSet ds(QStringLiteral("packet"));
        ds.createDataSet(p.fields);
        ASSERT_EQ(ds.fieldCount(), 3);
        for (const DataField &f : p.fields)
            EXPECT_EQ(ds.fieldByName(f.name).fieldName(), f.name);
    }
}

// " +42 " gives 42 despite the blanks and sign. 9007199254740993 lies above 2^53 and must come
// back exact as qlonglong. " -1.5E2 " gives -150.0. The Text memo's base64, broken by CRLF, must
// decode to the expected string.
TEST(DataPacket, ValuesAsServersWriteThem)
{
    // Blanks around numbers, a sign, base64 of binary fields broken into lines.
    const QByteArray xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"i\" fieldtype=\"i4\"/><FIELD attrname=\"big\" fieldtype=\"i8\"/>"
        "<FIELD attrname=\"r\" fieldtype=\"r8\"/><FIELD attrname=\"memo\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW RowState=\"4\" r=\" -1.5E2 \" i=\" +42 \" big=\"9007199254740993\" memo=\"0L/RgNC4\r\n0LLQtdGC\"/>"
        "<ROW i=\"NaN\"/></ROWDATA></DATAPACKET>";
    // One bad row refuses the whole packet. Removing that row leaves the one-row packet checked
    // below.
    EXPECT_THROW(DataPacket::parse(xml), SoapParseError); // "NaN" is no integer
    const DataPacket p = DataPacket::parse(QByteArray(xml).replace("<ROW i=\"NaN\"/>", ""));
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][0], QVariant(42));
    EXPECT_EQ(p.rows[0][1], QVariant(qlonglong(9007199254740993)));
    EXPECT_EQ(p.rows[0][2], QVariant(-150.0));
    EXPECT_EQ(p.rows[0][3], QVariant(QStringLiteral("привет")));
}

TEST(DataPacket, DatesTimesAndFlagsAsWritten)
{
    // Fields as written, also where Sydney's clocks skip an hour.
    const ScopedTimeZone tz("Australia/Sydney");
    // Dates are yyyymmdd only: month 13 and dashes are refused, and blanks are trimmed. "05250"
    // after the minutes reads as 5 s 250 ms, and a date alone means midnight. Sydney's 02:30 gap
    // time is kept as written, while hour 25 and 30 February are refused. Flags accept true/false
    // in any case, or 1/0, but not "yes".
    const struct {
        const char *type;
        const char *text;
        QVariant value; // invalid: the packet is refused
    } cases[] = {
        {"date", "20261231", QDate(2026, 12, 31)},
        {"date", " 20260101\t", QDate(2026, 1, 1)},
        {"date", "20261332", QVariant()},
        {"date", "2026-01-01", QVariant()},
        {"dateTime", "20261214T10:30:05250", dateTimeFields(QDate(2026, 12, 14), QTime(10, 30, 5, 250))},
        {"dateTime", "20261214T10:30:05", dateTimeFields(QDate(2026, 12, 14), QTime(10, 30, 5))},
        {"dateTime", "20261214", dateTimeFields(QDate(2026, 12, 14), QTime(0, 0))},
        {"dateTime", "20231001T02:30:00", dateTimeFields(QDate(2023, 10, 1), QTime(2, 30))},
        {"dateTime", "20261214T25:00:00", QVariant()},
        {"dateTime", "20260230T10:00:00", QVariant()},
        {"boolean", "TRUE", true},
        {"boolean", "false", false},
        {"boolean", " 1 ", true},
        {"boolean", "True", true},
        {"boolean", "0", false},
        {"boolean", "yes", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        const QByteArray xml = QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"v\" fieldtype=\"") + c.type
                               + "\"/></FIELDS></METADATA><ROWDATA><ROW v=\"" + c.text + "\"/></ROWDATA></DATAPACKET>";
        // An invalid expected value means the packet must be refused.
        if (!c.value.isValid()) {
            EXPECT_THROW(DataPacket::parse(xml), SoapParseError);
            continue;
        }
        const DataPacket p = DataPacket::parse(xml);
        ASSERT_EQ(p.rows.size(), 1);
        EXPECT_EQ(p.rows[0][0], c.value);
    }
}

TEST(RemoteConnection, ParameterPacketsRoundTrip)
{
    const ScopedTimeZone tz("Australia/Sydney"); // 2023-10-01 02:30 is not on its clocks
    Params params;
    params.createParam(FieldType::String, QStringLiteral("vFromOff"), ParamType::Input).setValue(QStringLiteral("OIL"));
    params.createParam(FieldType::Integer, QStringLiteral("VNFIRST"), ParamType::Input).setValue(41);
    params.createParam(FieldType::Float, QStringLiteral("price"), ParamType::Input).setValue(2.5);
    params.createParam(FieldType::Date, QStringLiteral("d"), ParamType::Input).setValue(QDate(2026, 1, 31));
    params.createParam(FieldType::DateTime, QStringLiteral("t"), ParamType::Input)
        .setValue(dateTimeFields(QDate(2023, 10, 1), QTime(2, 30, 15, 5)));
    params.createParam(FieldType::Cursor, QStringLiteral("vpCursor"), ParamType::Output);
    params.createParam(FieldType::String, QStringLiteral("VsRetStr"), ParamType::Output);
    // Covers every parameter type, including a date-time in Sydney's gap and two outputs with no
    // value set. Name spelling, type, direction and value must all survive encoding and decoding.
    const Params back = RemoteConnection::decodeParams(RemoteConnection::encodeParams(params));
    ASSERT_EQ(back.count(), params.count());
    for (int i = 0; i < params.count(); ++i) {
        EXPECT_EQ(back[i].name(), params[i].name());
        EXPECT_EQ(back[i].dataType(), params[i].dataType());
        EXPECT_EQ(back[i].paramType(), params[i].paramType());
        EXPECT_EQ(back[i].value(), params[i].value()) << i;
    }
    Params wrong;
    // setValue accepts text for an Integer parameter; the mismatch is refused only when encoding,
    // with DataSetError.
    wrong.createParam(FieldType::Integer, QStringLiteral("id"), ParamType::Input).setValue(QStringLiteral("abc"));
    EXPECT_THROW(RemoteConnection::encodeParams(wrong), DataSetError);
}
