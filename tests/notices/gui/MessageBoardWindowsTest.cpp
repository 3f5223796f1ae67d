// The notice board with its splash and window, offscreen, against the real exchange.
#include "discovery/Rovian.h"
#include "notices/MessageBoard.h"
#include "notices/gui/BackgroundForm.h"
#include "notices/gui/MessageBoardForm.h"
#include "platform/Worker.h"
#include "support/ShowWatch.h"
#include "support/Wait.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Software ID used only by BlankNoticesOpenNoWindow, where a board sent to the exchange under it
// is expected to show the splash but no notice window and no message box.
const QString kTrainingId = QStringLiteral("{9D41C7A0-2E6B-4F83-B1C5-7A0E3D9F6B24}");

// One exchange process is shared by every test in the file. The function-local static starts it on
// the first call and keeps it until the program exits, so faults set by one test outlive it. SetUp
// must reset its control state before each test. It is started with "--test-control", the switch
// the tests use to reach resetControl, setFault and requests.
ExchangeProcess &exchange()
{
    static ExchangeProcess ex({QStringLiteral("--test-control")});
    return ex;
}

using test::ShowWatch;

// Splitting on '\n' keeps empty parts, so a blank line between notices appears as an empty entry,
// and an empty memo gives a list holding one empty string rather than an empty list.
QStringList memoLines(const QPlainTextEdit *memo)
{
    return memo->toPlainText().split(QLatin1Char('\n'));
}

class MessageBoardWindows : public ::testing::Test {
protected:
    // The order matters here. The UI is installed before anything can open a window, faults left
    // by the previous test are cleared, and only then is the board pointed at the shared exchange.
    void SetUp() override
    {
        installMessageBoardUi();
        exchange().resetControl();
        board.setCaption(QStringLiteral("Доска объявлений биржи"));
        board.setSoftwareID(trameloSoftwareID());
        board.setURL(exchange().baseUrl());
        // Never hang: a window left open fails the test instead.
        guard.setSingleShot(true);
        // On timeout the test is marked failed and every visible dialog is rejected, which ends
        // its modal loop so the test can finish instead of waiting forever.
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
        // The guard is stopped first so its timeout cannot fire while the UI is being removed.
        guard.stop();
        setMessageBoardUi(nullptr);
    }

    // Records message boxes instead of showing them, so tests can check their text, caption and
    // buttons.
    MessageBoxRecorder boxes;
    TMessageBoard board;
    QTimer guard;
    // Counts splash shows for every test; a test sets onShow when it also needs to inspect the
    // splash while it is up.
    ShowWatch<TfmBackground> splashes;
};

TEST_F(MessageBoardWindows, ShowsTheNoticesSeparatedByEmptyLines)
{
    QString splashLabel;
    QSize splashSize;
    // Label and size are copied out during the show, so they can be checked after Execute returns.
    splashes.onShow = [&](TfmBackground *s) {
        splashLabel = s->lbBackgroundMessage->text();
        splashSize = s->size();
    };
    QString title;
    QStringList lines;
    bool readOnly = false;
    bool alwaysScrolls = false;
    // The callback reads everything it needs and then clicks Close. Without that click the window
    // would stay open until the guard rejects it and fails the test.
    ShowWatch<TfmMessageBoard> windows([&](TfmMessageBoard *w) {
        title = w->windowTitle();
        lines = memoLines(w->memNotices);
        readOnly = w->memNotices->isReadOnly();
        alwaysScrolls = w->memNotices->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
        EXPECT_EQ(w->btnClose->text(), QStringLiteral("Закрыть"));
        QTest::mouseClick(w->btnClose, Qt::LeftButton);
    });

    // Execute reports false even though the notices were shown and closed, so the outcome is
    // judged by the counters and captured values rather than by the return value.
    EXPECT_FALSE(board.Execute());
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(splashes.shown, 1);
    EXPECT_EQ(splashLabel, QStringLiteral("Ожидайте, идет получение данных..."));
    EXPECT_EQ(splashSize, QSize(413, 98));
    EXPECT_EQ(windows.shown, 1);
    EXPECT_EQ(title, QStringLiteral("Доска объявлений биржи"));
    // Three notices, with one empty entry between each pair, so consecutive notices are separated
    // by exactly one blank line.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("Прием заявок на торговую сессию открывается в 10:00 по местному времени."),
                         QString(),
                         QStringLiteral("Гарантийное обеспечение должно поступить на счет биржи не позднее дня, "
                                        "предшествующего дню торгов."),
                         QString(),
                         QStringLiteral("Обновленный регламент биржевой торговли размещен на сайте биржи в разделе "
                                        "«Документы»."),
                     }));
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(alwaysScrolls);
}

