#include "app/gui/ScreenshotSignal.h"

#include "app/gui/main_Form.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <atomic>

#include <windows.h>

namespace tramelo {

namespace {

// Touched on the user-interface thread only.
QPointer<Tmain_Form> g_window;
QString g_path;

std::atomic_bool g_signalled{false};

// Runs on a thread the system starts for the event: the screenshot is taken
// on the user-interface thread.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (!g_signalled.exchange(true)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                if (g_window)
                    screenshotAndQuit(*g_window, g_path);
            },
            Qt::QueuedConnection);
    }
    return TRUE;
}

} // namespace

bool screenshotOnSignal(Tmain_Form &window, const QString &path)
{
    g_window = &window;
    g_path = path;
    // Console events reach a program only through a console: the one it was
    // started from, else one of its own, kept out of sight (Wine, too,
    // delivers a SIGINT to a windowed program only once it has a console).
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!AllocConsole())
            return false;
        if (HWND console = GetConsoleWindow())
            ShowWindow(console, SW_HIDE);
    }
    return SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

QString screenshotSignalName()
{
    return QStringLiteral("Ctrl+C or Ctrl+Break");
}

} // namespace tramelo
