/*
 * Converts between an order, which stores seconds and minutes, and the amount-and-unit pairs that
 * a form can show. fromOrder() picks the unit for each stored duration, and build() turns the
 * pairs back through actionSeconds() and deadlineMinutes() before the result is bounded. Parsing
 * and multiplication stop at the limits of qint64 instead of wrapping, so an oversized entry stays
 * very large or very small until the bounding step sees it.
 */
#include "views/director/custom_directive_values.h"

#include "models/imported_records.h"

#include <algorithm>
#include <limits>

namespace {

// On overflow the result is the limit on the side of the true product: the minimum when the signs
// differ, the maximum when they agree. A zero operand cannot overflow, so it needs no case of its
// own.
qint64 saturatingTimes(qint64 value, qint64 factor) {
    qint64 result = 0;
    if (__builtin_mul_overflow(value, factor, &result))
        return (value < 0) != (factor < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return result;
}

}  // namespace

CustomDirectiveValues CustomDirectiveValues::fromOrder(const std::optional<OrderItem>& order) {
    CustomDirectiveValues values;
    if (!order)
        return values;
    values.title = order->title;
    values.description = order->description;
    // equipmentNames() is the reverse of this join. A name that itself contains a comma comes back
    // as two names.
    values.equipment = order->requiredEquipment.join(QStringLiteral(", "));
    values.tier = order->tier;
    values.timing = order->durationType;
    values.verification = order->verificationType;
    values.rewardTokens = order->rewardTokens;
    values.penaltyTokens = order->penaltyTokens;
    values.category = order->category;
    values.allowRandomDraw = order->allowRandomDraw;

    const qint64 s = order->actionDurationSeconds;
    // Picks the largest unit that divides the time without remainder, so nothing is lost to
    // rounding: 7200 becomes 2 hours, 5400 becomes 90 minutes, and 90 stays 90 seconds.
    if (s >= 3600 && s % 3600 == 0) {
        values.actionAmount = s / 3600;
        values.actionUnit = TimeUnit::hours;
    } else if (s < 60 || s % 60 != 0) {
        // Zero or a negative duration cannot be shown as a useful amount, so it becomes 120
        // seconds.
        values.actionAmount = s < 1 ? 120 : s;
        values.actionUnit = TimeUnit::seconds;
    } else {
        values.actionAmount = s / 60;
        values.actionUnit = TimeUnit::minutes;
    }

    const qint64 m = order->durationMinutes;
    // The same idea with two units: 120 becomes 2 hours, 90 stays 90 minutes, and anything below 1
    // becomes 15 minutes.
    if (m >= 60 && m % 60 == 0) {
        values.deadlineAmount = m / 60;
        values.deadlineUnit = TimeUnit::hours;
    } else {
        values.deadlineAmount = m < 1 ? 15 : m;
        values.deadlineUnit = TimeUnit::minutes;
    }
    return values;
}

qint64 CustomDirectiveValues::parseWholeNumber(const QString& text, qint64 fallback) {
    const QString trimmed = text.trimmed();
    // Index of the first character that must be a digit: 1 after a sign, otherwise 0. If it equals
    // the length there are no digits at all, which covers both the empty text and a lone "+" or
    // "-".
    qsizetype digits = 0;
    if (!trimmed.isEmpty() && (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-')))
        digits = 1;
    if (digits == trimmed.size())
        return fallback;
    // Checking for the digits 0 to 9 first means that the conversion below can fail only because
    // of range. "2.5" and "1,000" give the fallback here rather than a partly read number.
    for (qsizetype i = digits; i < trimmed.size(); ++i)
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9'))
            return fallback;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (ok)
        return value;
    // More digits than the field holds: the nearest value it does hold.
    return trimmed[0] == QLatin1Char('-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// Negative and zero amounts pass through with their sign; bounding is left to build(). The return
// after the switch serves only values outside the enum.
qint64 CustomDirectiveValues::actionSeconds(qint64 amount, TimeUnit unit) {
    switch (unit) {
    case TimeUnit::hours:
        return saturatingTimes(amount, 3600);
    case TimeUnit::minutes:
        return saturatingTimes(amount, 60);
    case TimeUnit::seconds:
        return amount;
    }
    return amount;
}

qint64 CustomDirectiveValues::deadlineMinutes(qint64 amount, TimeUnit unit) {
    switch (unit) {
    case TimeUnit::hours:
        return saturatingTimes(amount, 60);
    case TimeUnit::minutes:
        return amount;
    // 90 seconds gives 1 + 1 = 2 minutes and 60 gives exactly 1. Zero and negative amounts are
    // lifted to 1. Adding the remainder's minute after the division cannot overflow, even for the
    // largest amount.
    case TimeUnit::seconds: {
        // Rounded up to whole minutes; only this case is held within bounds.
        const qint64 minutes = amount / 60 + (amount % 60 > 0 ? 1 : 0);
        return std::clamp<qint64>(minutes, 1, kMaxDeadlineMinutes);
    }
    }
    return amount;
}

QStringList CustomDirectiveValues::equipmentNames(const QString& text) {
    QStringList names;
    // Order and duplicates are kept: "Cage, , Cage" gives two entries, because only the blank
    // piece is dropped.
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool CustomDirectiveValues::showsActionRow(DurationType timing) {
    return timing == DurationType::actionTimer || timing == DurationType::actionWithDeadline;
}

bool CustomDirectiveValues::showsDeadlineRow(DurationType timing) {
    return timing == DurationType::deadlineCountdown || timing == DurationType::actionWithDeadline;
}

QString CustomDirectiveValues::unitName(TimeUnit unit) {
    switch (unit) {
    case TimeUnit::seconds:
        return QStringLiteral("Seconds");
    case TimeUnit::minutes:
        return QStringLiteral("Minutes");
    case TimeUnit::hours:
        return QStringLiteral("Hours");
    }
    return {};
}

// Does not check the title itself, so callers test canBuild() first. Cooldown, mandatory flag and
// tags are not held by the form and get fixed values here, whatever the order given to fromOrder()
// had.
OrderItem CustomDirectiveValues::build() const {
    // Bounded as every editor and import bounds a directive: no negative
    // figure, no action or deadline shorter than the shortest one that runs.
    const OrderItem item{.title = title.trimmed(),
                         .description = description.trimmed(),
                         .category = category,
                         .tier = tier,
                         .durationType = timing,
                         .actionDurationSeconds = actionSeconds(actionAmount, actionUnit),
                         .durationMinutes = deadlineMinutes(deadlineAmount, deadlineUnit),
                         .cooldownHours = 0,
                         .verificationType = verification,
                         .rewardTokens = rewardTokens,
                         .penaltyTokens = penaltyTokens,
                         .isMandatory = false,
                         .allowRandomDraw = allowRandomDraw,
                         .tags = {},
                         .requiredEquipment = equipmentNames(equipment)};
    return importedrecords::bounded(item);
}
