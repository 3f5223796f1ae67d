// The version check with its splash, offscreen, against the real exchange.
#include "discovery/Rovian.h"
#include "platform/Worker.h"
#include "support/ShowWatch.h"
#include "support/Wait.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "update/UpdateComp.h"
#include "update/gui/FormSplashMebrun.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tramelo;
using namespace tramelo::test;

namespace {

const QString kAuctionId = QStringLiteral("{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}");

// A function-local static, so one exchange process is started on first use and then shared by
// every test in this file. Each SetUp calls resetControl on it, so faults and recorded requests
// from one test do not carry over into the next.
ExchangeProcess &exchange()
{
    static ExchangeProcess ex({QStringLiteral("--test-control")});
    return ex;
}

// Every splash shown, what it looked like, and what to do with it.
class SplashWatch : public test::ShowWatch<TFormSplashMebrun> {
public:
    // The act callback goes to ShowWatch unchanged. onShow is set here to copy the label text,
    // window size and frameless flag of each shown splash, so these fields describe the most
    // recent splash.
    explicit SplashWatch(std::function<void(TFormSplashMebrun *)> act = {}) : ShowWatch(std::move(act))
    {
        onShow = [this](TFormSplashMebrun *splash) {
            label = splash->lbBackgroundMessage->text();
            size = splash->size();
            frameless = splash->windowFlags().testFlag(Qt::FramelessWindowHint);
        };
    }

    // Stays empty, invalid and false when no splash was shown. A second show overwrites the values
    // of the first.
    QString label;
    QSize size;
    bool frameless = false;
};

class UpdateSplash : public ::testing::Test {
protected:
    // XDG_DATA_HOME is pointed at the temporary directory, so the updater path the component looks
    // up falls under tmp. That path is what updaterPath() builds and what the missing-file test
    // expects. The previous value is kept so TearDown can restore it.
    void SetUp() override
    {
        installUpdateUi();
        exchange().resetControl();
        // An invalid temporary directory aborts the test here, before the environment is changed.
        ASSERT_TRUE(tmp.isValid());
        // qgetenv gives a null QByteArray when the variable is unset, and TearDown relies on that
        // to tell "unset" from "set to empty".
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
        comp.setSoftwareID(trameloSoftwareID());
        comp.setServerPath(exchange().baseUrl());
        comp.setLanguage(TLanguage::ru);
        // Never hang: a window left open fails the test instead.
        guard.setSingleShot(true);
        // On timeout the test is failed and every visible top-level QDialog is rejected, which
        // lets a blocking Execute return. The lambda captures nothing, so it is safe to fire even
        // from inside a modal loop.
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "a modal window stayed open";
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                    d->reject();
            }
        });
        guard.start(60000);
    }
    void TearDown() override
    {
        // Stopping the guard first keeps it from firing into a later test. setUpdateUi(nullptr)
        // undoes installUpdateUi from SetUp.
        guard.stop();
        setUpdateUi(nullptr);
        if (previousDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previousDataHome);
    }
    QString updaterPath() const { return tmp.filePath(QStringLiteral("ZARN/tramelo/Mebrun")); }

    // Members are destroyed in reverse order, so comp and boxes go before tmp and the temporary
    // directory outlives everything that may use it.
    QTemporaryDir tmp;
    QByteArray previousDataHome;
    MessageBoxRecorder boxes;
    TUpdateComp comp;
    QTimer guard;
};

// Return codes across these tests: 0 for an accepted version, 1 once the updater is started, 2 for
// a declined update or a failed or interrupted check. Here the 200 ms stall still lets the check
// finish.
TEST_F(UpdateSplash, AcceptedVersionReturnsZeroWithoutABox)
{
    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("stall"), {{QStringLiteral("stall_ms"), QStringLiteral("200")}});
    SplashWatch watch;
    EXPECT_EQ(comp.Execute(), 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(watch.label, QStringLiteral("Ожидайте, идет проверка обновлений..."));
    EXPECT_EQ(watch.size, QSize(413, 98));
    EXPECT_TRUE(watch.frameless);
}

// Answering No to the single question gives 2. The loop then checks that no later SOAP action
// asked for a download link.
TEST_F(UpdateSplash, OutdatedVersionDeclinedReturnsTwo)
{
    comp.setSoftwareID(kAuctionId);
    boxes.answerNext(MsgResult::No);
    EXPECT_EQ(comp.Execute(), 2);
    ASSERT_EQ(boxes.shown().size(), 1);
    const MessageBoxRequest &q = boxes.shown().first();
    EXPECT_EQ(q.text, QStringLiteral("Версия программы устарела. Обновить программу?"));
    EXPECT_EQ(q.caption, QStringLiteral("tramelo"));
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_EQ(q.icon, MsgIcon::Question);
    EXPECT_TRUE(q.systemModal);
    // Declining asks for no download address.
    for (const auto &r : exchange().requests(QStringLiteral("IUpdateSrv")))
        EXPECT_FALSE(r.soapAction.endsWith(QLatin1String("GetDownloadLinkNew")));
}

