/*
 * Decides when a schedule rule fires, converts rules to and from JSON, and words them for display.
 * A new rule passes through create, which fills in its first trigger; after a firing,
 * computeNextRecurrence gives the following one, and copyWith puts it into a new record. Both
 * trigger paths share computeRandomWindowTrigger for daily windows and localAt for turning a date
 * and a time of day into a local moment. The current time and the random source are passed in, so
 * with a given source the same input gives the same trigger.
 */
#include "models/scheduled_order_rule.h"

#include "core/utils/json_read.h"
#include "core/utils/json_shared_text.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kSecondsPerHour = 3'600;
constexpr qint64 kSecondsPerDay = 86'400;
constexpr qint64 kMinutesPerDay = 24 * 60;
// Window fields from a stored rule may be anything; a window further away
// than a century is as good as never.
constexpr qint64 kMaxDayOffset = 36'500;
// A window this short is not worth a draw: it fires at its end.
constexpr qint64 kShortestDrawnSpanSeconds = 60;

const QString kEnDash = QStringLiteral("\u2013");

// Gives a number from 0 to bound - 1, from the caller's source or, when that is empty, from Qt's
// global generator. The bound must be at least 1, since the remainder below divides by it.
quint32 drawBelow(const ScheduleRandomSource& random, quint32 bound) {
    const quint32 value = random ? random(bound) : QRandomGenerator::global()->bounded(bound);
    // Holds a passed-in source to the range as well: with a bound of 60, a returned 75 becomes 15.
    return value % bound;
}

