/*
 * Keeps hash tables from an order's keys to its places in a list that the caller owns and passes
 * to each call. Places become indexes again through the list's current length, so the list passed
 * must be the one the index was last brought up to date with. Adding and removing both go through
 * _file, which keeps the three tables and the running count in step.
 */
#include "domain/active_order_index.h"

#include <algorithm>

namespace {

// A place counted from the list's end, and back.
qsizetype placeOf(const QList<ActiveOrder>& orders, qsizetype index) { return orders.size() - 1 - index; }
qsizetype indexAt(const QList<ActiveOrder>& orders, qsizetype place) { return orders.size() - 1 - place; }

}  // namespace

void ActiveOrderIndex::rebuild(const QList<ActiveOrder>& orders) {
    _byId.clear();
    _runningByDirectiveId.clear();
    _runningByTitle.clear();
    _runningCount = 0;
    for (qsizetype i = 0; i < orders.size(); ++i)
        _add(orders.at(i), placeOf(orders, i));
}

// Call this after the list has grown. With 3 orders the front one has place 2; after a prepend it
// stands at index 1 of 4, still place 2, and the new entry takes place 3.
void ActiveOrderIndex::prepended(const QList<ActiveOrder>& orders) { _add(orders.first(), placeOf(orders, 0)); }

// Must run while the old entry is still in the list, because its id, title and status decide which
// keys are taken out.
void ActiveOrderIndex::forget(const QList<ActiveOrder>& orders, qsizetype index) {
    _remove(orders.at(index), placeOf(orders, index));
}

void ActiveOrderIndex::learn(const QList<ActiveOrder>& orders, qsizetype index) {
    _add(orders.at(index), placeOf(orders, index));
}

qsizetype ActiveOrderIndex::indexOf(const QList<ActiveOrder>& orders, const QString& id) const {
    const auto found = _byId.constFind(id);
    if (found == _byId.cend())
        return -1;
    // The first entry is the one nearest the front: the highest place.
    const Places& places = found.value();
    // Places are not sorted: a rebuild files three orders sharing an id as 2, 1, 0, and a later
    // prepend appends 3. The highest, 3, gives index 0 of 4.
    return indexAt(orders, *std::max_element(places.cbegin(), places.cend()));
}

bool ActiveOrderIndex::anyWithId(const QList<ActiveOrder>& orders, const QString& id,
                                 const std::function<bool(const ActiveOrder&)>& matches) const {
    return any(orders, _byId, id, matches);
}

bool ActiveOrderIndex::anyRunningOfDirective(const QList<ActiveOrder>& orders, const OrderItem& directive,
                                             const std::function<bool(const ActiveOrder&)>& matches) const {
    return any(orders, _runningByDirectiveId, directive.id, matches) ||
           any(orders, _runningByTitle, directive.title, matches);
}

bool ActiveOrderIndex::any(const QList<ActiveOrder>& orders, const QHash<QString, Places>& places, const QString& key,
                           const std::function<bool(const ActiveOrder&)>& matches) {
    const auto found = places.constFind(key);
    if (found == places.cend())
        return false;
    for (const qsizetype place : found.value())
        if (matches(orders.at(indexAt(orders, place))))
            return true;
    return false;
}

void ActiveOrderIndex::add(QHash<QString, Places>& places, const QString& key, qsizetype place) {
    places[key].append(place);
}

void ActiveOrderIndex::remove(QHash<QString, Places>& places, const QString& key, qsizetype place) {
    const auto found = places.find(key);
    if (found == places.end())
        return;
    Places& list = found.value();
    list.removeOne(place);
    // Dropping the emptied key means a key that is found has at least one place, which indexOf
    // relies on when it takes the maximum.
    if (list.isEmpty())
        places.erase(found);
}

void ActiveOrderIndex::_add(const ActiveOrder& order, qsizetype place) { _file(order, place, +1); }

void ActiveOrderIndex::_remove(const ActiveOrder& order, qsizetype place) { _file(order, place, -1); }

void ActiveOrderIndex::_file(const ActiveOrder& order, qsizetype place, int direction) {
    const auto update = direction > 0 ? &ActiveOrderIndex::add : &ActiveOrderIndex::remove;
    update(_byId, order.id, place);
    // A status change moves an order in or out of the running tables only through a forget with
    // the old status and a learn with the new one.
    if (!isRunning(order.status))
        return;
    update(_runningByDirectiveId, order.order.id, place);
    update(_runningByTitle, order.order.title, place);
    _runningCount += direction;
}
