/*
 * Reads a directive from JSON, writes it back and words its timing for display. The reader settles
 * the duration type first, because an action timer's seconds may have to come from its minutes,
 * and then builds the record in one expression. Figures are not clamped here, so negative or
 * oversized ones can pass through. Since the writer stores the derived seconds, a rewritten
 * directive no longer needs the fallback.
 */
#include "models/order_item.h"

#include "core/utils/json_read.h"
#include "core/utils/json_shared_text.h"
#include "core/utils/text_formats.h"

#include <limits>

namespace {

DurationType readDurationType(const Json& json) {
    // Unlike the other enumerations, a duration type that is not text is a broken record.
    const std::optional<QString> name = jsonread::optionalText(json, "durationType");
    // A directive without a type and one with an unknown name both end up instant, so a name this
    // code does not know does not reject the record.
    if (!name)
        return DurationType::instant;
    return durationTypeFromName(*name).value_or(DurationType::instant);
}

// Names as the author typed them, less surrounding blanks; blank names mean nothing.
QStringList readEquipment(const Json& json) {
    // The list " rope ", "  ", "rope" gives "rope" twice: blanks go, while order and repeats stay.
    QStringList names;
    for (const QString& name : jsonread::textListLoose(json, "requiredEquipment")) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            names.append(trimmed);
    }
    return names;
}

// Saturates like the number readers do, so an absurd stored length cannot wrap round.
qint64 minutesAsSeconds(qint64 minutes) {
    // The limit is divided rather than the product tested, because signed overflow is undefined
    // and could not be detected afterwards. 90 minutes give 5400 seconds; anything above the limit
    // gives the largest value.
    constexpr qint64 largest = std::numeric_limits<qint64>::max() / 60;
    return minutes > largest ? std::numeric_limits<qint64>::max() : minutes * 60;
}

}  // namespace

OrderItem OrderItem::fromJson(const Json& json) {
    jsonread::requireObject(json, "directive");
    const DurationType durationType = readDurationType(json);
    // An absent key and a stored 0 look the same here, and both let the minutes step in: an action
    // timer with 15 minutes becomes 900 seconds. An action with a deadline gets no such help,
    // since its minutes are the window and not the action's length.
    qint64 actionDurationSeconds = jsonread::integer(json, "actionDurationSeconds", 0);
    const qint64 durationMinutes = jsonread::integer(json, "durationMinutes", 0);
    // Older packs gave an action timer's length in minutes only.
    if (durationType == DurationType::actionTimer && actionDurationSeconds == 0 && durationMinutes > 0)
        actionDurationSeconds = minutesAsSeconds(durationMinutes);

    // Without an id a new one is drawn on each read, so reading the same object twice gives two
    // directives that do not match by id.
    std::optional<QString> id = jsonread::optionalText(json, "id");
    // Absent token figures are not zero: the reward falls back to 10 and the penalty to 20, so a
    // pack that wants neither must write 0.
    return OrderItem{
        .id = id ? *std::move(id) : newUuid(),
        .title = jsonread::sharedText(json, "title", QStringLiteral("Untitled Task")),
        .description = jsonread::sharedText(json, "description"),
        .category = jsonread::sharedText(json, "category", QStringLiteral("General")),
        .tier = jsonread::integer(json, "tier", 1),
        .durationType = durationType,
        .actionDurationSeconds = actionDurationSeconds,
        .durationMinutes = durationMinutes,
        .cooldownHours = jsonread::integer(json, "cooldownHours", 0),
        .verificationType =
            jsonread::enumeration(json, "verificationType", verificationTypeNames, VerificationType::honorCheck),
        .rewardTokens = jsonread::integer(json, "rewardTokens", 10),
        .penaltyTokens = jsonread::integer(json, "penaltyTokens", 20),
        .isMandatory = jsonread::flag(json, "isMandatory", false),
        .allowRandomDraw = jsonread::flag(json, "allowRandomDraw", true),
        .tags = jsonread::textListLoose(json, "tags"),
        .requiredEquipment = readEquipment(json),
    };
}

Json OrderItem::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["title"] = jsonwrite::text(title);
    json["description"] = jsonwrite::text(description);
    json["category"] = jsonwrite::text(category);
    json["tier"] = tier;
    // Written by its current name, so a directive read with the legacy "timedCountdown" is stored
    // as "deadlineCountdown".
    json["durationType"] = jsonwrite::text(valueName(durationType));
    json["actionDurationSeconds"] = actionDurationSeconds;
    json["durationMinutes"] = durationMinutes;
    json["cooldownHours"] = cooldownHours;
    json["verificationType"] = jsonwrite::text(valueName(verificationType));
    json["rewardTokens"] = rewardTokens;
    json["penaltyTokens"] = penaltyTokens;
    json["isMandatory"] = isMandatory;
    json["allowRandomDraw"] = allowRandomDraw;
    json["tags"] = jsonwrite::textList(tags);
    json["requiredEquipment"] = jsonwrite::textList(requiredEquipment);
    return json;
}

OrderItem OrderItem::copyWith(std::optional<bool> newAllowRandomDraw) const {
    OrderItem copy = *this;
    // Tests whether a value was given, not what it is: passing false turns random drawing off, and
    // passing nothing keeps the old setting.
    if (newAllowRandomDraw)
        copy.allowRandomDraw = *newAllowRandomDraw;
    return copy;
}

QString OrderItem::formattedTiming() const {
    // Each type shows only the figures that time it; seconds always describe the action and
    // minutes the deadline or window. A new enumerator needs a case here, or it falls through to
    // the last line.
    switch (durationType) {
    case DurationType::instant:
        return QStringLiteral("Instant");
    case DurationType::actionTimer:
        return formatSecondsHuman(actionDurationSeconds) + QStringLiteral(" Action");
    case DurationType::deadlineCountdown:
        return formatMinutesHuman(durationMinutes) + QStringLiteral(" Deadline");
    case DurationType::actionWithDeadline:
        return formatSecondsHuman(actionDurationSeconds) + QStringLiteral(" Action (") +
               formatMinutesHuman(durationMinutes) + QStringLiteral(" Window)");
    case DurationType::dailyWindow:
        return QStringLiteral("Daily Window");
    }
    // Reached only by a value that is none of the five enumerators, since every case above
    // returns.
    return QStringLiteral("Instant");
}

QString OrderItem::formatSecondsHuman(qint64 seconds) { return TextFormats::formatSecondsHuman(seconds); }

QString OrderItem::formatMinutesHuman(qint64 minutes) { return TextFormats::formatMinutesHuman(minutes); }
