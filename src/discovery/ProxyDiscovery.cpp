#include "discovery/ProxyDiscovery.h"

#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tramelo {

namespace {

// The Firefox folder of this platform ("/" separators, unlike the
// backslashes of the other platform's application-data folder).
QString firefoxFolder()
{
    return QDir::homePath() + QStringLiteral("/.mozilla/firefox/");
}

// Text between the first occurrence of key and the following ");", with
// double quotes removed and blanks trimmed; empty when either is missing.
QString prefValue(const QString &text, const QString &key)
{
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

QString hostPort(const QString &host, int port)
{
    QString h = host;
    if (h.contains(QLatin1Char(':')))
        h = QLatin1Char('[') + h + QLatin1Char(']'); // IPv6 literal
    return port > 0 ? h + QLatin1Char(':') + QString::number(port) : h;
}

QString proxyFromEnvironment(const char *lower, const char *upper)
{
    QString value = qEnvironmentVariable(lower).trimmed();
    if (value.isEmpty() && *upper)
        value = qEnvironmentVariable(upper).trimmed();
    if (value.isEmpty())
        return {};
    // The environment may give a URL with scheme and credentials; the dialog
    // shows host and port only.
    const QUrl url = QUrl::fromUserInput(value.contains(QLatin1String("://")) ? value : QStringLiteral("http://") + value);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return hostPort(url.host(), url.port());
}

// First word of a desktop entry's Exec line, skipping an "env VAR=..." prefix.
QString execProgram(const QString &exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (const QChar c : exec) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words.append(word);
    qsizetype i = 0;
    if (i < words.size() && QFileInfo(words.at(i)).fileName() == QLatin1String("env")) {
        ++i;
        while (i < words.size() && words.at(i).contains(QLatin1Char('=')))
            ++i;
    }
    return i < words.size() ? words.at(i) : QString();
}

} // namespace

QString GetDefaultBrowserHandler()
{
    QProcess p;
    p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    if (!p.waitForStarted(3000))
        return {};
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return out.section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString GetDefaultBrowserProgram()
{
    const QString handler = GetDefaultBrowserHandler();
    if (handler.isEmpty() || handler.contains(QLatin1Char('/')))
        return {};
    const QString desktopFile = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, handler);
    if (desktopFile.isEmpty())
        return {};
    QString program = execProgram(IniFile(desktopFile).readString(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
    if (program.isEmpty())
        return {};
    if (!QFileInfo(program).isAbsolute())
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return {};
    const QString canonical = QFileInfo(program).canonicalFilePath();
    return canonical.isEmpty() ? program : canonical;
}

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

int GetDefaultBrowserKind()
{
    const QString handler = GetDefaultBrowserHandler();
    if (handler.isEmpty())
        return bkOther;
    const int kind = browserKindFromName(handler);
    if (kind != bkOther)
        return kind;
    // A handler named after its vendor rather than the browser: look at the
    // program it starts.
    return browserKindFromName(QFileInfo(GetDefaultBrowserProgram()).fileName());
}

QString GetSystemProxy()
{
    // libcurl's own order; it never reads HTTP_PROXY in capitals, so neither
    // may the dialog, or it would show a proxy the calls do not go through.
    for (const auto &[lower, upper] : {std::pair{"http_proxy", ""}, std::pair{"https_proxy", "HTTPS_PROXY"},
                                       std::pair{"all_proxy", "ALL_PROXY"}}) {
        const QString proxy = proxyFromEnvironment(lower, upper);
        if (!proxy.isEmpty())
            return proxy;
    }
    return {};
}

QString GetFirefoxProxy()
{
    const QString folder = firefoxFolder();
    const IniFile profiles(folder + QStringLiteral("profiles.ini"));
    if (!profiles.exists())
        return {};
    QString profile = profiles.readString(QStringLiteral("Profile0"), QStringLiteral("Path"));
    if (profile.isEmpty())
        return {};
    if (profiles.readInteger(QStringLiteral("Profile0"), QStringLiteral("IsRelative"), 0) > 0)
        profile = folder + profile;

    QFile prefsFile(profile + QStringLiteral("/prefs.js"));
    if (!prefsFile.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(prefsFile.readAll());
    bool manual = false;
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
    const QString host = prefValue(text, QStringLiteral("user_pref(\"network.proxy.http\","));
    const QString port = prefValue(text, QStringLiteral("user_pref(\"network.proxy.http_port\","));
    return port.isEmpty() ? host : host + QLatin1Char(':') + port;
}

QString GetOperaProxy()
{
    QString prefs;
    const QStringList userFiles = {
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/opera/operaprefs.ini"),
        QDir::homePath() + QStringLiteral("/.opera/operaprefs.ini"),
    };
    for (const QString &f : userFiles) {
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
        return GetSystemProxy();
    }
}

QString GetAppName()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return QFileInfo(path).completeBaseName();
}

} // namespace tramelo