// The local moment at a time of day on a date. Hours and minutes outside the
// clock roll over into neighbouring days (a stored rule may hold such values).
// A time that a daylight-saving change skips moves forward by the skipped
// length (02:30 becomes 03:30), so the result is always a valid moment.
QDateTime localAt(const QDate& date, qint64 hour, qint64 minute, int second = 0) {
    // Worked out in 64 bits, because a stored hour near the int limit would overflow an int when
    // multiplied by 60.
    const qint64 totalMinutes = hour * 60 + minute;
    qint64 dayOffset = totalMinutes / kMinutesPerDay;
    qint64 minuteOfDay = totalMinutes % kMinutesPerDay;
    // C++ division rounds towards zero and leaves a negative remainder, so a time before midnight
    // is moved into the previous day. Hour -1 gives -60 minutes with offset 0, which becomes
    // minute 1380 with offset -1: 23:00 the day before.
    if (minuteOfDay < 0) {
        minuteOfDay += kMinutesPerDay;
        --dayOffset;
    }
    // Only the day count is limited, the time of day stays. The largest int hour lies about 89
    // million days ahead and is cut to 36,500.
    dayOffset = std::clamp(dayOffset, -kMaxDayOffset, kMaxDayOffset);
    const QDate day = date.addDays(dayOffset);
    const QTime time(static_cast<int>(minuteOfDay / 60), static_cast<int>(minuteOfDay % 60), second);

    const QDateTime local(day, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    // Inside a gap: read the wall-clock time with the offset in force before it.
    const QDateTime dayStart = day.startOfDay(Qt::LocalTime);
    // Taking the reading as UTC and subtracting the earlier offset does the shift: with an offset
    // of one hour, 02:30 becomes 01:30 UTC, which is 03:30 local time once the clock has moved on
    // to two hours.
    const QDateTime asUtc(day, time, Qt::UTC);
    return QDateTime::fromSecsSinceEpoch(asUtc.toSecsSinceEpoch() - dayStart.offsetFromUtc(), Qt::LocalTime);
}

// Takes the hour and minute from a clock time. Seconds are kept on request, milliseconds are
// dropped in either case: 21:05:30 without seconds gives 21:05:00.
QDateTime localAt(const QDate& date, const QTime& time, bool withSeconds) {
    return localAt(date, time.hour(), time.minute(), withSeconds ? time.second() : 0);
}

// Stored window fields must be JSON integers; a fractional value is a wrong kind.
std::optional<int> optionalWholeNumber(const Json& object, const char* key) {
    const Json* value = jsonread::find(object, key);
    if (!value)
        return std::nullopt;
    // The test is on the JSON number's kind, not its value, so 15.0 is refused just as 15.5 is.
    if (!value->is_number_integer())
        throw JsonReadError(std::string("'") + key + "' is not a whole number");
    const qint64 number = jsonread::truncateNumber(*value);
    // Limited before the cast, so that a number beyond the int range ends at the nearest limit
    // instead of wrapping round to the other sign.
    return static_cast<int>(
        std::clamp<qint64>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// None becomes an explicit null, so a written rule has the same keys whether or not its window is
// set.
Json optionalWholeNumberJson(const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); }

// An empty text says as little as none.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

// The space belongs to the prefix, so callers can join it directly to the tier text and an absent
// category leaves no gap.
QString categoryPrefix(const std::optional<QString>& categoryFilter) {
    const std::optional<QString> category = nonEmpty(categoryFilter);
    return category ? *category + QLatin1Char(' ') : QString();
}

}  // namespace

ScheduledOrderRule ScheduledOrderRule::create(ScheduledOrderRule draft, const QDateTime& now,
                                              const ScheduleRandomSource& random) {
    // A default-constructed QDateTime is invalid, and that marks a field as not given. The two
    // fields are filled independently: a draft with its own createdAt still has its trigger
    // computed from `now`.
    if (!draft.createdAt.isValid())
        draft.createdAt = now;
    if (!draft.nextTriggerTime.isValid())
        draft.nextTriggerTime =
            computeInitialTrigger(draft.specificScheduledTime, draft.timingMode, draft.windowStartHour,
                                  draft.windowStartMinute, draft.windowEndHour, draft.windowEndMinute, now, random);
    return draft;
}

ScheduledOrderRule ScheduledOrderRule::fromJson(const Json& json, const QDateTime& now) {
    jsonread::requireObject(json, "schedule rule");
    ScheduledOrderRule rule;
    rule.id = jsonread::optionalText(json, "id").value_or(newUuid());
    rule.title = jsonread::sharedText(json, "title", kDefaultTitle);
    rule.targetType =
        jsonread::enumeration(json, "targetType", scheduleTargetTypeNames, ScheduleTargetType::playerSelfDraw);
    rule.timingMode =
        jsonread::enumeration(json, "timingMode", scheduleTimingModeNames, ScheduleTimingMode::specificTime);
    rule.frequency = jsonread::enumeration(json, "frequency", repeatFrequencyNames, RepeatFrequency::once);
    rule.specificScheduledTime = jsonread::optionalDateLenient(json, "specificScheduledTime");
    rule.windowStartHour = optionalWholeNumber(json, "windowStartHour");
    rule.windowStartMinute = optionalWholeNumber(json, "windowStartMinute");
    rule.windowEndHour = optionalWholeNumber(json, "windowEndHour");
    rule.windowEndMinute = optionalWholeNumber(json, "windowEndMinute");
    // `now` is passed as the fallback because the field is not optional: the dereference needs a
    // value even when the rule stores none. The same holds for createdAt.
    rule.nextTriggerTime = *jsonread::optionalDateLenient(json, "nextTriggerTime", now);
    rule.isSpecificOrder = jsonread::flag(json, "isSpecificOrder", false);
    // The order is read independently of isSpecificOrder, so a rule can hold the flag without an
    // order, or an order without the flag. Code that uses the order has to check both.
    if (const Json* order = jsonread::find(json, "specificOrder")) {
        jsonread::requireObject(*order, "'specificOrder'");
        rule.specificOrder = OrderItem::fromJson(*order);
    }
    rule.categoryFilter = jsonread::optionalSharedText(json, "categoryFilter");
    rule.minTier = jsonread::integer(json, "minTier", 1);
    rule.maxTier = jsonread::integer(json, "maxTier", 5);
    rule.targetPartnerId = jsonread::optionalSharedText(json, "targetPartnerId");
    rule.targetPartnerCode = jsonread::optionalSharedText(json, "targetPartnerCode");
    rule.targetPartnerName = jsonread::optionalSharedText(json, "targetPartnerName");
    rule.isEnabled = jsonread::flag(json, "isEnabled", true);
    rule.createdAt = *jsonread::optionalDateLenient(json, "createdAt", now);
    rule.lastTriggeredAt = jsonread::optionalDateLenient(json, "lastTriggeredAt");
    return rule;
}

Json ScheduledOrderRule::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["title"] = jsonwrite::text(title);
    json["targetType"] = jsonwrite::text(scheduleTargetTypeName(targetType));
    json["timingMode"] = jsonwrite::text(scheduleTimingModeName(timingMode));
    json["frequency"] = jsonwrite::text(repeatFrequencyName(frequency));
    json["specificScheduledTime"] = jsonwrite::optionalDate(specificScheduledTime);
    // The raw fields are written, not the effective ones, so a window left at its defaults is
    // stored as null and not as a fixed 15:00 to 21:00.
    json["windowStartHour"] = optionalWholeNumberJson(windowStartHour);
    json["windowStartMinute"] = optionalWholeNumberJson(windowStartMinute);
    json["windowEndHour"] = optionalWholeNumberJson(windowEndHour);
    json["windowEndMinute"] = optionalWholeNumberJson(windowEndMinute);
    json["nextTriggerTime"] = jsonwrite::date(nextTriggerTime);
    json["isSpecificOrder"] = isSpecificOrder;
    json["specificOrder"] = specificOrder ? specificOrder->toJson() : Json(nullptr);
    json["categoryFilter"] = jsonwrite::optionalText(categoryFilter);
    json["minTier"] = minTier;
    json["maxTier"] = maxTier;
    json["targetPartnerId"] = jsonwrite::optionalText(targetPartnerId);
    json["targetPartnerCode"] = jsonwrite::optionalText(targetPartnerCode);
    json["targetPartnerName"] = jsonwrite::optionalText(targetPartnerName);
    json["isEnabled"] = isEnabled;
    json["createdAt"] = jsonwrite::date(createdAt);
    json["lastTriggeredAt"] = jsonwrite::optionalDate(lastTriggeredAt);
    return json;
}

