/*
 * Photographs the Player's dashboard and its dialogs from two sources. The everyday dashboard and
 * the dialogs use the demo profile through _services, where dialogs are closed without an answer
 * so that the orders stay fit for later shots. The timing forms of a card and the empty dashboard
 * come from separate services on an in-memory store with a hand-set clock, so exact remaining
 * times can be staged. Shots of a dialog about one order first look for a matching order in the
 * engine and are left out if there is none.
 */
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/demo_profile.h"
#include "support/screenshot_shots.h"
#include "views/player/draw_order_dialog.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/proof_submission_dialog.h"
#include "views/player/review_card.h"
#include "views/shell/home_screen.h"
#include "widgets/draggable_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QApplication>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextStream>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

PlayerDashboardView* dashboardOf(HomeScreen* home) {
    return home ? qobject_cast<PlayerDashboardView*>(home->currentTabScreen()) : nullptr;
}

// Returns a copy, so the result stays valid when the engine's list changes; the first match in the
// engine's order wins.
std::optional<ActiveOrder> firstWhere(OrderEngine* engine, const std::function<bool(const ActiveOrder&)>& matches) {
    for (const ActiveOrder& order : engine->activeOrders())
        if (matches(order))
            return order;
    return std::nullopt;
}

// Tokens follow the tier: tier 2 gives a reward of 10 + 5 * 2 = 20 and a penalty of 10 + 10 * 2 =
// 30. Seconds belong to the action timer and minutes to the deadline; callers pass zero for what a
// type does not use.
OrderItem shotDirective(const char* title, DurationType type, qint64 seconds, qint64 minutes,
                        VerificationType verification, const char* category, qint64 tier) {
    return OrderItem{.title = QString::fromUtf8(title),
                     .description = QStringLiteral("Follow the instructions exactly and report back when done."),
                     .category = QString::fromUtf8(category),
                     .tier = tier,
                     .durationType = type,
                     .actionDurationSeconds = seconds,
                     .durationMinutes = minutes,
                     .verificationType = verification,
                     .rewardTokens = 10 + 5 * tier,
                     .penaltyTokens = 10 + 10 * tier};
}

// Closes from the top down and lets events run after each panel, so the next check sees the
// result. Eight rounds are the limit, so a panel that stays open cannot hang the run.
void closeTopPanels(QWidget* window) {
    for (int guard = 0; guard < 8 && window && OverlayDialogHost::hasOpenPanel(window); ++guard) {
        if (OverlayDialogHost* host = OverlayDialogHost::existing(window))
            if (OverlayPanel* top = host->topPanel())
                top->done();
        QApplication::processEvents();
    }
}

}  // namespace

