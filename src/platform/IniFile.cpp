/*
 * Reads an INI file once, in the constructor, into sections kept in the order they first appear,
 * each holding its entries in file order. A map from case-folded section name to position in
 * m_sections makes section lookup case-insensitive. find() scans that section's entries for the
 * key, also ignoring case. Every read method goes through find() and falls back to the caller's
 * default. A file that cannot be opened leaves m_exists false and no sections. splitDelimitedText
 * is a separate helper that splits a value into quoted or unquoted items.
 */
#include "platform/IniFile.h"

#include "platform/AnsiCodePage.h"

#include <QFile>
#include <QStringDecoder>

namespace tramelo {

IniFile::IniFile(const QString &path) : m_path(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    m_exists = true;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The decoder is stateless so that hasError reflects the whole buffer. Any bytes that are not
    // valid UTF-8 cause the whole file to be decoded again with fromAnsi.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromAnsi(bytes);

    Section *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Trimming also drops the '\r' that CRLF line endings leave after the split on '\n'. A ';'
        // counts as a comment only at the start of a line.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A header with no ']' takes the rest of the line as the section name.
            const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            // A repeated section continues the first; the index keeps this linear.
            const QString folded = name.toCaseFolded();
            auto it = m_sectionIndex.constFind(folded);
            if (it == m_sectionIndex.constEnd()) {
                // The stored position is the vector's size before push_back, which is exactly the
                // index the new section gets.
                it = m_sectionIndex.insert(folded, m_sections.size());
                m_sections.push_back({name, {}});
            }
            // The pointer is taken again after every header, because push_back can move the
            // sections. No section is added between headers, so the pointer stays valid for the
            // entries that follow.
            current = &m_sections[it.value()];
            continue;
        }
        // Lines before the first header, and lines with no '=' or an empty key, are ignored.
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // The split is at the first '=', so a value may itself contain '='.
        current->entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

const IniFile::Entry *IniFile::find(const QString &section, const QString &key) const
{
    const auto it = m_sectionIndex.constFind(section.toCaseFolded());
    if (it == m_sectionIndex.constEnd())
        return nullptr;
    // Duplicate keys are all kept, but lookups always return the first one.
    for (const Entry &e : m_sections[it.value()].entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return find(section, key) != nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Entry *e = find(section, key);
    return e ? e->value : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const Entry *e = find(section, key);
    if (!e)
        return defaultValue;
    QString v = e->value.trimmed();
    bool ok = false;
    int result = 0;
    bool negative = false;
    // The sign is removed before the prefix is checked, so "-$1F" reads as hex 1F = 31 and then
    // becomes -31. Any text that does not parse returns the default.
    if (v.startsWith(QLatin1Char('-'))) {
        negative = true;
        v.remove(0, 1);
    }
    if (v.startsWith(QLatin1Char('$')))
        result = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        result = v.mid(2).toInt(&ok, 16);
    else
        result = v.toInt(&ok, 10);
    if (!ok)
        return defaultValue;
    return negative ? -result : result;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any nonzero number counts as true. Text such as "true" does not parse, so it returns the
    // default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out.append(s.name);
    return out;
}

// Items are separated by the delimiter or by blanks, and blanks around a delimiter are skipped.
// Inside quotes, a doubled quote stands for one quote character. For example, a, "b ""c""", gives
// a, b "c" and a final empty item. Empty text gives an empty list.
QStringList splitDelimitedText(const QString &text, QChar delimiter, QChar quote)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto isBlank = [](QChar c) { return c.unicode() <= ' '; };
    while (i < n && isBlank(text.at(i)))
        ++i;
    while (i < n) {
        QString entry;
        if (text.at(i) == quote) {
            ++i;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        entry += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text.at(i++);
            }
        } else {
            // An unquoted item ends at the first blank, so "a b" splits into two items even
            // without a delimiter.
            while (i < n && text.at(i) != delimiter && !isBlank(text.at(i)))
                entry += text.at(i++);
        }
        out.append(entry);
        while (i < n && isBlank(text.at(i)))
            ++i;
        if (i < n && text.at(i) == delimiter) {
            ++i;
            while (i < n && isBlank(text.at(i)))
                ++i;
            if (i >= n)
                out.append(QString()); // a trailing delimiter ends an empty entry
        }
    }
    return out;
}

} // namespace tramelo
