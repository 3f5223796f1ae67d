#include "platform/ProcessSetup.h"

#include <QByteArray>

namespace tramelo {

void prepareProcess()
{
    // Read by Qt once, at the first pattern it compiles; a value given from
    // outside is kept.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

} // namespace tramelo
