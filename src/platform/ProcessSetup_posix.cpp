#include "platform/ProcessSetup.h"

namespace tramelo {

void prepareProcess()
{
}

} // namespace tramelo
