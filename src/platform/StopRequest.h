#pragma once

namespace tramelo {

// Calls handler when the user or the system asks the program to stop: SIGINT
// and SIGTERM on Linux; Ctrl+C, Ctrl+Break, closing the console window,
// logging off and shutting down on Windows. The handler runs inside a signal
// handler (Linux) or on a thread of the system's (Windows): it may only do
// what is safe there, such as asking a server to stop.
void onStopRequest(void (*handler)());

} // namespace tramelo
