/*
 * On Linux nothing needs preparing, and ending at once means raising SIGKILL against itself.
 */
#include "platform/ProcessSetup.h"

#include <csignal>
#include <cstdlib>

namespace tramelo {

void prepareProcess()
{
}

void endProcessAtOnce()
{
    std::raise(SIGKILL);
    std::abort(); // not reached
}

} // namespace tramelo
