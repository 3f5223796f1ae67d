#pragma once

#include <QString>

#include <filesystem>

namespace tramelo::UserFolders {

// The user's folders by the platform's conventions; "/" separators, no
// trailing one; empty when the system names none.

// Application data that follows the user from machine to machine: the XDG
// data home (~/.local/share) on Linux, %APPDATA% on Windows.
QString roamingAppData();
// Application data that stays on this machine: the XDG data home on Linux,
// %LOCALAPPDATA% on Windows.
QString localAppData();
// The documents folder.
QString documents();

// Tramelo's own folder under each: "<roaming>/tramelo" on Linux,
// "%APPDATA%/Tramelo" on Windows, and the same under the local one.
QString programRoamingData();
QString programLocalData();

// A program file's name as the platform writes it ("Mebrun" on Linux,
// "Mebrun.exe" on Windows).
QString executableName(const QString &base);

// A path for the standard library's file functions (UTF-16 on Windows, the
// file-name encoding elsewhere).
std::filesystem::path fsPath(const QString &path);

} // namespace tramelo::UserFolders
