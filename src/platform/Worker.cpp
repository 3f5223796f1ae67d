#include "platform/Worker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace tramelo {

struct Worker::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool abandoned = false;
    bool finished = false;
    unsigned long long callbacksRun = 0;
    std::thread thread;
};

namespace {

// Never destroyed: a worker that outlives main() (a program that did not
// wait for its workers) must not find them gone.
std::mutex &registryMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::set<std::shared_ptr<Worker>> &registry()
{
    static auto *workers = new std::set<std::shared_ptr<Worker>>;
    return *workers;
}

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

Worker::Worker(Body body) : m_body(std::move(body)), m_cancel(makeCancelToken()), m_state(std::make_shared<State>()) {}

Worker::~Worker()
{
    if (m_state->thread.joinable()) {
        if (m_state->thread.get_id() == std::this_thread::get_id())
            m_state->thread.detach();
        else
            m_state->thread.join();
    }
}

std::shared_ptr<Worker> Worker::start(Body body)
{
    std::shared_ptr<Worker> w(new Worker(std::move(body)));
    {
        std::lock_guard lock(registryMutex());
        registry().insert(w);
    }
    w->m_state->thread = std::thread([w] { w->run(); });
    return w;
}

void Worker::run()
{
    try {
        m_body(*this);
    } catch (...) {
        // Bodies report their own failures through callbacks; nothing may
        // escape a thread.
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->finished = true;
    }
    m_state->cv.notify_all();
    // Leave the registry; the last reference may be this one, so the thread
    // object detaches itself in the destructor.
    std::shared_ptr<Worker> self;
    {
        std::lock_guard lock(registryMutex());
        auto &r = registry();
        const auto it = r.find(shared_from_this());
        if (it != r.end()) {
            self = *it;
            r.erase(it);
        }
    }
}

bool Worker::callOnUi(const std::function<void()> &fn)
{
    if (abandoned())
        return false;
    if (onUiThread()) {
        fn();
        return true;
    }
    const std::shared_ptr<State> state = m_state;
    unsigned long long ticket = 0;
    {
        std::lock_guard lock(state->mutex);
        ticket = state->callbacksRun + 1;
    }
    auto ranFlag = std::make_shared<std::atomic_bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, fn, ranFlag] {
            // Whatever the callback does, the worker must be released: a
            // callback that throws still counts as run.
            struct Release {
                std::shared_ptr<State> state;
                ~Release()
                {
                    {
                        std::lock_guard lock(state->mutex);
                        ++state->callbacksRun;
                    }
                    state->cv.notify_all();
                }
            } release{state};
            // Checked on the user-interface thread, where abandon() runs too,
            // so an abandoned worker's callback never touches its window.
            bool skip;
            {
                std::lock_guard lock(state->mutex);
                skip = state->abandoned;
            }
            if (!skip) {
                *ranFlag = true;
                fn();
            }
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->abandoned || state->callbacksRun >= ticket; });
    return ranFlag->load();
}

void Worker::abandon()
{
    m_cancel->store(true);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->abandoned = true;
    }
    m_state->cv.notify_all();
}

bool Worker::abandoned() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->abandoned;
}

bool Worker::finished() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

void Worker::wait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->cv.wait(lock, [&] { return m_state->finished; });
}

void Worker::waitForAll()
{
    std::vector<std::shared_ptr<Worker>> running;
    {
        std::lock_guard lock(registryMutex());
        running.assign(registry().begin(), registry().end());
    }
    for (const auto &w : running)
        w->abandon();
    for (const auto &w : running) {
        w->wait();
        if (w->m_state->thread.joinable() && w->m_state->thread.get_id() != std::this_thread::get_id())
            w->m_state->thread.join();
    }
}

int Worker::runningCount()
{
    std::lock_guard lock(registryMutex());
    return int(registry().size());
}

} // namespace tramelo
