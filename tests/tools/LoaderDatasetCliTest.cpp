/*
 * Runs the command-line tool's loader and dataset subcommands as a child process against the
 * shared test exchange, then checks stdout, stderr and the exit status. Each test builds an
 * argument list and hands it to cli, which wraps test::runCli and reduces its result to a CliRun
 * of exit code, stdout lines and stderr text. Loader calls name an operation followed by
 * name=value parameters. Dataset calls name a provider, with --param specs of name:type:direction
 * and an optional value. Successful runs are checked by line shape, and failing runs must print
 * nothing on stdout.
 */
#include "support/ExchangeProcess.h"
#include "support/ProgramRun.h"

#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace tramelo;
using tramelo::test::binaryPath;
using tramelo::test::sharedExchange;

namespace {

// Result of one CLI run; the -1 default matches none of the statuses the tests expect (0, 1 or 2),
// so an unfilled result can never pass a status check.
struct CliRun {
    int code = -1;
    QStringList out;
    QString err;
};

// Keeps only what the assertions need: the exit code, stdout already split into lines by outLines,
// and stderr as one string.
CliRun cli(const QStringList &args)
{
    const test::ProgramRun p = test::runCli(args);
    return {p.exitCode, p.outLines(), p.err};
}

// Base URL of the exchange that every test in this file shares; it is read again from
// sharedExchange on each call.
QString url() { return sharedExchange().baseUrl(); }

} // namespace

TEST(LoaderCli, PrintsTheResultThenTheVarParameters)
{
    // Besides the inputs, iRezult is passed as a var parameter, and its value comes back after the
    // result lines.
    const CliRun r = cli({QStringLiteral("loader"), QStringLiteral("--url"), url(), QStringLiteral("GetNsiData1"),
                       QStringLiteral("iFuncType=0"), QStringLiteral("iIdTypeMarket=1"), QStringLiteral("iStartId=512"),
                       QStringLiteral("sParam=70"), QStringLiteral("iRezult=0")});
    // The stderr text is added to the failure message, so a nonzero exit explains itself.
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    // At least one name/code pair plus the iRezult line, so out[1] below exists.
    ASSERT_GE(r.out.size(), 3);
    // Name/code pairs, one element per line, then the var parameter.
    EXPECT_EQ(r.out.size() % 2, 1);
    // The var parameter comes last, after all the pairs.
    EXPECT_TRUE(r.out.last().startsWith(QLatin1String("iRezult=")));
    bool isCode = false;
    // The second line of the first pair must be the code; toInt reports through isCode whether the
    // whole line parsed, e.g. "12" sets it and "12a" clears it.
    r.out[1].toInt(&isCode);
    EXPECT_TRUE(isCode) << qPrintable(r.out[1]);
}

TEST(LoaderCli, StringArraysFromRepeatedValuesOrAFile)
{
    // The goods of group 11: the same list whether the (empty) packed row is
    // given inline or from a file.
    QTemporaryFile rowFile;
    ASSERT_TRUE(rowFile.open());
    // Two elements, one per line: "1" and an empty one, the same as DataArr[]=1 and DataArr[]=
    // given inline.
    rowFile.write("1\n\n");
    // Closed so the bytes reach the disk before the tool reads them; the QTemporaryFile object
    // keeps the file until the test ends.
    rowFile.close();
    // Arguments shared by both runs; only the way DataArr is given differs between them.
    const QStringList common = {QStringLiteral("loader"), QStringLiteral("--url"), url(), QStringLiteral("GetNsiData2"),
                                QStringLiteral("iBidType=11"), QStringLiteral("iFuncType=0"), QStringLiteral("iIdTypeMarket=1"),
                                QStringLiteral("iStartId=11"), QStringLiteral("sParam=71"), QStringLiteral("iGoodSize=2")};
    // Repeating DataArr[] builds the array one element per occurrence, here two elements with the
    // second one empty.
    const CliRun inline_ = cli(common + QStringList{QStringLiteral("DataArr[]=1"), QStringLiteral("DataArr[]=")});
    // The @ prefix makes the tool read the array's elements from the named file.
    const CliRun fromFile = cli(common + QStringList{QStringLiteral("DataArr=@") + rowFile.fileName()});
    ASSERT_EQ(inline_.code, 0) << qPrintable(inline_.err);
    ASSERT_EQ(fromFile.code, 0) << qPrintable(fromFile.err);
    EXPECT_GT(inline_.out.size(), 2);
    // Both spellings must give the same output line for line, including the trailing sRezult var
    // parameter.
    EXPECT_EQ(inline_.out, fromFile.out);
    EXPECT_TRUE(inline_.out.last().startsWith(QLatin1String("sRezult=")));
}

