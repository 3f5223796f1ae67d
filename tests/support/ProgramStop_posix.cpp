/*
 * Stops a started program through QProcess::terminate, which sends SIGTERM here.
 */
#include "support/ProgramRun.h"

#include <QProcess>

namespace tramelo::test {

void stopProgram(QProcess &process)
{
    process.terminate();
}

} // namespace tramelo::test
