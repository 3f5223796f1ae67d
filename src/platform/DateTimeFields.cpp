#include "platform/DateTimeFields.h"

#include <cmath>
#include <cstdlib>

namespace tramelo {

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
constexpr qint64 kEpochJulianDay = 2415019; // 1899-12-30, day 0
// 0001-01-01 and the end of 9999-12-31, the range of the platform's type.
constexpr double kFirstDay = -693593.0;
constexpr double kPastLastDay = 2958466.0;

} // namespace

QDateTime dateTimeFields(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QDateTime dateTimeFields(const QDateTime &any)
{
    return any.isValid() ? dateTimeFields(any.date(), any.time()) : QDateTime();
}

QDateTime nowFields()
{
    return dateTimeFields(QDateTime::currentDateTime());
}

double dateTimeToDays(const QDateTime &fields)
{
    if (!fields.isValid())
        return 0;
    const double days = double(fields.date().toJulianDay() - kEpochJulianDay);
    const double time = double(fields.time().msecsSinceStartOfDay()) / double(kMsecsPerDay);
    return days < 0 ? days - time : days + time;
}

QDateTime daysToDateTime(double days)
{
    if (!std::isfinite(days) || days <= kFirstDay - 1 || days >= kPastLastDay)
        return {};
    // Whole milliseconds first, so that 0.99999999999 carries into the next day
    // instead of showing 23:59:59.1000.
    const qint64 total = std::llround(days * double(kMsecsPerDay));
    const qint64 wholeDays = total / kMsecsPerDay; // towards zero, as the day count's sign says
    const qint64 msecs = std::llabs(total) % kMsecsPerDay;
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + wholeDays);
    if (date.year() < 1 || date.year() > 9999) // rounded past either end
        return {};
    return dateTimeFields(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

} // namespace tramelo
