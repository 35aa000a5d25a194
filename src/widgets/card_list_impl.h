#pragma once

#include "widgets/card_list.h"

#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

template <typename Card, typename Record>
void CardList<Card, Record>::update(const QList<Record>& records,
                                    const std::function<QString(const Record&)>& idOf) {
    QHash<QString, Card*> kept;
    QList<Card*> order;
    for (const Record& record : records) {
        const QString id = idOf(record);
        if (kept.contains(id))
            continue;  // one card per id
        Card* card = _cards.take(id);
        if (card)
            _refresh(card, record);
        else
            card = _make(record);
        kept.insert(id, card);
        order.append(card);
    }
    for (Card* gone : std::as_const(_cards)) {
        _layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    _cards = kept;
    if (order != _order) {
        for (int i = 0; i < order.size(); ++i) {
            if (_layout->indexOf(order[i]) != i) {
                _layout->removeWidget(order[i]);
                _layout->insertWidget(i, order[i]);
            }
            order[i]->show();
        }
        _order = order;
    }
}
