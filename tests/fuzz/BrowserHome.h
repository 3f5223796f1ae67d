#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tramelo::fuzz {

// A home folder of our own for the whole run, so that the browsers' settings
// the targets write never touch the user's.
inline QString browserHome()
{
    static QTemporaryDir dir;
    static const bool once = [] {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
        // No desktop to ask which browser is the default.
        qputenv("PATH", "/nonexistent");
        return true;
    }();
    (void)once;
    return dir.path();
}

inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

} // namespace tramelo::fuzz
