/*
 * Answers each folder query from Qt's standard paths, so roaming and local data are one folder and
 * both program folders share one path. Program names get no suffix, and paths reach the standard
 * library as bytes in the file-name encoding.
 */
#include "platform/UserFolders.h"

#include <QFile>
#include <QStandardPaths>

namespace tramelo::UserFolders {

QString roamingAppData()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString localAppData()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString programRoamingData()
{
    return roamingAppData() + QStringLiteral("/tramelo");
}

QString programLocalData()
{
    return localAppData() + QStringLiteral("/tramelo");
}

QString executableName(const QString &base)
{
    return base;
}

std::filesystem::path fsPath(const QString &path)
{
    // QFile::encodeName gives the bytes the file system expects for this name.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace tramelo::UserFolders
