/*
 * Converts quests to and from JSON and computes the two values that depend on the steps: the
 * equipment list and the token total. fromJson reads into locals first and then builds the Quest
 * in one expression. equipmentUnion is both its fallback for a missing key and the struct's own
 * member initializer, so the list is derived alike whichever way a quest is built.
 */
#include "models/quest.h"

#include "core/utils/json_read.h"
#include "core/utils/saturating.h"

#include <QSet>

Quest Quest::fromJson(const Json& json, const QDateTime& now) {
    jsonread::requireObject(json, "quest");
    // The steps come first: the equipment's default is computed from them.
    QList<QuestStep> steps = jsonread::records<QuestStep>(json, "steps", QuestStep::fromJson);
    std::optional<QString> id = jsonread::optionalText(json, "id");
    QString title = jsonread::text(json, "title", QStringLiteral("Untitled Quest"));
    QString description = jsonread::text(json, "description");
    QString category = jsonread::text(json, "category", QStringLiteral("General Gauntlet"));
    const qint64 bonus = jsonread::integer(json, "bonusTokensOnComplete", 25);
    // A present empty list stays empty; only an absent one is derived.
    QStringList equipment = jsonread::find(json, "requiredEquipment")
                                ? jsonread::textListLoose(json, "requiredEquipment")
                                : equipmentUnion(steps);
    QDateTime createdAt = *jsonread::optionalDateLenient(json, "createdAt", now);
    std::optional<QString> createdBy = jsonread::optionalText(json, "createdBy");
    const bool isPreset = jsonread::flag(json, "isPreset", false);
    // Designated initializers must follow the struct's declaration order. The steps are moved only
    // here, after equipmentUnion has read them.
    return Quest{
        .id = id ? *std::move(id) : newUuid(),
        .title = std::move(title),
        .description = std::move(description),
        .category = std::move(category),
        .bonusTokensOnComplete = bonus,
        .steps = std::move(steps),
        .requiredEquipment = std::move(equipment),
        .createdAt = std::move(createdAt),
        .createdBy = std::move(createdBy),
        .isPreset = isPreset,
    };
}

Json Quest::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["title"] = jsonwrite::text(title);
    json["description"] = jsonwrite::text(description);
    json["category"] = jsonwrite::text(category);
    json["bonusTokensOnComplete"] = bonusTokensOnComplete;
    json["steps"] = jsonwrite::records(steps);
    // Written even when empty, so the next read finds the key and keeps this list instead of
    // deriving one.
    json["requiredEquipment"] = jsonwrite::textList(requiredEquipment);
    json["createdAt"] = jsonwrite::date(createdAt);
    json["createdBy"] = jsonwrite::optionalText(createdBy);
    json["isPreset"] = isPreset;
    return json;
}

// The set only answers whether a name was met before; the list keeps the order. Steps needing
// (timer, mat) and (mat, Timer) give timer, mat, Timer.
QStringList Quest::equipmentUnion(const QList<QuestStep>& steps) {
    QStringList names;
    QSet<QString> seen;
    for (const QuestStep& step : steps) {
        for (const QString& name : step.requiredEquipment) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }
    }
    return names;
}

// Optional steps count too. A bonus of 25 with steps worth 5 and 10 gives 40. The addition
// saturates because the amounts can come from JSON and their sum could leave the 64-bit range.
qint64 Quest::totalPotentialTokens() const {
    qint64 total = bonusTokensOnComplete;
    for (const QuestStep& step : steps)
        total = saturatingAdd(total, step.rewardTokens);
    return total;
}
