#include "models/order_pack.h"

#include "core/utils/json_read.h"

OrderPack OrderPack::fromJson(const Json& json) {
    jsonread::requireObject(json, "order pack");
    std::optional<QString> id = jsonread::optionalText(json, "id");
    std::optional<QDateTime> createdAt = jsonread::optionalDate(json, "createdAt");
    return OrderPack{
        .id = id ? *std::move(id) : newUuid(),
        .title = jsonread::text(json, "title", QStringLiteral("Untitled Pack")),
        .description = jsonread::text(json, "description"),
        .author = jsonread::text(json, "author", QStringLiteral("Anonymous")),
        .version = jsonread::text(json, "version", QStringLiteral("1.0.0")),
        .createdAt = createdAt ? *std::move(createdAt) : Clock::system()->now(),
        .isEnabled = jsonread::flag(json, "isEnabled", true),
        .tags = jsonread::textListLoose(json, "tags"),
        .orders = jsonread::records<OrderItem>(json, "orders", &OrderItem::fromJson),
    };
}

Json OrderPack::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["title"] = jsonwrite::text(title);
    json["description"] = jsonwrite::text(description);
    json["author"] = jsonwrite::text(author);
    json["version"] = jsonwrite::text(version);
    json["createdAt"] = jsonwrite::date(createdAt);
    json["isEnabled"] = isEnabled;
    json["tags"] = jsonwrite::textList(tags);
    json["orders"] = jsonwrite::records(orders);
    return json;
}

OrderPack OrderPack::copyWith(const Changes& changes) const {
    OrderPack copy = *this;
    if (changes.isEnabled)
        copy.isEnabled = *changes.isEnabled;
    if (changes.orders)
        copy.orders = *changes.orders;
    return copy;
}
