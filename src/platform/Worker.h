#pragma once

#include "platform/HttpTransport.h"

#include <functional>
#include <memory>

namespace tramelo {

// A thread made for one remote call. Its body runs off the user-interface
// thread and hands each callback to the user-interface thread, waiting until
// it has run. The window that started it may abandon it at any time (Cancel,
// Abort, closing): the transfer is aborted through the cancel token and no
// callback runs afterwards; the thread then ends quietly. Workers are held by
// a process-wide registry until their body returns, so a window may forget
// its worker at once, and waitForAll() ends every one before the program exits.
class Worker : public std::enable_shared_from_this<Worker> {
public:
    using Body = std::function<void(Worker &)>;

    // Starts a worker running body. Must be called on the user-interface thread.
    static std::shared_ptr<Worker> start(Body body);

    // Worker side: runs fn on the user-interface thread and waits for it.
    // Returns false, without running fn, when the worker was abandoned. When
    // there is no application object or the caller is already on the
    // user-interface thread, fn runs directly.
    bool callOnUi(const std::function<void()> &fn);

    // User-interface side: nothing the worker reports afterwards is run.
    void abandon();
    bool abandoned() const;
    // Given to the SOAP client of the call so that abandoning aborts the transfer.
    CancelToken cancelToken() const { return m_cancel; }

    bool finished() const;
    // Blocks until the body has returned (tests; waitForAll).
    void wait();

    // Abandons every running worker and waits for all of them to end.
    static void waitForAll();
    static int runningCount();

    ~Worker();

private:
    struct State;
    explicit Worker(Body body);
    void run();

    Body m_body;
    CancelToken m_cancel;
    std::shared_ptr<State> m_state;
};

} // namespace tramelo
