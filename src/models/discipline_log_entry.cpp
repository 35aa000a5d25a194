/*
 * Turns a history entry into a JSON object and back under the same eight keys; the writer puts out
 * every field, and the reader supplies defaults for what is absent.
 */
#include "models/discipline_log_entry.h"

#include "core/utils/json_read.h"
#include "core/utils/json_shared_text.h"

DisciplineLogEntry DisciplineLogEntry::fromJson(const Json& json) {
    jsonread::requireObject(json, "history entry");
    // Kept optional so that an entry without a date can take the system clock's present time.
    // Reading the same undated record twice can therefore give two unequal entries.
    std::optional<QDateTime> timestamp = jsonread::optionalDate(json, "timestamp");
    return DisciplineLogEntry{
        .id = jsonread::text(json, "id"),
        .orderTitle = jsonread::sharedText(json, "orderTitle"),
        .category = jsonread::sharedText(json, "category", QStringLiteral("General")),
        .tier = jsonread::integer(json, "tier", 1),
        .tokenDelta = jsonread::integer(json, "tokenDelta", 0),
        .isSuccess = jsonread::flag(json, "isSuccess", true),
        .reason = jsonread::sharedText(json, "reason"),
        .timestamp = timestamp ? *std::move(timestamp) : Clock::system()->now(),
    };
}

Json DisciplineLogEntry::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["orderTitle"] = jsonwrite::text(orderTitle);
    json["category"] = jsonwrite::text(category);
    json["tier"] = tier;
    json["tokenDelta"] = tokenDelta;
    json["isSuccess"] = isSuccess;
    json["reason"] = jsonwrite::text(reason);
    json["timestamp"] = jsonwrite::date(timestamp);
    return json;
}
