/*
 * Keeps the active keyboard layout and a log of activations in one process-wide State, built the
 * first time state() is called. nameForLocale turns a locale's language into a layout name through
 * a fixed table. activate() checks the name, upper-cases it, makes it the active layout and
 * appends it to the log. clearActivations() empties only the log.
 */
#include "platform/KeyboardLayout.h"

#include <QLocale>
#include <QRegularExpression>

namespace tramelo {

namespace {

struct State {
    // Set when state() first runs, from the system locale at that moment; a later change of locale
    // does not move it.
    QString active = KeyboardLayout::nameForLocale(QLocale::system().name());
    QStringList activations;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

QString KeyboardLayout::activeName()
{
    return state().active;
}

bool KeyboardLayout::activate(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    if (!valid.match(name).hasMatch())
        return false;
    // Folding the case makes "0000040c" and "0000040C" record and report the same name. Every
    // successful call appends, repeats included.
    const QString normalised = name.toUpper();
    state().active = normalised;
    state().activations.append(normalised);
    return true;
}

QStringList KeyboardLayout::activations()
{
    return state().activations;
}

void KeyboardLayout::clearActivations()
{
    state().activations.clear();
}

QString KeyboardLayout::nameForLocale(const QString &localeName)
{
    // Language identifiers of the layouts a trader of this exchange is likely
    // to have; the primary layout of each language.
    struct Entry {
        const char *locale;
        const char *layout;
    };
    static const Entry table[] = {
        {"ru", "00000419"}, {"be", "00000423"}, {"uk", "00000422"}, {"kk", "0000043F"},
        {"en_GB", "00000809"}, {"en", "00000409"}, {"de", "00000407"}, {"fr", "0000040C"},
        {"pl", "00000415"}, {"lt", "00000427"}, {"lv", "00000426"}, {"et", "00000425"},
    };
    // The first matching entry wins, so "en_GB" must stay before "en". "en_GB" yields "00000809".
    // "en_US" misses that entry and then matches "en". A prefix counts only up to an underscore,
    // so "english" matches nothing and gets the default.
    for (const Entry &e : table) {
        const QString prefix = QString::fromLatin1(e.locale);
        if (localeName == prefix || localeName.startsWith(prefix + QLatin1Char('_')))
            return QString::fromLatin1(e.layout);
    }
    return QStringLiteral("00000409");
}

} // namespace tramelo
