/*
 * Parses proxy and bypass lists as plain text and keeps no state. entries() splits a list into
 * tokens. hostPort() strips a scheme and trailing slashes from a token. wildcardMatch() compares a
 * host with a "*" pattern. proxyForScheme, bypasses and isLoopbackHost are built on these helpers.
 */
#include "platform/ProxyRules.h"

#include <QStringList>

#include <utility>

namespace tramelo::ProxyRules {

namespace {

// Any run of separators ends one entry and produces no empty entries: "a;; b,c" gives "a", "b" and
// "c".
QStringList entries(const QString &list)
{
    QStringList out;
    QString entry;
    for (const QChar c : list) {
        if (c == QLatin1Char(';') || c == QLatin1Char(',') || c.isSpace()) {
            if (!entry.isEmpty())
                out << std::exchange(entry, QString());
        } else {
            entry += c;
        }
    }
    if (!entry.isEmpty())
        out << entry;
    return out;
}

// "http://host:port/" as some tools write it: host and port only.
QString hostPort(QString value)
{
    const qsizetype scheme = value.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        value = value.mid(scheme + 3);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value.trimmed();
}

// "*" matches any run of characters; everything else stands for itself,
// letter case ignored.
bool wildcardMatch(QStringView pattern, QStringView text)
{
    // The text before the first star must match the same length of text. The rest of the pattern
    // is then tried at every later position, the end included, recursing for any further stars.
    // Example: "*.corp" against "web.corp" has an empty prefix, and ".corp" matches at position 3.
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    if (star < 0)
        return pattern.compare(text, Qt::CaseInsensitive) == 0;
    if (text.size() < star || pattern.left(star).compare(text.left(star), Qt::CaseInsensitive) != 0)
        return false;
    const QStringView rest = pattern.mid(star + 1);
    for (qsizetype at = star; at <= text.size(); ++at) {
        if (wildcardMatch(rest, text.mid(at)))
            return true;
    }
    return false;
}

bool allDigits(QStringView s)
{
    // Accepts one to three digits only. QChar::isDigit also accepts non-ASCII digits, and the
    // comparison with '9' turns those away.
    if (s.isEmpty() || s.size() > 3)
        return false;
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    return true;
}

} // namespace

QString proxyForScheme(const QString &proxyList, const QString &scheme)
{
    QString unnamed, socks;
    for (const QString &entry : entries(proxyList)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0) {
            if (unnamed.isEmpty())
                unnamed = hostPort(entry);
            continue;
        }
        const QString key = entry.left(eq).trimmed();
        const QString value = hostPort(entry.mid(eq + 1));
        // An entry such as "ftp=" with nothing after the sign is ignored.
        if (value.isEmpty())
            continue;
        if (key.compare(scheme, Qt::CaseInsensitive) == 0)
            return value;
        if (key.compare(QLatin1String("socks"), Qt::CaseInsensitive) == 0 && socks.isEmpty())
            socks = value;
    }
    if (!unnamed.isEmpty())
        return unnamed;
    return socks.isEmpty() ? QString() : QStringLiteral("socks4://") + socks;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // 127.0.0.0/8 written as four decimal parts.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() == 4 && parts[0] == QLatin1String("127")) {
        bool ok = true;
        for (const QString &p : parts)
            ok = ok && allDigits(p) && p.toInt() <= 255;
        if (ok)
            return true;
    }
    // ::1, with or without brackets and leading zero groups.
    QString h = host;
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    // Only the "::" shorthand or eight full groups go on. Splitting "::1" gives "", "" and "1".
    // Every group must be zero except the last, which must be one, so "::" alone fails on its last
    // group.
    if (!h.contains(QLatin1String("::")) && h.count(QLatin1Char(':')) != 7)
        return false;
    const QStringList groups = h.split(QLatin1Char(':'));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        bool ok = false;
        const uint v = groups[i].isEmpty() ? 0 : groups[i].toUInt(&ok, 16);
        if (!groups[i].isEmpty() && (!ok || groups[i].size() > 4))
            return false;
        if (v != (i + 1 == groups.size() ? 1u : 0u))
            return false;
    }
    return true;
}

bool bypasses(const QString &bypassList, const QString &host)
{
    const QStringList list = entries(bypassList);
    // Loopback is tested before any entry, so it is exempt even when the list is empty.
    if (!list.contains(QLatin1String("<-loopback>"), Qt::CaseInsensitive) && isLoopbackHost(host))
        return true;
    for (const QString &entry : list) {
        if (entry.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
            // "<local>" exempts single-label names; requiring no colon also leaves out IPv6
            // literals.
            if (!host.contains(QLatin1Char('.')) && !host.contains(QLatin1Char(':')))
                return true;
            continue;
        }
        if (entry.startsWith(QLatin1Char('<')))
            continue;
        // An entry may carry a scheme or a port; the host part decides.
        QString pattern = hostPort(entry);
        const qsizetype colon = pattern.lastIndexOf(QLatin1Char(':'));
        // A single colon that does not close a bracket marks a port: "proxy:8080" becomes "proxy".
        // "[fe80::1]" keeps its colons.
        if (colon > 0 && !pattern.endsWith(QLatin1Char(']')) && pattern.count(QLatin1Char(':')) == 1)
            pattern = pattern.left(colon);
        if (wildcardMatch(pattern, host))
            return true;
    }
    return false;
}

} // namespace tramelo::ProxyRules
