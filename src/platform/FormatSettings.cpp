/*
 * Turns amounts, dates and variants into text and back using the single process-wide
 * FormatSettings instance that global() returns. Date and time formats are kept in the platform's
 * letters and go through toQtFormat before each use. The date functions then put the configured
 * date separator in place of every '.' in the format. floatToStr and strToFloat swap the
 * configured decimal separator with '.' at the edge, so the number itself is always formatted and
 * parsed with the C locale's point.
 */
#include "platform/FormatSettings.h"

#include <QLocale>
#include <cmath>

namespace tramelo {

FormatSettings &FormatSettings::global()
{
    static FormatSettings settings;
    return settings;
}

// Each 'm' becomes 'M' (month) and each 'n' becomes 'm' (minute), so "dd.mm.yyyy" turns into
// "dd.MM.yyyy" and "hh:nn:ss" into "hh:mm:ss"; no other character changes.
QString toQtFormat(const QString &platformFormat)
{
    // "mm" after hours means minutes in the platform's notation; we use "nn" for
    // minutes to keep the formats unambiguous, so only the letters differ.
    QString out;
    out.reserve(platformFormat.size());
    for (qsizetype i = 0; i < platformFormat.size(); ++i) {
        const QChar c = platformFormat.at(i);
        if (c == QLatin1Char('m'))
            out += QLatin1Char('M');
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('m');
        else
            out += c;
    }
    return out;
}

QString floatToStr(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(v, 'g', 15);
    // An exponent inside [1e-5, 1e15) is rewritten in fixed notation and its trailing zeros are
    // stripped: 1e-5 comes out of 'g' as "1e-05", then as "0.000010000000000" in 'f', and ends as
    // "0.00001". Larger or smaller magnitudes keep the exponent in upper case, as in "1E+20".
    if (s.contains(QLatin1Char('e'))) {
        // Keep plain notation in the range amounts live in.
        const double a = std::fabs(v);
        if (a >= 1e-5 && a < 1e15) {
            s = QString::number(v, 'f', 15);
            while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
                s.chop(1);
        } else {
            s = s.toUpper();
        }
    }
    s.replace(QLatin1Char('.'), FormatSettings::global().decimalSeparator);
    return s;
}

double strToFloat(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    // Spaces and no-break spaces are removed first so that grouped input such as "1 234,5" parses.
    // The configured separator and ',' then both become '.', ready for the C locale.
    t.remove(QChar(0x00A0));
    t.remove(QLatin1Char(' '));
    t.replace(FormatSettings::global().decimalSeparator, QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool good = false;
    const double v = QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good;
    // A failed parse returns 0 and reports false through ok when ok is given.
    return good ? v : 0.0;
}

QString dateToStr(const QDate &d)
{
    if (!d.isValid())
        return {};
    QString fmt = toQtFormat(FormatSettings::global().shortDateFormat);
    fmt.replace(QLatin1Char('.'), FormatSettings::global().dateSeparator);
    return d.toString(fmt);
}

QString dateTimeToStr(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    QString s = dateToStr(dt.date());
    // Midnight prints as the date alone, so a value of a date without a time reads back the same
    // way.
    if (dt.time() != QTime(0, 0))
        s += QLatin1Char(' ') + dt.time().toString(toQtFormat(FormatSettings::global().longTimeFormat));
    return s;
}

QDate strToDate(const QString &text)
{
    QString fmt = toQtFormat(FormatSettings::global().shortDateFormat);
    fmt.replace(QLatin1Char('.'), FormatSettings::global().dateSeparator);
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, fmt);
    // Strict parsing comes first. If it fails, the format is loosened from "dd.MM" to "d.M" and
    // the parse is tried again.
    if (!d.isValid()) {
        // Single-digit day and month are valid input too ("1.2.2026").
        QString loose = fmt;
        loose.replace(QLatin1String("dd"), QLatin1String("d")).replace(QLatin1String("MM"), QLatin1String("M"));
        d = QDate::fromString(t, loose);
    }
    return d;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString variantToText(const QVariant &v)
{
    // Null is checked before the type, so a null variant of any type yields an empty string rather
    // than its type's default text.
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return floatToStr(v.toDouble());
    case QMetaType::QDate:
        return dateToStr(v.toDate());
    case QMetaType::QDateTime:
        return dateTimeToStr(v.toDateTime());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

} // namespace tramelo
