/*
 * Checks the amount-text helpers under one fixed format: a comma decimal separator and a no-break
 * space between thousands. SetUp saves the global format settings before overriding them, and
 * TearDown restores them, so other tests see the original format. Each table-driven case runs
 * under SCOPED_TRACE with its inputs, so a failure names the case that broke.
 */
#include "editor/sumAndRound.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tramelo;

namespace {

// Blanks in the expectations stand for no-break spaces.
QString nb(const char *text)
{
    // Replaces plain spaces with U+00A0, so expectations can be typed with ordinary blanks. It is
    // applied to expected strings, and in the precision test also to the input text.
    return QString::fromUtf8(text).replace(QLatin1Char(' '), QChar(0x00A0));
}

class AmountText : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = FormatSettings::global();
        FormatSettings::global().decimalSeparator = QLatin1Char(',');
        FormatSettings::global().thousandSeparator = QChar(0x00A0);
    }
    void TearDown() override { FormatSettings::global() = saved; }
    FormatSettings saved;
};

} // namespace

// The 2.3449 case requires one more decimal to be considered: 2.3449 → 2.345 → 2.35, where direct
// rounding would give 2.34. Halves round away from zero (-7.5 → -8). A negative precision behaves
// like 0, and NaN stays NaN.
TEST_F(AmountText, RoundToPrecisionLooksOneDecimalFurther)
{
    const struct {
        int n;
        double x;
        double expected;
    } cases[] = {
        {2, 2.346, 2.35}, {2, 2.3449, 2.35}, {2, 2.344, 2.34}, {2, -2.346, -2.35}, {2, 1.005, 1.01},
        {0, 7.5, 8},      {0, -7.5, -8},     {2, 2.996, 3},    {0, 7.4, 7},       {2, 12345.675, 12345.68},
        {4, 0.00005, 0.0001}, {2, 0, 0},     {-1, 7.5, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.x);
        EXPECT_NEAR(RoundToPrecision(c.n, c.x), c.expected, 1e-9);
    }
    EXPECT_TRUE(std::isnan(RoundToPrecision(2, std::nan(""))));
}

// Price and tax fields get two decimals (1234.0 → "1 234,00"). LOT_VALUE gets up to four decimals
// with trailing zeros dropped (12.34567 → "12,3457", 12.0 → "12"). Text input may use either a
// comma or a dot, text that is not a number comes back as it was, and empty input gives an empty
// string.
TEST_F(AmountText, FormatAmountTextByFieldAndValue)
{
    const struct {
        QVariant value;
        const char *field;
        const char *expected;
    } cases[] = {
        {QVariant(), "START_PRICE", ""},
        {QVariant(QString()), "START_PRICE", ""},
        {1234.5, "START_PRICE", "1 234,50"},
        {1234.0, "START_PRICE", "1 234,00"},
        {12.5, "LOT_VALUE", "12,5"},
        {12.0, "LOT_VALUE", "12"},
        {12.34567, "LOT_VALUE", "12,3457"},
        {1234567.891, "SUM_NDS", "1 234 567,89"},
        {-1234.5, "START_PRICE", "-1 234,50"},
        {0.005, "START_PRICE", "0,01"},
        {QVariant(QStringLiteral("2150,5")), "START_PRICE", "2 150,50"},
        {QVariant(QStringLiteral("2150.5")), "START_PRICE", "2 150,50"},
        {QVariant(QStringLiteral("300")), "LOT_VALUE", "300"},
        {QVariant(QStringLiteral("н/д")), "START_PRICE", "н/д"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString() + " " + c.field);
        EXPECT_EQ(FormatAmountText(c.value, QString::fromLatin1(c.field)), nb(c.expected));
    }
}

TEST_F(AmountText, StripTrailingZerosKeepsTheWholePart)
{
    EXPECT_EQ(StripTrailingZeros(QStringLiteral("12,5000")), QStringLiteral("12,5"));
    EXPECT_EQ(StripTrailingZeros(QStringLiteral("12,0000")), QStringLiteral("12"));
    EXPECT_EQ(StripTrailingZeros(QStringLiteral("12000")), QStringLiteral("12000"));
}

// Precision may be an int or a numeric string, and a null precision acts like 0 ("12345,6" → "12
// 345"). Text already carrying more decimals than asked keeps them ("12345,678" at 2).
TEST_F(AmountText, ApplyPrecisionTextAndGroupThousands)
{
    const struct {
        const char *text;
        QVariant precision;
        const char *expected;
    } cases[] = {
        {"1 234,5", 2, "1 234,50"},
        {"1 234,50", 0, "1 234"},
        {"-15,5", 2, "-15,5"},
        {"", 2, ""},
        {"12345,6", 2, "12 345,60"},
        {"12345,6", 0, "12 345"},
        {"12345", 2, "12 345,00"},
        {"12345,678", 2, "12 345,678"},
        {"12345,6", QVariant(), "12 345"},
        {"12345,6", QStringLiteral("2"), "12 345,60"},
        {"12345,6", 4, "12 345"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.precision.toString().toStdString());
        EXPECT_EQ(ApplyPrecisionText(nb(c.text), c.precision), nb(c.expected));
    }
    // Only the whole part is grouped, with either separator. "12.5" is unchanged because its whole
    // part is under four digits, and surrounding blanks are trimmed.
    EXPECT_EQ(GroupThousands(QStringLiteral("1234567,89")), nb("1 234 567,89"));
    EXPECT_EQ(GroupThousands(QStringLiteral("123456")), nb("123 456"));
    EXPECT_EQ(GroupThousands(QStringLiteral("12.5")), QStringLiteral("12.5"));
    EXPECT_EQ(GroupThousands(QStringLiteral("12345.5")), nb("12 345.5"));
    EXPECT_EQ(GroupThousands(QStringLiteral(" 1 234 ")), QStringLiteral("1 234"));
    EXPECT_EQ(GroupThousands(QString()), QString());
}

// The step is price × percent / 100, so 2350 × 0.5 / 100 = 11.75. For 1 × 0.1 / 100 = 0.001 the
// expected step is 0.01 at precision 2 and 1 at precision 0, one unit of the last place. A null
// percent gives a null step.
TEST_F(AmountText, PriceStepFromPercentIsNeverZero)
{
    EXPECT_NEAR(PriceStepFromPercent(1, 0.1, 2).toDouble(), 0.01, 1e-12);
    EXPECT_NEAR(PriceStepFromPercent(1, 0.1, 0).toDouble(), 1, 1e-12);
    EXPECT_NEAR(PriceStepFromPercent(2350, 0.5, 2).toDouble(), 11.75, 1e-12);
    EXPECT_NEAR(PriceStepFromPercent(QStringLiteral("2150,5"), 0.5, QVariant()).toDouble(), 10.75, 1e-12);
    EXPECT_TRUE(PriceStepFromPercent(2350, QVariant(), 2).isNull());
}