TEST(DatasetCli, PrintsRowsWithAHeaderAndOutputParameters)
{
    // One string input and a cursor output; the rows printed are the cursor's.
    const CliRun sessions = cli({QStringLiteral("dataset"), QStringLiteral("--url"), url(), QStringLiteral("--provider"),
                              QStringLiteral("sessions_OP"), QStringLiteral("--param"), QStringLiteral("vFromOff:string:in=OIL"),
                              QStringLiteral("--param"), QStringLiteral("vpCursor:cursor:out")});
    ASSERT_EQ(sessions.code, 0) << qPrintable(sessions.err);
    ASSERT_GE(sessions.out.size(), 2);
    // The first output line is the tab-separated column header.
    const QStringList header = sessions.out.first().split(QLatin1Char('\t'));
    EXPECT_TRUE(header.contains(QStringLiteral("ID_SESSION"), Qt::CaseInsensitive));
    // Every row after the header must split into exactly as many fields as the header has.
    for (const QString &row : sessions.out.mid(1))
        EXPECT_EQ(row.split(QLatin1Char('\t')).size(), header.size()) << qPrintable(row);

    // Executing a provider prints only its output parameters: here a refused
    // deletion (no valid session key) with its negative code.
    const CliRun del = cli({QStringLiteral("dataset"), QStringLiteral("--url"), url(), QStringLiteral("--provider"),
                         QStringLiteral("odpDelLot"), QStringLiteral("--param"), QStringLiteral("VNIDGOOD:integer:in=1"),
                         QStringLiteral("--param"), QStringLiteral("VNIDGROUP:integer:in=0"), QStringLiteral("--param"),
                         QStringLiteral("VNIDSEL:integer:in=1"), QStringLiteral("--param"), QStringLiteral("VSIDU:string:in=1"),
                         QStringLiteral("--param"), QStringLiteral("VSSESSIONKEY:string:in=not-a-key"), QStringLiteral("--param"),
                         QStringLiteral("VsRetStr:string:out"), QStringLiteral("--param"), QStringLiteral("VNRET:integer:out"),
                         QStringLiteral("--execute")});
    // The refusal still exits 0, because it is reported through VNRET and not through the exit
    // status.
    ASSERT_EQ(del.code, 0) << qPrintable(del.err);
    // Exactly the two out parameters, in the order their --param specs were given.
    ASSERT_EQ(del.out.size(), 2);
    EXPECT_TRUE(del.out[0].startsWith(QLatin1String("VsRetStr=")));
    // section('=', 1) takes the text after the first '=', e.g. "VNRET=-3" gives "-3"; a non-number
    // would give 0 and fail the check.
    EXPECT_LT(del.out[1].section(QLatin1Char('='), 1).toInt(), 0);
}

TEST(DiagnosticsCli, ErrorsGoToStderrWithNonZeroStatus)
{
    // The cases expect status 2 for an unknown operation, an unknown parameter, a missing --url or
    // a bad type in a param spec, and status 1 for a non-integer value, an unknown provider or a
    // failed connection.
    const struct {
        const char *name;
        QStringList args;
        int code;
        QString errContains;
    } cases[] = {
        {"unknown operation", {QStringLiteral("loader"), QStringLiteral("--url"), url(), QStringLiteral("NoSuchOp")}, 2,
         QStringLiteral("NoSuchOp")},
        {"not an integer", {QStringLiteral("loader"), QStringLiteral("--url"), url(), QStringLiteral("GetNsiData1"),
                            QStringLiteral("iStartId=twelve")}, 1, QStringLiteral("twelve")},
        {"unknown parameter", {QStringLiteral("loader"), QStringLiteral("--url"), url(), QStringLiteral("GetNsiData1"),
                               QStringLiteral("bogus=1")}, 2, QStringLiteral("bogus")},
        {"no url", {QStringLiteral("dataset"), QStringLiteral("--provider"), QStringLiteral("sessions_OP")}, 2,
         QStringLiteral("--url")},
        {"bad param spec", {QStringLiteral("dataset"), QStringLiteral("--url"), url(), QStringLiteral("--provider"),
                            QStringLiteral("sessions_OP"), QStringLiteral("--param"), QStringLiteral("vFromOff:text:in")}, 2,
         QStringLiteral("text")},
        {"unknown provider", {QStringLiteral("dataset"), QStringLiteral("--url"), url(), QStringLiteral("--provider"),
                              QStringLiteral("no_such_OP")}, 1, QStringLiteral("no_such_OP")},
        {"nobody listening", {QStringLiteral("loader"), QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:9"),
                              QStringLiteral("GetNsiData1")}, 1,
         QStringLiteral("A connection with the server could not be established")},
    };
    for (const auto &c : cases) {
        // Adds the case name to every failure reported within this iteration.
        SCOPED_TRACE(c.name);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code);
        // A failing run must leave stdout empty; joining with '|' shows any stray lines on one
        // line of the report.
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out.join(QLatin1Char('|')));
        // Only a substring is required, so the rest of the wording may vary.
        EXPECT_TRUE(r.err.contains(c.errContains)) << qPrintable(r.err);
    }
}
