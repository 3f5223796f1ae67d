// tramelo-cli discover, end to end against the real exchange.
#include "discovery/Rovian.h"
#include "support/ExchangeProcess.h"
#include "support/ProgramRun.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {



} // namespace

TEST(CliDiscover, PrintsTheMenuAndTheChosenEntrysAddresses)
{
    ExchangeProcess &ex = sharedExchange();
    const QString url = ex.baseUrl() + QStringLiteral("/scripts/RovianSrv.dll");
    const QString base = ex.baseUrl();
    const QString local = QStringLiteral("http://localhost:%1").arg(ex.port());

    ProgramRun r = runCli({QStringLiteral("discover"), QStringLiteral("--url"), url});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, QStringLiteral("Menu[0]=Локальная биржа Tramelo\nBasePath=%1\nPaths[0]=%1\nPaths[1]=%1\n"
                                    "Paths[2]=%1\nPaths[3]=%1\n")
                         .arg(base));

    r = runCli({QStringLiteral("discover"), QStringLiteral("--url"), url, QStringLiteral("--menu-id"),
                QStringLiteral("TRAINING"), QStringLiteral("--choice"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Menu[0]=Основные торги\nMenu[1]=Учебные торги\nMenu[2]=Резервный канал\n"
                                                "BasePath=%1\nPaths[0]=%1\n")
                                     .arg(local)))
        << qPrintable(r.out);

    r = runCli({QStringLiteral("discover"), QStringLiteral("--url"), url, QStringLiteral("--software-id"),
                QStringLiteral("{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}"), QStringLiteral("--choice"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("BasePath=%1\nPaths[0]=%1\n").arg(local))) << qPrintable(r.out);
}

TEST(CliDiscover, FailuresGoToStderrWithNonZeroExit)
{
    ExchangeProcess &ex = sharedExchange();
    const QString url = ex.baseUrl() + QStringLiteral("/scripts/RovianSrv.dll");
    const struct {
        const char *name;
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {"refused", {QStringLiteral("--url"), url, QStringLiteral("--software-id"), QStringLiteral("{nope}")}, 1,
         QStringLiteral("Программа с идентификатором \"{nope}\" не зарегистрирована в службе подключений")},
        {"wrong path", {QStringLiteral("--url"), ex.baseUrl() + QStringLiteral("/scripts/Other.dll")}, 1,
         QStringLiteral("(404) Ресурс не найден")},
        {"entry without addresses", {QStringLiteral("--url"), url, QStringLiteral("--menu-id"), QStringLiteral("NOPATHS")},
         1, QStringLiteral("List index out of bounds (0)")},
        {"no such entry", {QStringLiteral("--url"), url, QStringLiteral("--choice"), QStringLiteral("3")}, 1,
         QStringLiteral("the menu has no entry 3")},
        {"bad choice", {QStringLiteral("--url"), url, QStringLiteral("--choice"), QStringLiteral("-1")}, 2, {}},
        {"no address", {}, 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = runCli(QStringList{QStringLiteral("discover")} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.out) << qPrintable(r.err);
        if (!c.err.isEmpty())
            EXPECT_EQ(r.err.trimmed(), c.err);
        else
            EXPECT_FALSE(r.err.isEmpty());
    }
}
