#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/order_item.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A titled, versioned, authored list of directives. Enabled packs feed the random draw.
// Built with designated initializers; title, description, author and orders are given.
struct OrderPack {
    QString id = newUuid();
    QString title{};
    QString description{};
    QString author{};
    QString version = QStringLiteral("1.0.0");
    // Given by whoever builds it, from its clock.
    QDateTime createdAt;
    bool isEnabled = true;
    QStringList tags{};
    // In the author's order.
    QList<OrderItem> orders{};

    struct Changes {
        std::optional<bool> isEnabled{};
        std::optional<QList<OrderItem>> orders{};
    };

    // Throws JsonReadError on a wrong kind or a malformed `createdAt`.
    static OrderPack fromJson(const Json& json);
    Json toJson() const;

    // Everything else is kept.
    OrderPack copyWith(const Changes& changes) const;

    bool operator==(const OrderPack&) const = default;
};
