#include "views/schedules/schedule_texts.h"

#include "core/utils/text_formats.h"

namespace ScheduleTexts {

QString timestampHuman(const QDateTime& when, const QDateTime& now) {
    if (!when.isValid())
        return {};
    const QString time = TextFormats::timeOfDay(when.time());
    const QDate day = when.date();
    const QDate today = now.date();
    if (day == today)
        return QStringLiteral("Today at %1").arg(time);
    // QDate counts calendar days, so the 31st of a month and the 31st of
    // December both reach the next month's first.
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow at %1").arg(time);
    return QStringLiteral("%1/%2 at %3").arg(day.month()).arg(day.day()).arg(time);
}

QString frequencyLabel(RepeatFrequency frequency) {
    switch (frequency) {
    case RepeatFrequency::once:
        return QStringLiteral("One-Time (No Repeat)");
    case RepeatFrequency::hourly:
        return QStringLiteral("Every Hour");
    case RepeatFrequency::daily:
        return QStringLiteral("Every Day");
    case RepeatFrequency::weekly:
        return QStringLiteral("Every Week");
    }
    return {};
}

QString dateButtonText(const QDate& date) {
    if (!date.isValid())
        return {};
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

bool isSoon(const QDateTime& nextTrigger, const QDateTime& now) {
    // Integer division truncates toward zero: 1 h 59 min is 1 hour, and any
    // past trigger is zero or fewer hours away.
    const qint64 hours = now.secsTo(nextTrigger) / 3600;
    return hours < 2;
}

RuleStatus ruleStatus(const ScheduledOrderRule& rule, const QDateTime& now) {
    if (!rule.isEnabled)
        return {QStringLiteral("Paused"), Accent::grey};
    if (rule.timingMode == ScheduleTimingMode::randomWindow)
        return {QStringLiteral("Surprise Window Active"), Accent::purple};
    const QString text = QStringLiteral("Next: %1").arg(timestampHuman(rule.nextTriggerTime, now));
    return {text, isSoon(rule.nextTriggerTime, now) ? Accent::orange : Accent::grey};
}

}  // namespace ScheduleTexts