ScheduledOrderRule ScheduledOrderRule::copyWith(const Changes& changes) const {
    ScheduledOrderRule copy = *this;
    // Each test asks whether a value was given, so false is a change too. Nothing is recomputed
    // here: a caller that enables a rule whose trigger has passed must also give the new
    // nextTriggerTime.
    if (changes.isEnabled)
        copy.isEnabled = *changes.isEnabled;
    if (changes.lastTriggeredAt)
        copy.lastTriggeredAt = changes.lastTriggeredAt;
    if (changes.nextTriggerTime)
        copy.nextTriggerTime = *changes.nextTriggerTime;
    return copy;
}

// Without a window, takes the first of three moments that is later than `now`: the chosen one, its
// time of day today, the same tomorrow. A rule chosen for 3 March 21:05 and computed on 5 March
// gives 5 March 21:05 when it is 20:00, and 6 March 21:05 when it is 22:00. The frequency plays no
// part.
QDateTime ScheduledOrderRule::computeInitialTrigger(const std::optional<QDateTime>& specificScheduledTime,
                                                    ScheduleTimingMode timingMode, std::optional<int> windowStartHour,
                                                    std::optional<int> windowStartMinute,
                                                    std::optional<int> windowEndHour,
                                                    std::optional<int> windowEndMinute, const QDateTime& now,
                                                    const ScheduleRandomSource& random) {
    if (timingMode == ScheduleTimingMode::randomWindow)
        return computeRandomWindowTrigger(windowStartHour.value_or(kDefaultWindowStartHour),
                                          windowStartMinute.value_or(kDefaultWindowStartMinute),
                                          windowEndHour.value_or(kDefaultWindowEndHour),
                                          windowEndMinute.value_or(kDefaultWindowEndMinute), now, random);

    if (!specificScheduledTime)
        return now.addSecs(kSecondsPerHour);
    // The comparison is strict, so a moment equal to `now` counts as passed and the new trigger
    // lies in the future.
    if (*specificScheduledTime > now)
        return *specificScheduledTime;
    // The chosen moment has passed: its time of day today, or tomorrow when that has passed too.
    const QDate today = now.toLocalTime().date();
    // Converted to local time first, since a moment held in UTC would otherwise lend its UTC hour
    // to the local date.
    const QTime timeOfDay = specificScheduledTime->toLocalTime().time();
    const QDateTime todayAtTime = localAt(today, timeOfDay, true);
    if (todayAtTime > now)
        return todayAtTime;
    return localAt(today.addDays(1), timeOfDay, true);
}

