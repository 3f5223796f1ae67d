/*
 * Adds nothing on Linux; libcurl's own defaults stand unchanged.
 */
#include "platform/SystemNetwork.h"

namespace tramelo {

void applySystemNetworkSettings(CURL *, const QByteArray &, bool)
{
}

} // namespace tramelo
