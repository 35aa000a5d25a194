#include "app/app_services.h"
#include "domain/order_engine.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/screenshot_shots.h"
#include "views/player/inventory/add_equipment_dialog.h"
#include "views/player/shop/redeem_confirmation_dialog.h"
#include "views/player/shop/reward_list_model.h"
#include "views/player/shop/reward_list_view.h"
#include "views/player/shop/rewards_shop_view.h"
#include "views/player/stats/stats_view.h"
#include "views/shell/home_screen.h"
#include "views/shell/screens.h"
#include "widgets/chip.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

constexpr int kGearTab = 2;
constexpr int kRewardsTab = 3;
constexpr int kStatsTab = 5;

// Closes whatever dialog is open without acting on it, so the profile stays as written.
void closeDialogs(QWidget* window) {
    if (OverlayDialogHost* host = OverlayDialogHost::existing(window))
        for (OverlayPanel* panel : host->panels())
            panel->done();
}

// The first card that can be redeemed and that does (or does not) need approval, or -1.
int redeemable(RewardsShopView* shop, bool approval) {
    const RewardListModel* rewards = shop->rewardModel();
    for (int row = 0; row < rewards->rowCount(); ++row)
        if (rewards->isAffordable(row) && rewards->rewardAt(row).requiresDirectorApproval == approval)
            return row;
    return -1;
}

// A click on the card's "Redeem Privilege", as the pointer gives it.
void clickRedeem(RewardsShopView* shop, int row) {
    QTest::mouseClick(shop->rewardList()->viewport(), Qt::LeftButton, {},
                      shop->rewardList()->redeemButtonRect(row).center());
}

}  // namespace

// Shots of statistics, equipment and the rewards shop. Dialogs are opened
// and closed again; nothing is redeemed or added.
void ScreenshotRunner::_playerPeripheryShots() {
    // Statistics: the top of the page and the log further down, both forms.
    HomeScreen* home = openHome(AppRole::player, wide);
    home->selectTab(kStatsTab);
    settle();
    save(QStringLiteral("player-periphery-stats"));
    if (auto* stats = qobject_cast<StatsView*>(home->currentTabScreen())) {
        stats->scrollArea()->verticalScrollBar()->setValue(520);
        settle();
        save(QStringLiteral("player-periphery-stats-log"));
    }
    home = openHome(AppRole::player, narrow);
    home->selectTab(kStatsTab);
    settle();
    save(QStringLiteral("player-periphery-stats-narrow"));

    // A new installation's statistics (an empty log) and gear list, on services of their own.
    {
        auto store = SqlitePreferencesStore::openInMemory();
        ManualClock clock(QDateTime::currentDateTime());
        auto fresh = std::make_unique<AppServices>(store.get(), &clock);
        QCoro::waitFor(fresh->start());
        fresh->engine()->tickerIntervalMs = 60'000'000;
        for (const auto& [tab, name] : {std::pair{kStatsTab, QStringLiteral("player-periphery-stats-empty")},
                                        std::pair{kGearTab, QStringLiteral("player-periphery-gear-empty")}}) {
            std::unique_ptr<QWidget> window(Screens::tab(AppRole::player, tab, fresh.get()));
            window->resize(narrow.width(), 1100);
            window->show();
            settle();
            capture(window.get(), name);
        }
        fresh->stop();
    }

    // Equipment, both forms, and the add dialog.
    home = openHome(AppRole::player, wide);
    home->selectTab(kGearTab);
    settle();
    save(QStringLiteral("player-periphery-gear"));
    if (auto* add = home->currentTabScreen()->findChild<QAbstractButton*>(QStringLiteral("inventoryAddItem"))) {
        add->click();
        settle();
        if (auto* dialog = qobject_cast<AddEquipmentDialog*>(OverlayDialogHost::of(home)->topPanel()))
            QTest::keyClicks(dialog->nameField(), QStringLiteral("Desk Timer"));
        save(QStringLiteral("player-periphery-gear-add-dialog"));
        closeDialogs(home);
    }
    home = openHome(AppRole::player, narrow);
    home->selectTab(kGearTab);
    settle();
    save(QStringLiteral("player-periphery-gear-narrow"));

    // The shop as a tab: all rewards, one category, the history, and both confirmations.
    home = openHome(AppRole::player, wide);
    home->selectTab(kRewardsTab);
    settle();
    save(QStringLiteral("player-periphery-shop"));
    if (auto* shop = qobject_cast<RewardsShopView*>(home->currentTabScreen())) {
        const QList<Chip*> chips = shop->categoryChips();
        if (chips.size() > 2) {
            chips.at(1)->click();
            settle();
            save(QStringLiteral("player-periphery-shop-category"));
            chips.first()->click();
            settle();
        }
        QScrollBar* bar = shop->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        settle();
        save(QStringLiteral("player-periphery-shop-history"));
        bar->setValue(0);
        if (const int row = redeemable(shop, true); row >= 0) {
            clickRedeem(shop, row);
            settle();
            if (auto* dialog = qobject_cast<RedeemConfirmationDialog*>(OverlayDialogHost::of(home)->topPanel()))
                QTest::keyClicks(dialog->noteField(), QStringLiteral("For movie night this Friday"));
            save(QStringLiteral("player-periphery-shop-confirm-approval"));
            closeDialogs(home);
            settle();
        }
        if (const int row = redeemable(shop, false); row >= 0) {
            clickRedeem(shop, row);
            settle();
            save(QStringLiteral("player-periphery-shop-confirm"));
            closeDialogs(home);
        }
        // A reward the balance does not reach yet.
        for (int row = 0; row < shop->rewardModel()->rowCount(); ++row)
            if (!shop->rewardModel()->isAffordable(row)) {
                RewardListView* list = shop->rewardList();
                const QPoint at = list->viewport()->mapTo(shop->scrollArea()->widget(),
                                                          list->visualRect(shop->rewardModel()->index(row)).topLeft());
                shop->scrollArea()->verticalScrollBar()->setValue(at.y() - 60);
                settle();
                save(QStringLiteral("player-periphery-shop-unaffordable"));
                shop->scrollArea()->verticalScrollBar()->setValue(0);
                break;
            }
        // The keyboard's way through the cards: the current one wears a focus ring.
        if (shop->rewardModel()->rowCount() > 1) {
            RewardListView* list = shop->rewardList();
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(shop->rewardModel()->index(0));
            QTest::keyClick(list, Qt::Key_Down);
            settle();
            save(QStringLiteral("player-periphery-shop-keyboard"));
            list->clearFocus();
        }
    }
    home = openHome(AppRole::player, narrow);
    home->selectTab(kRewardsTab);
    settle();
    save(QStringLiteral("player-periphery-shop-narrow"));

    // The shop as the page the token badge pushes.
    home = openHome(AppRole::player, wide);
    home->pages()->push(Screens::rewardsShopPage(services()));
    settle();
    save(QStringLiteral("player-periphery-shop-page"));
    home = openHome(AppRole::player, narrow);
    home->pages()->push(Screens::rewardsShopPage(services()));
    settle();
    save(QStringLiteral("player-periphery-shop-page-narrow"));
}