TEST_F(MessageBoardWindows, TheWindowShowsCarriageReturnLineFeedsAsLineBreaks)
{
    // A single break in the source text must come out as a, an empty line, then b, the same
    // blank-line separation the board shows between notices.
    TfmMessageBoard w(QStringLiteral("Доска"), noticesDisplayText(QStringLiteral("a\nb")));
    EXPECT_EQ(memoLines(w.memNotices), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(w.size(), QSize(480, 360));
    // Escape closes it as the close button does.
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MessageBoardWindows, BlankNoticesOpenNoWindow)
{
    board.setSoftwareID(kTrainingId);
    // The window is rejected at once, so a window that wrongly opened would still let the test
    // end; only its count of zero decides the result.
    ShowWatch<TfmMessageBoard> windows([](TfmMessageBoard *w) { w->reject(); });
    EXPECT_FALSE(board.Execute());
    EXPECT_EQ(splashes.shown, 1);
    EXPECT_EQ(windows.shown, 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(MessageBoardWindows, FailuresAreShownWithoutATitle)
{
    struct Case {
        QString mode;
        QMap<QString, QString> extra;
        QString text;
    };
    // A refusal shows its reason verbatim. A bad HTTP status shows the code in parentheses,
    // followed by its message text.
    const Case cases[] = {
        {QStringLiteral("refuse"), {{QStringLiteral("reason"), QStringLiteral("Доска объявлений закрыта")}},
         QStringLiteral("Доска объявлений закрыта")},
        {QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("404")}},
         QStringLiteral("(404) Ресурс не найден")},
    };
    ShowWatch<TfmMessageBoard> windows([](TfmMessageBoard *w) { w->reject(); });
    for (const Case &c : cases) {
        // Each case faults the IZARNInfo request, the one the board's fetch sends. Clearing the
        // recorder makes each case see only the boxes it caused.
        exchange().setFault(QStringLiteral("IZARNInfo"), c.mode, c.extra);
        boxes.clear();
        EXPECT_FALSE(board.Execute());
        // ASSERT ends the test at the first case that shows no box or more than one, before
        // first() reads from the list.
        ASSERT_EQ(boxes.shown().size(), 1) << qPrintable(c.text);
        EXPECT_EQ(boxes.shown().first().text, c.text);
        EXPECT_TRUE(boxes.shown().first().caption.isEmpty());
        EXPECT_EQ(boxes.shown().first().buttons, MsgButtons::Ok);
    }
    EXPECT_EQ(windows.shown, 0);
    // A failure reaches the user only as the message box; ErrorMessage stays empty.
    EXPECT_TRUE(board.ErrorMessage.isEmpty());
}

TEST_F(MessageBoardWindows, ClosingTheSplashDuringAStalledFetchLeavesNothingBehind)
{
    // Stalled for longer than the test waits: only abandoning ends the worker.
    exchange().setFault(QStringLiteral("IZARNInfo"), QStringLiteral("stall"), {{QStringLiteral("stall_ms"), QStringLiteral("60000")}});
    // Once the exchange has logged an IZARNInfo request, the worker is known to be waiting on the
    // stalled reply. The splash is then checked to be busy and closed mid-fetch.
    ShowWatch<TfmBackground> closer([](TfmBackground *splash) {
        const QPointer<TfmBackground> p(splash);
        test::whenTrue(
            splash, [] { return !exchange().requests(QStringLiteral("IZARNInfo")).isEmpty(); },
            [p] {
                EXPECT_TRUE(p->inProcess());
                p->close();
            });
    });
    ShowWatch<TfmMessageBoard> windows([](TfmMessageBoard *w) { w->reject(); });
    EXPECT_FALSE(board.Execute());
    // Execute can return before the abandoned worker stops. Waiting for the running count to reach
    // zero shows the worker was actually ended rather than left running. processEvents then
    // delivers whatever the worker's end posted, so a late box or window would appear before the
    // checks below.
    EXPECT_TRUE(waitUntil([] { return Worker::runningCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(windows.shown, 0);
    // Every top-level widget, the splash included, must be hidden once Execute has returned.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << qPrintable(w->objectName());
}

} // namespace
