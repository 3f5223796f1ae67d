#pragma once

namespace tramelo {

// What every program of ours sets up first, before Qt or a thread starts.
// Linux: nothing. Windows: Qt's regular expressions match without PCRE2's
// JIT. With it Qt keeps a thread_local JIT stack per thread, and MinGW's
// emulated thread-local storage may free that object before its destructor
// runs when the thread ends: a worker that matched a regular expression then
// crashes on its way out.
void prepareProcess();

// Ends this process at once, as if it were killed from outside: no exit
// handlers, nothing flushed (SIGKILL on Linux; on Windows TerminateProcess
// with the status of a console program stopped by Ctrl+C, which a parent
// reads as a crash, not a normal exit).
[[noreturn]] void endProcessAtOnce();

} // namespace tramelo