// Yes is answered but no file exists at updaterPath(), so a second, error box names that exact
// path and the result is still 2.
TEST_F(UpdateSplash, AcceptedUpdateWithoutTheUpdaterReportsTheMissingFile)
{
    comp.setSoftwareID(kAuctionId);
    boxes.answerNext(MsgResult::Yes);
    EXPECT_EQ(comp.Execute(), 2);
    ASSERT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(boxes.shown().at(1).text, QStringLiteral("Невозможно найти файл: ") + updaterPath());
    EXPECT_EQ(boxes.shown().at(1).icon, MsgIcon::Error);
    EXPECT_TRUE(boxes.shown().at(1).systemModal);
}

TEST_F(UpdateSplash, AcceptedUpdateStartsTheUpdaterWithItsTenArguments)
{
    // A stand-in updater that writes down what it was started with.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(updaterPath()).path()));
    QFile script(updaterPath());
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The arguments are written NUL-terminated to a temporary file and then moved into place, so
    // the args file only appears once it is complete and waitUntil never reads it half-written.
    script.write("#!/bin/sh\n"
                 "out=\"$(dirname \"$0\")/args\"\n"
                 "printf '%s\\0' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    script.close();
    QFile::setPermissions(updaterPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    comp.setSoftwareID(kAuctionId);
    comp.setProxyServer(QStringLiteral("127.0.0.1:3128"));
    comp.setProxyUser(QStringLiteral("trader"));
    boxes.answerNext(MsgResult::Yes);
    EXPECT_EQ(comp.Execute(), 1);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Версия программы устарела. Обновить программу?")});

    const QString recorded = tmp.filePath(QStringLiteral("ZARN/tramelo/args"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(recorded); }));
    QFile f(recorded);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray raw = f.readAll();
    // printf '%s\0' ends every argument with NUL. Chopping the last one keeps split from adding an
    // empty item: a,b is written as "a\0b\0", becomes "a\0b", then ["a","b"].
    ASSERT_TRUE(raw.endsWith('\0'));
    raw.chop(1);
    QStringList args;
    for (const QByteArray &a : raw.split('\0'))
        args.append(QString::fromUtf8(a));
    EXPECT_EQ(args, (QStringList{QStringLiteral("tramelo"), QStringLiteral("1.0.22.2"), QStringLiteral("2.1.0.0"),
                                 QStringLiteral("127.0.0.1"), QStringLiteral("3128"), QStringLiteral("trader"),
                                 QStringLiteral(" "), QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                                 exchange().baseUrl() + QStringLiteral("/downloads/auction/2.1.0.0/auction-setup.tar.gz"),
                                 QStringLiteral("ru")}));
}

TEST_F(UpdateSplash, WorkerFailureIsShownAsTheCheckError)
{
    // An HTTP 400 fault on the update service makes the check fail. Its error text is the only box
    // shown, and the result is 2.
    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("400")}});
    EXPECT_EQ(comp.Execute(), 2);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().text, QStringLiteral("Некорректный запрос"));
    EXPECT_EQ(boxes.shown().first().caption, QStringLiteral("tramelo"));
}

TEST_F(UpdateSplash, ClosingTheSplashDuringAStalledCheckLeavesNothingBehind)
{
    // Stalled for longer than the test waits: only abandoning ends the worker.
    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("stall"), {{QStringLiteral("stall_ms"), QStringLiteral("60000")}});
    // The close is only triggered once the exchange has recorded a request, so the worker is
    // surely inside the stalled call when the splash goes away.
    SplashWatch watch([](TFormSplashMebrun *splash) {
        // Once the call has reached the service, the window goes away.
        const QPointer<TFormSplashMebrun> p(splash);
        test::whenTrue(
            splash, [] { return !exchange().requests(QStringLiteral("IUpdateSrv")).isEmpty(); },
            [p] {
                EXPECT_TRUE(p->inProcess());
                p->close();
            });
    });
    EXPECT_EQ(comp.Execute(), 2);
    EXPECT_EQ(watch.shown, 1);
    // An interrupted check is no accepted version.
    EXPECT_EQ(boxes.texts(), QStringList{TFormSplashMebrun::kInterrupted});
    // Polled, because the abandoned worker may still be counted just after Execute returns.
    EXPECT_TRUE(waitUntil([] { return Worker::runningCount() == 0; }));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << qPrintable(w->objectName());
    // Nothing of the abandoned check arrives later.
    QCoreApplication::processEvents();
    // After the events still queued have been processed, the single interrupted-check box must
    // still be the only one.
    EXPECT_EQ(boxes.shown().size(), 1);
}

TEST_F(UpdateSplash, EscapeDoesNotCloseTheSplash)
{
    // Escape is sent synchronously from inside the show callback, and visibility is read right
    // after. The check must then still end normally with 0 and no box.
    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("stall"), {{QStringLiteral("stall_ms"), QStringLiteral("300")}});
    bool stillOpen = false;
    SplashWatch watch([&stillOpen](TFormSplashMebrun *splash) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(splash, &esc);
        stillOpen = splash->isVisible();
    });
    EXPECT_EQ(comp.Execute(), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

} // namespace
