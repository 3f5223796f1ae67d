/*
 * Checks amounts and dates as they are typed, key by key, and turns a finished amount into a
 * number. CheckTypedAmount scans the text once: an optional minus, then the whole part, then the
 * fraction, and only then the sizes of the digit groups. ParseTypedAmount accepts only what
 * CheckTypedAmount calls Acceptable, then strips the blanks and parses the rest. CheckTypedDate
 * splits the text at points, judges each part for gaps and digits, and builds a QDate only once
 * all three parts are complete.
 */
#include "editor/TypedInput.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

namespace tramelo {

namespace {

const QString kAmountChars =
    QStringLiteral("Допустимы только цифры, пробелы между разрядами и десятичная запятая");
const QString kGroups = QStringLiteral("Разряды числа отделяются пробелом по три цифры, например 1 234 567,89");
const QString kOneComma = QStringLiteral("В числе только одна десятичная запятая");

bool isBlank(QChar c)
{
    // A plain space or a no-break space (U+00A0) both count as a group separator.
    return c == QLatin1Char(' ') || c == QChar(0x00A0);
}

bool isDigit(QChar c)
{
    // Only ASCII digits count; QChar::isDigit would also accept digits of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TypedCheck CheckTypedAmount(const QString &text)
{
    qsizetype i = 0;
    // At most one minus, and only as the first character.
    if (i < text.size() && text[i] == QLatin1Char('-'))
        ++i;
    // The whole part: groups of digits parted by single blanks.
    QList<int> groups;
    int digits = 0;
    bool blankLast = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            ++digits;
            blankLast = false;
        } else if (isBlank(c)) {
            // A blank must follow at least one digit and never another blank, so " 1" and "1  2"
            // are refused at once.
            if (digits == 0 || blankLast)
                return {TypedState::Invalid, kGroups};
            groups.append(digits);
            digits = 0;
            blankLast = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            // The first comma or point ends the whole part; i is left on it so the fraction scan
            // below starts there.
            break;
        } else {
            return {TypedState::Invalid, kAmountChars};
        }
    }
    // Closes the last group unless the text ended on a blank. An empty text or a bare "-" gives a
    // single group of zero digits.
    if (!blankLast || digits > 0)
        groups.append(digits);
    bool separator = false;
    if (i < text.size()) {
        // A blank right before the separator, as in "12 ,", can never become valid.
        if (blankLast)
            return {TypedState::Invalid, kGroups};
        separator = true;
        for (++i; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char(',') || c == QLatin1Char('.'))
                return {TypedState::Invalid, kOneComma};
            if (!isDigit(c))
                return {TypedState::Invalid, isBlank(c) ? kGroups : kAmountChars};
        }
    }
    // Groups after the first have three digits; the first one to three
    // when there are more.
    if (groups.size() > 1) {
        // Example "1 234,5": groups are [1, 3] with a separator, so every check passes and the
        // text is Acceptable. "1 2" gives [1, 2]: the short last group is allowed only because
        // nothing follows it, and the result is Intermediate.
        if (groups.first() > 3)
            return {TypedState::Invalid, kGroups};
        for (qsizetype g = 1; g < groups.size(); ++g) {
            if (groups[g] > 3)
                return {TypedState::Invalid, kGroups};
            // The last group may still be being typed.
            if (groups[g] < 3 && (g + 1 < groups.size() || separator || blankLast))
                return {TypedState::Invalid, kGroups};
        }
        if (blankLast || groups.last() < 3)
            return {TypedState::Intermediate, kGroups};
    }
    // A single group ending in a blank, such as "12 ", waits for the next group.
    if (blankLast)
        return {TypedState::Intermediate, kGroups};
    return {TypedState::Acceptable, {}};
}

