#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace tramelo::test {

// Points the user's application-data folders at a folder of the test for the
// life of the object: XDG_DATA_HOME on Linux, APPDATA and LOCALAPPDATA on
// Windows (see platform/UserFolders.h).
class UserDataHomeScope {
public:
    explicit UserDataHomeScope(const QString &folder);
    ~UserDataHomeScope();
    UserDataHomeScope(const UserDataHomeScope &) = delete;
    UserDataHomeScope &operator=(const UserDataHomeScope &) = delete;

private:
    std::vector<std::pair<const char *, std::pair<bool, QByteArray>>> m_saved;
};

} // namespace tramelo::test
