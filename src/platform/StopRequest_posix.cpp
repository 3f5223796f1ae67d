/*
 * Installs one process-wide handler for SIGINT and SIGTERM; a later call replaces the stored
 * handler.
 */
#include "platform/StopRequest.h"

#include <csignal>

namespace tramelo {

namespace {

void (*g_handler)() = nullptr;

void onSignal(int)
{
    if (g_handler)
        g_handler();
}

} // namespace

void onStopRequest(void (*handler)())
{
    g_handler = handler;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

} // namespace tramelo
