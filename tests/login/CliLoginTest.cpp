// tramelo-cli login, end to end against the real exchange.
#include "support/ExchangeProcess.h"
#include "support/ProgramRun.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tramelo::test;

namespace {



} // namespace

// Success prints exactly four lines, with the key as 64 uppercase hex digits. The password comes
// from an option, or from stdin with a trailing newline.
TEST(CliLogin, PrintsTheSessionKeyAndIdentifiersOrTheServicesFault)
{
    const QString url = sharedExchange().baseUrl();
    const QString login = QStringLiteral("login");

    ProgramRun r = runCli({login, QStringLiteral("--url"), url, QStringLiteral("--user"), QStringLiteral("demo"),
                       QStringLiteral("--password"), QStringLiteral("demo")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^SessionKey=[0-9A-F]{64}\nIDTrader=77\nIDFirm=12\nIDRole=1\n$"))
                    .match(r.out)
                    .hasMatch())
        << qPrintable(r.out);

    r = runCli({login, QStringLiteral("--url"), url, QStringLiteral("--user"), QStringLiteral("broker"),
                QStringLiteral("--password-stdin")},
               "broker\n");
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nIDTrader=88\nIDFirm=20\n"))) << qPrintable(r.out);

    const QString secret = QStringLiteral("s3cret-пароль");
    // A wrong password gives a nonzero exit, nothing on stdout, only the fault text on stderr, and
    // the password never echoed.
    r = runCli({login, QStringLiteral("--url"), url, QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("--password"), secret});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(r.err, QStringLiteral("Неверное имя пользователя или пароль\n"));
    EXPECT_FALSE(r.err.contains(secret));

    // Without any password option the command exits with 2.
    r = runCli({login, QStringLiteral("--url"), url, QStringLiteral("--user"), QStringLiteral("demo")});
    EXPECT_EQ(r.exitCode, 2);
}

// A fault string of any length reaches the terminal cut, keeping its start.
TEST(CliLogin, LongServerTextsAreCutKeepingTheStart)
{
    // A process of its own with test control, since the fault set here would otherwise affect
    // other tests.
    ExchangeProcess ex({QStringLiteral("--test-control")});
    const QString start = QStringLiteral("Сервер занят: ");
    const QString reason = start + QString(6000, QLatin1Char('x'));
    ex.setFault(QStringLiteral("ILogin"), QStringLiteral("refuse"), {{QStringLiteral("reason"), reason}});
    const ProgramRun r = runCli({QStringLiteral("login"), QStringLiteral("--url"), ex.baseUrl(), QStringLiteral("--user"),
                                 QStringLiteral("demo"), QStringLiteral("--password"), QStringLiteral("demo")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(start)) << qPrintable(r.err.left(200));
    // A reason of over 6000 characters reaches stderr shorter than 3000, with its start kept.
    EXPECT_LT(r.err.size(), 3000);
}
