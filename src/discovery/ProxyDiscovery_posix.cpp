#include "discovery/ProxyDiscovery.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tramelo {

namespace {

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

QString FirefoxFolder()
{
    // "/" separators, unlike the backslashes of the other platform's
    // application-data folder.
    return QDir::homePath() + QStringLiteral("/.mozilla/firefox/");
}

QStringList OperaUserPreferenceFiles()
{
    return {
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/opera/operaprefs.ini"),
        QDir::homePath() + QStringLiteral("/.opera/operaprefs.ini"),
    };
}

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

} // namespace tramelo
