/*
 * Reads a reward from a JSON object and writes it back under the same seven keys, so the two
 * methods must change together when a field is added or renamed.
 */
#include "models/reward_item.h"

#include "core/utils/json_read.h"
#include "core/utils/json_shared_text.h"

RewardItem RewardItem::fromJson(const Json& json) {
    jsonread::requireObject(json, "reward");
    // Read ahead of the record so that the text can be moved into it. Without an id a new one is
    // made on each read, so reading the same object twice gives two unequal rewards.
    std::optional<QString> id = jsonread::optionalText(json, "id");
    return RewardItem{
        .id = id ? *std::move(id) : newUuid(),
        .title = jsonread::sharedText(json, "title", QStringLiteral("Untitled Reward")),
        .description = jsonread::sharedText(json, "description"),
        .cost = jsonread::integer(json, "cost", 50),
        .category = jsonread::sharedText(json, "category", QStringLiteral("Privilege")),
        .requiresDirectorApproval = jsonread::flag(json, "requiresDirectorApproval", false),
        .isEnabled = jsonread::flag(json, "isEnabled", true),
    };
}

Json RewardItem::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["title"] = jsonwrite::text(title);
    json["description"] = jsonwrite::text(description);
    json["cost"] = cost;
    json["category"] = jsonwrite::text(category);
    json["requiresDirectorApproval"] = requiresDirectorApproval;
    json["isEnabled"] = isEnabled;
    return json;
}
