#include "platform/ProcessSetup.h"

#include <QByteArray>

#include <cstdlib>

#include <windows.h>

namespace tramelo {

void prepareProcess()
{
    // Read by Qt once, at the first pattern it compiles; a value given from
    // outside is kept.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

void endProcessAtOnce()
{
    TerminateProcess(GetCurrentProcess(), DWORD(STATUS_CONTROL_C_EXIT));
    std::abort(); // not reached
}

} // namespace tramelo
