#pragma once

#include "widgets/card_list.h"
#include "widgets/focus_fallback.h"

#include <QApplication>
#include <QPointer>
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

// The widget Tab reaches last before `card` (Shift+Tab from it), outside it and no trap, or null.
inline QWidget* tabStopBefore(QWidget* card) {
    int guard = 0;
    for (QWidget* w = card->previousInFocusChain(); w && w != card && guard < 100000;
         w = w->previousInFocusChain(), ++guard)
        if (!card->isAncestorOf(w) && FocusFallback::takesFallenFocus(w))
            return w;
    return nullptr;
}

}  // namespace cardlist

template <typename Card, typename Record>
void CardList<Card, Record>::update(const QList<Record>& records, const std::function<QString(const Record&)>& idOf) {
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
    // A card that leaves with the keyboard focus in it (its own button acted)
    // hands the focus to the card that takes its place, or else to what lies
    // before it, else to the first control of the list's page: never to
    // wherever the window's focus chain would wrap to, nor onto a trap.
    int focusedAt = -1;
    QPointer<QWidget> before;
    QList<QPointer<QWidget>> around;
    if (QWidget* focus = QApplication::focusWidget())
        for (Card* gone : std::as_const(_cards))
            if (gone == focus || gone->isAncestorOf(focus)) {
                focusedAt = int(_order.indexOf(gone));
                before = cardlist::tabStopBefore(gone);
                around = FocusFallback::lineage(_layout->parentWidget());
            }
    for (Card* gone : std::as_const(_cards)) {
        _layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    _cards = kept;
    if (order != _order) {
        // The cards before the first difference stand where they stood (the
        // ones that left were all behind it): the layout is searched, card by
        // card, only from there on, so a list that grows at its end costs the
        // cards it gained.
        int same = 0;
        while (same < order.size() && same < _order.size() && order[same] == _order[same])
            ++same;
        for (int i = 0; i < order.size(); ++i) {
            if (i >= same && _layout->indexOf(order[i]) != i) {
                _layout->removeWidget(order[i]);
                _layout->insertWidget(i, order[i]);
            }
            cardlist::showWithSection(order[i], _layout->parentWidget());
        }
        _order = order;
    }
    if (focusedAt >= 0) {
        QWidget* target = nullptr;
        if (!order.isEmpty())
            target =
                FocusFallback::firstSafeStop(order.at(std::min<qsizetype>(std::max(focusedAt, 0), order.size() - 1)));
        if (!target)
            target = before;
        if (!target)
            target = FocusFallback::nearestSafeStop(around);
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
}