std::optional<double> ParseTypedAmount(const QString &raw)
{
    // Leading and trailing blanks are dropped before the check, so " 5 " parses as 5.
    const QString text = raw.trimmed();
    if (text.isEmpty() || CheckTypedAmount(text).state != TypedState::Acceptable)
        return std::nullopt;
    QString t;
    for (const QChar c : text) {
        if (isBlank(c))
            continue;
        t += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    }
    // These pass the check because their whole part is empty, but they hold no number.
    if (t == QLatin1String("-") || t == QLatin1String(".") || t == QLatin1String("-."))
        return std::nullopt;
    bool ok = false;
    // The C locale reads the point as the decimal mark whatever the user's locale is. For example,
    // "1 234,5" becomes "1234.5" and then 1234.5.
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

TypedCheck CheckTypedDate(const QString &raw)
{
    const QString format = QStringLiteral("Неправильная дата: вводится цифрами, как дд.мм.гггг");
    const QString text = raw.trimmed();
    // More than two points can never become a date.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 3)
        return {TypedState::Invalid, format};
    struct Part {
        QString digits;
        bool open = false;    // more digits may still come into it
        bool pending = false; // a gap before a digit: unfinished, not judged
    };
    QList<Part> got;
    bool any = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &p = parts[i];
        Part part;
        bool gap = false;
        for (const QChar c : p) {
            // Mask blanks ('_') and spaces mark a part as open. A digit after such a gap makes the
            // part pending, and a pending part is not judged.
            if (c == QLatin1Char('_') || c == QLatin1Char(' ')) {
                gap = true;
                part.open = true;
            } else if (isDigit(c)) {
                if (gap)
                    part.pending = true;
                part.digits += c;
            } else {
                return {TypedState::Invalid, format};
            }
        }
        // Without a mask the last part typed is still open.
        if (i == parts.size() - 1 && !p.contains(QLatin1Char('_')))
            part.open = true;
        any = any || !part.digits.isEmpty();
        got.append(part);
    }
    // A text with no digit at all, such as an empty mask "__.__.____", stands for no date and is
    // accepted.
    if (!any)
        return {TypedState::Acceptable, {}}; // no date
    // Parts not typed yet are added as open and empty, so the checks below can always index three
    // parts.
    while (got.size() < 3)
        got.append(Part{QString(), true, false});

    const auto checkPart = [](const Part &part, int max, const QString &why) -> std::optional<TypedCheck> {
        const QString &d = part.digits;
        if (part.pending || d.isEmpty())
            return std::nullopt;
        if (d.size() > 2)
            return TypedCheck{TypedState::Invalid, why};
        const int v = d.toInt();
        // A two-digit day or month must be 1 to max, so "00" and "13" (as a month) are refused.
        if (d.size() == 2 && (v < 1 || v > max))
            return TypedCheck{TypedState::Invalid, why};
        // A lone "0" is refused only once a point has closed its part, as in "0."; while open it
        // may still become "05".
        if (d.size() == 1 && !part.open && v == 0)
            return TypedCheck{TypedState::Invalid, why};
        return std::nullopt;
    };
    if (const auto bad = checkPart(got[0], 31, QStringLiteral("Неправильная дата: число месяца от 01 до 31")))
        return *bad;
    if (const auto bad = checkPart(got[1], 12, QStringLiteral("Неправильная дата: месяц от 01 до 12")))
        return *bad;
    if (got[2].digits.size() > 4)
        return {TypedState::Invalid, QStringLiteral("Неправильная дата: год из четырех цифр")};
    const bool masked = raw.contains(QLatin1Char('_'));
    // Under the mask a day or month is two digits: its first digit must be
    // able to begin one.
    if (masked) {
        // Under the mask, "4_.__.____" is refused because no day starts with 4. "3_" is kept
        // because it can still become 30 or 31.
        if (got[0].digits.size() == 1 && !got[0].pending && got[0].digits.toInt() > 3)
            return {TypedState::Invalid, QStringLiteral("Неправильная дата: число месяца от 01 до 31")};
        if (got[1].digits.size() == 1 && !got[1].pending && got[1].digits.toInt() > 1)
            return {TypedState::Invalid, QStringLiteral("Неправильная дата: месяц от 01 до 12")};
    }
    // Finished means day and month are present, the year has four digits and no part is pending.
    // Under the mask, day and month must also have two digits each.
    const bool finished = !got[0].digits.isEmpty() && !got[1].digits.isEmpty() && got[2].digits.size() == 4
        && !got[0].pending && !got[1].pending && !got[2].pending && (!masked || (got[0].digits.size() == 2 && got[1].digits.size() == 2));
    if (!finished)
        return {TypedState::Intermediate, QStringLiteral("Дата не дописана: дд.мм.гггг")};
    const QDate d(got[2].digits.toInt(), got[1].digits.toInt(), got[0].digits.toInt());
    // QDate rejects days the month lacks. For example, 31.02.2024 builds an invalid date, and the
    // message repeats the three parts as typed.
    if (!d.isValid())
        return {TypedState::Invalid, QStringLiteral("Неправильная дата: %1.%2.%3 не бывает")
                                         .arg(got[0].digits, got[1].digits, got[2].digits)};
    return {TypedState::Acceptable, {}};
}

} // namespace tramelo
