/*
 * Builds display texts from dates, times, counts and durations with fixed English words and plain
 * number conversion. The date functions build on one another: the longer forms wrap monthDay, and
 * each checks validity itself first, so an invalid value gives an empty text and not stray
 * punctuation. The duration functions drop units that add nothing and join the rest with single
 * spaces.
 */
#include "core/utils/text_formats.h"

#include <QStringList>

#include <array>
#include <initializer_list>

namespace {

QString monthAbbreviation(int month) {
    static const std::array<const char*, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromLatin1(names[static_cast<size_t>(month - 1)]);
}

// "5m", "2h", "30s".
QString part(qint64 count, char unit) { return QString::number(count) + QLatin1Char(unit); }
QString parts(std::initializer_list<QString> pieces) { return QStringList(pieces).join(QLatin1Char(' ')); }

}  // namespace

namespace TextFormats {

QString timeOfDay(const QTime& time) {
    if (!time.isValid())
        return {};
    const int hour = time.hour();
    // Hours 0 and 12 both leave remainder 0 and are shown as 12; hour 13 becomes 1.
    const int clockHour = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(clockHour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString monthDay(const QDate& date) {
    if (!date.isValid())
        return {};
    return QStringLiteral("%1 %2").arg(monthAbbreviation(date.month())).arg(date.day());
}

QString monthDayYear(const QDate& date) {
    if (!date.isValid())
        return {};
    return QStringLiteral("%1, %2").arg(monthDay(date)).arg(date.year());
}

QString monthDayTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return {};
    return QStringLiteral("%1, %2").arg(monthDay(dateTime.date()), timeOfDay(dateTime.time()));
}

QString count(qint64 n, const QString& one, const QString& many) {
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString tokens(qint64 n) { return count(n, QStringLiteral("Token"), QStringLiteral("Tokens")); }

QString steps(qint64 n) { return count(n, QStringLiteral("Step"), QStringLiteral("Steps")); }

QString preview(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars)
        return text;
    qsizetype cut = maxChars;
    // Never split a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    // The search starts at the cut itself, so a word that ends exactly at the limit is kept whole.
    // A space counts only beyond three quarters of the limit: with maxChars 20 it must stand at
    // index 16 or later, otherwise the word is cut and little text is lost.
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '), cut);
    if (space > maxChars * 3 / 4)
        cut = space;
    // Trimming keeps a space from standing before the ellipsis, which comes on top of maxChars.
    return QStringView(text).left(cut).trimmed().toString() + QChar(0x2026);
}

QString formatSecondsHuman(qint64 seconds) {
    if (seconds < 1)
        return QStringLiteral("0s");
    const qint64 hours = seconds / 3600;
    // For 3605 seconds this leaves 5, so minutes is 0 and secs 5, giving "1h 0m 5s"; for 3660 it
    // leaves 60, giving "1h 1m".
    const qint64 rest = seconds % 3600;
    const qint64 minutes = rest / 60;
    const qint64 secs = seconds % 60;
    if (hours == 0) {
        if (seconds < 60)
            return part(seconds, 's');
        return secs == 0 ? part(minutes, 'm') : parts({part(minutes, 'm'), part(secs, 's')});
    }
    if (rest == 0)
        return part(hours, 'h');
    // A zero minute count stays between hours and seconds (1h 0m 5s).
    return secs == 0 ? parts({part(hours, 'h'), part(minutes, 'm')})
                     : parts({part(hours, 'h'), part(minutes, 'm'), part(secs, 's')});
}

QString formatMinutesHuman(qint64 minutes) {
    if (minutes < 1)
        return QStringLiteral("0m");
    if (minutes < 60)
        return part(minutes, 'm');
    // 120 minutes give "2h" without a zero minute part, 135 give "2h 15m".
    if (minutes % 60 == 0)
        return part(minutes / 60, 'h');
    return parts({part(minutes / 60, 'h'), part(minutes % 60, 'm')});
}

}  // namespace TextFormats
