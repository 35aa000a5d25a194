/*
 * Converts a directive's state to and from its stored name, both ways through one table.
 */
#include "models/order_status.h"

#include "models/enum_names.h"

QString valueName(OrderStatus value) { return enumnames::nameOf(value, orderStatusNames); }

std::optional<OrderStatus> orderStatusFromName(const QString& name) {
    return enumnames::valueOf<OrderStatus>(name, orderStatusNames);
}
