/*
 * Turns amounts into display text: a QVariant is read as a number, formatted with the number
 * format's separators at a fixed count of decimals, padded or cut to a precision, grouped in
 * thousands with no-break spaces, and a price step is derived from a percentage. numberFormat
 * rounds through a four-decimal fixed-point integer so that halves round away from zero at the
 * wanted decimal. FormatAmountText lets LOT_VALUE keep up to four decimals with trailing zeros
 * dropped, and gives every other field two.
 */
#include "editor/sumAndRound.h"

#include "platform/FormatSettings.h"

#include <cmath>
#include <cstdint>

namespace tramelo {

namespace {

constexpr QChar kNoBreakSpace(0x00A0);

// A separator goes before each digit that leaves a multiple of three digits to its right:
// "1234567" gives "1 234 567" with a space separator; the input must be bare digits with no sign.
QString groupDigits(const QString &digits, QChar separator)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

// The value as a fixed-point amount of four decimals, rounded to the given
// number of decimals, with the number format's separators.
QString numberFormat(double v, int decimals)
{
    const FormatSettings &fs = FormatSettings::global();
    const double scaled = v * 10000.0;
    // 9.2e18 lies just below the largest qint64, so llrint below never leaves its range.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) {
        // Out of the fixed-point range: the double itself, same layout.
        QString s = QString::number(std::fabs(v), 'f', decimals);
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        QString head = dot < 0 ? s : s.left(dot);
        QString out = groupDigits(head, fs.thousandSeparator);
        if (dot >= 0)
            out += fs.decimalSeparator + s.mid(dot + 1);
        return v < 0 ? QLatin1Char('-') + out : out;
    }
    // The conversion to fixed point rounds to the nearest, ties to even.
    const qint64 fixed = std::llrint(scaled);
    qint64 divisor = 1;
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    // Example: 12.34567 at two decimals is 123457 in fixed point; the divisor is 100, q 1234, rem
    // 57, and 2·57 ≥ 100 lifts q to 1235, shown as 12 and 35 around the decimal separator; at four
    // decimals the divisor is 1 and nothing is adjusted.
    qint64 q = fixed / divisor;
    const qint64 rem = fixed % divisor;
    if (2 * (rem < 0 ? -rem : rem) >= divisor && divisor > 1)
        q += fixed < 0 ? -1 : 1;
    const bool negative = q < 0;
    // Negates q+1 instead of q, so the smallest qint64 does not overflow.
    const quint64 magnitude = negative ? quint64(-(q + 1)) + 1 : quint64(q);
    quint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString out = groupDigits(QString::number(magnitude / unit), fs.thousandSeparator);
    if (decimals > 0)
        out += fs.decimalSeparator + QStringLiteral("%1").arg(magnitude % unit, decimals, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace

// Numeric types are taken as they are, a bool is never an amount, and anything else is parsed as
// text; null or invalid gives nothing.
std::optional<double> amountValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return v.toDouble();
    case QMetaType::Bool:
        return std::nullopt;
    default:
        break;
    }
    bool ok = false;
    const double d = strToFloat(v.toString(), &ok);
    if (!ok)
        return std::nullopt;
    return d;
}

QString FormatAmountText(const QVariant &value, const QString &fieldName)
{
    const auto number = amountValue(value);
    // A value that is not a number is shown as its text, unformatted.
    if (!number)
        return variantToText(value);
    const double v = *number;
    QString s = floatToStr(v);
    if (s.isEmpty())
        return s;
    if (!std::isfinite(v))
        return s;
    const QChar comma = FormatSettings::global().decimalSeparator;
    const bool quantity = fieldName == QLatin1String("LOT_VALUE");
    // Whether floatToStr's text has a decimal separator decides between a decimal and a
    // whole-number layout.
    if (s.contains(comma))
        s = quantity ? StripTrailingZeros(numberFormat(v, 4)) : numberFormat(v, 2);
    else
        s = numberFormat(v, 0);
    if (!s.contains(comma) && !quantity && !s.isEmpty())
        s += comma + QStringLiteral("00");
    return s;
}

// "1,2500" gives "1,25" and "3,0000" gives "3"; text without the separator, such as "100", is
// returned unchanged so its zeros stay.
QString StripTrailingZeros(const QString &text)
{
    const QChar comma = FormatSettings::global().decimalSeparator;
    if (!text.contains(comma))
        return text;
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('0'))
        --end;
    if (end > 0 && text.at(end - 1) == comma)
        --end;
    return text.left(end);
}

QString ApplyPrecisionText(const QString &text, const QVariant &precision)
{
    // Text with a minus is returned as it is, neither padded nor grouped.
    if (text.contains(QLatin1Char('-')))
        return text;
    if (text.isEmpty())
        return text;
    const QChar comma = FormatSettings::global().decimalSeparator;
    QString s = text;
    const auto p = amountValue(precision);
    const qsizetype at = s.indexOf(comma);
    // Precision 2 pads "5" to "5,00" and "5,1" to "5,10"; any other precision, or none, cuts the
    // decimals without rounding, so "5,99" becomes "5".
    if (p && *p == 2) {
        if (at < 0)
            s += comma + QStringLiteral("00");
        else if (s.size() - at - 1 == 1)
            s += QLatin1Char('0');
    } else if (at >= 0) {
        s.truncate(at);
    }
    return GroupThousands(s);
}

QString GroupThousands(const QString &text)
{
    // Text already holding a space or no-break space counts as grouped and is only trimmed.
    if (text.contains(kNoBreakSpace) || text.contains(QLatin1Char(' ')))
        return trimBlanks(text);
    if (text.isEmpty())
        return text;
    qsizetype p = text.indexOf(FormatSettings::global().decimalSeparator);
    if (p < 0)
        p = text.indexOf(QLatin1Char('.'));
    QString head = p >= 0 ? text.left(p) : text;
    const QString tail = p >= 0 ? text.mid(p) : QString();
    const qsizetype len = head.size();
    // From the right to the left, so the earlier positions stay valid.
    for (qsizetype i = 1; i <= len / 3; ++i)
        head.insert(len - 3 * i, kNoBreakSpace);
    // A head whose length is a multiple of three gets a separator at position 0, removed here:
    // "123456" gives "123 456".
    if (head.startsWith(kNoBreakSpace))
        head.remove(0, 1);
    return trimBlanks(head + tail);
}

// Empty when the price or the percent is not a number; the precision defaults to two decimals.
QVariant PriceStepFromPercent(const QVariant &price, const QVariant &percent, const QVariant &precision)
{
    const auto rate = amountValue(percent);
    if (!rate)
        return {};
    const auto p = amountValue(price);
    if (!p)
        return {};
    const auto precisionValue = amountValue(precision);
    const int n = precisionValue ? int(std::lround(*precisionValue)) : 2;
    double step = *p * *rate / 100;
    step = RoundToPrecision(n, step);
    // A step that rounds to zero becomes one unit of the last decimal: 0.01 at precision 2, and 1
    // for a negative precision.
    if (step == 0)
        step = std::pow(10.0, -(n < 0 ? 0 : n));
    return step;
}

} // namespace tramelo
