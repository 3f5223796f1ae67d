/*
 * Windows side of proxy discovery. Folders come from the roaming application-data folder, and the
 * default browser is the program the shell associates with a throwaway .htm file. The system proxy
 * is read from the current user's Internet Settings registry key.
 */
#include "discovery/ProxyDiscovery.h"

#include "platform/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <windows.h>
#include <shellapi.h>

namespace tramelo {

namespace {

const wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

} // namespace

QString FirefoxFolder()
{
    const QString appData = UserFolders::roamingAppData();
    // An empty application-data folder gives an empty result rather than a path beginning
    // "/Mozilla".
    return appData.isEmpty() ? QString() : appData + QStringLiteral("/Mozilla/Firefox/");
}

QStringList OperaUserPreferenceFiles()
{
    const QString appData = UserFolders::roamingAppData();
    if (appData.isEmpty())
        return {};
    return {appData + QStringLiteral("/Opera/Opera/operaprefs.ini")};
}

QString GetDefaultBrowserHandler()
{
    // On Windows the handler and the program are the same full path.
    return GetDefaultBrowserProgram();
}

QString GetDefaultBrowserProgram()
{
    // The program the system opens an (empty) ".htm" file with.
    QTemporaryFile page(QDir::tempPath() + QStringLiteral("/tramelo-XXXXXX.htm"));
    // The file must exist for FindExecutableW to look up the association. Closing only releases
    // the handle; the file stays until page is destroyed on return.
    if (!page.open())
        return {};
    page.close();
    wchar_t program[MAX_PATH + 1] = {};
    const auto rc = reinterpret_cast<INT_PTR>(
        FindExecutableW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(page.fileName()).utf16()), nullptr,
                        program));
    // FindExecutableW signals success with a value above 32; anything at or below is an error
    // code.
    if (rc <= 32)
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(program));
}

int GetDefaultBrowserKind()
{
    const QString program = GetDefaultBrowserProgram();
    // Only the file name is classified; for example, "firefox.exe" gives bkFirefox.
    return program.isEmpty() ? bkOther : browserKindFromName(QFileInfo(program).fileName());
}

QString GetSystemProxy()
{
    DWORD enabled = 0;
    DWORD size = sizeof enabled;
    // A missing value, a value of another type, or zero all count as no proxy.
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled, &size)
            != ERROR_SUCCESS
        || enabled == 0)
        return {};
    // A call with no buffer asks only for the size in bytes, terminator included.
    size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyServer", RRF_RT_REG_SZ, nullptr, nullptr, &size)
            != ERROR_SUCCESS
        || size < sizeof(wchar_t))
        return {};
    // For example, a size of 30 bytes gives a buffer of 15 wide characters.
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyServer", RRF_RT_REG_SZ, nullptr, value.data(), &size)
        != ERROR_SUCCESS)
        return {};
    // Cuts the string at its first null, dropping the terminator counted in size.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return QString::fromStdWString(value);
}

} // namespace tramelo
