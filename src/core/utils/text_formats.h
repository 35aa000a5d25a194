#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Times and dates as the screens show them: US English, built by hand so that
// the system locale never changes what the user sees. An invalid value gives
// an empty text.
namespace TextFormats {

// "9:05 AM", "12:00 PM" (noon), "12:30 AM" (half past midnight).
QString timeOfDay(const QTime& time);

// "Jan 5, 9:05 AM".
QString monthDayTime(const QDateTime& dateTime);

// "Jan 5".
QString monthDay(const QDate& date);

// "Jan 5, 2026".
QString monthDayYear(const QDate& date);

// A count with its noun, in the singular for exactly one: "1 Token",
// "0 Tokens", "12 Tokens". Every count a screen shows goes through here, so
// all of them follow the one rule.
QString count(qint64 n, const QString& one, const QString& many);
// "1 Token", "5 Tokens"; "1 Step", "5 Steps".
QString tokens(qint64 n);
QString steps(qint64 n);

// The start of a long text, cut after at most `maxChars` characters at the
// last space within them (when there is one not too far back), with "…"
// appended; a text that fits is returned as it is.
QString preview(const QString& text, qsizetype maxChars);

// Whole hours, minutes and seconds with the letters h, m and s ("0s" for none).
QString formatSecondsHuman(qint64 seconds);
// Whole hours and minutes with the letters h and m ("0m" for none).
QString formatMinutesHuman(qint64 minutes);

}  // namespace TextFormats
