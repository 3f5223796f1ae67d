/*
 * Turns SIGUSR1 into a screenshot through a pipe to itself: the handler only writes one byte, a
 * socket notifier on the read end wakes the event loop, and the slot there takes the screenshot.
 */
#include "app/gui/ScreenshotSignal.h"

#include "app/gui/main_Form.h"

#include <QSocketNotifier>

#include <csignal>

#include <unistd.h>

namespace tramelo {

namespace {

// The handler only writes a byte into a pipe; the event loop reads it.
int g_signalPipe[2] = {-1, -1};

void onScreenshotSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

bool screenshotOnSignal(Tmain_Form &window, const QString &path)
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, path, notifier] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        // Disabled after the first byte, so later signals start no second screenshot.
        notifier->setEnabled(false);
        screenshotAndQuit(window, path);
    });
    struct sigaction action {};
    action.sa_handler = onScreenshotSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of making them fail.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGUSR1, &action, nullptr) == 0;
}

QString screenshotSignalName()
{
    return QStringLiteral("SIGUSR1");
}

} // namespace tramelo
