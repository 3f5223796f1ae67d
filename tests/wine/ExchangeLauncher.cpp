// tramelo-exchange-launcher: starts and stops tramelo-exchange processes of
// this (Linux) build on behalf of the Windows build's tests running under
// Wine, so that those tests talk to the real exchange on loopback as the
// Linux tests do. Serves on one loopback port:
//
//   POST /start   body: the exchange's arguments, one per line. Starts one
//                 exchange and answers "ID PORT" once it listens, or 500
//                 with what it wrote.
//   POST /stop    body: ID. Ends that exchange (SIGTERM, then SIGKILL).
//   POST /stderr  body: ID. What that exchange wrote to stderr so far.
//
// Arguments naming a Windows path ("C:/...", "Z:\...") are turned into the
// Unix path Wine maps them to, through $WINEPREFIX/dosdevices. Every exchange
// still running ends with the launcher (SIGTERM or SIGINT).
//
//   tramelo-exchange-launcher EXCHANGE [PORT]
#include <httplib.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Exchange {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::mutex mutex;
    std::string errText;
    std::thread drain;
};

std::mutex g_mutex;
std::map<int, std::shared_ptr<Exchange>> g_exchanges;
int g_nextId = 1;
std::string g_program;

std::string unixPath(const std::string &arg)
{
    static const QRegularExpression windowsPath(QStringLiteral("^([A-Za-z]):[\\\\/](.*)$"));
    const auto m = windowsPath.match(QString::fromStdString(arg));
    const char *prefix = std::getenv("WINEPREFIX");
    if (!m.hasMatch() || !prefix)
        return arg;
    QString rest = m.captured(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return (QString::fromLocal8Bit(prefix) + QStringLiteral("/dosdevices/") + m.captured(1).toLower()
            + QStringLiteral(":/") + rest)
        .toStdString();
}

// Reads what the exchange writes until it ends: stdout is dropped, stderr kept.
void drain(const std::shared_ptr<Exchange> &ex)
{
    pollfd fds[2] = {{ex->out, POLLIN, 0}, {ex->err, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (pollfd &p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(p.fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open;
            } else if (&p == &fds[1]) {
                std::lock_guard lock(ex->mutex);
                ex->errText.append(buf, size_t(n));
            }
        }
    }
}

void end(const std::shared_ptr<Exchange> &ex)
{
    ::kill(ex->pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(ex->pid, nullptr, WNOHANG) == ex->pid) {
            ex->pid = -1;
            break;
        }
        ::usleep(100 * 1000);
    }
    if (ex->pid > 0) {
        ::kill(ex->pid, SIGKILL);
        ::waitpid(ex->pid, nullptr, 0);
    }
    if (ex->drain.joinable())
        ex->drain.join();
}

// Starts one exchange; its port, or 0 with what went wrong in `failure`.
int start(const std::vector<std::string> &args, std::shared_ptr<Exchange> &ex, std::string &failure)
{
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        failure = "no pipe";
        return 0;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(g_program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Nothing of the launcher's (its listening socket above all) lives on
        // in the exchange.
        ::close_range(3, ~0u, 0);
        ::execv(g_program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ex = std::make_shared<Exchange>();
    ex->pid = pid;
    ex->out = out[0];
    ex->err = err[0];
    // The exchange prints its address once it listens.
    static const QRegularExpression ready(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    std::string seen;
    char c;
    for (;;) {
        pollfd p{ex->out, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0 || ::read(ex->out, &c, 1) != 1)
            break;
        if (c != '\n') {
            seen += c;
            continue;
        }
        const auto m = ready.match(QString::fromStdString(seen));
        if (m.hasMatch()) {
            ex->drain = std::thread(drain, ex);
            return m.captured(1).toInt();
        }
        seen.clear();
    }
    ex->drain = std::thread(drain, ex);
    end(ex);
    std::lock_guard lock(ex->mutex);
    failure = "tramelo-exchange did not report its port: " + seen + ex->errText;
    return 0;
}

void endAll()
{
    std::map<int, std::shared_ptr<Exchange>> all;
    {
        std::lock_guard lock(g_mutex);
        all.swap(g_exchanges);
    }
    for (auto &[id, ex] : all)
        end(ex);
}

httplib::Server *g_server = nullptr;

void onSignal(int)
{
    if (g_server)
        g_server->stop();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tramelo-exchange-launcher EXCHANGE [PORT]\n");
        return 2;
    }
    g_program = argv[1];
    const int port = argc > 2 ? std::atoi(argv[2]) : 0;

    httplib::Server server;
    server.Post("/start", [](const httplib::Request &req, httplib::Response &res) {
        std::vector<std::string> args;
        for (const QString &line : QString::fromStdString(req.body).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            args.push_back(unixPath(line.toStdString()));
        std::shared_ptr<Exchange> ex;
        std::string failure;
        const int exchangePort = start(args, ex, failure);
        if (exchangePort == 0) {
            res.status = 500;
            res.set_content(failure, "text/plain");
            return;
        }
        std::lock_guard lock(g_mutex);
        const int id = g_nextId++;
        g_exchanges[id] = ex;
        res.set_content(std::to_string(id) + " " + std::to_string(exchangePort), "text/plain");
    });
    server.Post("/stop", [](const httplib::Request &req, httplib::Response &res) {
        std::shared_ptr<Exchange> ex;
        {
            std::lock_guard lock(g_mutex);
            const auto it = g_exchanges.find(std::atoi(req.body.c_str()));
            if (it != g_exchanges.end()) {
                ex = it->second;
                g_exchanges.erase(it);
            }
        }
        if (ex)
            end(ex);
        res.set_content("stopped", "text/plain");
    });
    server.Post("/stderr", [](const httplib::Request &req, httplib::Response &res) {
        std::shared_ptr<Exchange> ex;
        {
            std::lock_guard lock(g_mutex);
            const auto it = g_exchanges.find(std::atoi(req.body.c_str()));
            if (it != g_exchanges.end())
                ex = it->second;
        }
        std::string text;
        if (ex) {
            std::lock_guard lock(ex->mutex);
            text = ex->errText;
        }
        res.set_content(text, "text/plain");
    });

    const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                               : server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) {
        std::fprintf(stderr, "tramelo-exchange-launcher: cannot listen\n");
        return 1;
    }
    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("listening on http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    server.listen_after_bind();
    endAll();
    return 0;
}
