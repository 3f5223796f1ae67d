#include "platform/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

#include <windows.h>
#include <shlobj.h>

namespace tramelo::UserFolders {

namespace {

// The environment's value when it names a folder (as the system sets it at
// log-on, and as a test sets it), else the system's known folder.
QString folder(const char *variable, const KNOWNFOLDERID &id)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::fromNativeSeparators(value);
    PWSTR path = nullptr;
    QString result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        result = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return result;
}

QString under(const QString &base, const char *name)
{
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

QString roamingAppData()
{
    return folder("APPDATA", FOLDERID_RoamingAppData);
}

QString localAppData()
{
    return folder("LOCALAPPDATA", FOLDERID_LocalAppData);
}

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString programRoamingData()
{
    return under(roamingAppData(), "Tramelo");
}

QString programLocalData()
{
    return under(localAppData(), "Tramelo");
}

QString executableName(const QString &base)
{
    return base + QStringLiteral(".exe");
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdWString());
}

} // namespace tramelo::UserFolders
