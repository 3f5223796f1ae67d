#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace tramelo {

// The system's date-times are wall-clock fields without a zone: the login
// server's clock, signing times, certificate and credential dates. On the
// wire they are a day count from 30 December 1899 whose fraction is the time
// of day. In memory they are a QDateTime in Qt::UTC, where no local-time
// rule (a zone's offset in another century, a summer-time gap) can move the
// fields or void them. Every conversion between the two goes through here.

// The fields as given; invalid when the date or the time is.
QDateTime dateTimeFields(const QDate &date, const QTime &time = QTime(0, 0));
// The same fields, whatever zone or offset the value carries.
QDateTime dateTimeFields(const QDateTime &any);
// The local clock's fields now.
QDateTime nowFields();

// The day count of the fields: whole days from 1899-12-30, the time of day as
// the fraction. Before that day the fraction still counts the time of day
// forward from the day's start, so 1899-12-29 06:00 is -1.25. An invalid
// date-time is 0.
double dateTimeToDays(const QDateTime &fields);
// The fields of a day count, rounded to the millisecond; invalid for NaN,
// infinities and counts outside the years 1 to 9999.
QDateTime daysToDateTime(double days);

} // namespace tramelo
