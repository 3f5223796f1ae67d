#include "EditorFixture.h"
#include "support/ExchangeProcess.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

using namespace tramelo::test;

namespace {

QStringList lotArgs(const QStringList &more)
{
    return QStringList{"lot", "--url", sharedExchange().baseUrl(), "--trader", "77", "--firm", "12",
                       "--session", "512", "--bid-type", "11"}
        + more;
}

// FIELD=TEXT lines of each printed row.
QList<QMap<QString, QString>> rowsOf(const QString &out)
{
    QList<QMap<QString, QString>> rows{{}};
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) {
            if (!rows.last().isEmpty())
                rows.append(QMap<QString, QString>());
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        rows.last().insert(line.left(eq), line.mid(eq + 1));
    }
    if (rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace

TEST(CliLot, BuildsALotWithASubLot)
{
    const ProgramRun run = runCli(lotArgs({"--set", "NAME_GOOD=Бензин автомобильный", "--set", "GRADE=АИ-95-К5",
                                           "--set", "ID_NAPRAV=продажа", "--set", "VAL_NAME_ENG=BYN", "--set",
                                           "START_PRICE=1,005", "--set", "LOT_VALUE=1000", "--set", "ACT=20%",
                                           "--set", "ADD_TERMS=первая\nвторая", "--sub-lot", "--set",
                                           "GRADE=АИ-92-К5", "--set", "START_PRICE=2", "--set", "LOT_VALUE=3"}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto rows = rowsOf(run.out);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].size(), 60) << "every field of the template";
    EXPECT_EQ(rows[0].value("STAT_CODE_1"), "1101");
    EXPECT_EQ(rows[0].value("ID_OKRB"), "19.20.21.100");
    EXPECT_EQ(rows[0].value("PRECISION"), "2");
    EXPECT_EQ(rows[0].value("START_PRICE"), "1,01") << "money rounded";
    EXPECT_EQ(rows[0].value("price_without_nds"), nb("1 010,00")) << "shown as every amount";
    EXPECT_EQ(rows[0].value("SUM_NDS"), "202,00");
    EXPECT_EQ(rows[0].value("ADD_TERMS"), "первая вторая");
    EXPECT_EQ(rows[0].value("id_trader"), "77");
    EXPECT_EQ(rows[1].value("GRADE"), "АИ-92-К5");
    EXPECT_EQ(rows[1].value("NAME_GOOD"), "Бензин автомобильный") << "copied from the lot";
    EXPECT_EQ(rows[1].value("ADD_TERMS"), "") << "not copied";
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
         "GRADE has no entry 'АИ-80'; the choices: АИ-92-К5 | АИ-95-К5 | АИ-98-К5"},
        {"a field waiting for its dependency", lotArgs({"--set", "GRADE=АИ-92-К5"}), 1,
         "field GRADE cannot be edited in this row now"},
        {"unknown field", lotArgs({"--set", "COLOUR=red"}), 1, "the template has no field COLOUR"},
        {"amount that is not a number", lotArgs({"--set", "NAME_GOOD=Бензин автомобильный", "--set",
                                                 "VAL_NAME_ENG=BYN", "--set", "START_PRICE=много"}),
         1, "START_PRICE needs an amount, got 'много'"},
        {"mask", lotArgs({"--set", "NAME_GOOD=Бензин автомобильный", "--set", "KOD_TNVED=27x"}), 1,
         "KOD_TNVED does not fit the mask"},
        {"session closed to bids", QStringList{"lot", "--url", sharedExchange().baseUrl(), "--trader", "77", "--firm",
                                               "12", "--session", "480", "--bid-type", "11"},
         1, "session 480 is not open for bids"},
        {"missing bid type", QStringList{"lot", "--url", sharedExchange().baseUrl(), "--trader", "77", "--firm", "12",
                                         "--session", "512"},
         2, "--bid-type is required"},
    };
    for (const auto &c : cases) {
        const ProgramRun run = runCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
}
