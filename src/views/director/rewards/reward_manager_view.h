#pragma once

#include <QWidget>

class AppServices;
class CountBadge;
class QStackedWidget;
class QTabBar;
class RedemptionsTab;
class RewardPacksTab;

// The Director's reward economy: the reward packs the shop offers and the
// answers to this installation's redemptions, in two tabs. Everything shown
// is read from the order engine and updated in place on each announcement.
// objectNames: "rewardManager", "rewardManagerTitle", "rewardManagerTabs",
// "redemptionsBadge", "rewardManagerPages".
class RewardManagerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumWidth = 920;

    explicit RewardManagerView(AppServices* services, QWidget* parent = nullptr);
    ~RewardManagerView() override;

    enum Tab { packsTab = 0, redemptionsTab = 1 };
    void selectTab(int index);
    int currentTab() const;

    RewardPacksTab* packs() const { return _packs; }
    RedemptionsTab* redemptions() const { return _redemptions; }
    QTabBar* tabBar() const { return _tabs; }
    CountBadge* pendingBadge() const { return _badge; }

    void refresh();

private:
    AppServices* _services;
    QTabBar* _tabs;
    CountBadge* _badge;
    QStackedWidget* _pages;
    RewardPacksTab* _packs;
    RedemptionsTab* _redemptions;
};
