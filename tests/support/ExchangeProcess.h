#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace tramelo::test {

// The real tramelo-exchange, started on a free loopback port with an
// in-memory database, and stopped when the object goes. Under Wine it is the
// Linux build's, started by the exchange launcher (support/ExchangeLauncher.h).
class ExchangeProcess {
public:
    explicit ExchangeProcess(const QStringList &extraArgs = {});
    ~ExchangeProcess();
    // Ends the process (by its id, through QProcess); safe to repeat.
    void stop();
    // Ends every exchange still running. The test mains call it while the
    // application object still exists: an exchange kept in a function-level
    // static is destroyed only after it, too late for QProcess to end it.
    static void stopAll();
    ExchangeProcess(const ExchangeProcess &) = delete;
    ExchangeProcess &operator=(const ExchangeProcess &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT", the base address path discovery would give.
    QString baseUrl() const;
    // Everything the process wrote to stderr so far.
    QString errorOutput();

    // Test control (the exchange must be started with "--test-control").
    // mode: status, refuse, stall, reset, commit-reset, commit-stall or none;
    // extra: operation (only its calls), status, count, reason, stall_ms.
    void setFault(const QString &service, const QString &mode, const QMap<QString, QString> &extra = {});
    // Clears faults and the recorded requests.
    void resetControl();
    struct Request {
        QString path;
        QString soapAction;
        QByteArray body;
    };
    // Requests the exchange received for a service (all when empty), oldest first.
    QList<Request> requests(const QString &service = {});

private:
    std::unique_ptr<QProcess> m_process;
    int m_launchedId = -1; // started by the exchange launcher
    int m_port = 0;
};

// One exchange shared by all tests of a test program that only read from it.
ExchangeProcess &sharedExchange();

// Path of a program built beside the tests (tramelo-cli, tramelo-exchange ...).
QString binaryPath(const QString &name);

// Text of a file under tests/data.
QByteArray testData(const QString &relativePath);

} // namespace tramelo::test
