/*
 * Table-driven checks that BuildViewParamString turns each view input into a semicolon-joined
 * string.
 */
#include "remote/data_Unit.h"

#include <gtest/gtest.h>

using namespace tramelo;

TEST(ViewParamString, FieldsForEachKindOfView)
{
    const QString buy = QStringLiteral("покупка");
    const QStringList noFilters = {QString(), QString(), QString()};
    // For example, "own bids" keeps the id 77 before the view name, then one empty slot per
    // filter. "All bids" leaves the id out. In the archive, firm bids also drop the id. A filter
    // "a;b" becomes "a b", and the analogue value "Да;" ends up as "_analog: Да ;".
    const struct {
        const char *name;
        ViewParamInput in;
        QString expected;
    } cases[] = {
        {"own bids", {512, buy, QStringLiteral("Мои заявки"), 77, false, noFilters, std::nullopt},
         QStringLiteral("512;покупка;77;Мои заявки;;;;")},
        {"all bids", {512, buy, QStringLiteral("Все заявки"), 77, false, noFilters, std::nullopt},
         QStringLiteral("512;покупка;Все заявки;;;;;")},
        {"rejected, name trimmed", {9, QStringLiteral("продажа"), QStringLiteral(" Мои заявки, отклоненные отделом "), 5, true, {}, std::nullopt},
         QStringLiteral("9;продажа;5;Мои заявки, отклоненные отделом;")},
        {"firm bids", {1, buy, QStringLiteral("Заявки моей фирмы"), 3, false, {}, std::nullopt},
         QStringLiteral("1;покупка;3;Заявки моей фирмы;")},
        {"firm bids in the archive", {1, buy, QStringLiteral("Заявки моей фирмы"), 3, true, {}, std::nullopt},
         QStringLiteral("1;покупка;Заявки моей фирмы;;")},
        {"filters with ; and the analogue column", {7, buy, QStringLiteral("Все заявки"), 1, false,
                                                    {QStringLiteral("a;b"), QString()}, QStringLiteral("Да;")},
         QStringLiteral("7;покупка;Все заявки;;a b;;_analog: Да ;")},
    };
    // SCOPED_TRACE labels any mismatch with the case name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildViewParamString(c.in), c.expected);
    }
}
