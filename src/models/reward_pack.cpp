#include "models/reward_pack.h"

#include "core/utils/json_read.h"

RewardPack RewardPack::fromJson(const Json& json) {
    jsonread::requireObject(json, "reward pack");
    std::optional<QString> id = jsonread::optionalText(json, "id");
    std::optional<QDateTime> createdAt = jsonread::optionalDate(json, "createdAt");
    return RewardPack{
        .id = id ? *std::move(id) : newUuid(),
        .title = jsonread::text(json, "title", QStringLiteral("Untitled Reward Pack")),
        .description = jsonread::text(json, "description"),
        .author = jsonread::text(json, "author", QStringLiteral("Anonymous")),
        .version = jsonread::text(json, "version", QStringLiteral("1.0.0")),
        .createdAt = createdAt ? *std::move(createdAt) : Clock::system()->now(),
        .isEnabled = jsonread::flag(json, "isEnabled", true),
        .tags = jsonread::textListLoose(json, "tags"),
        .rewards = jsonread::records<RewardItem>(json, "rewards", &RewardItem::fromJson),
    };
}

Json RewardPack::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["title"] = jsonwrite::text(title);
    json["description"] = jsonwrite::text(description);
    json["author"] = jsonwrite::text(author);
    json["version"] = jsonwrite::text(version);
    json["createdAt"] = jsonwrite::date(createdAt);
    json["isEnabled"] = isEnabled;
    json["tags"] = jsonwrite::textList(tags);
    json["rewards"] = jsonwrite::records(rewards);
    return json;
}

RewardPack RewardPack::copyWith(std::optional<bool> newIsEnabled) const {
    RewardPack copy = *this;
    if (newIsEnabled)
        copy.isEnabled = *newIsEnabled;
    return copy;
}
