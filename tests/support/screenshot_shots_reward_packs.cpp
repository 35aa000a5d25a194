/*
 * Pictures the reward-pack manager, its redemptions and the reward studio, using the packs and
 * pending redemptions read from the engine at the start. A local helper reaches the manager by way
 * of the dashboard and is called again for each window size. After the two sized passes, the
 * confirmation, sharing, decline and leave dialogs are taken on one wide manager. They are closed
 * unanswered, so the pack that each one works on is still there for the next.
 */
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "support/screenshot_shots.h"
#include "views/director/director_dashboard_view.h"
#include "views/director/rewards/redemptions_tab.h"
#include "views/director/rewards/reward_manager_view.h"
#include "views/director/rewards/reward_pack_card.h"
#include "views/director/rewards/reward_packs_tab.h"
#include "views/director/rewards/reward_studio_view.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QLineEdit>

namespace {

// Ends each open panel without pressing its buttons. It takes the root and not the manager,
// because the studio's dialogs are closed through it as well.
void closeRewardDialogs(QWidget* root) {
    if (OverlayDialogHost* host = OverlayDialogHost::existing(root))
        for (OverlayPanel* panel : host->panels())
            panel->done();
}

}  // namespace

// Shots of the reward-pack library, the redemptions, the reward studio and its editor.
void ScreenshotRunner::_rewardPackShots() {
    const QList<RewardPack> packs = _services->engine()->rewardPacks();
    if (packs.isEmpty())
        return;
    // The Director's own pack when there is one: it has the most to show.
    QString packId = packs.last().id;
    // May be empty, in which case the decline shot alone is left out.
    const QList<ActiveRedemption> pending = _services->engine()->pendingRedemptions();

    // Opens the Director's home afresh and returns null when the dashboard or the manager cannot
    // be found. A view from an earlier call should not be used after a new one, since the home
    // under it has been opened again.
    auto openManager = [this](QSize size) -> RewardManagerView* {
        openHome(AppRole::director, size);
        auto* dashboard = root()->findChild<DirectorDashboardView*>();
        if (!dashboard)
            return nullptr;
        dashboard->openPrivilegeShop();
        settle();
        return root()->findChild<RewardManagerView*>();
    };

    for (const auto& [size, suffix] :
         {std::pair{wide, QStringLiteral("wide")}, std::pair{narrow, QStringLiteral("narrow")}}) {
        RewardManagerView* view = openManager(size);
        if (!view)
            return;
        save(QStringLiteral("reward-packs-library-") + suffix);
        // A pack without a card leaves the list collapsed; the picture is taken all the same.
        if (RewardPackCard* card = view->packs()->card(packId))
            card->setExpanded(true);
        settle();
        save(QStringLiteral("reward-packs-library-expanded-") + suffix);
        view->selectTab(RewardManagerView::redemptionsTab);
        settle();
        save(QStringLiteral("reward-packs-redemptions-") + suffix);

        // The studio gets the last pack, the same one whose id is in packId, so the card shots and
        // the studio shots show the same content.
        RewardStudioView* studio = RewardStudioView::push(view, _services, packs.last());
        settle();
        save(QStringLiteral("reward-packs-studio-edit-") + suffix);
        // With an argument the dialog opens on an existing reward; the later call without one
        // opens it for a new reward.
        studio->showAddEditRewardDialog(0);
        settle();
        save(QStringLiteral("reward-packs-editor-edit-") + suffix);
        closeRewardDialogs(root());
    }

    RewardManagerView* view = openManager(wide);
    if (!view)
        return;
    // This call only brings up the question. Closing it unanswered keeps the pack, which the
    // export and send calls below still need.
    view->packs()->deletePack(packId);
    settle();
    save(QStringLiteral("reward-packs-delete-confirm"));
    closeRewardDialogs(root());

    view->packs()->exportPack(packId);
    settle();
    save(QStringLiteral("reward-packs-export"));
    closeRewardDialogs(root());

    view->packs()->sendPack(packId);
    settle();
    save(QStringLiteral("reward-packs-send"));
    closeRewardDialogs(root());

    view->packs()->showImportDialog();
    settle();
    save(QStringLiteral("reward-packs-import-sheet"));
    closeRewardDialogs(root());

    if (!pending.isEmpty()) {
        // The redemptions tab is brought forward first, so the decline dialog is pictured over the
        // list it belongs to.
        view->selectTab(RewardManagerView::redemptionsTab);
        view->redemptions()->showDeclineDialog(pending.first().id);
        settle();
        save(QStringLiteral("reward-packs-decline"));
        closeRewardDialogs(root());
        // Back to the packs, so the new studio is pushed from the tab it would normally be opened
        // from.
        view->selectTab(RewardManagerView::packsTab);
    }

    // No pack is passed, so the studio starts on a new one.
    RewardStudioView* fresh = RewardStudioView::push(view, _services, std::nullopt);
    settle();
    save(QStringLiteral("reward-packs-studio-new"));
    fresh->showAddEditRewardDialog();
    settle();
    save(QStringLiteral("reward-packs-editor-new"));
    closeRewardDialogs(root());
    // A typed title gives the new pack something unsaved, so that leaving has a reason to ask. The
    // reward editor is closed by now and does not cover the question.
    fresh->findChild<QLineEdit*>(QStringLiteral("rewardStudioTitle"))->setText(QStringLiteral("Weekend Perks"));
    // Called directly to raise the leave question without a back button; the studio itself is not
    // popped here.
    fresh->onWillPop();
    settle();
    save(QStringLiteral("reward-packs-studio-leave"));
    closeRewardDialogs(root());
}
