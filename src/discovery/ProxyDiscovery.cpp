/*
 * Classifies the default browser by name and reads Firefox's prefs.js or Opera's operaprefs.ini
 * for a manually set HTTP proxy. GetBrowserProxy sends each browser kind to its reader, or to the
 * system proxy. The platform files supply the folders, the default browser program and the system
 * proxy. The readers return an empty string when a file cannot be found or read or the proxy is
 * not switched on.
 */
#include "discovery/ProxyDiscovery.h"

#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace tramelo {

namespace {

// Text between the first occurrence of key and the following ");", with
// double quotes removed and blanks trimmed; empty when either is missing.
QString prefValue(const QString &text, const QString &key)
{
    // For example, the text `user_pref("network.proxy.http", "proxy.local");` with the key
    // `user_pref("network.proxy.http",` yields `"proxy.local"` before the cut and `proxy.local`
    // after it.
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    const qsizetype end = text.indexOf(QLatin1String(");"), from);
    if (end < 0)
        return {};
    QString value = text.mid(from, end - from);
    value.remove(QLatin1Char('"'));
    return value.trimmed();
}

} // namespace

// Substrings are tested in this order and the first match wins; for instance,
// "firefox-esr.desktop" gives bkFirefox.
int browserKindFromName(const QString &name)
{
    const QString n = name.toLower();
    if (n.contains(QLatin1String("iexplore")))
        return bkInternetExplorer;
    if (n.contains(QLatin1String("firefox")))
        return bkFirefox;
    if (n.contains(QLatin1String("opera")))
        return bkOpera;
    if (n.contains(QLatin1String("chrome")))
        return bkChrome;
    if (n.contains(QLatin1String("safari")))
        return bkSafari;
    return bkOther;
}

QString GetFirefoxProxy()
{
    const QString folder = FirefoxFolder();
    const IniFile profiles(folder + QStringLiteral("profiles.ini"));
    if (!profiles.exists())
        return {};
    // Only the first profile section is read; other profiles are ignored.
    QString profile = profiles.readString(QStringLiteral("Profile0"), QStringLiteral("Path"));
    if (profile.isEmpty())
        return {};
    // A relative Path is joined by plain concatenation, which works because FirefoxFolder ends in
    // "/".
    if (profiles.readInteger(QStringLiteral("Profile0"), QStringLiteral("IsRelative"), 0) > 0)
        profile = folder + profile;

    QFile prefsFile(profile + QStringLiteral("/prefs.js"));
    if (!prefsFile.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(prefsFile.readAll());
    bool manual = false;
    // Whole lines are compared, after dropping a trailing CR, ignoring case only. Type 1 is the
    // one value accepted, and a line spaced differently does not match.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.compare(QLatin1String("user_pref(\"network.proxy.type\", 1);"), Qt::CaseInsensitive) == 0) {
            manual = true;
            break;
        }
    }
    if (!manual)
        return {};
    // The closing quote and comma in the key keep "network.proxy.http" from matching the
    // "network.proxy.http_port" line.
    const QString host = prefValue(text, QStringLiteral("user_pref(\"network.proxy.http\","));
    const QString port = prefValue(text, QStringLiteral("user_pref(\"network.proxy.http_port\","));
    // For example, host "proxy.local" and port "3128" give "proxy.local:3128"; without a port the
    // host is returned alone.
    return port.isEmpty() ? host : host + QLatin1Char(':') + port;
}

QString GetOperaProxy()
{
    QString prefs;
    // The user's own files are tried first; only when none exists are the default browser's
    // program folder and its Profile subfolder tried.
    for (const QString &f : OperaUserPreferenceFiles()) {
        if (QFileInfo::exists(f)) {
            prefs = f;
            break;
        }
    }
    if (prefs.isEmpty()) {
        const QString program = GetDefaultBrowserProgram();
        if (!program.isEmpty()) {
            const QString dir = QFileInfo(program).absolutePath();
            for (const QString &f : {dir + QStringLiteral("/operaprefs.ini"), dir + QStringLiteral("/Profile/operaprefs.ini")}) {
                if (QFileInfo::exists(f)) {
                    prefs = f;
                    break;
                }
            }
        }
    }
    if (prefs.isEmpty())
        return {};
    const IniFile ini(prefs);
    // The server is returned as stored, and only when "Use HTTP" is a positive number.
    if (ini.readInteger(QStringLiteral("Proxy"), QStringLiteral("Use HTTP"), 0) > 0)
        return ini.readString(QStringLiteral("Proxy"), QStringLiteral("HTTP server"));
    return {};
}

QString GetDefaultBrowserProxy()
{
    return GetBrowserProxy(GetDefaultBrowserKind());
}

QString GetBrowserProxy(int kind)
{
    switch (kind) {
    case bkFirefox:
        return GetFirefoxProxy();
    case bkOpera:
        return GetOperaProxy();
    default:
        // Every other kind, Chrome and Internet Explorer included, gets the system proxy.
        return GetSystemProxy();
    }
}

QString GetAppName()
{
    // Without an application instance the path is empty, and so is the name.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return QFileInfo(path).completeBaseName();
}

} // namespace tramelo
