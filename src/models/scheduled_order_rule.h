#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/order_item.h"
#include "models/schedule_repeat_frequency.h"
#include "models/schedule_target_type.h"
#include "models/schedule_timing_mode.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

// A whole number from 0 to bound - 1 (bound ≥ 1). When a rule fires matters to
// no adversary, so an ordinary random source is enough; tests pass their own.
using ScheduleRandomSource = std::function<quint32(quint32 bound)>;

// An automatic action at a chosen moment, once or repeatedly: dispatch a
// directive to a partner (the Director's rules) or draw one and assign it on
// this device (the Player's self-draw rules). A change (enabling, disabling,
// firing) replaces the whole record by a copy with the same id.
//
// All times are local wall-clock times. Where a rule means "the same time of
// day on another day" it moves by calendar days, so a daylight-saving change
// does not shift the hour a rule fires at.
struct ScheduledOrderRule {
    QString id = newUuid();
    QString title{};
    ScheduleTargetType targetType = ScheduleTargetType::playerSelfDraw;
    ScheduleTimingMode timingMode = ScheduleTimingMode::specificTime;
    RepeatFrequency frequency = RepeatFrequency::once;
    // The chosen date and time of day; its seconds count only for the first trigger.
    std::optional<QDateTime> specificScheduledTime{};
    // The daily window; a field that is none is read as 15:00 to 21:00 where
    // the window is used, while the record keeps the none.
    std::optional<int> windowStartHour{};
    std::optional<int> windowStartMinute{};
    std::optional<int> windowEndHour{};
    std::optional<int> windowEndMinute{};
    // Always set once the rule is made by create() or read by fromJson().
    QDateTime nextTriggerTime{};
    // A dispatch rule sends specificOrder instead of drawing one.
    bool isSpecificOrder = false;
    std::optional<OrderItem> specificOrder{};
    // The random draw's filters; no category means any.
    std::optional<QString> categoryFilter{};
    qint64 minTier = 1;
    qint64 maxTier = 5;
    // The dispatch target: a contact, or "__self__" / "Myself (This Device)" for this device.
    std::optional<QString> targetPartnerId{};
    std::optional<QString> targetPartnerCode{};
    std::optional<QString> targetPartnerName{};
    bool isEnabled = true;
    QDateTime createdAt{};
    std::optional<QDateTime> lastTriggeredAt{};

    static constexpr int kDefaultWindowStartHour = 15;
    static constexpr int kDefaultWindowStartMinute = 0;
    static constexpr int kDefaultWindowEndHour = 21;
    static constexpr int kDefaultWindowEndMinute = 0;
    static inline const QString kDefaultTitle = QStringLiteral("Scheduled Protocol");

    // A new rule as the schedule dialog makes it: the fields of `draft` as
    // given, createdAt = now unless given, and nextTriggerTime, unless given,
    // computed by computeInitialTrigger from the rule's timing fields.
    static ScheduledOrderRule create(ScheduledOrderRule draft, const QDateTime& now,
                                     const ScheduleRandomSource& random = {});

    // Lenient about missing keys and strict about kinds: a value of the wrong
    // kind throws JsonReadError. Never recomputes a trigger: a stored rule
    // without nextTriggerTime is due at `now`.
    static ScheduledOrderRule fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;

    // What a change may give; anything not given keeps its old value, so
    // lastTriggeredAt cannot be cleared this way.
    struct Changes {
        std::optional<bool> isEnabled{};
        std::optional<QDateTime> lastTriggeredAt{};
        std::optional<QDateTime> nextTriggerTime{};
    };
    ScheduledOrderRule copyWith(const Changes& changes) const;

    // The first trigger of a new rule, and of a rule enabled again after its
    // trigger time passed.
    static QDateTime computeInitialTrigger(const std::optional<QDateTime>& specificScheduledTime,
                                           ScheduleTimingMode timingMode, std::optional<int> windowStartHour,
                                           std::optional<int> windowStartMinute, std::optional<int> windowEndHour,
                                           std::optional<int> windowEndMinute, const QDateTime& now,
                                           const ScheduleRandomSource& random = {});

    // A random moment inside the window that is open or next at `from`. A
    // window that ends at or before its start runs into the next day; one of
    // 60 seconds or less gives its end.
    static QDateTime computeRandomWindowTrigger(int startHour, int startMinute, int endHour, int endMinute,
                                                const QDateTime& from, const ScheduleRandomSource& random = {});

    // The trigger after a firing at `from` (the moment of the check that fired
    // the rule, not its old trigger); none for a `once` rule.
    std::optional<QDateTime> computeNextRecurrence(const QDateTime& from,
                                                   const ScheduleRandomSource& random = {}) const;

    // "3/7 at 9:05 PM", "9:05 PM", "Scheduled Time" or "Random Window (3:00 PM – 9:00 PM)".
    QString formattedTiming() const;
    // "Self-Draw Random Fitness Tier 2–4", "Dispatch \"Kneel\" to Alex", ...
    QString formattedTarget() const;
    // The dispatch target as the rule names it: its name, else its code, else "Submissive".
    QString targetName() const;

    // 12-hour clock: 0:05 gives "12:05 AM", 21:30 gives "9:30 PM".
    static QString _formatHourMinute(int hour, int minute);
    static QString _formatTimeOfDay(const QTime& time);

    // The window fields with the defaults put in where they are none.
    int effectiveWindowStartHour() const { return windowStartHour.value_or(kDefaultWindowStartHour); }
    int effectiveWindowStartMinute() const { return windowStartMinute.value_or(kDefaultWindowStartMinute); }
    int effectiveWindowEndHour() const { return windowEndHour.value_or(kDefaultWindowEndHour); }
    int effectiveWindowEndMinute() const { return windowEndMinute.value_or(kDefaultWindowEndMinute); }

    bool operator==(const ScheduledOrderRule&) const = default;
};
