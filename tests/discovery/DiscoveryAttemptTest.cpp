// One discovery attempt over a list of addresses, against the real exchange.
#include "discovery/Rovian.h"
#include "discovery/RovianThread.h"
#include "support/Wait.h"
#include "support/ExchangeProcess.h"
#include "support/Loopback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace tramelo;
using tramelo::test::ExchangeProcess;

namespace {

class DiscoveryAttempt : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_exchange = new ExchangeProcess({QStringLiteral("--test-control")}); }
    static void TearDownTestSuite()
    {
        delete s_exchange;
        s_exchange = nullptr;
    }
    void SetUp() override { s_exchange->resetControl(); }

    static QString live() { return s_exchange->baseUrl() + QStringLiteral("/scripts/RovianSrv.dll"); }
    static QString dead() { return QStringLiteral("http://127.0.0.1:%1/scripts/RovianSrv.dll").arg(test::freePort()); }

    static TRovianThread attempt(const QStringList &urls, const QString &softwareId = trameloSoftwareID(),
                                 const QString &menuId = {})
    {
        TRovianThread t;
        t.RovianURL = urls;
        t.SoftwareID = softwareId;
        t.MenuID = menuId;
        t.dmRovianThread.HTTPRIO.http().timeoutMs = 20000;
        return t;
    }

    static ExchangeProcess *s_exchange;
};

ExchangeProcess *DiscoveryAttempt::s_exchange = nullptr;

} // namespace

TEST_F(DiscoveryAttempt, AnswersWithTheExchangesOwnAddressesAndSendsTheInterfacesNames)
{
    TRovianThread t = attempt({QStringLiteral("  ") + live() + QStringLiteral("  ")});
    ASSERT_EQ(t.Run(), TRovianThread::Outcome::Succeeded) << (t.FailedWith ? qPrintable(t.FailedWith->message()) : "");
    const QStringList menu = answerLines(t.Menu);
    ASSERT_EQ(menu.size(), 1);
    const RovianEntry e = selectRovianEntry(menu, t.Paths, 0);
    EXPECT_EQ(e.Paths, QStringList(4, s_exchange->baseUrl()));

    const auto requests = s_exchange->requests(QStringLiteral("IRovianSrv"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().path, QStringLiteral("/scripts/RovianSrv.dll/soap/IRovianSrv"));
    EXPECT_EQ(requests.first().soapAction, QStringLiteral("urn:uRovianIntf-IRovianSrv#GetDllPathAndMenu"));
    const QString body = QString::fromUtf8(requests.first().body);
    EXPECT_TRUE(body.contains(QStringLiteral("urn:uRovianIntf-IRovianSrv"))) << qPrintable(body);
    EXPECT_TRUE(body.contains(trameloSoftwareID())) << qPrintable(body);
}

TEST_F(DiscoveryAttempt, MenuIdentifierSelectsAnotherMenu)
{
    TRovianThread t = attempt({live()}, trameloSoftwareID(), QStringLiteral("training"));
    ASSERT_EQ(t.Run(), TRovianThread::Outcome::Succeeded);
    const QStringList menu = answerLines(t.Menu);
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(selectRovianEntry(menu, t.Paths, 1).Paths.first(),
              QStringLiteral("http://localhost:%1").arg(s_exchange->port()));
}

TEST_F(DiscoveryAttempt, AddressesAreTriedInOrderAndTheLastFailureIsReported)
{
    const struct {
        const char *name;
        QStringList urls;
        QString mode; // fault on the live exchange, once
        QMap<QString, QString> extra;
        TRovianThread::Outcome outcome;
        int code;
        QString message;
    } cases[] = {
        {"unreachable, blank, answering", {dead(), QString(), live()}, {}, {}, TRovianThread::Outcome::Succeeded, 0, {}},
        {"unreachable, blank, 503", {dead(), QStringLiteral("   "), live()}, QStringLiteral("status"),
         {{QStringLiteral("status"), QStringLiteral("503")}}, TRovianThread::Outcome::Failed, 503,
         QStringLiteral("Сервис недоступен")},
        {"404 first, answering next", {live(), live()}, QStringLiteral("status"),
         {{QStringLiteral("status"), QStringLiteral("404")}}, TRovianThread::Outcome::Succeeded, 404, {}},
        {"refused, then unreachable", {live(), dead()}, QStringLiteral("refuse"),
         {{QStringLiteral("reason"), QStringLiteral("Доступ закрыт")}}, TRovianThread::Outcome::Failed, 0,
         QStringLiteral("Невозможно установить соединение с сервером")},
        {"unreachable, then refused", {dead(), live()}, QStringLiteral("refuse"),
         {{QStringLiteral("reason"), QStringLiteral("Доступ закрыт")}}, TRovianThread::Outcome::Failed, -1,
         QStringLiteral("Доступ закрыт")},
        {"reset", {live()}, QStringLiteral("reset"), {}, TRovianThread::Outcome::Failed, 0,
         QStringLiteral("Соединение с сервером было сброшено")},
        {"407 from the way", {live()}, QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("407")}},
         TRovianThread::Outcome::Failed, 407, QStringLiteral("Необходима авторизация прокси")},
        {"blanks only", {QString(), QStringLiteral(" ")}, {}, {}, TRovianThread::Outcome::Failed, 0,
         QStringLiteral("Не указан ни один адрес службы подключения")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        s_exchange->resetControl();
        if (!c.mode.isEmpty()) {
            QMap<QString, QString> extra = c.extra;
            extra.insert(QStringLiteral("count"), QStringLiteral("1"));
            s_exchange->setFault(QStringLiteral("IRovianSrv"), c.mode, extra);
        }
        TRovianThread t = attempt(c.urls);
        EXPECT_EQ(t.Run(), c.outcome);
        EXPECT_EQ(t.ErrorCode, c.code);
        if (c.outcome == TRovianThread::Outcome::Succeeded) {
            EXPECT_EQ(answerLines(t.Menu).size(), 1);
            EXPECT_EQ(t.FailedWith, nullptr);
        } else {
            ASSERT_NE(t.FailedWith, nullptr);
            EXPECT_EQ(t.FailedWith->message(), c.message);
        }
    }
}

