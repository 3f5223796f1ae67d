/*
 * Ends a started program at once through QProcess::kill, with no close request.
 */
#include "support/ProgramRun.h"

#include <QProcess>

namespace tramelo::test {

void stopProgram(QProcess &process)
{
    process.kill();
}

} // namespace tramelo::test
