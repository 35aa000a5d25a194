#pragma once

#include "widgets/card_list.h"

#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

namespace cardlist {

// Showing a card polishes and lays it out at once, even while its section is
// hidden (a tab not current, a window not shown yet), and then again at the
// size the section gets when it shows. A card that is merely not hidden shows
// with its section, laid out once.
inline void showWithSection(QWidget* card, const QWidget* section) {
    if (!section || section->isVisible() || (card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide)))
        card->show();
}

}  // namespace cardlist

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
            cardlist::showWithSection(order[i], _layout->parentWidget());
        }
        _order = order;
    }
}
