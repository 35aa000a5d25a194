#pragma once

#include "models/order_item.h"

#include <QAbstractListModel>
#include <QList>

// The directives of one pack card, in pack order, for its painted list.
class PackDirectiveModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PackDirectiveModel(QObject* parent = nullptr);

    // Takes the pack's directives as they are now: rows that differ are
    // announced as changed, rows past the shorter list as inserted or
    // removed, so the list keeps its current row and its place.
    void setOrders(const QList<OrderItem>& orders);
    const QList<OrderItem>& orders() const { return _orders; }
    const OrderItem* order(int row) const;

    // "T<tier>", "<timing> • +<reward> / -<penalty> Tok" and the pool badge's text.
    static QString tierText(const OrderItem& order);
    static QString detailText(const OrderItem& order);
    static QString badgeText(const OrderItem& order);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<OrderItem> _orders;
};
