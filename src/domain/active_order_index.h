#pragma once

#include "models/active_order.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <functional>

// Where the entries of the engine's active-order list stand: by active-order
// id, and for the running ones by directive id and by title, so that finding
// an order costs the same with 30 entries as with 3,000. The list is newest
// first and grows at its front, so a place is counted from the list's end: a
// new entry moves no other. Removing entries from the middle of the list
// moves the places behind them; the index is rebuilt then.
class ActiveOrderIndex {
public:
    // Active or pending: what the dashboard lists as running.
    static bool isRunning(OrderStatus status) {
        return status == OrderStatus::active || status == OrderStatus::pending;
    }

    void rebuild(const QList<ActiveOrder>& orders);
    // `orders` holds a new entry at its front.
    void prepended(const QList<ActiveOrder>& orders);
    // Around replacing the entry at `index`: forget it before, learn it after.
    void forget(const QList<ActiveOrder>& orders, qsizetype index);
    void learn(const QList<ActiveOrder>& orders, qsizetype index);

    // The index in `orders` of the first entry with the id, or -1.
    qsizetype indexOf(const QList<ActiveOrder>& orders, const QString& id) const;
    // Whether some entry with the id matches.
    bool anyWithId(const QList<ActiveOrder>& orders, const QString& id,
                   const std::function<bool(const ActiveOrder&)>& matches) const;
    // Whether some running entry has the directive's id or its title and matches.
    bool anyRunningOfDirective(const QList<ActiveOrder>& orders, const OrderItem& directive,
                               const std::function<bool(const ActiveOrder&)>& matches) const;
    qsizetype runningCount() const { return _runningCount; }

private:
    using Places = QVarLengthArray<qsizetype, 1>;
    static void add(QHash<QString, Places>& places, const QString& key, qsizetype place);
    static void remove(QHash<QString, Places>& places, const QString& key, qsizetype place);
    static bool any(const QList<ActiveOrder>& orders, const QHash<QString, Places>& places, const QString& key,
                    const std::function<bool(const ActiveOrder&)>& matches);
    void _add(const ActiveOrder& order, qsizetype place);
    void _remove(const ActiveOrder& order, qsizetype place);
    // Files the entry under its keys (+1) or takes it out (-1).
    void _file(const ActiveOrder& order, qsizetype place, int direction);

    QHash<QString, Places> _byId;
    QHash<QString, Places> _runningByDirectiveId;
    QHash<QString, Places> _runningByTitle;
    qsizetype _runningCount = 0;
};
