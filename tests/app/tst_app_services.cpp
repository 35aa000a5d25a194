/*
 * Starts complete AppServices sets against a relay run by the test and checks what is alive after
 * start(), after stop() and on a second start over the same profile. The preferences store is
 * opened before the services and handed over as a plain pointer, so it has to outlive them.
 * start() is a coroutine driven to its end by QCoro::waitFor, while the relay connection may come
 * up later and is polled for. The host names travel through the process environment, so
 * initTestCase sets them before a test builds its services.
 */
#include "app/app_services.h"
#include "core/sound/sound_service.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "domain/schedule_service.h"
#include "link/background_link_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/order_item.h"
#include "platform/sqlite_preferences_store.h"
#include "support/closed_port.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

// The application's services as main starts them: every one created in the
// start-up order, the tickers running, the link connected to the configured
// relay, and the state kept in the profile for the next start.
class TestAppServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsEveryServiceWithItsTimers();
    void stateSurvivesARestartOfTheProfile();
    void stopIsSafeTwiceAndBeforeStart();
    void theHookMeetsTheLinkBuiltAndNotStarted();
    void servicesBesideTheApplicationsLeaveItsFacades();

private:
    TestRelay _relay;
};

void TestAppServices::initTestCase() {
    QVERIFY(_relay.start());
    // The app's relay hosts come from the environment when it is set; nothing
    // here may reach a public host.
    qputenv("QUENVIX_DEFAULT_RELAY", _relay.host().toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", closedLocalHost().toUtf8());
}

void TestAppServices::startsEveryServiceWithItsTimers() {
    auto store = SqlitePreferencesStore::openInMemory();
    AppServices services(store.get());
    QCoro::waitFor(services.start());

    QVERIFY(services.storage() && services.engine() && services.partners() && services.chat() && services.quests() &&
            services.sync() && services.schedule());
    QVERIFY(services.engine()->isTickerRunning());
    QVERIFY(services.schedule()->isTickerRunning());
    QVERIFY(SyncServiceTestAccess::isDrainTimerActive(*services.sync()));
    QVERIFY(SyncServiceTestAccess::isReconnectWatchdogActive(*services.sync()));
    QVERIFY(!services.engine()->packs().isEmpty());
    QVERIFY(!services.quests()->allQuests().isEmpty());
    // start() may return before the link is up, so the status is polled with the event loop
    // turning, for up to 5000 ms, and relayHost() is compared after that.
    QTRY_COMPARE_WITH_TIMEOUT(services.sync()->status(), ConnectionStatus::connected, 5000);
    QCOMPARE(services.sync()->relayHost(), _relay.host());
    QVERIFY(!services.sync()->pairingCode().isEmpty());
}

void TestAppServices::stateSurvivesARestartOfTheProfile() {
    QTemporaryDir profile;
    QString code;
    QString orderId;
    {
        // The first store and services live in this scope so that both are gone before the
        // directory is opened again; what the second set knows then has to come from the profile.
        auto store = SqlitePreferencesStore::openProfile(profile.path());
        AppServices services(store.get());
        QCoro::waitFor(services.start());
        code = services.sync()->pairingCode();
        OrderItem order;
        order.title = QStringLiteral("Kneel at the door");
        orderId = services.engine()->assignOrder(order).id;
        services.engine()->adjustTokens(7, QStringLiteral("Director bonus"));
        services.stop();
    }
    auto store = SqlitePreferencesStore::openProfile(profile.path());
    AppServices services(store.get());
    QCoro::waitFor(services.start());
    QCOMPARE(services.sync()->pairingCode(), code);
    QCOMPARE(services.engine()->activeOrders().size(), 1);
    QCOMPARE(services.engine()->activeOrders().first().id, orderId);
    // The 7 tokens added before the restart sit on the 50 the new profile had by then: 50 + 7 =
    // 57.
    QCOMPARE(services.engine()->stats().tokens, 57);
}

void TestAppServices::stopIsSafeTwiceAndBeforeStart() {
    auto store = SqlitePreferencesStore::openInMemory();
    {
        // This set is stopped without a start(). The store is used again below, so stopping must
        // leave it open.
        AppServices services(store.get());
        services.stop();
        services.stop();
    }
    AppServices services(store.get());
    QCoro::waitFor(services.start());
    services.stop();
    services.stop();
    // sync() is null after stop(), so a pointer taken from it earlier must not be used past that
    // point.
    QVERIFY(!services.sync());
}

void TestAppServices::theHookMeetsTheLinkBuiltAndNotStarted() {
    TestRelay own;
    QVERIFY(own.start());
    auto store = SqlitePreferencesStore::openInMemory();
    int calls = 0;
    // Begins as true so that a hook that is not called fails the check below instead of passing
    // it.
    bool startedWhenCalled = true;
    AppServices::Options options;
    options.beforeStart = [&](SyncService& sync) {
        ++calls;
        // Read inside the hook, because once start() has returned the timers run and the answer
        // would differ.
        startedWhenCalled =
            SyncServiceTestAccess::isDrainTimerActive(sync) || sync.status() != ConnectionStatus::disconnected;
        // Not the host the environment names: only the hook can send the link here.
        sync.setRelayHostNames(own.host(), closedLocalHost());
    };
    AppServices services(store.get(), Clock::system(), options);
    QCoro::waitFor(services.start());

    QCOMPARE(calls, 1);
    QVERIFY(!startedWhenCalled);
    QTRY_COMPARE_WITH_TIMEOUT(services.sync()->status(), ConnectionStatus::connected, 5000);
    QCOMPARE(services.sync()->relayHost(), own.host());
}

void TestAppServices::servicesBesideTheApplicationsLeaveItsFacades() {
    auto applicationStore = SqlitePreferencesStore::openInMemory();
    AppServices application(applicationStore.get());
    QCoro::waitFor(application.start());
    // The sound settings are read once per process, and a set stopped earlier
    // in this one let go of their store: the application's holds it here.
    SoundService::setStore(applicationStore.get());

    auto besideStore = SqlitePreferencesStore::openInMemory();
    {
        AppServices::Options options;
        options.ownsProcessFacades = false;
        AppServices beside(besideStore.get(), Clock::system(), options);
        QCoro::waitFor(beside.start());
        QVERIFY(beside.sync() && beside.schedule() && beside.theme() && beside.security());
        QCOMPARE(SoundService::store(), applicationStore.get());
        // Stopping is the step that could let go of the shared store, so the pointer is compared
        // again once this set is stopped and destroyed.
        beside.stop();
    }

    QCOMPARE(SoundService::store(), applicationStore.get());
    BackgroundLinkService::setBatterySaver(false);
    const QString batterySaver = QString::fromLatin1(BackgroundLinkService::kBatterySaverKey);
    // The optional tells a stored false from a key that was not written: the application's store
    // must hold false, the other one nothing.
    QCOMPARE(applicationStore->getBool(batterySaver), std::optional<bool>(false));
    QVERIFY(!besideStore->getBool(batterySaver).has_value());
}

QTEST_GUILESS_MAIN(TestAppServices)
#include "tst_app_services.moc"