// Places the window on the date of `from`, moves its ends to later days where needed, cuts off the
// part already gone and draws a second from the rest. A window of 22:00 to 02:00 seen at 23:00
// ends the next day at 02:00 and leaves three hours, 10,800 seconds, to draw from.
QDateTime ScheduledOrderRule::computeRandomWindowTrigger(int startHour, int startMinute, int endHour, int endMinute,
                                                         const QDateTime& from, const ScheduleRandomSource& random) {
    const QDate fromDate = from.toLocalTime().date();
    QDate startDate = fromDate;
    QDate endDate = fromDate;
    QDateTime start = localAt(startDate, startHour, startMinute);
    QDateTime end = localAt(endDate, endHour, endMinute);
    // A window that wraps past midnight, or an empty one, ends the next day.
    if (end <= start) {
        // Equal start and end times land here too, so 15:00 to 15:00 is a window of a whole day.
        endDate = endDate.addDays(1);
        end = localAt(endDate, endHour, endMinute);
    }
    // Today's window has closed: take tomorrow's.
    if (from > end) {
        // Both dates move by a calendar day and both moments are built again. Adding 86,400
        // seconds instead would shift the window by an hour across a daylight-saving change.
        startDate = startDate.addDays(1);
        endDate = endDate.addDays(1);
        start = localAt(startDate, startHour, startMinute);
        end = localAt(endDate, endHour, endMinute);
    }
    // The window is open: only the rest of it counts.
    if (from > start)
        start = from;

    // Measured after the start was moved up to `from`, so the short-window rule also covers the
    // tail of a long window: at 20:59:30, a window closing at 21:00 has 30 seconds left and fires
    // at 21:00.
    const qint64 spanSeconds = start.msecsTo(end) / 1000;
    if (spanSeconds <= kShortestDrawnSpanSeconds)
        return end;
    // Rolled-over fields can put the two ends up to about 200 years apart, while 32 bits hold
    // about 136 years of seconds. A plain cast would wrap such a span to a short one.
    const auto bound = static_cast<quint32>(std::min<qint64>(spanSeconds, std::numeric_limits<quint32>::max()));
    // The draw stays below the span, so the trigger falls before the end. For 15:00 to 21:00 the
    // bound is 21,600, and a draw of 5,400 gives 16:30.
    return start.addSecs(drawBelow(random, bound));
}

std::optional<QDateTime> ScheduledOrderRule::computeNextRecurrence(const QDateTime& from,
                                                                   const ScheduleRandomSource& random) const {
    int days = 0;
    switch (frequency) {
    case RepeatFrequency::once:
        return std::nullopt;
    case RepeatFrequency::hourly:
        // Adds elapsed time and looks at neither the window nor the chosen time: a check at 14:07
        // gives 15:07.
        return from.addSecs(kSecondsPerHour);
    case RepeatFrequency::daily:
        days = 1;
        break;
    case RepeatFrequency::weekly:
        days = 7;
        break;
    }

    // Counted from the local date of the check, so firings missed while nothing was checked are
    // not made up one by one.
    const QDate nextDay = from.toLocalTime().date().addDays(days);
    if (timingMode == ScheduleTimingMode::randomWindow) {
        // From that day's first moment the draw covers the day's whole window.
        return computeRandomWindowTrigger(effectiveWindowStartHour(), effectiveWindowStartMinute(),
                                          effectiveWindowEndHour(), effectiveWindowEndMinute(), localAt(nextDay, 0, 0),
                                          random);
    }
    // With no chosen time of day there is no clock hour to keep, so elapsed days are enough.
    if (!specificScheduledTime)
        return from.addSecs(kSecondsPerDay * days);
    // Later triggers fall on the full minute: a time chosen as 21:05:30 recurs at 21:05:00.
    return localAt(nextDay, specificScheduledTime->toLocalTime().time(), false);
}

