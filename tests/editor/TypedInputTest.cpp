// Amounts and dates as they are typed: what is finished, what may still
// become right, and what no further key can mend.
#include "editor/TypedInput.h"

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

struct Case {
    const char *text;
    TypedState state;
};

// Comparing names rather than enum values makes a failure print the state's name. "?" covers a
// value outside the three cases.
const char *name(TypedState s)
{
    switch (s) {
    case TypedState::Invalid: return "Invalid";
    case TypedState::Intermediate: return "Intermediate";
    case TypedState::Acceptable: return "Acceptable";
    }
    return "?";
}

} // namespace

TEST(TypedInput, Amounts)
{
    // Groups are split by a space or a no-break space, and each group after the first must be
    // exactly three digits. A short last group such as "1 2" or "1 234 56" may still grow, so it
    // is Intermediate. A long one ("1 2345"), a short middle one ("1 23 456"), a decimal after a
    // short group, or a first group over three digits ("1234 567") is Invalid.
    const Case cases[] = {
        {"", TypedState::Acceptable},          {"1234,5", TypedState::Acceptable},
        {"1 234,56", TypedState::Acceptable},  {"1\u00A0234\u00A0567.8", TypedState::Acceptable},
        {"-15,5", TypedState::Acceptable},     {"12,", TypedState::Acceptable},
        {"1 2", TypedState::Intermediate},     {"1 23", TypedState::Intermediate},
        {"12 ", TypedState::Intermediate},     {"1 2345", TypedState::Invalid},
        {"1 2,5", TypedState::Invalid},        {"1  234", TypedState::Invalid},
        {" 1", TypedState::Invalid},           {"1234 567", TypedState::Invalid},
        {"12a", TypedState::Invalid},          {"1,2,3", TypedState::Invalid},
        {"1,2 3", TypedState::Invalid},        {"1 234 56", TypedState::Intermediate},
        {"1 23 456", TypedState::Invalid},
    };
    for (const Case &c : cases) {
        const TypedCheck r = CheckTypedAmount(QString::fromUtf8(c.text));
        EXPECT_EQ(name(r.state), name(c.state)) << c.text;
        // A reason is given exactly when the text is not Acceptable.
        EXPECT_EQ(r.why.isEmpty(), c.state == TypedState::Acceptable) << c.text;
    }
    // Either separator parses as the decimal point, and group spaces are dropped: "1 234,5" gives
    // 1234.5.
    EXPECT_EQ(ParseTypedAmount(QStringLiteral("1 234,5")), std::optional<double>(1234.5));
    EXPECT_EQ(ParseTypedAmount(QStringLiteral("-7.25")), std::optional<double>(-7.25));
    // Never another number than the one typed.
    EXPECT_EQ(ParseTypedAmount(QStringLiteral("1 2")), std::nullopt);
    EXPECT_EQ(ParseTypedAmount(QString()), std::nullopt);
    EXPECT_EQ(ParseTypedAmount(QStringLiteral("-")), std::nullopt);
}

TEST(TypedInput, Dates)
{
    // A blank may stand where a digit can still make a real date: "3_" can become 30 or 31 but
    // "4_" cannot, "1_" can be a month but "2_" cannot. Full dates are checked against the
    // calendar, so 29.02 passes in 2028 and fails in 2027.
    const Case cases[] = {
        // Under the cell's mask (blanks '_').
        {"__.__.____", TypedState::Acceptable},   {"1_.__.____", TypedState::Intermediate},
        {"3_.__.____", TypedState::Intermediate}, {"4_.__.____", TypedState::Invalid},
        {"32.__.____", TypedState::Invalid},      {"00.__.____", TypedState::Invalid},
        {"15.1_.____", TypedState::Intermediate}, {"15.2_.____", TypedState::Invalid},
        {"15.13.____", TypedState::Invalid},      {"15.12.202_", TypedState::Intermediate},
        {"15.12.2026", TypedState::Acceptable},   {"31.02.2027", TypedState::Invalid},
        {"29.02.2028", TypedState::Acceptable},   {"29.02.2027", TypedState::Invalid},
        {"_5.12.2026", TypedState::Intermediate},
        // Typed with its points.
        {"", TypedState::Acceptable},             {"4", TypedState::Intermediate},
        {"4.5.2027", TypedState::Acceptable},     {"45", TypedState::Invalid},
        {"1.13", TypedState::Invalid},            {"1.1.20271", TypedState::Invalid},
        {"1.1.2027.", TypedState::Invalid},       {"1а.01.2027", TypedState::Invalid},
    };
    for (const Case &c : cases) {
        const TypedCheck r = CheckTypedDate(QString::fromUtf8(c.text));
        EXPECT_EQ(name(r.state), name(c.state)) << c.text;
    }
    EXPECT_EQ(CheckTypedDate(QStringLiteral("31.02.2027")).why, QStringLiteral("Неправильная дата: 31.02.2027 не бывает"));
}
