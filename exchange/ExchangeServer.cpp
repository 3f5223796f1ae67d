/*
 * Serves SOAP services over HTTP through cpp-httplib. The constructor sets timeouts, a body limit,
 * a growing thread pool and the routes: three /__test/ routes for the test control, open only to
 * loopback peers, and a catch-all POST that reads the body, picks the first service whose path and
 * SOAPAction match, and hands the request to dispatch. dispatch records the request, looks up a
 * fault plan under m_faultMutex, and then either fakes a failure or calls the service's handle.
 * RpcService maps a SOAP method name to its registered handler and turns exceptions into SOAP
 * faults. bind must come before run, and stop also cuts short a stall in progress.
 */
#include "exchange/ExchangeServer.h"

#include "platform/TcpSocket.h"
#include "platform/ZlibInflate.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <thread>

namespace tramelo::exchange {

// ---------------------------------------------------------------- RpcService

RpcService::RpcService(QString name, QString ns, QStringList paths)
    : m_name(std::move(name)), m_ns(std::move(ns)), m_paths(std::move(paths))
{
    // The namespace is always an accepted action; addAcceptedAction appends more.
    m_actions.append(m_ns);
}

void RpcService::on(const QString &method, Handler handler)
{
    // Keys are stored lower-cased, and registering the same name again replaces the earlier
    // handler.
    m_handlers.insert(method.toLower(), std::move(handler));
}

void RpcService::onRefusable(const QString &method, Handler handler)
{
    m_refusable.append(method.toLower());
    on(method, std::move(handler));
}

// A request without SOAPAction matches any RpcService, so among services that share a path the one
// added first wins. Both the part before '#' and the whole action are compared: "urn:X#Load"
// matches the namespace "urn:X" through its prefix.
bool RpcService::accepts(const ServiceRequest &request) const
{
    if (request.soapAction.isEmpty())
        return true;
    const QString prefix = request.soapAction.section(QLatin1Char('#'), 0, 0);
    for (const QString &a : m_actions) {
        if (prefix.compare(a, Qt::CaseInsensitive) == 0 || request.soapAction.compare(a, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ServiceReply RpcService::handle(const ServiceRequest &request)
{
    ServiceReply reply;
    try {
        const SoapMessage message = SoapCodec::read(request.body);
        const QString method = message.methodName.toLower();
        const auto it = m_handlers.constFind(method);
        if (it == m_handlers.cend())
            throw ServiceFault(QStringLiteral("Method %1 is not implemented by %2").arg(message.methodName, m_name),
                               {}, QStringLiteral("SOAP-ENV:Client"));
        // The refusal is checked only after the method is found, so an unknown method still gets a
        // Client fault under a refuse plan; refusable methods see the reason in raw.refusal
        // instead.
        if (request.refusal && !m_refusable.contains(method))
            throw ServiceFault(*request.refusal);
        reply.body = SoapCodec::writeResponse(m_ns, message.methodName, it.value()(message, request), m_style);
    } catch (const ServiceFault &f) {
        reply.status = 500;
        reply.body = SoapCodec::writeFault(f.faultCode(), f.message(), f.detailClass(), m_style);
    } catch (const SoapParseError &e) {
        reply.status = 500;
        reply.body = SoapCodec::writeFault(QStringLiteral("SOAP-ENV:Client"), e.message(), {}, m_style);
    } catch (const Error &e) {
        reply.status = 500;
        reply.body = SoapCodec::writeFault(QStringLiteral("SOAP-ENV:Server"), e.message(), {}, m_style);
    } catch (const std::exception &e) {
        reply.status = 500;
        reply.body = SoapCodec::writeFault(QStringLiteral("SOAP-ENV:Server"), QString::fromUtf8(e.what()), {}, m_style);
    }
    return reply;
}

// ------------------------------------------------------------ ExchangeServer

namespace {

// Accepts any address beginning "127.", the whole IPv4 loopback block, but an IPv4-mapped address
// only when it is exactly 127.0.0.1.
bool isLoopback(const std::string &address)
{
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1"
        || address.rfind("127.", 0) == 0;
}

// Unknown text sets *ok to false and returns None, which the fault route answers with 400.
FaultPlan::Mode modeFromText(const std::string &text, bool *ok)
{
    *ok = true;
    if (text == "status")
        return FaultPlan::Mode::Status;
    if (text == "refuse")
        return FaultPlan::Mode::Refuse;
    if (text == "stall")
        return FaultPlan::Mode::Stall;
    if (text == "reset")
        return FaultPlan::Mode::Reset;
    if (text == "commit-reset")
        return FaultPlan::Mode::CommitReset;
    if (text == "commit-stall")
        return FaultPlan::Mode::CommitStall;
    if (text == "none")
        return FaultPlan::Mode::None;
    *ok = false;
    return FaultPlan::Mode::None;
}

// 64 MiB, used both as the library's limit for declared lengths and as the cap on chunked bodies
// counted by hand.
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;

// Shuts the connection of one request down in both directions, so that the
// client gets no byte of the reply. The HTTP library does not hand its
// handlers the socket: the platform layer finds it by its two ends.
void shutDownConnection(const httplib::Request &req)
{
    TcpSocket::shutDownConnection(req.local_addr, req.local_port, req.remote_addr, req.remote_port);
}

// One thread per open connection up to a cap: idle or slow clients hold their
// own thread instead of queueing every later caller behind them.
class GrowingPool : public httplib::TaskQueue {
public:
    // Threads are only ever added until shutdown, never retired, so the pool grows up to
    // maxThreads and stays that size.
    explicit GrowingPool(size_t maxThreads) : m_max(maxThreads) {}

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        // A thread starts only when queued jobs outnumber idle workers. With 2 idle workers, the
        // job that makes the queue 3 long starts a third thread; once m_max threads exist, jobs
        // wait in the queue.
        if (m_jobs.size() > m_idle && m_threads.size() < m_max)
            m_threads.emplace_back([this] { work(); });
        m_cond.notify_one();
    }

    // Workers leave only when the queue is empty, so jobs already queued still run; join waits for
    // them and for running jobs.
    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_shutdown = true;
        }
        m_cond.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_mutex);
                // Idle workers are counted so that enqueue can tell whether a new thread is
                // needed.
                ++m_idle;
                m_cond.wait(lock, [this] { return !m_jobs.empty() || m_shutdown; });
                --m_idle;
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            fn();
        }
    }

    const size_t m_max;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_shutdown = false;
};

} // namespace

