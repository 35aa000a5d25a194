/*
 * Reads and writes a pack of directives as JSON. The keys shared with reward packs go through
 * packheader, so only the orders list is handled here.
 */
#include "models/order_pack.h"

#include "core/utils/json_read.h"
#include "models/pack_header.h"

OrderPack OrderPack::fromJson(const Json& json) {
    jsonread::requireObject(json, "order pack");
    OrderPack pack;
    packheader::read(json, QStringLiteral("Untitled Pack"), pack);
    pack.orders = jsonread::records<OrderItem>(json, "orders", &OrderItem::fromJson);
    return pack;
}

Json OrderPack::toJson() const {
    Json json = packheader::write(*this);
    json["orders"] = jsonwrite::records(orders);
    return json;
}

OrderPack OrderPack::copyWith(const Changes& changes) const {
    OrderPack copy = *this;
    // Tests whether a value was given, not whether it is true: a given false still disables the
    // copy.
    if (changes.isEnabled)
        copy.isEnabled = *changes.isEnabled;
    if (changes.orders)
        copy.orders = *changes.orders;
    return copy;
}
