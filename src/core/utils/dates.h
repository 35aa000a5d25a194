#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace dates {

// Local time as yyyy-MM-ddTHH:mm:ss.zzz (no zone designator). Qt holds
// milliseconds, so the microsecond digits that the form allows never appear.
QString toIsoLocal(const QDateTime& value);

// A general ISO-8601 reader: a date, optionally followed by "T" or a blank and
// a time with optional seconds, any number of fraction digits (kept to the
// millisecond) and an optional zone designator (Z, +hh:mm, +hhmm, +hh). A value
// with a zone is converted to local time; one without is local time already
// (read as localWallTime reads it).
// The result is kept within the range toIsoLocal can write.
std::optional<QDateTime> parseIso(const QString& text);

// The instant at which local clocks show this date and time. A wall time in
// the hour a daylight-saving change repeats is the earlier of its two; one in
// the hour a change skips is the same wall time moved forward by the gap
// (02:30 on a night that jumps from 02:00 to 03:00 is 03:30).
QDateTime localWallTime(const QDate& date, const QTime& time);

// The written form has four year digits, so a date is kept within the years
// 1 to 9999 of local time: a partner's "9999-12-31T23:00:00-14:00" is in the
// year 10000 here, and stored as it is it would never read back. Gives local
// time.
QDateTime clampToWritableRange(const QDateTime& value);

// Whole calendar days from the local date of `from` to the local date of `to`
// (negative when `to` is earlier). A daylight-saving night counts as one day.
qint64 calendarDaysBetween(const QDateTime& from, const QDateTime& to);

// Milliseconds since the epoch as decimal text (the id of some history entries).
QString epochMillisText(const QDateTime& value);

}  // namespace dates
