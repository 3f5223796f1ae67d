// Lots loaded from and saved to CSV files through the row model against the
// local exchange: lines taken and refused with their reasons, encodings and
// separators, and a saved file that loads back into the same rows.
#include "EditorFixture.h"

#include "editor/LotFile.h"
#include "editor/SendBid.h"
#include "editor/TermsArray.h"
#include "editor/UslOplUnitNew.h"
#include "platform/AnsiCodePage.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Each test gets a model bound to the shared exchange process. Members are built in declaration
// order, so dm and host must stay above terms and model, which hold references or pointers to
// them; FormatGuard and MessageBoxRecorder come first and are destroyed last.
class LotFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetServiceBase(sharedExchange().baseUrl());
        // Set for the whole test and cleared again in TearDown, so the value does not carry into
        // tests that run later in the same process.
        CurrentSessionType() = 2;
        // As the main window makes the editor's payment terms.
        terms.iBidType = 6;
        terms.setLoadDelayMs(0);
        // Tests that need a fresh model for each case call Create again with these same arguments.
        model.Create(11, 1);
    }
    void TearDown() override { CurrentSessionType() = QVariant(); }

    // Reads a cell by column name, taken as UTF-8, and turns it into text with variantToText, so
    // checks compare strings whatever type the cell holds.
    QString text(const QModelIndex &row, const char *name) const
    {
        return variantToText(model.value(row, QString::fromUtf8(name)));
    }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    Tdata_Mod dm;
    TestHost host;
    TUslOplIntrnlNew terms{dm, &host};
    TBidRowModel model{host, &dm, &terms};
};

// Joins with CRLF and encodes as UTF-8, with no break after the last line: {"a", "b"} becomes a,
// CR, LF, b.
QByteArray lines(const QStringList &l)
{
    return l.join(QStringLiteral("\r\n")).toUtf8();
}

} // namespace

TEST_F(LotFile, LinesTakenAndRefusedWithTheirLineNumbers)
{
    // Windows-1251, commas, captions; a memo over two physical lines.
    const QString file = QStringList{
        "lot,Наименование товара,Марка (сорт),Направление сделки,Валюта,Цена за единицу,Количество,Ставка НДС,"
        "Базис поставки,Дополнительные условия,delivery_method,stat_term,Дата начала поставки,Цвет,prepayment,"
        "prepayment_term",
        "1,Бензин автомобильный,АИ-92-К5,продажа,BYN,\"2400,5\",120,20%,Франко-склад продавца,\"две",
        "строки\",,,,красный,100,5",
        "1,,АИ-95-К5,,,2300,50,,,,,,,,,",
        "2,Бензин автомобильный,АИ-80,продажа,BYN,10,1,20%,Франко-склад продавца,,,,,,,",
        "2,,АИ-95-К5,,,10,1,,,,,,,,,",
        "3,Бензин автомобильный,АИ-92-К5,продажа,BYN,дорого,1,20%,Франко-склад продавца,,,,,,,",
        "4,Бензин автомобильный,АИ-92-К5,продажа,BYN,10,1,20%,Франко-склад продавца,,с даты начала поставки,"
        "в течение месяца,31.02.2027,,,",
        "5,Топливо дизельное,\"ДТ-Л-К5, сорт C\",покупка,BYN,\"1999,99\",7,20%,Франко-склад продавца,,"
        "с даты начала поставки,в течение месяца,01.04.2027,,,",
        "6,Бензин автомобильный,АИ-92-К5,продажа,BYN,10,1,20%,Франко-склад продавца,,,,,,сто,",
        "7,Бензин автомобильный,АИ-92-К5,продажа,BYN,10,1,20%,Франко-склад продавца,,,,,,,,лишнее",
    }.join(QStringLiteral("\r\n"));
    const LotImport r = ImportLots(model, toAnsi(file));

    EXPECT_TRUE(r.read);
    // Nine records, the header not counted; taken are lot 1, its АИ-95-К5 sub-row and the diesel
    // lot.
    EXPECT_EQ(r.lines, 9);
    EXPECT_EQ(r.taken, 3);
    EXPECT_EQ(r.problems,
              (QStringList{"Строка 1: неизвестный столбец «Цвет», его значения не загружены",
                           "Строка 5: в списке поля «Марка (сорт)» нет значения «АИ-80»",
                           "Строка 6: поле «Марка (сорт)» в этой строке не заполняется",
                           "Строка 7: в поле «Цена за единицу» значение «дорого» не принято. Допустимы только "
                           "цифры, пробелы между разрядами и десятичная запятая",
                           "Строка 8: в поле «Дата начала поставки» значение «31.02.2027» не принято. Неправильная "
                           "дата: 31.02.2027 не бывает",
                           "Строка 10: в условии оплаты «prepayment» не число: «сто»",
                           "Строка 11: значений больше, чем столбцов в заголовке"}));
    // report() puts the count summary first, then each problem on its own line after a \n.
    EXPECT_TRUE(r.report().startsWith(QStringLiteral("Загружено строк: 3 из 9.\nСтрока 1: ")));

    // Two lots remain: lot 1 with one sub-row, and lot 5 (diesel); lots 2, 3, 4, 6 and 7 left
    // nothing.
    ASSERT_EQ(model.lotCount(), 2) << "refused lines leave no rows";
    const QModelIndex lot = model.lot(0);
    ASSERT_EQ(model.subRowCount(lot), 1);
    const QModelIndex sub = model.subRow(lot, 0);
    EXPECT_EQ(text(lot, "STAT_CODE_1"), "1101") << "the list's code came with the choice";
    EXPECT_EQ(text(lot, "ID_OKRB"), "19.20.21.100") << "filled as choosing the good fills it";
    EXPECT_EQ(text(lot, "STAT_CODE_55"), "7301");
    // The price is quoted in this comma-separated file because its decimal comma is also the
    // separator; "2400,5" reads as 2400.5.
    EXPECT_EQ(model.value(lot, u"START_PRICE"), QVariant(2400.5));
    // 2400.5 × 120 = 288060, the lot's price times its own quantity, shown without a decimal part
    // because it is whole.
    EXPECT_EQ(text(lot, "price_without_nds"), "288060") << "amounts worked out";
    // The line break found inside the quotes is kept in the memo as CRLF.
    EXPECT_EQ(text(lot, "ADD_TERMS"), "две\r\nстроки");
    EXPECT_EQ(text(sub, "NAME_GOOD"), "Бензин автомобильный") << "copied from its lot";
    EXPECT_EQ(text(sub, "GRADE"), "АИ-95-К5");
    EXPECT_EQ(text(sub, "STAT_CODE_55"), "7302");
    EXPECT_EQ(model.value(sub, u"LOT_VALUE"), QVariant(50.0));
    const QModelIndex diesel = model.lot(1);
    EXPECT_EQ(text(diesel, "GRADE"), "ДТ-Л-К5, сорт C");
    EXPECT_EQ(model.value(diesel, u"DELIVERY_DATE_BEGIN"), QVariant(QDate(2027, 4, 1)));
    EXPECT_EQ(text(diesel, "delivery_period"), "в течение месяца с 01.04.2027") << "made by the delivery frame";
    EXPECT_TRUE(text(lot, "USL_OPL").startsWith(QStringLiteral("Предоплата 100% "))) << "made by the terms frame";

    bool found = false;
    // The lot's id_good is the key into the payment-terms table; found reports whether a record
    // exists for it.
    const QStringList lotTerms = PaymentTermsArrayOf(dm.usl_opl_db_CDS, model.value(lot, u"id_good").toInt(), &found);
    EXPECT_TRUE(found);
    // Entries 1 and 2 of the terms array hold the file's prepayment 100 and prepayment_term 5.
    EXPECT_EQ(lotTerms.mid(1, 2), (QStringList{"100", "5"}));
    EXPECT_EQ(PaymentTermsArrayOf(dm.usl_opl_db_CDS, model.value(diesel, u"id_good").toInt()).mid(1, 2),
              (QStringList{"", ""}))
        << "a lot without terms in the file keeps an empty record";
}

