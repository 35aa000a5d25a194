#pragma once

#include "models/order_item.h"
#include "models/order_pack.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The pack studio's rules on its working copy, apart from the page: what a
// save stores, whether leaving loses something, and where a dragged directive
// lands.
struct PackStudioDraft {
    QString title;
    QString description;
    QString author;
    QList<OrderItem> orders;

    // The page's starting values: the pack's, or those of a new pack.
    static PackStudioDraft from(const std::optional<OrderPack>& pack);

    bool hasTitle() const { return !title.trimmed().isEmpty(); }
    // The pack a save stores. An edited pack keeps its id, creation time,
    // enabled state, version and tags; a new one gets a new id, `now` as
    // creation time and the defaults.
    OrderPack build(const std::optional<OrderPack>& edited, const QDateTime& now) const;
    // A new pack counts its title, description and directives (not the
    // author); an edited one every shown value, directive by directive.
    bool hasUnsavedChanges(const std::optional<OrderPack>& edited) const;

    // Whether two directives differ in what the studio shows or edits.
    static bool differs(const OrderItem& a, const OrderItem& b);
    // The directive at `from` taken out and put at `dropPosition` (counted in
    // the list before the move, 0 to size), or one less when it came from
    // before it. Positions out of range change nothing.
    static QList<OrderItem> moved(QList<OrderItem> orders, qsizetype from, qsizetype dropPosition);
};
