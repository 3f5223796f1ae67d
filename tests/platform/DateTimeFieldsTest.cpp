#include "platform/DateTimeFields.h"

#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tramelo;
using tramelo::test::ScopedTimeZone;

namespace {

// UTC, a zone whose offset of 1899 differs from today's by minutes and
// seconds (Moscow +2:30:17 then, +3 now), one with a half-hour offset, and
// two with summer time (Sydney moves its clocks at 02:00 in October).
const char *const kZones[] = {"UTC", "Europe/Moscow", "Asia/Kolkata", "Australia/Sydney", "America/New_York"};

QString text(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) : QStringLiteral("invalid");
}

} // namespace

TEST(DateTimeFields, DayCountsAndFieldsInEveryZone)
{
    // Day counts worked out by hand from the calendar, not by the code.
    const struct {
        double days;
        const char *fields;
        bool both; // the fields give the same count back
    } cases[] = {
        {0, "1899-12-30 00:00:00.000", true},
        {2, "1900-01-01 00:00:00.000", true},
        {36526, "2000-01-01 00:00:00.000", true},
        {45000.5, "2023-03-15 12:00:00.000", true},
        {45000 + 1.0 / 86400000, "2023-03-15 00:00:00.001", true},
        {45200 + 2.5 / 24, "2023-10-01 02:30:00.000", true}, // inside Sydney's summer-time gap
        {45000.999999999, "2023-03-16 00:00:00.000", false}, // rounds into the next day
        {45000 + 0.4 / 86400000, "2023-03-15 00:00:00.000", false},
        // Before 1899-12-30 the fraction is still the time of day.
        {-1.25, "1899-12-29 06:00:00.000", true},
        {-1, "1899-12-29 00:00:00.000", true},
        {-0.5, "1899-12-30 12:00:00.000", false}, // the same day as 0.5
        {-693593, "0001-01-01 00:00:00.000", true},
        {2958465 + 86399999.0 / 86400000, "9999-12-31 23:59:59.999", true},
        {2958466, "invalid", false},
        {-693594, "invalid", false},
        {std::numeric_limits<double>::quiet_NaN(), "invalid", false},
        {std::numeric_limits<double>::infinity(), "invalid", false},
    };
    for (const char *zone : kZones) {
        const ScopedTimeZone tz(zone);
        for (const auto &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(zone)).arg(c.days, 0, 'g', 17).toStdString());
            const QDateTime fields = daysToDateTime(c.days);
            EXPECT_EQ(text(fields), QLatin1String(c.fields));
            if (c.both) {
                EXPECT_NEAR(dateTimeToDays(fields), c.days, 1e-10);
            }
        }
        EXPECT_EQ(dateTimeToDays(QDateTime()), 0.0) << zone;
    }
}

TEST(DateTimeFields, FieldsStayAsGivenWhereTheLocalClockSkipsThem)
{
    const ScopedTimeZone tz("Australia/Sydney");
    // 02:30 on 2023-10-01 does not exist on Sydney's clocks.
    const QDateTime gap = dateTimeFields(QDate(2023, 10, 1), QTime(2, 30));
    ASSERT_TRUE(gap.isValid());
    EXPECT_EQ(text(gap), QStringLiteral("2023-10-01 02:30:00.000"));
    EXPECT_EQ(text(dateTimeFields(QDateTime(QDate(2024, 1, 5), QTime(10, 11, 12), Qt::OffsetFromUTC, 3600))),
              QStringLiteral("2024-01-05 10:11:12.000"));
    EXPECT_FALSE(dateTimeFields(QDate(2023, 2, 30), QTime(0, 0)).isValid());

    // The local clock's fields, not UTC's.
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime now = nowFields();
    EXPECT_LE(std::abs(QDateTime(local.date(), local.time(), Qt::UTC).secsTo(now)), 2);
}