// Four files that differ in encoding, separator, line ending and header style must each load the
// same single lot with no report. Lowercase names such as name_good are matched, and the trailing
// blank line of the fourth file is not reported.
TEST_F(LotFile, EncodingsSeparatorsAndHeaders)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8, semicolons, names",
         lines({"lot;NAME_GOOD;GRADE;ID_NAPRAV;VAL_NAME_ENG;START_PRICE", "1;Бензин автомобильный;АИ-98-К5;продажа;BYN;12,5"})},
        {"UTF-8 with a byte-order mark, commas, names",
         "\xEF\xBB\xBF" + lines({"NAME_GOOD,GRADE,ID_NAPRAV,VAL_NAME_ENG,START_PRICE", "Бензин автомобильный,АИ-98-К5,продажа,BYN,\"12,5\""})},
        {"Windows-1251, semicolons, captions",
         toAnsi(QStringLiteral("Наименование товара;Марка (сорт);Направление сделки;Валюта;Цена за единицу\n"
                               "Бензин автомобильный;АИ-98-К5;продажа;BYN;12,5\n"))},
        {"Windows-1251, commas, captions and names mixed",
         toAnsi(QStringLiteral("name_good,Марка (сорт),id_naprav,Валюта,start_price\r\n"
                               "Бензин автомобильный,АИ-98-К5,продажа,BYN,\"12,5\"\r\n\r\n"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Create again so each case starts from its own model, and the lot count of 1 checks that
        // case alone.
        model.Create(11, 1);
        const LotImport r = ImportLots(model, c.bytes);
        EXPECT_EQ(r.report(), QString());
        ASSERT_EQ(model.lotCount(), 1);
        EXPECT_EQ(text(model.lot(0), "GRADE"), "АИ-98-К5");
        EXPECT_EQ(text(model.lot(0), "STAT_CODE_2"), "2");
        EXPECT_EQ(model.value(model.lot(0), u"START_PRICE"), QVariant(12.5));
    }

    QTemporaryDir dir;
    QString report;
    EXPECT_FALSE(LoadLotsFromFile(model, dir.filePath("absent.csv"), report));
    EXPECT_TRUE(report.startsWith(QStringLiteral("Не удалось открыть файл"))) << report.toStdString();
    EXPECT_EQ(ImportLots(model, QByteArray("\r\n\r\n")).report(), QStringLiteral("Файл пуст: нет строки заголовка."));
    host.groupCode = -1; // the main window does not know the group's name
    boxes.clear();
    // Both records are counted and none is taken. The group error appears once in the report, not
    // once per line, and no message box is shown for it.
    EXPECT_EQ(ImportLots(model, lines({"NAME_GOOD;GRADE", "Бензин автомобильный;АИ-98-К5", "x;y"})).report(),
              QStringLiteral("Загружено строк: 0 из 2.\nОшибка при выборе товарной группы!"));
    EXPECT_TRUE(boxes.shown().isEmpty());
    // Built without Create and without terms, this model has no group, so the whole file is
    // refused with a single message.
    TBidRowModel noGroup(host, &dm);
    EXPECT_EQ(ImportLots(noGroup, lines({"NAME_GOOD", "x"})).report(),
              QStringLiteral("Не выбрана товарная группа: загружать лоты некуда."));
}

// The source uses letters as lot keys, a quoted memo holding doubled quotes, a semicolon and a
// bare LF, check boxes as True and False, and a date in the last field of lot b.
TEST_F(LotFile, SavedFileLoadsBackIntoTheSameRows)
{
    const QByteArray source = lines({
        "lot;NAME_GOOD;GRADE;ID_NAPRAV;VAL_NAME_ENG;START_PRICE;LOT_VALUE;ACT;DELIVERY_BASIS;ADD_TERMS;KOD_TNVED;"
        "BASE_GOOD;delivery_method;DELIVERY_DATE_END;USL_OPL;prepayment;prepayment_term;prepayment_moment;"
        "deferred_moment;deferred_date",
        "a;Бензин автомобильный;АИ-92-К5;продажа;BYN;2400,5;120;20%;Франко-склад продавца;\"первая; \"\"вторая\"\"\n"
        "третья\";2710124100;True;в срок - не позднее указанной даты;30.06.2027;Предоплата 100%;100;5;1;;",
        "a;;АИ-95-К5;;;2300;50;;;;;;;;;;;;;",
        "a;;АИ-98-К5;;;2350,25;10,5;;;;;;;;;;;;;",
        "b;Топливо дизельное;ДТ-Л-К5, сорт C;покупка;BYN;1999,99;7;20%;Франко-склад продавца;;;False;;;;0;;;14;"
        "15.07.2027",
    });
    const QString loaded = ImportLots(model, source).report();
    ASSERT_EQ(loaded, QString()) << loaded.toUtf8().constData();
    ASSERT_EQ(model.lotCount(), 2);
    ASSERT_EQ(model.subRowCount(model.lot(0)), 2);
    model.Collapse(model.lot(0)); // saved with its positions' own values

    QTemporaryDir dir;
    const QString path = dir.filePath("lots.csv");
    QString error;
    ASSERT_TRUE(SaveLotsToFile(model, path, error)) << error.toStdString();
    const QByteArray saved = ExportLots(model);
    // The export starts with a UTF-8 byte-order mark and a semicolon-separated header that begins
    // lot;NAME_GOOD.
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBFlot;NAME_GOOD;")) << saved.left(40).constData();

    TBidRowModel again(host, &dm, &terms);
    again.Create(11, 1);
    QString report;
    ASSERT_TRUE(LoadLotsFromFile(again, path, report));
    EXPECT_EQ(report, QString()) << report.toUtf8().constData();
    // Loading the saved file and exporting it again gives identical bytes, so the format stays
    // stable after one save.
    EXPECT_EQ(ExportLots(again), saved) << "saved again unchanged";

    // What would be sent is the same, row identifiers aside.
    model.Expand(model.lot(0));
    TBidSender first(model, dm);
    TBidSender second(again, dm);
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(l);
        first.PackLot(model.lot(l));
        second.PackLot(again.lot(l));
        QStringList a = model.wstr_arr;
        QStringList b = again.wstr_arr;
        // wstr_arr holds identifier and value pairs, columnCount pairs per packed row. id_good's
        // value therefore sits at 2 × column + 1 and recurs every 2 × columnCount entries. It is
        // cleared because the two models gave their lots different ids.
        const int idGood = 2 * model.columnOf(u"id_good") + 1;
        for (qsizetype i = idGood; i < a.size(); i += 2 * model.columnCount()) {
            a[i].clear();
            b[i].clear();
        }
        EXPECT_EQ(a, b);
        EXPECT_EQ(first.uslOpl_arr, second.uslOpl_arr);
    }
    // After the loop, second holds lot b's terms, and entry 12 carries b's deferred_date from the
    // file.
    EXPECT_EQ(second.uslOpl_arr.value(12), "15.07.2027");
}
