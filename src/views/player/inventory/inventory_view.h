#pragma once

#include "widgets/card_list.h"

#include <memory>

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AppServices;
class Card;
class EquipmentItemCard;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The Player's "Gear" tab: one switch for every piece of equipment the
// directives of all packs require (enabled or not) and every item owned, with
// the number of directives that need it, and the dialog that adds an item of
// the Player's own. Each of the engine's announcements updates the list in
// place; a card is kept for its item as long as the item is listed.
class InventoryView : public QWidget {
    Q_OBJECT
public:
    explicit InventoryView(AppServices* services, QWidget* parent = nullptr);

    // The listed items' cards, in the listed order.
    QList<EquipmentItemCard*> cards() const;
    QScrollArea* scrollArea() const { return _scroll; }

    // For each trimmed lower-case name, how many directives of all the packs
    // list it (a directive counts once however often it lists the name).
    static QHash<QString, int> requiredCounts(const AppServices* services);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _showAddCustomEquipmentDialog(QWidget* context);
    void _refresh();
    void _fillCard(EquipmentItemCard* card, const QString& name);
    void _updateColours();

    AppServices* _services;
    QScrollArea* _scroll = nullptr;
    QToolButton* _addTool = nullptr;
    QPushButton* _addItem = nullptr;
    QLabel* _header = nullptr;
    Card* _empty = nullptr;
    QLabel* _emptyIcon = nullptr;
    QVBoxLayout* _list = nullptr;
    // One card per trimmed lower-case name, in the order shown.
    std::unique_ptr<CardList<EquipmentItemCard, QString>> _cards;
    // The counts of the refresh in progress, for the cards it fills.
    QHash<QString, int> _requiredCounts;
};
