/*
 * Runs the command-line program's "lot" subcommand against the shared exchange process and checks
 * its output, its messages and its exit codes. On success each row prints as FIELD=TEXT lines,
 * with a blank line between rows; rowsOf parses that into one map per row. On failure stdout stays
 * empty and stderr carries the editor's own message. Refused input exits with 1 and a missing
 * required option with 2. Lots come either from --set options, with --sub-lot starting a sub-row,
 * or from a semicolon-separated file given by --from-file.
 */
#include "EditorFixture.h"
#include "support/ExchangeProcess.h"
#include "support/ProgramRun.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo::test;

namespace {

// Common options for trader 77, firm 12 and session 512, which the exchange keeps open for bids,
// with bid type 11. The test's own options follow.
QStringList lotArgs(const QStringList &more)
{
    return QStringList{"lot", "--url", sharedExchange().baseUrl(), "--trader", "77", "--firm", "12",
                       "--session", "512", "--bid-type", "11"}
        + more;
}

// FIELD=TEXT lines of each printed row.
QList<QMap<QString, QString>> rowsOf(const QString &out)
{
    // Starts with one empty map. A blank line opens a new map only if the current one has fields,
    // so runs of blank lines make no empty rows.
    QList<QMap<QString, QString>> rows{{}};
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) {
            if (!rows.last().isEmpty())
                rows.append(QMap<QString, QString>());
            continue;
        }
        // Splits at the first "=", so a value may contain "=" itself. In Qt a line without one
        // gives -1 here, and the whole line becomes both key and value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        rows.last().insert(line.left(eq), line.mid(eq + 1));
    }
    // A trailing blank line leaves an empty last map, dropped here.
    if (rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace

TEST(CliLot, BuildsALotWithASubLot)
{
    // Every --set after --sub-lot applies to the sub-row, which otherwise copies the lot's fields.
    const ProgramRun run = runCli(lotArgs({"--set", "NAME_GOOD=Бензин автомобильный", "--set", "GRADE=АИ-95-К5",
                                           "--set", "ID_NAPRAV=продажа", "--set", "VAL_NAME_ENG=BYN", "--set",
                                           "START_PRICE=1,005", "--set", "LOT_VALUE=1000", "--set", "ACT=20%",
                                           "--set", "ADD_TERMS=первая\nвторая", "--sub-lot", "--set",
                                           "GRADE=АИ-92-К5", "--set", "START_PRICE=2", "--set", "LOT_VALUE=3"}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto rows = rowsOf(run.out);
    ASSERT_EQ(rows.size(), 2);
    // The CLI prints every template field of a row, empty ones included.
    EXPECT_EQ(rows[0].size(), 60) << "every field of the template";
    EXPECT_EQ(rows[0].value("STAT_CODE_1"), "1101");
    EXPECT_EQ(rows[0].value("ID_OKRB"), "19.20.21.100");
    EXPECT_EQ(rows[0].value("PRECISION"), "2");
    // 1,005 is rounded to the precision "2" like a typed price.
    EXPECT_EQ(rows[0].value("START_PRICE"), "1,01") << "money rounded";
    EXPECT_EQ(rows[0].value("price_without_nds"), nb("1 010,00")) << "shown as every amount";
    // 1,01 × 1000 = 1010, and 20 % of it is 202,00, the rate coming from ACT=20%.
    EXPECT_EQ(rows[0].value("SUM_NDS"), "202,00");
    EXPECT_EQ(rows[0].value("ADD_TERMS"), "первая вторая");
    EXPECT_EQ(rows[0].value("id_trader"), "77");
    EXPECT_EQ(rows[1].value("GRADE"), "АИ-92-К5");
    EXPECT_EQ(rows[1].value("NAME_GOOD"), "Бензин автомобильный") << "copied from the lot";
    EXPECT_EQ(rows[1].value("ADD_TERMS"), "") << "not copied";
    // The sub-row's 2 × 3 = 6, plus 20 % VAT, gives 7,20.
    EXPECT_EQ(rows[1].value("price_with_nds"), "7,20");
}

TEST(CliLot, Failures)
{
    const struct {
        const char *name;
        QStringList args;
        int exitCode;
        const char *message;
    } cases[] = {
        {"no such entry", lotArgs({"--set", "NAME_GOOD=Бензин автомобильный", "--set", "GRADE=АИ-80"}), 1,
         "в списке поля «Марка (сорт)» нет значения «АИ-80»; в списке: АИ-92-К5 | АИ-95-К5 | АИ-98-К5"},
        {"a field waiting for its dependency", lotArgs({"--set", "GRADE=АИ-92-К5"}), 1,
         "field GRADE cannot be edited in this row now"},
        {"unknown field", lotArgs({"--set", "COLOUR=red"}), 1, "the template has no field COLOUR"},
        {"amount that is not a number", lotArgs({"--set", "NAME_GOOD=Бензин автомобильный", "--set",
                                                 "VAL_NAME_ENG=BYN", "--set", "START_PRICE=много"}),
         1, "в поле «Цена за единицу» значение «много» не принято. Допустимы только цифры"},
        {"mask", lotArgs({"--set", "NAME_GOOD=Бензин автомобильный", "--set", "KOD_TNVED=27x"}), 1,
         "не подходит по формату: «27x»"},
        {"a pop-up's text", lotArgs({"--set", "NAME_GOOD=Бензин автомобильный", "--set", "delivery_period=завтра"}), 1,
         "delivery_period is set with --delivery"},
        {"session closed to bids", QStringList{"lot", "--url", sharedExchange().baseUrl(), "--trader", "77", "--firm",
                                               "12", "--session", "480", "--bid-type", "11"},
         1, "session 480 is not open for bids"},
        {"missing bid type", QStringList{"lot", "--url", sharedExchange().baseUrl(), "--trader", "77", "--firm", "12",
                                         "--session", "512"},
         2, "--bid-type is required"},
    };
    // Each failure is checked for its exit code, for its message contained in stderr, and for an
    // empty stdout.
    for (const auto &c : cases) {
        const ProgramRun run = runCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << run.err.toUtf8().constData();
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
}

// A lot file's line goes through the checks of typing into the grid and of
// the pop-up frames: each refused line is reported with its number and the
// editor's own words, and nothing of the file is taken.
TEST(CliLot, FileLinesRefusedAsTheEditorRefusesThem)
{
    // Session 512 starts two days from today (the exchange's own clock).
    const QDate session = QDate::currentDate().addDays(2);
    // All dates are relative to the session day. before is a day earlier, after three days later,
    // and start five days later, so after falls before start and gives the end-before-start case.
    const QString before = session.addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));
    const QString after = session.addDays(3).toString(QStringLiteral("dd.MM.yyyy"));
    const QString start = session.addDays(5).toString(QStringLiteral("dd.MM.yyyy"));
    const QString good = QStringLiteral("Бензин автомобильный;АИ-92-К5;продажа;BYN");
    // After the four good fields each line gives price, quantity, delivery method, term, begin and
    // end dates, then prepayment, its term, deferred moment and deferred date.
    const QString header = QStringLiteral("NAME_GOOD;GRADE;ID_NAPRAV;VAL_NAME_ENG;START_PRICE;LOT_VALUE;"
                                          "delivery_method;stat_term;DELIVERY_DATE_BEGIN;DELIVERY_DATE_END;"
                                          "prepayment;prepayment_term;deferred_moment;deferred_date");
    const QString byStart = QStringLiteral("с даты начала поставки");
    const struct {
        const char *name;
        QString line;
        QString message;
    } cases[] = {
        {"delivery starting before the session", good + ";10;1;" + byStart + ";в течение месяца;" + before + ";;100;5;;",
         QStringLiteral("Дата начала поставки не должна быть меньше даты начала сессии!")},
        {"delivery ending before its start", good + ";10;1;" + byStart + ";до даты окончания поставки;" + start + ";" + after + ";100;5;;",
         QStringLiteral("Дата окончания поставки не должна быть меньше даты начала поставки!")},
        {"a start date without a method asking for it", good + ";10;1;;;" + start + ";;100;5;;",
         QStringLiteral("поле «Дата начала поставки» для этого срока поставки не заполняется")},
        {"a method without its term", good + ";10;1;" + byStart + ";;" + start + ";;100;5;;",
         QStringLiteral("Не заполнено поле \"Срок поставки\"!")},
        {"a method not in the list", good + ";10;1;самовывоз;;;;100;5;;",
         QStringLiteral("в списке поля «Начало поставки» нет значения «самовывоз»")},
        {"an impossible date", good + ";10;1;" + byStart + ";в течение месяца;31.02.2027;;100;5;;",
         QStringLiteral("в поле «Дата начала поставки» значение «31.02.2027» не принято. Неправильная дата: "
                        "31.02.2027 не бывает")},
        {"\"1 2\" is no amount", good + ";1 2;1;;;;;100;5;;",
         QStringLiteral("в поле «Цена за единицу» значение «1 2» не принято. Разряды числа отделяются пробелом")},
        {"letters in an amount", good + ";10;сто;;;;;100;5;;",
         QStringLiteral("в поле «Количество» значение «сто» не принято. Допустимы только цифры")},
        {"a grade not in the list", QStringLiteral("Бензин автомобильный;АИ-80;продажа;BYN;10;1;;;;;100;5;;"),
         QStringLiteral("в списке поля «Марка (сорт)» нет значения «АИ-80»")},
        {"prepayment without its term", good + ";10;1;;;;;100;;;",
         QStringLiteral("Поле \"Предоплата -> Срок\"  заполнено неправильно!")},
        {"a payment date before the session", good + ";10;1;;;;;0;;14;" + before,
         QStringLiteral("Дата оплаты не должна быть меньше даты начала сессии!")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        // Each case rewrites the same file, truncating it, so only that case's line is read.
        const QString path = dir.filePath(QStringLiteral("lots.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((header + "\r\n" + c.line + "\r\n").toUtf8());
        f.close();
        const ProgramRun run = runCli(lotArgs({"--from-file", path}));
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Строка 2: ") + c.message)) << c.name << ": " << run.err.toUtf8().constData();
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }

    // The same line within the rules is taken, its pop-up texts made by the
    // frames as they are on "Сохранить".
    QFile f(dir.filePath(QStringLiteral("good.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first case's line with a start date after the session instead of before it.
    f.write((header + "\r\n" + good + ";10;1;" + byStart + ";в течение месяца;" + start + ";;100;5;;\r\n").toUtf8());
    f.close();
    const ProgramRun run = runCli(lotArgs({"--from-file", f.fileName()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto rows = rowsOf(run.out);
    ASSERT_EQ(rows.size(), 1);
    // The delivery period text is built from the term and the start date.
    EXPECT_EQ(rows[0].value("delivery_period"), QStringLiteral("в течение месяца с ") + start);
    EXPECT_EQ(rows[0].value("stat_code_50"), "3");
    // USL_OPL is made from the prepayment columns, beginning with the 100 % prepayment.
    EXPECT_TRUE(rows[0].value("USL_OPL").startsWith(QStringLiteral("Предоплата 100% "))) << rows[0].value("USL_OPL").toStdString();
}