// Shots of the Player dashboard, order cards, proof and draw dialogs.
void ScreenshotRunner::_playerShots() {
    OrderEngine* engine = _services->engine();

    // The demo profile's day, wide and narrow.
    HomeScreen* home = openHome(AppRole::player, wide);
    save(QStringLiteral("player-dashboard"));
    openHome(AppRole::player, narrow);
    save(QStringLiteral("player-dashboard-narrow"));
    // Further down: the cards whose proof waits for the Director.
    if (PlayerDashboardView* shown = dashboardOf(home = openHome(AppRole::player, narrow)))
        if (auto* review = shown->findChild<ReviewCard*>())
            if (auto* scroll = shown->findChild<QScrollArea*>(QStringLiteral("playerDashboardScroll"))) {
                scroll->ensureWidgetVisible(review, 0, 80);
                settle();
                save(QStringLiteral("player-dashboard-awaiting-verification"));
            }

    // Every timing form of a card, and the empty dashboard, on services of their own
    // so the demo profile stays as it is for the other groups.
    {
        // The services get raw pointers to the store and the clock, so both are declared first and
        // destroyed last.
        auto store = SqlitePreferencesStore::openInMemory();
        ManualClock clock(QDateTime::currentDateTime());
        auto services = std::make_unique<AppServices>(store.get(), &clock);
        QCoro::waitFor(services->start());
        // 60'000'000 ms is 16 hours 40 minutes, far longer than this block takes, so no tick at
        // this interval changes the staged times.
        services->engine()->tickerIntervalMs = 60'000'000;
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new PlayerDashboardView(services.get(), window.get());
        layout->addWidget(view);
        const auto grab = [this, &window](const QString& name, QSize size) {
            window->resize(size);
            window->show();
            settle();
            capture(window.get(), name);
        };
        grab(QStringLiteral("player-dashboard-empty"), wide);
        grab(QStringLiteral("player-dashboard-empty-narrow"), narrow);

        OrderEngine* own = services->engine();
        using enum DurationType;
        using enum VerificationType;
        const OrderAssignment vale{.assignedByDirector = true,
                                   .assignedByPartnerCode = QStringLiteral("VALE-7K2M"),
                                   .assignedByPartnerId = QStringLiteral("vale"),
                                   .assignedByPartnerName = DemoProfileWriter::kDirectorName};
        const ActiveOrder pending = own->assignOrder(
            shotDirective("Waiting for Confirmation", deadlineCountdown, 0, 45, honorCheck, "Focus", 2), vale);
        // assignOrder() returns the order, and a changed copy of it is put in its place; this
        // stages states that would otherwise need time or user action.
        own->replaceActiveOrder(pending.copyWith({.status = OrderStatus::pending}));
        own->assignOrder(shotDirective("Daily Reading", dailyWindow, 0, 0, noteProof, "Accountability", 1));
        const ActiveOrder finished =
            own->assignOrder(shotDirective("Wall Sit", actionTimer, 120, 0, timerOnly, "Fitness", 3));
        own->replaceActiveOrder(finished.copyWith({.actionSecondsRemaining = 0, .isActionTimerFinished = true}));
        const ActiveOrder both = own->assignOrder(
            shotDirective("Endurance Circuit", actionWithDeadline, 1800, 90, photoProof, "Fitness", 5), vale);
        own->startActionTimer(both.id);
        // The variable is a copy from before the timer started, so the running flag has to be set
        // again here or the replacement would undo the start. 1325 of 1800 seconds left is 22:05
        // to go, after 475 seconds of work.
        own->replaceActiveOrder(both.copyWith({.actionSecondsRemaining = 1325, .isActionTimerRunning = true}));
        const ActiveOrder warning =
            own->assignOrder(shotDirective("Tidy the Desk", deadlineCountdown, 0, 30, honorCheck, "Focus", 2), vale);
        own->assignOrder(shotDirective("Plank Hold", actionTimer, 180, 0, honorCheck, "Fitness", 4));
        own->assignOrder(shotDirective("Glass of Water", instant, 0, 0, honorCheck, "Wellness", 1));
        // The desk's deadline in its last two minutes.
        clock.set(warning.assignedAt.addSecs(30 * 60 - 95));
        // The clock was moved by hand, so the view is told to bring its cards up to date.
        view->refresh();
        grab(QStringLiteral("player-card-forms"), QSize(wide.width(), 3000));
        grab(QStringLiteral("player-card-forms-narrow"), QSize(narrow.width(), 4400));
        // The view was given a pointer to the services, so it goes before they are stopped and
        // destroyed.
        window.reset();
        services->stop();
    }

    // The dialogs over the demo profile's dashboard.
    home = openHome(AppRole::player, wide);
    PlayerDashboardView* view = dashboardOf(home);
    if (!view) {
        QTextStream(stderr) << "player shots: the Orders tab is not the dashboard\n";
        return;
    }
    // Looks in the engine at each call, so a later dialog works with the orders as they are then.
    const auto running = [engine](bool byDirector) {
        return firstWhere(engine, [byDirector](const ActiveOrder& order) {
            return order.status == OrderStatus::active && order.assignedByDirector == byDirector;
        });
    };
    if (const std::optional<ActiveOrder> order = running(true)) {
        view->_showForfeitConfirmation(view, *order);
        save(QStringLiteral("player-forfeit-confirmation"));
        closeTopPanels(home);
        view->_showProofSubmissionDialog(view, *order);
        save(QStringLiteral("player-proof-locked"));
        closeTopPanels(home);
    }
    if (const std::optional<ActiveOrder> order = firstWhere(engine, [](const ActiveOrder& order) {
            return order.status == OrderStatus::active && PlayerDashboardView::needsEarlySubmissionCheck(order);
        })) {
        // The call shows the dialog and returns a task that ends with the answer, so the task is
        // kept while the shot is taken. Closing the panel comes before waitFor(), which would
        // otherwise wait for an answer that nobody gives.
        auto check = PlayerDashboardView::_confirmIncompleteActionTimerSubmission(view, *order, engine);
        settle();
        save(QStringLiteral("player-incomplete-timer-check"));
        closeTopPanels(home);
        QCoro::waitFor(check);
    }
    if (const std::optional<ActiveOrder> order = running(false)) {
        // The pointer is kept to switch the same dialog to its other mode for a second shot; it is
        // not used after closeTopPanels().
        ProofSubmissionDialog* proof = view->_showProofSubmissionDialog(view, *order);
        save(QStringLiteral("player-proof-self-verify"));
        proof->setMode(ProofSubmissionDialog::Mode::director);
        save(QStringLiteral("player-proof-send-to-director"));
        closeTopPanels(home);
    }
    if (const std::optional<ActiveOrder> order = firstWhere(engine, [](const ActiveOrder& order) {
            return order.status == OrderStatus::underReview && order.proofImageBase64.has_value();
        })) {
        view->_showProofSubmissionDialog(view, *order);
        save(QStringLiteral("player-proof-resubmit-with-photo"));
        closeTopPanels(home);
        // Only this local copy is changed, so the engine's order keeps its photo.
        ActiveOrder broken = *order;
        broken.proofImageBase64 = QStringLiteral("bm90IGEgcGljdHVyZQ==");
        view->_showProofSubmissionDialog(view, broken);
        save(QStringLiteral("player-proof-invalid-photo"));
        closeTopPanels(home);
    }
    view->_showDrawOrderDialog(view);
    save(QStringLiteral("player-draw-dialog"));
    closeTopPanels(home);
    view->_showCleanDashboardDialog(view);
    save(QStringLiteral("player-clean-sheet"));
    closeTopPanels(home);
    // Shown and closed again without confirming, as the narrow shots below still need the orders.
    view->_showEmergencyClearConfirmDialog(view);
    save(QStringLiteral("player-emergency-clear-confirmation"));
    closeTopPanels(home);

    // The dialogs that change most in a narrow window.
    home = openHome(AppRole::player, narrow);
    // The earlier view belongs to the home opened before, so the dashboard is looked up again
    // before use.
    view = dashboardOf(home);
    if (!view)
        return;
    view->_showDrawOrderDialog(view);
    save(QStringLiteral("player-draw-dialog-narrow"));
    closeTopPanels(home);
    if (const std::optional<ActiveOrder> order = running(true)) {
        view->_showProofSubmissionDialog(view, *order);
        save(QStringLiteral("player-proof-locked-narrow"));
        closeTopPanels(home);
    }
    view->_showCleanDashboardDialog(view);
    save(QStringLiteral("player-clean-sheet-narrow"));
    closeTopPanels(home);
}
