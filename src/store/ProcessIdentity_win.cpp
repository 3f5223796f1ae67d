#include "store/ProcessIdentity.h"

#include <QStringList>

#include <iterator>

#include <windows.h>

namespace tramelo::store {

namespace {

// The process's creation time in 100 ns steps since 1601: unique across
// restarts as well, so no boot identity is needed beside it.
QString creationTimeOf(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return {};
    return QString::number((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

const QString kSystem = QStringLiteral("windows");

} // namespace

QString currentProcessIdentity()
{
    return QStringLiteral("%1:%2:%3")
        .arg(kSystem)
        .arg(quint64(GetCurrentProcessId()))
        .arg(creationTimeOf(GetCurrentProcess()));
}

bool processRunning(const QString &identity)
{
    const QStringList parts = identity.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != kSystem)
        return false;
    bool ok = false;
    const quint64 pid = parts[1].toULongLong(&ok);
    if (!ok || pid == 0 || pid > 0xFFFFFFFFu)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process) {
        // Another user's process (or one of higher rights) exists but cannot
        // be looked at: it may be the owner, so it counts as running.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    // A process that has ended but whose handle someone still holds opens
    // too: it has an exit code and its handle is signalled.
    DWORD exitCode = 0;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0
                       || (GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE);
    const QString created = creationTimeOf(process);
    CloseHandle(process);
    return !ended && !created.isEmpty() && created == parts[2];
}

QString currentUserName()
{
    wchar_t name[257];
    DWORD size = DWORD(std::size(name));
    if (GetUserNameW(name, &size) && size > 1)
        return QString::fromWCharArray(name, int(size - 1)); // the size counts the terminating zero
    return qEnvironmentVariable("USERNAME");
}

void makeFilePrivate(const QString &)
{
}

void makeFolderPrivate(const QString &)
{
}

} // namespace tramelo::store
