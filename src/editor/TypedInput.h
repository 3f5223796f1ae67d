#pragma once

#include <QString>

#include <optional>

namespace tramelo {

// What a text typed so far into an amount or a date field is: a finished
// value, the beginning of one, or something no further key can make right
// (the key that made it is refused). why says so in Russian for the last
// two.
enum class TypedState { Invalid, Intermediate, Acceptable };

struct TypedCheck {
    TypedState state = TypedState::Acceptable;
    QString why;
};

// Amounts: an optional leading minus, digits whose thousands may be set
// apart by blanks (no-break or plain) in groups of exactly three, and one
// decimal comma or point. "1 2" is not twelve: it is the start of "1 234".
TypedCheck CheckTypedAmount(const QString &text);
// The amount of a finished text; nothing for an empty or unfinished one.
std::optional<double> ParseTypedAmount(const QString &text);

// Dates "dd.mm.yyyy" (a day or month of one digit is allowed where the
// points are typed); the input mask's blanks ('_') count as not yet typed.
TypedCheck CheckTypedDate(const QString &text);

} // namespace tramelo
