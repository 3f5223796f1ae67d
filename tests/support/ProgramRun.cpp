/*
 * Runs a program built beside the tests once, feeding it the input and waiting up to timeoutMs. It
 * returns the exit code and both outputs, or "timed out" in err.
 */
#include "support/ProgramRun.h"

#include "support/ExchangeProcess.h"

#include <QProcess>

namespace tramelo::test {

ProgramRun runProgram(const QString &name, const QStringList &args, const QByteArray &input, int timeoutMs)
{
    QProcess p;
    p.start(binaryPath(name), args);
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin lets a program that reads to end of input finish.
    p.closeWriteChannel();
    ProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("timed out");
        return r;
    }
    // A crash gives -1, so it cannot pass for a normal exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace tramelo::test