QString ScheduledOrderRule::formattedTiming() const {
    if (timingMode == ScheduleTimingMode::randomWindow)
        return QStringLiteral("Random Window (%1 %2 %3)")
            .arg(_formatHourMinute(effectiveWindowStartHour(), effectiveWindowStartMinute()), kEnDash,
                 _formatHourMinute(effectiveWindowEndHour(), effectiveWindowEndMinute()));
    if (!specificScheduledTime)
        return QStringLiteral("Scheduled Time");
    const QDateTime chosen = specificScheduledTime->toLocalTime();
    const QString time = _formatTimeOfDay(chosen.time());
    // The chosen date says nothing about later firings, so a repeating rule shows its time of day
    // alone.
    if (frequency != RepeatFrequency::once)
        return time;
    return QStringLiteral("%1/%2 at %3").arg(chosen.date().month()).arg(chosen.date().day()).arg(time);
}

QString ScheduledOrderRule::formattedTarget() const {
    const QString tiers = QStringLiteral("Tier %1%2%3").arg(minTier).arg(kEnDash).arg(maxTier);
    // A self-draw rule stays on this device, so its text names no partner and passes over any
    // specific order.
    if (targetType == ScheduleTargetType::playerSelfDraw)
        return QStringLiteral("Self-Draw Random ") + categoryPrefix(categoryFilter) + tiers;

    const QString name = targetName();
    // Both are tested, because the flag may be set with no order to read a title from; such a rule
    // gets the random wording. Giving title and name to one arg call fills both places in a single
    // pass, so a title that contains "%2" stays as written.
    if (isSpecificOrder && specificOrder)
        return QStringLiteral("Dispatch \"%1\" to %2").arg(specificOrder->title, name);
    return QStringLiteral("Dispatch Random ") + categoryPrefix(categoryFilter) + tiers + QStringLiteral(" to ") + name;
}

QString ScheduledOrderRule::targetName() const {
    // An empty name or code is passed over like a missing one, so a contact saved with an empty
    // name shows its code.
    return nonEmpty(targetPartnerName).value_or(nonEmpty(targetPartnerCode).value_or(QStringLiteral("Submissive")));
}

QString ScheduledOrderRule::_formatHourMinute(int hour, int minute) {
    // Values outside the clock roll over, as they do for the trigger itself.
    qint64 minuteOfDay = (static_cast<qint64>(hour) * 60 + minute) % kMinutesPerDay;
    // The remainder keeps the sign of a negative time: 0 hours and -5 minutes give -5, which
    // becomes 1435 and prints as "11:55 PM".
    if (minuteOfDay < 0)
        minuteOfDay += kMinutesPerDay;
    const int hourOfDay = static_cast<int>(minuteOfDay / 60);
    const int minuteOfHour = static_cast<int>(minuteOfDay % 60);
    // Hours 0 and 12 both leave remainder 0 and must print as 12, while 13 prints as 1.
    const int clockHour = hourOfDay % 12 == 0 ? 12 : hourOfDay % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(clockHour)
        .arg(minuteOfHour, 2, 10, QLatin1Char('0'))
        .arg(hourOfDay < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString ScheduledOrderRule::_formatTimeOfDay(const QTime& time) {
    return _formatHourMinute(time.hour(), time.minute());
}
