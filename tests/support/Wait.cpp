/*
 * Waits on test conditions while the Qt event loop runs: waitUntil turns the loop in place until
 * its deadline, whereas whenTrue polls from a timer owned by context and hands over to an action.
 */
#include "support/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace tramelo::test {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void whenTrue(QObject *context, std::function<bool()> condition, std::function<void()> action, int timeoutMs)
{
    auto *timer = new QTimer(context);
    // The clock lives on the heap so that every run of the copied lambda reads one start time; it
    // is deleted when polling ends.
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, condition, action, timeoutMs] {
        const bool holds = condition();
        // Polling goes on while the condition fails and time is left.
        if (!holds && clock->elapsed() < timeoutMs)
            return;
        // The timer is stopped before action runs, so an action that opens a modal window or runs
        // a nested loop cannot set off this check again.
        timer->stop();
        delete clock;
        timer->deleteLater();
        if (!holds)
            ADD_FAILURE() << "condition not met within " << timeoutMs << " ms";
        action();
    });
    timer->start();
}

} // namespace tramelo::test
