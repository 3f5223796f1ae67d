#pragma once

#include <QString>

namespace tramelo::store {

// Names this process so that another process can tell later whether it is
// still running: the boot, the process id and its start time (a reused
// process id has another start time). On Windows the creation time alone
// tells boots apart, so the first field is a fixed "windows".
QString currentProcessIdentity();
// False when the process named is known to have ended (or the computer was
// restarted since); true while it runs or when that cannot be told.
bool processRunning(const QString &identity);

// The login name of the user this process runs as.
QString currentUserName();

// Keeps a store file to its user: on Linux the file is created with the
// user's permissions only (SQLite's WAL and shared-memory files take its
// mode) and an existing one loses any group and other bits, never gains any.
// On Windows the user's profile folders already are the user's alone, so
// the file keeps the permissions its folder gives it.
void makeFilePrivate(const QString &path);
// The same for a folder the store has just made (the user's alone on Linux).
void makeFolderPrivate(const QString &path);

} // namespace tramelo::store
