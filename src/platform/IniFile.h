#pragma once

#include <QString>
#include <QStringList>

#include <QHash>

#include <vector>

namespace tramelo {

// A settings file with Windows INI semantics: sections and keys match without
// regard to case, the first occurrence wins, a value is the whole text after
// "=" with surrounding blanks removed (quotes are kept), lines starting with
// ";" are comments. Read-only; a missing file reads as empty. The text is
// UTF-8 when it is valid UTF-8 (with or without a byte-order mark), otherwise
// the 8-bit code page.
class IniFile {
public:
    explicit IniFile(const QString &path);

    bool exists() const { return m_exists; }
    const QString &path() const { return m_path; }

    bool valueExists(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Decimal, or hexadecimal with "$" or "0x"; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // An integer; non-zero is true. A value that is not an integer gives the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    QStringList sections() const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    const Entry *find(const QString &section, const QString &key) const;

    QString m_path;
    bool m_exists = false;
    std::vector<Section> m_sections;
    // Case-folded section name to its place in m_sections.
    QHash<QString, size_t> m_sectionIndex;
};

// Splits text the way the platform's delimited-text lists do: entries end at
// the delimiter and, outside quotes, at any blank or control character; the
// quote character groups an entry (a doubled quote inside stands for one).
QStringList splitDelimitedText(const QString &text, QChar delimiter = QLatin1Char(';'),
                               QChar quote = QLatin1Char('"'));

} // namespace tramelo
