/*
 * Converts one quest step to and from JSON and makes renumbered copies of it. After the id, the
 * fields are read straight inside the initializer list, which runs in declaration order, so of
 * several values of the wrong kind the first in that order is the one that throws. The duration
 * and verification types travel as names, not numbers.
 */
#include "models/quest_step.h"

#include "core/utils/json_read.h"

QuestStep QuestStep::fromJson(const Json& json) {
    jsonread::requireObject(json, "quest step");
    // Read ahead of the initializer so that a new uuid is made only when the record has no id.
    std::optional<QString> id = jsonread::optionalText(json, "id");
    // Enumerations match exact names only: unlike directives, steps map no
    // legacy duration names, so "timedCountdown" is simply unknown here.
    return QuestStep{
        .id = id ? *std::move(id) : newUuid(),
        .orderIndex = jsonread::integer(json, "orderIndex", 0),
        .title = jsonread::text(json, "title", QStringLiteral("Untitled Step")),
        .description = jsonread::text(json, "description"),
        .narrativeText = jsonread::optionalText(json, "narrativeText"),
        .durationType = jsonread::enumeration(json, "durationType", durationTypeNames, DurationType::instant),
        .durationMinutes = jsonread::integer(json, "durationMinutes", 0),
        .actionDurationSeconds = jsonread::integer(json, "actionDurationSeconds", 0),
        .rewardTokens = jsonread::integer(json, "rewardTokens", 5),
        .verificationType =
            jsonread::enumeration(json, "verificationType", verificationTypeNames, VerificationType::honorCheck),
        .requiredEquipment = jsonread::textListLoose(json, "requiredEquipment"),
        .isHiddenUntilUnlocked = jsonread::flag(json, "isHiddenUntilUnlocked", false),
        .isOptional = jsonread::flag(json, "isOptional", false),
    };
}

// Sets every key on each call, defaults included, so a stored step does not depend on the
// fallbacks in fromJson, such as 5 tokens for a missing rewardTokens.
Json QuestStep::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["orderIndex"] = orderIndex;
    json["title"] = jsonwrite::text(title);
    json["description"] = jsonwrite::text(description);
    json["narrativeText"] = jsonwrite::optionalText(narrativeText);
    json["durationType"] = jsonwrite::text(valueName(durationType));
    // Minutes before seconds: the reverse of a directive's key order.
    json["durationMinutes"] = durationMinutes;
    json["actionDurationSeconds"] = actionDurationSeconds;
    json["rewardTokens"] = rewardTokens;
    json["verificationType"] = jsonwrite::text(valueName(verificationType));
    json["requiredEquipment"] = jsonwrite::textList(requiredEquipment);
    json["isHiddenUntilUnlocked"] = isHiddenUntilUnlocked;
    json["isOptional"] = isOptional;
    return json;
}

// Changes the number only and leaves the step's place in its list to the caller. A copy of step 1
// made with 3 differs from it in orderIndex alone, yet compares unequal.
QuestStep QuestStep::copyWith(qint64 newOrderIndex) const {
    QuestStep copy = *this;
    copy.orderIndex = newOrderIndex;
    return copy;
}
