#include "core/utils/dates.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace dates {

QString toIsoLocal(const QDateTime& value) {
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime clampToWritableRange(const QDateTime& value) {
    if (!value.isValid())
        return value;
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    const int year = local.date().year();
    if (year > 9999)
        return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    if (year < 1)
        return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::LocalTime);
    return local;
}

namespace {

// The instant at which the local clock shows `wall`, under the offset that
// holds one day earlier or later (a daylight-saving change is never that
// close to another).
QDateTime instantUnderOffsetOf(const QDate& date, const QTime& time, int dayShift) {
    const QDateTime neighbour(date.addDays(dayShift), time, Qt::LocalTime);
    if (!neighbour.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-neighbour.offsetFromUtc()).toLocalTime();
}

}  // namespace

QDateTime localWallTime(const QDate& date, const QTime& time) {
    // A wall time a daylight-saving change repeats shows under both offsets:
    // the earlier instant is taken, whatever the platform's own choice.
    const QDateTime before = instantUnderOffsetOf(date, time, -1);
    const QDateTime after = instantUnderOffsetOf(date, time, 1);
    const auto shows = [&](const QDateTime& instant) {
        return instant.isValid() && instant.date() == date && instant.time() == time;
    };
    if (shows(before) && shows(after))
        return qMin(before, after);
    if (shows(before))
        return before;
    if (shows(after))
        return after;
    // A wall time the change skips: read under the offset that held before
    // it, it is the same wall time moved forward by the gap (02:30 as 03:30).
    if (before.isValid())
        return before;
    return QDateTime(date, time, Qt::LocalTime);
}

std::optional<QDateTime> parseIso(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
                       R"((?:(Z|z)|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;

    auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    int milliseconds = 0;
    if (match.hasCaptured(7)) {
        const QString fraction = (match.captured(7) + QStringLiteral("00")).left(3);
        milliseconds = fraction.toInt();
    }
    const bool hasTime = match.hasCaptured(4);
    const QTime time =
        hasTime ? QTime(number(4), number(5), match.hasCaptured(6) ? number(6) : 0, milliseconds) : QTime(0, 0);
    if (!time.isValid())
        return std::nullopt;

    if (match.hasCaptured(8) || match.hasCaptured(9)) {
        int offsetSeconds = 0;
        if (match.hasCaptured(9)) {
            const int hours = number(10);
            const int minutes = match.hasCaptured(11) ? number(11) : 0;
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
        }
        const QDateTime instant(date, time, QTimeZone(offsetSeconds));
        if (!instant.isValid())
            return std::nullopt;
        return clampToWritableRange(instant);
    }
    const QDateTime local = localWallTime(date, time);
    if (!local.isValid())
        return std::nullopt;
    return local;
}

qint64 calendarDaysBetween(const QDateTime& from, const QDateTime& to) {
    return from.toLocalTime().date().daysTo(to.toLocalTime().date());
}

QString epochMillisText(const QDateTime& value) { return QString::number(value.toMSecsSinceEpoch()); }

}  // namespace dates
