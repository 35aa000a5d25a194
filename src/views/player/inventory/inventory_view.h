#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppServices;
class Card;
class EquipmentItemCard;
class IconLabel;
template <typename CardT, typename Record>
class RecordCardColumn;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The Player's "Gear" tab: one switch for every piece of equipment the
// directives of all packs require (enabled or not) and every item owned, with
// the number of directives that need it, and the dialog that adds an item of
// the Player's own. Each of the engine's announcements updates the list in
// place. Only the items in and near the view have a card, so a long list
// opens as fast as a short one.
class InventoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardSpacing = 10;
    // A card's height before any was measured.
    static constexpr int kEstimatedCardHeight = 72;

    explicit InventoryView(AppServices* services, QWidget* parent = nullptr);

    // The cards that exist (the items in and near the view), in the listed order.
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
    IconLabel* _emptyIcon = nullptr;
    // One row per trimmed lower-case name, in the order shown.
    RecordCardColumn<EquipmentItemCard, QString>* _column = nullptr;
    // The counts of the refresh in progress, for the cards it fills.
    QHash<QString, int> _requiredCounts;
    // The engine's equipment summary the rows were last made from; none yet.
    std::optional<quint64> _shownRevision;
};