TEST_F(DiscoveryAttempt, UnknownSoftwareIsRefusedWithTheServicesReason)
{
    TRovianThread t = attempt({live()}, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    ASSERT_EQ(t.Run(), TRovianThread::Outcome::Failed);
    EXPECT_EQ(t.ErrorCode, -1);
    ASSERT_NE(t.FailedWith, nullptr);
    EXPECT_TRUE(t.FailedWith->message().contains(QStringLiteral("не зарегистрирована"))) << qPrintable(t.FailedWith->message());
}

TEST_F(DiscoveryAttempt, CancelledAttemptEndsAsAbortedNotAsFailure)
{
    CancelToken cancel = makeCancelToken();
    cancel->store(true);
    TRovianThread t = attempt({live()});
    EXPECT_EQ(t.Run(cancel), TRovianThread::Outcome::Aborted);
    EXPECT_EQ(t.FailedWith, nullptr);
}

TEST_F(DiscoveryAttempt, WorkerFetchesItsInputsAndReportsOnTheUiThread)
{
    const auto waitFor = [](const std::function<bool()> &done) { return test::waitUntil(done); };
    const QThread *ui = QCoreApplication::instance()->thread();
    QStringList calls;
    QString menu;
    int code = 1000;
    QString message;
    const auto start = [&](const QString &urls, const QString &softwareId) {
        return TRovianThread::start(
            [&, urls, softwareId](QString &u, QString &proxy, QString &user, QString &password, QString &sw,
                                  QString &menuId) {
                calls << (QThread::currentThread() == ui ? QStringLiteral("get@ui") : QStringLiteral("get"));
                u = urls;
                sw = softwareId;
            },
            [&](const QString &m, const QString &) {
                calls << (QThread::currentThread() == ui ? QStringLiteral("data@ui") : QStringLiteral("data"));
                menu = m;
            },
            [&](const Error &e, int c) {
                calls << (QThread::currentThread() == ui ? QStringLiteral("error@ui") : QStringLiteral("error"));
                code = c;
                message = e.message();
            });
    };

    auto w = start(dead() + QStringLiteral("\r\n\r\n") + live() + QStringLiteral("\r\n"), trameloSoftwareID());
    ASSERT_TRUE(waitFor([&] { return w->finished(); }));
    EXPECT_EQ(calls, (QStringList{"get@ui", "data@ui"}));
    EXPECT_EQ(menu, QStringLiteral("Локальная биржа Tramelo"));

    calls.clear();
    w = start(live(), QStringLiteral("{unknown}"));
    ASSERT_TRUE(waitFor([&] { return w->finished(); }));
    EXPECT_EQ(calls, (QStringList{"get@ui", "error@ui"}));
    EXPECT_EQ(code, -1);
    EXPECT_FALSE(message.isEmpty());
}
