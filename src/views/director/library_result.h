#pragma once

#include "models/order_item.h"
#include "models/order_pack.h"

#include <QList>
#include <QString>

#include <optional>

// One directive of one pack, as the dispatch dialog's library lists it.
struct LibraryResult {
    OrderItem order;
    QString packId;
    QString packTitle;

    // Every directive of every pack (enabled or not) that passes the pack
    // filter, the tier filter and the search text (lower-cased, in the title,
    // description, category or any equipment name), in pack and directive order.
    static QList<LibraryResult> filter(const QList<OrderPack>& packs, const QString& searchText,
                                       std::optional<qint64> tier, const std::optional<QString>& packId);
};
