/*
 * Redirects the user's application-data variables to a test folder, first saving each variable's
 * set state and value, and on destruction puts each back or unsets it.
 */
#include "support/UserDataHome.h"

#include <QDir>
#include <QFile>

namespace tramelo::test {

namespace {

#ifdef _WIN32
const char *const kVariables[] = {"APPDATA", "LOCALAPPDATA"};
#else
const char *const kVariables[] = {"XDG_DATA_HOME"};
#endif

} // namespace

UserDataHomeScope::UserDataHomeScope(const QString &folder)
{
    for (const char *name : kVariables) {
        m_saved.push_back({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
        // The path goes in with native separators and the file-name encoding, the way the platform
        // writes its own paths.
        qputenv(name, QFile::encodeName(QDir::toNativeSeparators(folder)));
    }
}

UserDataHomeScope::~UserDataHomeScope()
{
    for (const auto &[name, value] : m_saved) {
        if (value.first)
            qputenv(name, value.second);
        else
            qunsetenv(name);
    }
}

} // namespace tramelo::test
