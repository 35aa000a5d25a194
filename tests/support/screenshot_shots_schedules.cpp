/*
 * Pictures the schedule dialog for both roles, the Player's running quest, and the quest view with
 * nothing running and after completion. The first part uses the runner's services and root window,
 * once wide and once narrow, and closes its panels between stops. The second part builds a
 * separate store, clock, set of services and window, because it starts and finishes a quest of its
 * own. That window is outside the root, so its pictures go through capture instead of save. It
 * must be gone before the services it displays are stopped.
 */
#include "app/app_services.h"
#include "domain/quest_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/record_time.h"
#include "support/screenshot_shots.h"
#include "views/player/quests/player_quests_view.h"
#include "views/player/quests/quest_step_card.h"
#include "views/schedules/schedule_order_dialog.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "views/shell/screen_factories.h"
#include "widgets/chip.h"
#include "widgets/draggable_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Looks only at the top panel and casts its way inwards: host, draggable dialog, schedule content.
// A missing host, another kind of panel or other content gives null. It must therefore be called
// before a picker opens above the schedule dialog.
ScheduleOrderDialog* scheduleDialogOver(QWidget* window) {
    OverlayDialogHost* host = OverlayDialogHost::existing(window);
    if (!host)
        return nullptr;
    auto* dialog = qobject_cast<DraggableDialog*>(host->topPanel());
    return dialog ? qobject_cast<ScheduleOrderDialog*>(dialog->content()) : nullptr;
}

// Closes from the top down, handling events after each panel so that what the closing sets off has
// run before the next check. With two panels, the first round ends the upper one, the second the
// lower, and the third check stops the loop. The limit of 8 rounds keeps a panel that stays open
// from holding the run forever.
void closePanels(QWidget* window) {
    for (int guard = 0; guard < 8 && window && OverlayDialogHost::hasOpenPanel(window); ++guard) {
        if (OverlayDialogHost* host = OverlayDialogHost::existing(window))
            if (OverlayPanel* top = host->topPanel())
                top->done();
        QApplication::processEvents();
    }
}

// A null parent or an unknown name does nothing, so the picture that follows is still taken, just
// without the change.
void click(QWidget* parent, const char* name) {
    if (auto* button = parent ? parent->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr)
        button->click();
}

// Builds a quest small enough to be finished in the run. The steps carry 5 and 10 tokens and the
// quest a bonus of 30. It has exactly two steps, the number that the completion loop in
// _scheduleShots counts on. No id is set here; the caller reads the stored quest back from the
// library.
Quest shortQuest() {
    Quest quest;
    quest.title = QStringLiteral("Quick Reset");
    quest.description = QStringLiteral("Two short steps to reset the afternoon.");
    quest.category = QStringLiteral("Wellness");
    quest.bonusTokensOnComplete = 30;
    quest.createdAt = recordTime();
    quest.steps = {QuestStep{.orderIndex = 1,
                             .title = QStringLiteral("Stretch"),
                             .description = QStringLiteral("Five slow stretches."),
                             .durationType = DurationType::instant,
                             .rewardTokens = 5},
                   QuestStep{.orderIndex = 2,
                             .title = QStringLiteral("Breathe"),
                             .description = QStringLiteral("Box breathing."),
                             .durationType = DurationType::actionTimer,
                             .actionDurationSeconds = 120,
                             .rewardTokens = 10}};
    return quest;
}

}  // namespace

