/*
 * On POSIX systems the UTF-8 console setup needs no work.
 */
#include "platform/ConsoleOutput.h"

namespace tramelo {

void useUtf8ConsoleOutput()
{
}

} // namespace tramelo
