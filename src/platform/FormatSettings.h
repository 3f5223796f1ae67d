#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tramelo {

// Process-wide number and date formats, set once at start-up and read by every
// place that turns amounts and dates into text. Defaults are the Russian
// locale's; start-up sets them explicitly anyway.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QChar(0x00A0);
    QString shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QChar dateSeparator = QLatin1Char('.');
    QString longTimeFormat = QStringLiteral("hh:nn:ss");

    static FormatSettings &global();
};

// Shortest general form with up to 15 significant digits and the process-wide
// decimal separator, no grouping ("1234,5", "0,1", "12").
QString floatToStr(double v);
// Reads a number written with either the process-wide separator or ".".
double strToFloat(const QString &text, bool *ok = nullptr);

// Dates in the process-wide short date format; "dd.mm.yyyy" by default.
QString dateToStr(const QDate &d);
// Date, then the time of day when it is not midnight.
QString dateTimeToStr(const QDateTime &dt);
// Parses the short date format; an invalid QDate when the text is not a date.
QDate strToDate(const QString &text);

// Text of a variant as the platform's variant-to-string conversion gives it:
// null is empty, numbers use floatToStr, dates the formats above, booleans
// "True"/"False".
QString variantToText(const QVariant &v);

// Removes leading and trailing blanks and control characters (code points up
// to U+0020); other white space, such as the no-break spaces that group an
// amount's digits, stays.
QString trimBlanks(const QString &text);

// Converts a format in the platform's letters (dd, mm, yyyy, hh, nn, ss) into
// Qt's date-time format string.
QString toQtFormat(const QString &platformFormat);

} // namespace tramelo
