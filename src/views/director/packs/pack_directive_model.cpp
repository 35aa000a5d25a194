/*
 * Keeps one pack's directives as a flat list and supplies their titles and texts to a view.
 * setOrders() compares the new list with the held one row by row and announces just the
 * differences, while order() is the bounds-checked access that data() relies on.
 */
#include "views/director/packs/pack_directive_model.h"

#include "views/director/packs/pack_texts.h"

PackDirectiveModel::PackDirectiveModel(QObject* parent) : QAbstractListModel(parent) {}

void PackDirectiveModel::setOrders(const QList<OrderItem>& orders) {
    // Rows both lists have. Going from 5 directives to 3 gives kept = 3 and removes rows 3 to 4;
    // going from 3 to 5 inserts rows 3 to 4.
    const int kept = int(std::min(orders.size(), _orders.size()));
    if (orders.size() < _orders.size()) {
        beginRemoveRows({}, kept, int(_orders.size()) - 1);
        _orders.resize(kept);
        endRemoveRows();
    }
    // One announcement per run of changed rows.
    for (int row = 0; row < kept;) {
        if (_orders[row] == orders[row]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < kept && !(_orders[row] == orders[row])) {
            _orders[row] = orders[row];
            ++row;
        }
        emit dataChanged(index(first), index(row - 1));
    }
    if (orders.size() > kept) {
        beginInsertRows({}, kept, int(orders.size()) - 1);
        _orders.append(orders.mid(kept));
        endInsertRows();
    }
}

// The pointer leads into _orders, so don't hold it across setOrders(), which may overwrite or move
// the items.
const OrderItem* PackDirectiveModel::order(int row) const {
    return row >= 0 && row < _orders.size() ? &_orders[row] : nullptr;
}

QString PackDirectiveModel::tierText(const OrderItem& order) { return QStringLiteral("T%1").arg(order.tier); }

QString PackDirectiveModel::detailText(const OrderItem& order) {
    return QStringLiteral("%1 • +%2 / -%3 Tok")
        .arg(order.formattedTiming())
        .arg(order.rewardTokens)
        .arg(order.penaltyTokens);
}

QString PackDirectiveModel::badgeText(const OrderItem& order) {
    return order.allowRandomDraw ? PackTexts::kRandomPool : PackTexts::kManualOnly;
}

int PackDirectiveModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_orders.size()); }

// An invalid index has row -1, which order() turns into null and so into an empty value.
QVariant PackDirectiveModel::data(const QModelIndex& index, int role) const {
    const OrderItem* o = order(index.row());
    if (!o)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return o->title;
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("%1, %2, %3").arg(tierText(*o), detailText(*o), badgeText(*o));
    default:
        return {};
    }
}
