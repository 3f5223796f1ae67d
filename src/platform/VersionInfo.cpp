/*
 * Builds the program's version record once, from compile-time definitions, and returns that same
 * instance on every call.
 */
#include "platform/VersionInfo.h"

namespace tramelo {

const VersionInfo &VersionInfo::program()
{
    // 0419 Russian, 04E3 Windows-1251.
    static const VersionInfo info{QStringLiteral(TRAMELO_FILE_VERSION), QStringLiteral(TRAMELO_INTERNAL_NAME),
                                  QStringLiteral("041904E3")};
    return info;
}

} // namespace tramelo
