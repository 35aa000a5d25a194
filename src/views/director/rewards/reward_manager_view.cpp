/*
 * Puts the reward packs and the redemptions on two pages under one tab bar, with a count badge on
 * the redemptions tab. The tab bar drives the page stack through its index, and the engine's
 * changed signal drives refresh(), which updates the badge and passes the call on to both pages.
 */
#include "views/director/rewards/reward_manager_view.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "views/director/rewards/redemptions_tab.h"
#include "views/director/rewards/reward_packs_tab.h"
#include "widgets/count_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

RewardManagerView::RewardManagerView(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("rewardManager"));
    // As wide as the other Director pages at most, centred in a wide window.
    auto* centring = new QHBoxLayout(this);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kMaximumWidth);
    centring->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Reward Packs & Privileges"), this);
    title->setObjectName(QStringLiteral("rewardManagerTitle"));
    title->setProperty("role", QStringLiteral("title"));
    title->setContentsMargins(16, 4, 16, 8);
    layout->addWidget(title);

    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("rewardManagerTabs"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(true);
    _tabs->setDocumentMode(true);
    _tabs->addTab(QStringLiteral("REWARD PACKS"));
    _tabs->addTab(QStringLiteral("REDEMPTIONS"));
    _tabs->setAccessibleName(QStringLiteral("Reward manager tabs"));
    _badge = new CountBadge(_tabs);
    _badge->setObjectName(QStringLiteral("redemptionsBadge"));
    // The tab has to be added before this call, as a button can only be set on an existing index.
    _tabs->setTabButton(redemptionsTab, QTabBar::RightSide, _badge);
    layout->addWidget(_tabs);

    _pages = new QStackedWidget(this);
    _pages->setObjectName(QStringLiteral("rewardManagerPages"));
    _packs = new RewardPacksTab(services, _pages);
    _redemptions = new RedemptionsTab(services, _pages);
    _pages->addWidget(_packs);
    _pages->addWidget(_redemptions);
    layout->addWidget(_pages, 1);

    // The tab's index is used as the page's index unchanged, so tabs and pages must be added in
    // the same order: packs at 0, redemptions at 1.
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    connect(services->engine(), &OrderEngine::changed, this, &RewardManagerView::refresh);
    refresh();
}

RewardManagerView::~RewardManagerView() = default;

// Goes through the tab bar rather than the stack, so that the highlighted tab and the page change
// together.
void RewardManagerView::selectTab(int index) { _tabs->setCurrentIndex(index); }

int RewardManagerView::currentTab() const { return _tabs->currentIndex(); }

// Refreshes the hidden page as well, so switching tabs needs no reload.
void RewardManagerView::refresh() {
    const qsizetype pending = _services->engine()->pendingRedemptions().size();
    // The size can be wider than int; it is capped first, since a plain conversion could turn a
    // huge count into a negative one.
    _badge->setCount(int(std::min<qsizetype>(pending, std::numeric_limits<int>::max())));
    _badge->setVisible(pending > 0);
    _packs->refresh();
    _redemptions->refresh();
}
