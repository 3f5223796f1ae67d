#pragma once

#include <QString>

namespace tramelo::store {

// Names this process so that another process can tell later whether it is
// still running: the boot, the process id and its start time (a reused
// process id has another start time).
QString currentProcessIdentity();
// False when the process named is known to have ended (or the computer was
// restarted since); true while it runs or when that cannot be told.
bool processRunning(const QString &identity);

} // namespace tramelo::store