ExchangeServer::ExchangeServer(Database &db, ServerOptions options)
    : m_db(db), m_options(std::move(options)), m_http(std::make_unique<httplib::Server>())
{
    // Connections that neither send nor take data for 30 seconds are dropped.
    m_http->set_read_timeout(30, 0);
    m_http->set_write_timeout(30, 0);
    // Length-framed bodies; chunked ones are counted as they are read below.
    m_http->set_payload_max_length(kMaxBodyBytes);
    m_http->new_task_queue = [] { return new GrowingPool(512); };
    // The library's default also sets SO_REUSEPORT, with which a second
    // exchange would share a port in use instead of failing to bind.
    m_http->set_socket_options([this](socket_t sock) {
        // Keeps the listening socket handle so widenBacklog can re-listen on it once bound.
        TcpSocket::setServerOptions(std::intptr_t(sock));
        m_listenSocket = std::intptr_t(sock);
    });

    m_http->Post("/__test/fault", [this](const httplib::Request &req, httplib::Response &res) {
        // Without the test control, or for a peer that is not loopback, the route answers 404 as
        // if it did not exist.
        if (!m_options.testControl || !isLoopback(req.remote_addr)) {
            res.status = 404;
            return;
        }
        const QString service = QString::fromStdString(req.get_param_value("service"));
        bool ok = false;
        FaultPlan plan;
        plan.mode = modeFromText(req.get_param_value("mode"), &ok);
        // this->service is needed because the local QString named service hides the member
        // function.
        if (!ok || service.isEmpty() || !this->service(service)) {
            res.status = 400;
            res.set_content("unknown service or mode\n", "text/plain");
            return;
        }
        if (req.has_param("status"))
            plan.status = std::stoi(req.get_param_value("status"));
        // count is how many matching requests the plan affects; with count=2 it is dropped after
        // the second, and -1 keeps it until reset.
        if (req.has_param("count"))
            plan.remaining = std::stoi(req.get_param_value("count"));
        if (req.has_param("reason"))
            plan.reason = QString::fromStdString(req.get_param_value("reason"));
        if (req.has_param("stall_ms"))
            plan.stallMs = std::stoi(req.get_param_value("stall_ms"));
        if (req.has_param("operation"))
            plan.operation = QString::fromStdString(req.get_param_value("operation"));
        // A new plan replaces any earlier one for the service, and mode "none" removes it.
        setFault(service, plan);
        res.set_content("ok\n", "text/plain");
    });
    m_http->Post("/__test/reset", [this](const httplib::Request &req, httplib::Response &res) {
        if (!m_options.testControl || !isLoopback(req.remote_addr)) {
            res.status = 404;
            return;
        }
        // Also discards the recorded requests.
        clearFaults();
        res.set_content("ok\n", "text/plain");
    });
    m_http->Get("/__test/requests", [this](const httplib::Request &req, httplib::Response &res) {
        if (!m_options.testControl || !isLoopback(req.remote_addr)) {
            res.status = 404;
            return;
        }
        QJsonArray list;
        // An absent or empty service parameter lists all recorded requests.
        for (const RecordedRequest &r : recordedRequests(QString::fromStdString(req.get_param_value("service")))) {
            list.append(QJsonObject{{QStringLiteral("service"), r.service},
                                    {QStringLiteral("path"), r.path},
                                    {QStringLiteral("soapAction"), r.soapAction},
                                    {QStringLiteral("body"), QString::fromUtf8(r.body)}});
        }
        const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
        res.set_content(json.constData(), size_t(json.size()), "application/json");
    });

    // The test-control paths above take their small bodies the ordinary way.
    m_http->Post("^(?!/__test/).*", [this](const httplib::Request &req, httplib::Response &res,
                                          const httplib::ContentReader &readContent) {
        // The body is read here rather than by the library so that a chunked body of unknown
        // length can be capped too.
        std::string body;
        bool tooLarge = false;
        const bool read = readContent([&](const char *data, size_t length) {
            // Returning false stops reading, and the reply closes the connection because the rest
            // of the body is left unread.
            if (body.size() + length > kMaxBodyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        if (tooLarge || !read) {
            // The library sets 413 itself for a declared length over the limit.
            res.status = tooLarge || res.status == 413 ? 413 : 400;
            res.set_header("Connection", "close");
            return;
        }
        ServiceRequest request;
        request.path = QString::fromStdString(req.path);
        request.soapAction = QString::fromStdString(req.get_header_value("SOAPAction")).trimmed();
        // SOAPAction usually arrives quoted; only one pair of surrounding quotes is stripped, so
        // "\"urn:X#Load\"" becomes urn:X#Load.
        if (request.soapAction.size() >= 2 && request.soapAction.startsWith(QLatin1Char('"'))
            && request.soapAction.endsWith(QLatin1Char('"')))
            request.soapAction = request.soapAction.mid(1, request.soapAction.size() - 2);
        request.body = QByteArray(body.data(), qsizetype(body.size()));
        request.remoteAddress = QString::fromStdString(req.remote_addr);

        SoapService *target = nullptr;
        // Services are tried in the order they were added; the first whose paths include the
        // request path (case ignored) and that accepts the request wins.
        for (const auto &s : m_services) {
            if (s->paths().contains(request.path, Qt::CaseInsensitive) && s->accepts(request)) {
                target = s.get();
                break;
            }
        }
        if (!target) {
            res.status = 404;
            res.set_content("Not Found\n", "text/plain");
            return;
        }
        Break broken = Break::None;
        ServiceReply reply = dispatch(*target, request, &broken);
        // The service has already run; shutting the socket down keeps every byte of its reply from
        // the client, and Connection: close stops the library from reusing the connection.
        if (broken == Break::Silently) {
            shutDownConnection(req);
            res.set_header("Connection", "close");
            return;
        }
        if (broken == Break::MidReply) {
            // Promise a body and break off after a few bytes: the client sees
            // the connection dropped mid-reply.
            const size_t promised = 4096;
            // Promises 4096 bytes, writes 5 and returns false, which makes the library abort the
            // reply, so the client gets a truncated body.
            res.set_content_provider(promised, "text/xml", [](size_t offset, size_t, httplib::DataSink &sink) {
                if (offset == 0)
                    sink.write("<?xml", 5);
                return false;
            });
            return;
        }
        // With the default threshold of 4096, a 5000-byte reply is compressed and a 4096-byte one
        // is not; a negative threshold turns compression off.
        if (target->compressesReplies() && m_options.compressThreshold >= 0
            && reply.body.size() > m_options.compressThreshold)
            reply.body = deflateZlib(reply.body);
        res.status = reply.status;
        res.set_content(reply.body.constData(), size_t(reply.body.size()), reply.contentType.constData());
    });
}

ExchangeServer::~ExchangeServer()
{
    stop();
}

// Not locked: the request handler walks m_services without a lock, so every service is added
// before run.
void ExchangeServer::addService(std::unique_ptr<SoapService> service)
{
    m_services.push_back(std::move(service));
}

// Name comparison ignores case; the first match is returned, and nullptr when none matches.
SoapService *ExchangeServer::service(const QString &name) const
{
    for (const auto &s : m_services) {
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    }
    return nullptr;
}

void ExchangeServer::widenBacklog()
{
    // The library listens with a backlog of 5: a burst of clients would see
    // their connections dropped and retried seconds later. Listening again
    // on the bound socket widens the queue.
    if (m_listenSocket >= 0)
        TcpSocket::widenListenQueue(m_listenSocket);
}

// Port 0 lets the library pick a free port and report it; the backlog is widened only after a
// successful bind.
bool ExchangeServer::bind(QString *error)
{
    const std::string host = m_options.host.toStdString();
    if (m_options.port == 0) {
        m_port = m_http->bind_to_any_port(host);
        if (m_port < 0) {
            m_port = 0;
            *error = QStringLiteral("cannot listen on %1: no free port").arg(m_options.host);
            return false;
        }
        widenBacklog();
        return true;
    }
    if (!m_http->bind_to_port(host, m_options.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: the address is in use or not available")
                     .arg(m_options.host)
                     .arg(m_options.port);
        return false;
    }
    m_port = m_options.port;
    widenBacklog();
    return true;
}

QString ExchangeServer::baseAddress() const
{
    QString host = m_options.host;
    if (host.isEmpty() || host == QLatin1String("0.0.0.0"))
        host = QStringLiteral("127.0.0.1");
    else if (host == QLatin1String("::"))
        host = QStringLiteral("::1");
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

void ExchangeServer::run()
{
    // Blocks the calling thread in the accept loop until stop.
    m_http->listen_after_bind();
}

void ExchangeServer::stop()
{
    // m_stopping is set first, so a holdFor in progress returns within about 20 ms.
    m_stopping = true;
    if (m_http)
        m_http->stop();
}

// Keys are lower-cased so takeFault finds a plan whatever the case of the name.
void ExchangeServer::setFault(const QString &service, const FaultPlan &plan)
{
    std::lock_guard lock(m_faultMutex);
    if (plan.mode == FaultPlan::Mode::None)
        m_faults.remove(service.toLower());
    else
        m_faults.insert(service.toLower(), plan);
}

void ExchangeServer::clearFaults()
{
    std::lock_guard lock(m_faultMutex);
    m_faults.clear();
    m_recorded.clear();
}

QList<ExchangeServer::RecordedRequest> ExchangeServer::recordedRequests(const QString &service) const
{
    std::lock_guard lock(m_faultMutex);
    if (service.isEmpty())
        return m_recorded;
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_recorded) {
        if (r.service.compare(service, Qt::CaseInsensitive) == 0)
            out.append(r);
    }
    return out;
}

void ExchangeServer::holdFor(int ms) const
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms; zero or a negative ms returns at once.
    while (timer.elapsed() < ms && !m_stopping)
        QThread::msleep(20);
}

// Returns a copy. remaining counts down only from a positive value: 1 removes the plan after one
// use, and -1 or 0 leave it in place until reset or replaced. A plan limited to an operation is
// neither applied nor used up by calls of other operations.
std::optional<FaultPlan> ExchangeServer::takeFault(const QString &service, const QString &operation)
{
    std::lock_guard lock(m_faultMutex);
    const auto it = m_faults.find(service.toLower());
    if (it == m_faults.end())
        return std::nullopt;
    if (!it->operation.isEmpty() && it->operation.compare(operation, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    FaultPlan plan = it.value();
    if (it->remaining > 0 && --it->remaining == 0)
        m_faults.erase(it);
    return plan;
}

ServiceReply ExchangeServer::dispatch(SoapService &service, const ServiceRequest &request, Break *breakConnection)
{
    // Only the last 500 requests are kept, the oldest dropped first.
    if (m_options.testControl) {
        std::lock_guard lock(m_faultMutex);
        m_recorded.append({service.name(), request.path, request.soapAction, request.body});
        if (m_recorded.size() > 500)
            m_recorded.removeFirst();
    }
    ServiceRequest effective = request;
    // The operation: the first element under the envelope's Body.
    static const QRegularExpression methodPattern(QStringLiteral("<(?:[\\w.-]+:)?Body\\b[^>]*>\\s*<(?:[\\w.-]+:)?([\\w.-]+)"));
    // Only the first 4096 bytes are searched: "<soap:Body><ns:Load ...>" yields Load. Without a
    // Body element the operation is empty, and only plans without an operation apply.
    const QString operation = methodPattern.match(QString::fromUtf8(request.body.left(4096))).captured(1);
    if (const auto plan = takeFault(service.name(), operation)) {
        // Status and Reset answer without calling the service, the two Commit modes call it and
        // then break or delay the reply, and Stall and Refuse fall through to the normal call
        // below.
        switch (plan->mode) {
        case FaultPlan::Mode::Status: {
            ServiceReply reply;
            reply.status = plan->status;
            reply.contentType = "text/html";
            reply.body = QByteArray("<html><body>Error ") + QByteArray::number(plan->status) + "</body></html>";
            return reply;
        }
        case FaultPlan::Mode::Reset:
            *breakConnection = Break::MidReply;
            return {};
        case FaultPlan::Mode::Stall:
            // Stall holds the request before the service runs, unlike CommitStall, which runs the
            // service first and then holds its reply.
            holdFor(plan->stallMs);
            break;
        case FaultPlan::Mode::CommitReset: {
            ServiceReply reply = service.handle(effective);
            *breakConnection = Break::Silently;
            return reply;
        }
        case FaultPlan::Mode::CommitStall: {
            ServiceReply reply = service.handle(effective);
            holdFor(plan->stallMs);
            return reply;
        }
        case FaultPlan::Mode::Refuse:
            // The change goes to the copy, so the request recorded above keeps no refusal.
            effective.refusal = plan->reason;
            break;
        case FaultPlan::Mode::None:
            break;
        }
    }
    return service.handle(effective);
}

} // namespace tramelo::exchange
