#pragma once

#include "core/theme/accent.h"
#include "models/schedule_repeat_frequency.h"
#include "models/scheduled_order_rule.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// The words the schedule dialog and its rule cards show, written by hand in
// US English so the system locale never changes them.
namespace ScheduleTexts {

// "Today at 9:05 AM", "Tomorrow at 12:00 PM" (also across a month's or a
// year's end), else "3/7 at 11:59 PM" without the year.
QString timestampHuman(const QDateTime& when, const QDateTime& now);

// "One-Time (No Repeat)", "Every Hour", "Every Day", "Every Week".
QString frequencyLabel(RepeatFrequency frequency);

// "12/5/2026": month, day and year without leading zeros.
QString dateButtonText(const QDate& date);

// The status chip of a rule card: its text and its accent (grey, orange
// when soon, purple for a surprise window).
struct RuleStatus {
    QString text;
    Accent accent = Accent::grey;
};
RuleStatus ruleStatus(const ScheduledOrderRule& rule, const QDateTime& now);

// Whether a trigger is "soon": fewer than two whole hours ahead, counted
// toward zero, so one already past counts too.
bool isSoon(const QDateTime& nextTrigger, const QDateTime& now);

}  // namespace ScheduleTexts
