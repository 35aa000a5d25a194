#pragma once

#include "models/reward_item.h"
#include "widgets/card.h"

class Chip;
class QLabel;
class QPushButton;

// One reward in the shop: the title, the category in capitals, the cost pill
// (green when the balance covers the cost, red when not), the description, the
// "Approval Required" line for rewards that wait for the Director, and
// "Redeem Privilege", enabled only when the balance covers the cost.
// objectNames: "rewardTitle", "rewardCategory", "rewardCost", "rewardDescription",
// "rewardApproval", "redeemButton".
class RewardCard : public Card {
    Q_OBJECT
public:
    explicit RewardCard(QWidget* parent = nullptr);

    void setReward(const RewardItem& reward, qint64 balance);
    const RewardItem& reward() const { return _reward; }
    bool isAffordable() const { return _affordable; }
    Chip* costPill() const { return _cost; }
    QPushButton* redeemButton() const { return _redeem; }

signals:
    void redeemClicked(const RewardItem& reward);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _updateIcons();

    RewardItem _reward;
    bool _affordable = false;
    QLabel* _title = nullptr;
    QLabel* _category = nullptr;
    Chip* _cost = nullptr;
    QLabel* _description = nullptr;
    QWidget* _approval = nullptr;
    QLabel* _lock = nullptr;
    QPushButton* _redeem = nullptr;
};
