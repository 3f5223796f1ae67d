/*
 * Starts and drives the tramelo-exchange for tests. Each ExchangeProcess joins a mutex-guarded
 * list, then either asks the launcher for an exchange or runs the binary itself and reads its
 * stdout until the listening address gives the port. stop ends whichever kind it has; the
 * destructor leaves the list before stopping, and stopAll stops everything still listed. Test
 * control goes to /__test/ paths on baseUrl: faults and reset are posted as form data, and
 * recorded requests are fetched with a libcurl GET as a JSON array.
 */
#include "support/ExchangeProcess.h"

#include "support/ExchangeLauncher.h"
#include "support/ProgramRun.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/HttpTransport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <curl/curl.h>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace tramelo::test {

QString binaryPath(const QString &name)
{
    // TRAMELO_BIN_DIR and TRAMELO_TEST_DATA are paths fixed at build time.
    return QStringLiteral(TRAMELO_BIN_DIR) + QLatin1Char('/') + name;
}

QByteArray testData(const QString &relativePath)
{
    QFile f(QStringLiteral(TRAMELO_TEST_DATA) + QLatin1Char('/') + relativePath);
    // Throws rather than returning empty text, so a missing data file fails the test loudly.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing test data: " + relativePath.toStdString());
    return f.readAll();
}

namespace {

// Both are function-local statics, built on first use.
std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<ExchangeProcess *> &registry()
{
    static std::vector<ExchangeProcess *> r;
    return r;
}

} // namespace

ExchangeProcess::ExchangeProcess(const QStringList &extraArgs) : m_process(std::make_unique<QProcess>())
{
    {
        const std::lock_guard lock(registryMutex());
        registry().push_back(this);
    }
    // Port 0 lets the system pick a free port, which is read back from the exchange's output or
    // the launcher's reply.
    QStringList args = {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                        QStringLiteral(":memory:")};
    args += extraArgs;
    if (exchangeLauncherInUse()) {
        QString error;
        // In this branch m_process stays an unstarted QProcess, and stop and errorOutput go
        // through the launcher id instead.
        m_launchedId = launchExchange(args, &m_port, &error);
        if (m_launchedId < 0)
            throw std::runtime_error("tramelo-exchange did not start: " + error.toStdString());
        return;
    }
    m_process->setProgram(binaryPath(QStringLiteral("tramelo-exchange")));
    m_process->setArguments(args);
    m_process->start();
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("tramelo-exchange did not start");

    // The exchange prints its address once it listens.
    static const QRegularExpression ready(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    // Waits up to 20 s in total, in 200 ms reads, and gives up early once the process has exited.
    while (timer.elapsed() < 20000) {
        // canReadLine is checked first because lines already buffered would not raise another
        // readyRead.
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(200)) {
            if (m_process->state() == QProcess::NotRunning)
                break;
            continue;
        }
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine());
            seen += line.toUtf8();
            const auto match = ready.match(line);
            if (match.hasMatch()) {
                m_port = match.captured(1).toInt();
                return;
            }
        }
    }
    // On failure, the stdout seen and the stderr both go into the exception, after the process is
    // killed.
    const QString err = QString::fromUtf8(m_process->readAllStandardError());
    m_process->kill();
    m_process->waitForFinished(5000);
    throw std::runtime_error("tramelo-exchange did not report its port: " + seen.toStdString() + err.toStdString());
}


ExchangeProcess::~ExchangeProcess()
{
    {
        const std::lock_guard lock(registryMutex());
        auto &r = registry();
        r.erase(std::remove(r.begin(), r.end(), this), r.end());
    }
    stop();
}

void ExchangeProcess::stop()
{
    if (m_launchedId >= 0) {
        // std::exchange sets the id to -1 before the call. A second stop then reaches the process
        // branch, where the unstarted QProcess is NotRunning, so nothing happens.
        stopLaunchedExchange(std::exchange(m_launchedId, -1));
        return;
    }
    if (m_process && m_process->state() != QProcess::NotRunning) {
        stopProgram(*m_process);
        // If the process has not ended after 5 s, it is killed.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

void ExchangeProcess::stopAll()
{
    std::vector<ExchangeProcess *> running;
    {
        const std::lock_guard lock(registryMutex());
        // The list is copied under the lock and each stop runs outside it.
        running = registry();
    }
    for (ExchangeProcess *p : running)
        p->stop();
}

QString ExchangeProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString ExchangeProcess::errorOutput()
{
    if (m_launchedId >= 0)
        return launchedExchangeErrors(m_launchedId);
    // readAllStandardError drains QProcess's buffer, so a later call returns only text written
    // since.
    return QString::fromUtf8(m_process->readAllStandardError());
}

namespace {

// A libcurl write callback must report every byte as consumed, or the transfer is aborted.
size_t collect(char *data, size_t size, size_t n, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * n));
    return size * n;
}

QByteArray httpGet(const QString &url)
{
    CURL *curl = curl_easy_init();
    QByteArray body;
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // "*" bypasses any proxy for every host, so the loopback request goes direct.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Only transport failures throw; an HTTP error status still returns its body.
    if (rc != CURLE_OK)
        throw std::runtime_error("test control unreachable: " + url.toStdString());
    return body;
}

QByteArray control(const QString &url, const QByteArray &body)
{
    const HttpReply r = HttpTransport::post(url, body, {{"Content-Type", "application/x-www-form-urlencoded"}}, HttpSettings{});
    // Unlike httpGet, any status other than 200 throws here.
    if (r.status != 200)
        throw std::runtime_error("test control refused: " + url.toStdString() + " " + r.body.toStdString());
    return r.body;
}

} // namespace

void ExchangeProcess::setFault(const QString &service, const QString &mode, const QMap<QString, QString> &extra)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("service"), service);
    q.addQueryItem(QStringLiteral("mode"), mode);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        q.addQueryItem(it.key(), it.value());
    control(baseUrl() + QStringLiteral("/__test/fault"), q.toString(QUrl::FullyEncoded).toUtf8());
}

void ExchangeProcess::resetControl()
{
    control(baseUrl() + QStringLiteral("/__test/reset"), QByteArray());
}

QList<ExchangeProcess::Request> ExchangeProcess::requests(const QString &service)
{
    // An empty service gives "service=", which the header documents as all requests.
    const QByteArray json = httpGet(baseUrl() + QStringLiteral("/__test/requests?service=") + QString::fromUtf8(QUrl::toPercentEncoding(service)));
    QList<Request> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = v.toObject();
        // Missing keys read as empty strings.
        out.append({o.value(QStringLiteral("path")).toString(), o.value(QStringLiteral("soapAction")).toString(),
                    o.value(QStringLiteral("body")).toString().toUtf8()});
    }
    return out;
}

ExchangeProcess &sharedExchange()
{
    // Started on the first call and destroyed only at program exit, which is why the test mains
    // call stopAll.
    static ExchangeProcess exchange;
    return exchange;
}

} // namespace tramelo::test
