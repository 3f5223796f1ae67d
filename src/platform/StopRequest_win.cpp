/*
 * Passes the console's stop-like control events to one stored handler; the atomic lets the
 * system's handler thread read it while onStopRequest sets it.
 */
#include "platform/StopRequest.h"

#include <atomic>

#include <windows.h>

namespace tramelo {

namespace {

std::atomic<void (*)()> g_handler{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (auto handler = g_handler.load())
            handler();
        // TRUE ends the event's handling here.
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void onStopRequest(void (*handler)())
{
    g_handler = handler;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace tramelo
