/*
 * Remembers the way and user name of the last successful login in the user's native-format
 * settings and reads them back. One table maps each way to a fixed text name and is used in both
 * directions, writing and reading.
 */
#include "login/LoginMemory.h"

#include <QSettings>

namespace tramelo {

namespace {

const QString kWayKey = QStringLiteral("Login/Way");
const QString kUserNameKey = QStringLiteral("Login/UserName");

struct WayName {
    RememberedLogin::Way way;
    const char *name;
};
// None has no entry: it is never written, and a stored text that is missing or unknown reads back
// as None.
constexpr WayName kWayNames[] = {
    {RememberedLogin::Signature, "signature"},
    {RememberedLogin::IDCard, "idcard"},
    {RememberedLogin::Password, "password"},
};

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tramelo"), QStringLiteral("tramelo"));
}

} // namespace

RememberedLogin loadRememberedLogin()
{
    const QSettings settings = userSettings();
    RememberedLogin r;
    const QString way = settings.value(kWayKey).toString();
    for (const WayName &w : kWayNames) {
        // The comparison is exact and case-sensitive; a name that matches nothing leaves the
        // default None.
        if (way == QLatin1String(w.name))
            r.way = w.way;
    }
    r.userName = settings.value(kUserNameKey).toString();
    return r;
}

void rememberLogin(RememberedLogin::Way way, const QString &userName)
{
    QSettings settings = userSettings();
    for (const WayName &w : kWayNames) {
        if (w.way == way)
            settings.setValue(kWayKey, QString::fromLatin1(w.name));
    }
    // The way is written for each of the three named ways, but only a password login overwrites
    // the stored user name.
    if (way == RememberedLogin::Password)
        settings.setValue(kUserNameKey, userName);
}

} // namespace tramelo
