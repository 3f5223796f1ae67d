#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

namespace tramelo::test {

struct ProgramRun {
    int exitCode = -1; // -1 when it crashed or did not end in time
    QString out;
    QString err;
    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs one of the programs built beside the tests (tramelo-cli,
// tramelo-exchange ...) to its end, feeding it the given input.
ProgramRun runProgram(const QString &name, const QStringList &args, const QByteArray &input = {},
                      int timeoutMs = 30000);

// Asks a started server program to stop as its user would: SIGTERM on Linux.
// On Windows a console program has no window for the close request
// QProcess::terminate() sends, so there it is ended outright.
void stopProgram(QProcess &process);

inline ProgramRun runCli(const QStringList &args, const QByteArray &input = {})
{
    return runProgram(QStringLiteral("tramelo-cli"), args, input);
}

} // namespace tramelo::test
