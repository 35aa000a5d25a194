#pragma once

#include "core/utils/json_read.h"
#include "core/utils/uuid.h"
#include "platform/clock.h"

// Order packs and reward packs open with the same eight keys, read and
// written by the same rules; only the default title and the list differ.
namespace packheader {

template <typename Pack>
void read(const Json& json, const QString& defaultTitle, Pack& pack) {
    std::optional<QString> id = jsonread::optionalText(json, "id");
    std::optional<QDateTime> createdAt = jsonread::optionalDate(json, "createdAt");
    pack.id = id ? *std::move(id) : newUuid();
    pack.title = jsonread::text(json, "title", defaultTitle);
    pack.description = jsonread::text(json, "description");
    pack.author = jsonread::text(json, "author", QStringLiteral("Anonymous"));
    pack.version = jsonread::text(json, "version", QStringLiteral("1.0.0"));
    pack.createdAt = createdAt ? *std::move(createdAt) : Clock::system()->now();
    pack.isEnabled = jsonread::flag(json, "isEnabled", true);
    pack.tags = jsonread::textListLoose(json, "tags");
}

template <typename Pack>
Json write(const Pack& pack) {
    Json json = Json::object();
    json["id"] = jsonwrite::text(pack.id);
    json["title"] = jsonwrite::text(pack.title);
    json["description"] = jsonwrite::text(pack.description);
    json["author"] = jsonwrite::text(pack.author);
    json["version"] = jsonwrite::text(pack.version);
    json["createdAt"] = jsonwrite::date(pack.createdAt);
    json["isEnabled"] = pack.isEnabled;
    json["tags"] = jsonwrite::textList(pack.tags);
    return json;
}

}  // namespace packheader