// The schedule dialog in both roles and timing modes, its rule list, and the
// Player's quest view in each state.
void ScreenshotRunner::_scheduleShots() {
    // The suffix is empty for the wide pass and "-narrow" for the other, so the two passes write
    // different names.
    for (const bool narrowForm : {false, true}) {
        const QSize size = narrowForm ? narrow : wide;
        const QString suffix = narrowForm ? QStringLiteral("-narrow") : QString();

        // The Director's form: random draw, specific order, the rule list.
        openHome(AppRole::director, size);
        ScreenFactories::openScheduleDialog(root(), services(), AppRole::director);
        settle();
        save(QStringLiteral("schedules-director-random") + suffix);
        if (ScheduleOrderDialog* dialog = scheduleDialogOver(root())) {
            click(dialog, "scheduleSourceSpecific");
            if (auto* directives = dialog->findChild<QComboBox*>(QStringLiteral("scheduleDirectiveSelect"));
                directives && directives->count() > 0) {
                // Setting the index in code does not emit activated, which Qt keeps for a user's
                // choice. The signal is sent by hand so that whatever listens to it reacts as it
                // would to a click.
                directives->setCurrentIndex(0);
                emit directives->activated(0);
            }
            settle();
            save(QStringLiteral("schedules-director-specific") + suffix);
            dialog->setCurrentTab(1);
            settle();
            save(QStringLiteral("schedules-director-rules") + suffix);
        }
        // Outside the condition, so that the Director's dialog cannot stay open under the Player's
        // shots even when the lookup failed.
        closePanels(root());

        // The Player's form in both timing modes and its rule list.
        openHome(AppRole::player, size);
        ScreenFactories::openScheduleDialog(root(), services(), AppRole::player);
        settle();
        save(QStringLiteral("schedules-player-time") + suffix);
        if (ScheduleOrderDialog* dialog = scheduleDialogOver(root())) {
            click(dialog, "scheduleModeWindow");
            settle();
            save(QStringLiteral("schedules-player-window") + suffix);
            // The picker opens above the form, and the form stays below it. closePanels then
            // removes both, which is why the dialog is opened again for the date picker, and the
            // dialog pointer is not used after it.
            click(dialog, "scheduleWindowStart");
            settle();
            save(QStringLiteral("schedules-time-picker") + suffix);
            closePanels(root());
        }
        ScreenFactories::openScheduleDialog(root(), services(), AppRole::player);
        settle();
        if (ScheduleOrderDialog* dialog = scheduleDialogOver(root())) {
            click(dialog, "scheduleDateButton");
            settle();
            save(QStringLiteral("schedules-date-picker") + suffix);
            closePanels(root());
        }
        ScreenFactories::openScheduleDialog(root(), services(), AppRole::player);
        settle();
        // Looked up again, since this is a new dialog and the previous one was closed with its
        // picker.
        if (ScheduleOrderDialog* dialog = scheduleDialogOver(root())) {
            dialog->setCurrentTab(1);
            settle();
            save(QStringLiteral("schedules-player-rules") + suffix);
        }
        closePanels(root());

        // The demo's running quest, then its step timer running.
        HomeScreen* home = openHome(AppRole::player, size);
        if (home) {
            home->selectTab(1);
            settle();
            save(QStringLiteral("schedules-quest-running") + suffix);
            // The cast holds only when the selected tab really shows the Player's quests;
            // otherwise the timer and abandon shots are skipped.
            if (auto* view = qobject_cast<PlayerQuestsView*>(home->currentTabScreen())) {
                view->startStepTimer(754);
                settle();
                save(QStringLiteral("schedules-quest-timer") + suffix);
                // The question is raised while the timer runs, so both are in the picture. Closing
                // it unanswered keeps the quest running for the second pass and the other groups.
                view->promptAbandonQuest();
                settle();
                save(QStringLiteral("schedules-quest-abandon") + suffix);
                closePanels(root());
            }
            // Another tab: the view and its timer go.
            home->selectTab(0);
            settle(60);
        }
    }

    // No quest running, and the completion dialog, on services of their own
    // so the demo's running quest stays for the other groups.
    auto store = SqlitePreferencesStore::openInMemory();
    // The store and the clock are declared before the services that point to them, so they are
    // destroyed after them.
    ManualClock clock(QDateTime::currentDateTime());
    auto own = std::make_unique<AppServices>(store.get(), &clock);
    // Start-up has to finish before the quest is saved, and the save before the library is
    // pictured; each waitFor blocks until its task is done.
    QCoro::waitFor(own->start());
    QCoro::waitFor(own->quests()->saveCustomQuest(shortQuest()));
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the view's parent and deletes it, so no separate owner is needed.
    auto* view = new PlayerQuestsView(own.get(), window.get());
    layout->addWidget(view);
    // Resizes first and settles afterwards, so the layout fits the requested size when it is
    // captured. The same window serves both sizes.
    const auto grab = [this, &window](const QString& name, QSize size) {
        window->resize(size);
        window->show();
        settle();
        capture(window.get(), name);
    };
    grab(QStringLiteral("schedules-quest-library"), wide);
    grab(QStringLiteral("schedules-quest-library-narrow"), narrow);
    // Read after the save; the last entry is taken as the quest just added, and this copy carries
    // its stored id.
    const QList<Quest> quests = own->quests()->allQuests();
    own->quests()->startQuest(quests.last());
    // With no guard time, the two completions below can follow each other at once.
    view->completionGuardMs = 0;
    // One round for each step of shortQuest. A change in the number of steps there needs the same
    // change here, or the completion dialog will not be the final state.
    for (int step = 0; step < 2; ++step) {
        view->completeStep();
        settle(40);
    }
    grab(QStringLiteral("schedules-quest-completed"), wide);
    grab(QStringLiteral("schedules-quest-completed-narrow"), narrow);
    closePanels(window.get());
    // The view holds a plain pointer to the services, so the window and its view go first, then
    // the services stop while their store and clock still exist.
    window.reset();
    own->stop();
}
