#pragma once

#include "models/reward_pack.h"
#include "widgets/card.h"

#include <QList>

class AccentChip;
class IconLabel;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Switch;

// One reward pack of the library: a head that opens and closes the card, with
// the gift (or, switched off, a lock), the title, the on/off switch and
// "<count> rewards • By <author>"; opened, the description, Send, Edit, Export,
// the delete icon and one compact row per reward.
// objectNames: "rewardPackCard", "rewardPackHead", "rewardPackIcon", "rewardPackTitle",
// "rewardPackSwitch", "rewardPackSummary", "rewardPackExpand", "rewardPackDetails",
// "rewardPackDescription", "rewardPackSend", "rewardPackEdit", "rewardPackExport",
// "rewardPackDelete"; each reward "rewardPackItem" with "rewardPackItemCost",
// "rewardPackItemTitle", "rewardPackItemDetail".
class RewardPackCard : public Card {
    Q_OBJECT
public:
    explicit RewardPackCard(const RewardPack& pack, QWidget* parent = nullptr);
    void setPack(const RewardPack& pack);
    const RewardPack& pack() const { return _pack; }

    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    Switch* enabledSwitch() const { return _switch; }

    static QString summaryText(const RewardPack& pack);
    static QString itemDetailText(const RewardItem& reward);

signals:
    void toggleRequested(const QString& packId);
    void sendRequested(const QString& packId);
    void editRequested(const QString& packId);
    void exportRequested(const QString& packId);
    void deleteRequested(const QString& packId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ItemRow {
        QWidget* row;
        AccentChip* cost;
        QLabel* title;
        QLabel* detail;
    };
    ItemRow _makeItemRow();
    void _updateIcons();
    void _updateItems();

    RewardPack _pack;
    bool _expanded = false;
    QWidget* _head;
    IconLabel* _icon;
    QLabel* _title;
    Switch* _switch;
    QLabel* _summary;
    QToolButton* _expand;
    QWidget* _details;
    QLabel* _description;
    QPushButton* _send;
    QPushButton* _edit;
    QPushButton* _export;
    QToolButton* _delete;
    QVBoxLayout* _itemLayout;
    QList<ItemRow> _items;
};
