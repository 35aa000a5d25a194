// A quest dispatched from the Director's studio by clicking, over the
// loopback relay: it starts on the Player's installation, and the Player's
// step reports reach the Director.

#include "app/app_services.h"
#include "domain/quest_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/director_app.h"
#include "support/link_stack.h"
#include "support/test_relay.h"
#include "views/director/quests/quest_card.h"
#include "views/director/quests/quest_dispatch_dialog.h"
#include "views/director/quests/quest_studio_view.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

// Runs a Director's services and a Player's link stack against one in-process relay and follows a
// quest from a click to the Player's report. initTestCase() starts the relay, pairs the two sides,
// makes the Player the active partner and shows the studio; the test function relies on all of
// that. Once a quest is dispatched, data moves asynchronously, so the test polls each side with a
// time limit. Since later members use earlier ones, cleanupTestCase() takes them down in reverse.
class TestQuestDispatchLink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dispatchedQuestRunsOnThePlayerAndReportsBack();

private:
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<PreferencesStore> _store;
    std::unique_ptr<AppServices> _director;
    std::unique_ptr<LinkStack> _player;
    std::unique_ptr<QWidget> _window;
    // Owned by _window as its child, so it goes when the window is reset.
    QuestStudioView* _studio = nullptr;
};

void TestQuestDispatchLink::initTestCase() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _store = SqlitePreferencesStore::openInMemory();
    _director = directorapp::start(_store.get(), *_relay, QStringLiteral("Mistress"));
    QVERIFY(_director);

    _player = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_player->start());
    _player->sync->setNickname(QStringLiteral("Pet"));
    QVERIFY(directorapp::pair(*_director, *_player));
    const std::optional<PartnerContact> pet = _director->partners()->findContactByCode(_player->code());
    QVERIFY(pet);
    // Both the preselected recipient in the dispatch dialog and the notice's "to Pet" depend on
    // this. Waiting for both resubscriptions makes sure they have finished before a quest is sent.
    _director->partners()->setActivePartner(pet->id);
    QCoro::waitFor(_director->sync()->resubscribeAllTopics());
    QCoro::waitFor(_player->sync->resubscribeAllTopics());

    _window = std::make_unique<QWidget>();
    _studio = new QuestStudioView(_director.get(), _window.get());
    _studio->resize(900, 1000);
    _window->resize(900, 1000);
    _window->show();
    QApplication::processEvents();
}

void TestQuestDispatchLink::cleanupTestCase() {
    // The window goes first because the studio in it holds the Director's services, which in turn
    // were started on the store and the relay.
    _window.reset();
    _player.reset();
    _director.reset();
    _store.reset();
    _effects.reset();
    _relay.reset();
}

void TestQuestDispatchLink::dispatchedQuestRunsOnThePlayerAndReportsBack() {
    const Quest quest = _director->quests()->presetQuests().constFirst();
    QVERIFY(quest.steps.size() >= 2);
    CLICK_AS(QPushButton, _studio->questCard(quest.id), "questDispatch");
    auto* dialog = qobject_cast<QuestDispatchDialog*>(OverlayDialogHost::of(_studio)->topPanel());
    QVERIFY(dialog);
    // The active partner is the chosen recipient.
    QCOMPARE(dialog->findChild<QComboBox*>("questDispatchRecipient")->currentText(),
             QStringLiteral("Pet (%1)").arg(_player->code()));
    CLICK_AS(QPushButton, dialog, "questDispatchConfirm");
    // Said once the relay took it.
    QTRY_VERIFY_WITH_TIMEOUT(FloatingNotice::current(_studio), 5000);
    // The text is read after the wait above has seen a notice; current() is dereferenced here and
    // would have nothing to point to before.
    QTRY_COMPARE_WITH_TIMEOUT(FloatingNotice::current(_studio)->text(),
                              QStringLiteral("Dispatched quest \"%1\" to Pet!").arg(quest.title), 5000);
    // Not run here: it went to the partner.
    QVERIFY(!_director->quests()->activeQuest());

    QTRY_VERIFY_WITH_TIMEOUT(_player->quests->activeQuest().has_value(), 5000);
    const ActiveQuest running = *_player->quests->activeQuest();
    QCOMPARE(running.quest.id, quest.id);
    QCOMPARE(running.quest.steps.size(), quest.steps.size());
    QCOMPARE(running.currentStepIndex, 0);

    // The Player completes the first step; the report reaches the Director.
    _effects->clear();
    // Clearing the toasts and starting the spy before the step is completed keeps earlier traffic
    // from the dispatch out of the checks.
    QSignalSpy directorQuests(_director->quests(), &QuestService::changed);
    QCoro::waitFor(_player->quests->completeCurrentStep());
    QCOMPARE(_player->quests->activeQuest()->currentStepIndex, 1);
    // For a quest of 3 steps this reads (Step 1/3: title). The Player is already at index 1 by
    // then, so the report names the step just completed, not the running one.
    const QString expected = QStringLiteral("(Step 1/%1: %2)").arg(quest.steps.size()).arg(quest.steps[0].title);
    const auto reported = [&] {
        for (const LinkEffects::Toast& toast : _effects->toasts())
            if (toast.body.contains(expected) && toast.title.contains(QStringLiteral("Pet")))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reported(), 5000);
    QVERIFY(directorQuests.count() >= 1);
}

QTEST_MAIN(TestQuestDispatchLink)
#include "tst_quest_dispatch_link.moc"
