#pragma once

#include <functional>

class QObject;

namespace tramelo::test {

// Runs the event loop until the condition holds or the time is up; returns
// whether it holds. Posted events are also sent directly: a wait nested in the
// handling of a posted event would otherwise not see events that were already
// pending when that handling began (a worker's callback, say).
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000);

// Without blocking: checks the condition from the event loop every few
// milliseconds and runs the action once it holds. After timeoutMs the test
// fails and the action runs anyway, so no modal window is left open. Stops
// when context is destroyed. Use it from handlers that run inside the event
// loop, where a blocking wait would hold up the very events it waits for.
void whenTrue(QObject *context, std::function<bool()> condition, std::function<void()> action,
              int timeoutMs = 20000);

} // namespace tramelo::test
