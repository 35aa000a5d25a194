#pragma once

#include "models/reward_item.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class AppServices;
class Chip;
class ExpandedListView;
class FlowLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RedemptionHistoryModel;
class RewardListModel;
class RewardListView;

// The Player's shop of privileges, both the "Rewards" tab and the page the
// token badge pushes: the balance, the category chips, one card per reward of
// the enabled reward packs and the history of this installation's
// redemptions. The chosen category is the only thing it holds, and it starts
// at "All" each time the shop is made. Each of the engine's announcements
// updates the existing widgets; the reward cards and the history are list
// views whose models change only the rows that differ.
class RewardsShopView : public QWidget {
    Q_OBJECT
public:
    static inline const QString allCategories = QStringLiteral("All");
    static constexpr const char* shopTitle = "Privilege & Reward Shop";

    explicit RewardsShopView(AppServices* services, QWidget* parent = nullptr);

    QString selectedCategory() const { return _selectedCategory; }
    // "All" and every distinct category of the rewards (case counts), in first-seen order.
    static QStringList categoriesOf(const QList<RewardItem>& rewards);
    // Exactly "All": everything; otherwise the rewards whose category equals it ignoring case.
    static QList<RewardItem> filtered(const QList<RewardItem>& rewards, const QString& category);

    QList<Chip*> categoryChips() const { return _chips; }
    QWidget* categoryRow() const;
    // The reward cards: a list view over the rewards shown.
    RewardListView* rewardList() const { return _rewardList; }
    RewardListModel* rewardModel() const { return _rewardModel; }
    QScrollArea* scrollArea() const { return _scroll; }
    ExpandedListView* historyView() const { return _historyView; }
    RedemptionHistoryModel* historyModel() const { return _historyModel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _refresh();
    void _rebuildChips(const QStringList& categories);
    void _updateChipMarks();
    void _selectCategory(const QString& category);
    void _showRedeemConfirmation(QWidget* context, const RewardItem& reward);
    void _redeem(const RewardItem& shown, const QString& note);
    void _fitIntoPage();

    AppServices* _services;
    QString _selectedCategory = allCategories;
    QWidget* _titleRow = nullptr;
    QScrollArea* _scroll = nullptr;
    QLabel* _coin = nullptr;
    QLabel* _balance = nullptr;
    QWidget* _chipRow = nullptr;
    FlowLayout* _chipLayout = nullptr;
    QList<Chip*> _chips;
    QStringList _categories;
    QLabel* _rewardsHeader = nullptr;
    RewardListView* _rewardList = nullptr;
    RewardListModel* _rewardModel = nullptr;
    QLabel* _empty = nullptr;
    QLabel* _historyHeader = nullptr;
    ExpandedListView* _historyView = nullptr;
    RedemptionHistoryModel* _historyModel = nullptr;
    bool _fittedIntoPage = false;
};
