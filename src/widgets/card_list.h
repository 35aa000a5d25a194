#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

// Keeps a section's cards in a layout in list order, reusing each card by its
// record's id: a card whose record stays is only refreshed, a new record gets
// a new card, and a card whose record left is hidden and deleted later (it
// may be the one whose button is being clicked).
template <typename Card, typename Record>
class CardList {
public:
    CardList(QVBoxLayout* layout, std::function<Card*(const Record&)> make,
             std::function<void(Card*, const Record&)> refresh)
        : _layout(layout), _make(std::move(make)), _refresh(std::move(refresh)) {}

    void update(const QList<Record>& records, const std::function<QString(const Record&)>& idOf);
    QList<Card*> cards() const { return _order; }
    Card* card(const QString& id) const { return _cards.value(id); }
    qsizetype count() const { return _order.size(); }

private:
    QVBoxLayout* _layout;
    std::function<Card*(const Record&)> _make;
    std::function<void(Card*, const Record&)> _refresh;
    QHash<QString, Card*> _cards;
    QList<Card*> _order;
};
