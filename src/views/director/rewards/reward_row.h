#pragma once

#include "models/reward_item.h"
#include "widgets/card.h"

class QLabel;
class QToolButton;
class RewardCostBadge;

// One reward of the studio's working list: the drag handle, the cost badge,
// the title, "<category> • <cost> Tokens • Needs Approval|Instant", edit and delete.
// objectNames: "rewardRow", "rewardRowHandle", "rewardRowCost", "rewardRowTitle",
// "rewardRowDetail", "rewardRowEdit", "rewardRowDelete".
class RewardRow : public Card {
    Q_OBJECT
public:
    explicit RewardRow(QWidget* parent = nullptr);
    void setReward(const RewardItem& reward);
    const RewardItem& reward() const { return _reward; }
    QLabel* handle() const { return _handle; }

    static QString detailText(const RewardItem& reward);

signals:
    void editRequested(RewardRow* row);
    void deleteRequested(RewardRow* row);

private:
    RewardItem _reward;
    QLabel* _handle;
    RewardCostBadge* _cost;
    QLabel* _title;
    QLabel* _detail;
    QToolButton* _edit;
    QToolButton* _delete;
};
