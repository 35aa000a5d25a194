/*
 * Reads and writes a pack of quests as JSON and adds up tokens and steps over its quests. One
 * `now` is handed down to each quest, so a pack and quests that lack a date get the same
 * timestamp. The header keys are read here and not through packheader: a createdAt that does not
 * parse falls back to `now`, where an order pack throws.
 */
#include "models/quest_pack.h"

#include "core/utils/json_read.h"
#include "core/utils/saturating.h"

QuestPack QuestPack::fromJson(const Json& json, const QDateTime& now) {
    jsonread::requireObject(json, "quest pack");
    // The lambda supplies `now`, which Quest::fromJson needs besides the element.
    QList<Quest> quests =
        jsonread::records<Quest>(json, "quests", [&now](const Json& quest) { return Quest::fromJson(quest, now); });
    std::optional<QString> id = jsonread::optionalText(json, "id");
    QString title = jsonread::text(json, "title", QStringLiteral("Untitled Quest Pack"));
    QString description = jsonread::text(json, "description");
    QString author = jsonread::text(json, "author", QStringLiteral("Anonymous"));
    QString version = jsonread::text(json, "version", QStringLiteral("1.0.0"));
    QDateTime createdAt = *jsonread::optionalDateLenient(json, "createdAt", now);
    const bool isEnabled = jsonread::flag(json, "isEnabled", true);
    QStringList tags = jsonread::textListLoose(json, "tags");
    return QuestPack{
        .id = id ? *std::move(id) : newUuid(),
        .title = std::move(title),
        .description = std::move(description),
        .author = std::move(author),
        .version = std::move(version),
        .createdAt = std::move(createdAt),
        .isEnabled = isEnabled,
        .tags = std::move(tags),
        .quests = std::move(quests),
    };
}

Json QuestPack::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["title"] = jsonwrite::text(title);
    json["description"] = jsonwrite::text(description);
    json["author"] = jsonwrite::text(author);
    json["version"] = jsonwrite::text(version);
    json["createdAt"] = jsonwrite::date(createdAt);
    json["isEnabled"] = isEnabled;
    json["tags"] = jsonwrite::textList(tags);
    json["quests"] = jsonwrite::records(quests);
    return json;
}

// Each quest's total already includes its bonus, so quests worth 40 and 30 give 70. Whether the
// pack is enabled plays no part.
qint64 QuestPack::totalPotentialTokens() const {
    qint64 total = 0;
    for (const Quest& quest : quests)
        total = saturatingAdd(total, quest.totalPotentialTokens());
    return total;
}

// Counts optional and hidden steps as well. The terms are list sizes, not amounts read from JSON,
// so plain addition is used here.
qint64 QuestPack::totalStepsCount() const {
    qint64 total = 0;
    for (const Quest& quest : quests)
        total += quest.steps.size();
    return total;
}
