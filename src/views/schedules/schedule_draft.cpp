/*
 * Turns the values a schedule form collects into a rule ready for saving, without touching any
 * widget. initial() fills a fresh draft, the form then changes its fields, and buildRule() reads
 * them back through title() and scheduledTime() before ScheduledOrderRule::create() makes the
 * final rule. savedNotice() works from that finished rule rather than from the draft, so its text
 * shows the trigger time or window the rule really has.
 */
#include "views/schedules/schedule_draft.h"

#include "core/utils/text_formats.h"
#include "views/schedules/schedule_texts.h"

ScheduleDraft ScheduleDraft::initial(bool director, const QList<OrderPack>& enabledPacks,
                                     const PartnerContact& activePartner, const QDateTime& now) {
    ScheduleDraft draft;
    draft.director = director;
    // With no enabled pack the id stays unset, so the form has no pack to offer directives from.
    if (!enabledPacks.isEmpty())
        draft.chosenPackId = enabledPacks.first().id;
    draft.recipient = activePartner;
    draft.date = now.date();
    const QTime inAnHour = now.addSecs(3600).time();
    // Rebuilt from hour and minute to drop the seconds: opened at 14:20:45, the form starts at
    // 15:20.
    draft.timeOfDay = QTime(inAnHour.hour(), inAnHour.minute());
    return draft;
}

QDateTime ScheduleDraft::scheduledTime() const { return QDateTime(date, QTime(timeOfDay.hour(), timeOfDay.minute())); }

QString ScheduleDraft::defaultTitle() const {
    // Without a filter the word "Directive" stands in, so a Director's random draw reads
    // "Scheduled Random Directive". A surprise window's title gives its times and leaves the
    // category out.
    const QString category = categoryFilter.value_or(QStringLiteral("Directive"));
    if (director) {
        if (specificOrderSource)
            return QStringLiteral("Scheduled: %1").arg(chosenDirective ? chosenDirective->title : QString());
        return QStringLiteral("Scheduled Random %1").arg(category);
    }
    if (timingMode == ScheduleTimingMode::randomWindow)
        return QStringLiteral("Surprise Window (%1 \u2013 %2)")
            .arg(TextFormats::timeOfDay(windowStart), TextFormats::timeOfDay(windowEnd));
    return QStringLiteral("Scheduled: %1 (%2)").arg(category, TextFormats::timeOfDay(timeOfDay));
}

QString ScheduleDraft::title() const {
    const QString name = protocolName.trimmed();
    return name.isEmpty() ? defaultTitle() : name;
}

std::optional<ScheduledOrderRule> ScheduleDraft::buildRule(const QDateTime& now,
                                                           const ScheduleRandomSource& random) const {
    if (lacksDirective())
        return std::nullopt;
    ScheduledOrderRule rule;
    rule.title = title();
    rule.targetType = director ? ScheduleTargetType::directorDispatch : ScheduleTargetType::playerSelfDraw;
    // The timing mode belongs to the Player's form, so a Director's rule takes the specific time
    // whatever the draft holds.
    rule.timingMode = director ? ScheduleTimingMode::specificTime : timingMode;
    rule.frequency = frequency;
    rule.specificScheduledTime = scheduledTime();
    rule.windowStartHour = windowStart.hour();
    rule.windowStartMinute = windowStart.minute();
    rule.windowEndHour = windowEnd.hour();
    rule.windowEndMinute = windowEnd.minute();
    rule.isSpecificOrder = director && specificOrderSource;
    // A directive chosen before the source went back to random stays in the draft, but is kept out
    // of the rule here.
    rule.specificOrder = rule.isSpecificOrder ? chosenDirective : std::nullopt;
    rule.categoryFilter = categoryFilter;
    rule.minTier = minTier;
    rule.maxTier = maxTier;
    rule.targetPartnerId = recipient.id;
    rule.targetPartnerCode = recipient.pairingCode;
    rule.targetPartnerName = recipient.displayName;
    rule.isEnabled = true;
    return ScheduledOrderRule::create(rule, now, random);
}

QString ScheduleDraft::savedNotice(const ScheduledOrderRule& rule, const QDateTime& now) {
    QString detail;
    if (rule.timingMode == ScheduleTimingMode::randomWindow)
        detail = QStringLiteral("Surprise window active (%1 \u2013 %2)")
                     .arg(ScheduledOrderRule::_formatHourMinute(rule.effectiveWindowStartHour(),
                                                                rule.effectiveWindowStartMinute()),
                          ScheduledOrderRule::_formatHourMinute(rule.effectiveWindowEndHour(),
                                                                rule.effectiveWindowEndMinute()));
    else
        detail = QStringLiteral("Next trigger: %1").arg(ScheduleTexts::timestampHuman(rule.nextTriggerTime, now));
    return QStringLiteral("Saved schedule \"%1\"! %2").arg(rule.title, detail);
}
