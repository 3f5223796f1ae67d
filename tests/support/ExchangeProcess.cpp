#include "support/ExchangeProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace tramelo::test {

QString binaryPath(const QString &name)
{
    return QStringLiteral(TRAMELO_BIN_DIR) + QLatin1Char('/') + name;
}

QByteArray testData(const QString &relativePath)
{
    QFile f(QStringLiteral(TRAMELO_TEST_DATA) + QLatin1Char('/') + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing test data: " + relativePath.toStdString());
    return f.readAll();
}

ExchangeProcess::ExchangeProcess(const QStringList &extraArgs) : m_process(std::make_unique<QProcess>())
{
    QStringList args = {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                        QStringLiteral(":memory:")};
    args += extraArgs;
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
    while (timer.elapsed() < 20000) {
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
    const QString err = QString::fromUtf8(m_process->readAllStandardError());
    m_process->kill();
    m_process->waitForFinished(5000);
    throw std::runtime_error("tramelo-exchange did not report its port: " + seen.toStdString() + err.toStdString());
}

ExchangeProcess::~ExchangeProcess()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

QString ExchangeProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString ExchangeProcess::errorOutput()
{
    return QString::fromUtf8(m_process->readAllStandardError());
}

ExchangeProcess &sharedExchange()
{
    static ExchangeProcess exchange;
    return exchange;
}

} // namespace tramelo::test
