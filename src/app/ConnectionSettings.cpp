/*
 * Loads connection settings from Tramelo.ini beside the program into the path-discovery component
 * and into process-wide transport defaults. It also maps a connection error's text to a message
 * for the user. The proxy triple is read from one of two files, chosen by AllowSetProxy. The other
 * values have clamped or default fallbacks.
 */
#include "app/ConnectionSettings.h"

#include "discovery/Rovian.h"
#include "platform/AnsiCodePage.h"
#include "platform/HttpTransport.h"
#include "platform/IniFile.h"
#include "remote/DelLotCheck.h"
#include "platform/ZlibInflate.h"
#include "update/UpdateComp.h"

#include <QFileInfo>

#include <algorithm>

namespace tramelo {

QString SettingsFilePath(const QString &exePath)
{
    // Uses the folder of the absolute program path, so the result does not depend on the working
    // directory.
    return QFileInfo(exePath).absolutePath() + QStringLiteral("/Tramelo.ini");
}

void ReadConnectionSettings(const QString &exePath, TRovian &rovian, TUpdateComp &update)
{
    const IniFile ini(SettingsFilePath(exePath));
    const QString section = QStringLiteral("Rovian");
    rovian.setMenuID(ini.readString(section, QStringLiteral("MenuID")));
    const bool allowSetProxy = ini.readBool(section, QStringLiteral("AllowSetProxy"), true);
    rovian.setAllowSetProxy(allowSetProxy);

    // The type is always taken from the file, whatever the design-time value.
    switch (ini.readInteger(section, QStringLiteral("RovianURLType"), 0)) {
    case 1:
        rovian.setRovianURLType(TRovianURLType::plLocal);
        break;
    case 2:
        // For a custom type, RovianURL is a list separated by ';', where '"' quotes an entry that
        // contains a separator.
        rovian.setRovianURLType(TRovianURLType::plCustom);
        rovian.setRovianURL(splitDelimitedText(ini.readString(section, QStringLiteral("RovianURL")),
                                               QLatin1Char(';'), QLatin1Char('"')));
        break;
    default:
        rovian.setRovianURLType(TRovianURLType::plDefault);
        break;
    }

    QString proxy, user, password;
    const auto readProxy = [&](const IniFile &file) {
        proxy = file.readString(QStringLiteral("Proxy"), QStringLiteral("ProxyServer"));
        user = file.readString(QStringLiteral("Proxy"), QStringLiteral("ProxyUser"));
        password = file.readString(QStringLiteral("Proxy"), QStringLiteral("ProxyPassword"));
    };
    // When proxy editing is allowed, the values come only from the update component's per-user
    // file. If that path is empty, all three stay empty and Tramelo.ini is not consulted.
    if (allowSetProxy) {
        const QString perUser = update.GetIniPath(exePath);
        if (!perUser.isEmpty())
            readProxy(IniFile(perUser));
    } else {
        readProxy(ini);
    }
    rovian.setProxy(throughAnsi(proxy));
    rovian.setProxyUserName(throughAnsi(user));
    rovian.setProxyPassword(throughAnsi(password));

    setAllowInvalidCertificatesByDefault(
        ini.readBool(QStringLiteral("Connection"), QStringLiteral("AllowInvalidCertificates"), false));

    // A transfer that moves (almost) nothing for this long is given up.
    const int stallSeconds = ini.readInteger(QStringLiteral("Connection"), QStringLiteral("StallTimeoutSeconds"), 60);
    // The value is clamped to 0 through 86400 seconds and then turned into milliseconds. Example:
    // 90 gives 90000, and -5 gives 0.
    setStallTimeoutMsByDefault(std::clamp(stallSeconds, 0, 24 * 3600) * 1000);

    // The delete check factor must be the exchange's; a missing or unreadable
    // value means the default.
    const auto factor = ParseDelLotCheckFactor(
        ini.readString(QStringLiteral("Connection"), QStringLiteral("DelLotCheckFactor")));
    SetDelLotCheckFactor(factor.value_or(kDefaultDelLotCheckFactor));
    // Compressed replies may inflate to this many MiB; anything more is refused.
    const int maxInflatedMiB = ini.readInteger(QStringLiteral("Connection"), QStringLiteral("MaxInflatedReplyMB"),
                                               int(kDefaultMaxInflatedSize >> 20));
    // Values below 1 are raised to 1 MiB, so inflating can never be capped at zero. The shift
    // turns MiB into bytes: 1 gives 1048576.
    setMaxInflatedSize(qint64(std::max(maxInflatedMiB, 1)) << 20);
}

QString ConnectionFailureText(const QString &errorText)
{
    static const std::pair<const char *, const char *> codes[] = {
        {"403", "Доступ запрещен! Установите режим защищенного соединения!"},
        {"404", "Сервер не найден"},
        {"503", "Сервис не доступен"},
        {"407", "Требуется авторизация на proxy-сервере"},
    };
    // Codes are tried in the array's order and matched as plain substrings, so a text holding both
    // 403 and 404 yields the 403 message.
    for (const auto &[code, text] : codes) {
        if (errorText.contains(QLatin1String(code)))
            return QString::fromUtf8(text);
    }
    return errorText;
}

} // namespace tramelo
