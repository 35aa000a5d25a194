#pragma once

#include "models/reward_item.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

class AppServices;
class Chip;
class ExpandedListView;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RedemptionHistoryModel;
class RewardCard;

// The Player's shop of privileges, both the "Rewards" tab and the page the
// token badge pushes: the balance, the category chips, one card per reward of
// the enabled reward packs and the history of this installation's
// redemptions. The chosen category is the only thing it holds, and it starts
// at "All" each time the shop is made. Each of the engine's announcements
// updates the existing widgets; reward cards are kept by reward.
class RewardsShopView : public QWidget {
    Q_OBJECT
public:
    static inline const QString allCategories = QStringLiteral("All");
    static constexpr const char* shopTitle = "Privilege & Reward Shop";

    // How many reward cards are made at once when the shop opens; the rest
    // follow together in the next turn of the event loop (each turn lays the
    // whole column out again, so one later turn costs least).
    static constexpr int firstCardBatch = 12;

    explicit RewardsShopView(AppServices* services, QWidget* parent = nullptr);

    QString selectedCategory() const { return _selectedCategory; }
    // Every reward shown has its card (a long shop builds its cards over a few turns).
    bool isComplete() const;
    // "All" and every distinct category of the rewards (case counts), in first-seen order.
    static QStringList categoriesOf(const QList<RewardItem>& rewards);
    // Exactly "All": everything; otherwise the rewards whose category equals it ignoring case.
    static QList<RewardItem> filtered(const QList<RewardItem>& rewards, const QString& category);

    QList<Chip*> categoryChips() const { return _chips; }
    QWidget* categoryRow() const;
    QList<RewardCard*> rewardCards() const;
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
    void _updateIcons();

    AppServices* _services;
    QString _selectedCategory = allCategories;
    QWidget* _titleRow = nullptr;
    QScrollArea* _scroll = nullptr;
    QLabel* _coin = nullptr;
    QLabel* _balance = nullptr;
    QScrollArea* _chipScroll = nullptr;
    QHBoxLayout* _chipLayout = nullptr;
    QList<Chip*> _chips;
    QStringList _categories;
    QLabel* _rewardsHeader = nullptr;
    QWidget* _cardBox = nullptr;
    QVBoxLayout* _cardList = nullptr;
    QHash<QString, RewardCard*> _cards;
    QStringList _cardOrder;
    QLabel* _empty = nullptr;
    QLabel* _historyHeader = nullptr;
    ExpandedListView* _historyView = nullptr;
    RedemptionHistoryModel* _historyModel = nullptr;
    bool _fittedIntoPage = false;
    bool _moreCardsQueued = false;
    int _shownCount = 0;
};
