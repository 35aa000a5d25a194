// SyncService's settings, start-up and connection lifecycle: what init reads
// and writes back, the own code against the contacts, disconnecting, the role
// and active-partner switches, resuming and disposal.

#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/sync_fixture.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <QCoro/QCoroTask>

using namespace syncfixture;

// Each test plays a device's life against a local test relay and an in-memory store. A restart is
// shown by destroying one Node and building another on the same store, so whatever the second one
// knows beyond its own fresh draws must have been saved.
class TestSyncLifecycle : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartStoresTheIdentity();
    void settingsSurviveARestart();
    void storedSettingsAreReadByTheirRules_data();
    void storedSettingsAreReadByTheirRules();
    void emptyPassphraseIsNeverStored();
    void ownCodeHeldByAContactIsReplaced();
    void attachingBeforeInitKeepsTheStoredIdentity();
    void explicitDisconnect();
    void implicitDisconnectKeepsReconnecting();
    void setAppRole();
    void switchActivePartner_data();
    void switchActivePartner();
    void resumingPollsAndReconnects();
    void disposeSilencesEverything();

private:
    // Both are made anew for every test function and every data row. Nodes get the store as a
    // plain pointer and do not own it, so a Node has to be gone before cleanup drops the store.
    // The tests keep to this by holding their Nodes as locals.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<SqlitePreferencesStore> _store;
};

// Qt Test runs this before every test function and again for each data row, so no row sees
// settings left by another. If the relay fails to start, QVERIFY fails here and Qt Test skips the
// test body.
void TestSyncLifecycle::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _store = SqlitePreferencesStore::openInMemory();
}

void TestSyncLifecycle::cleanup() {
    _relay.reset();
    _store.reset();
}

// The constructor draws device id, code and passphrase in memory only. The three are noted before
// init, so the comparisons show that init saves these very values on an empty store and does not
// draw others.
void TestSyncLifecycle::firstStartStoresTheIdentity() {
    Node node(_relay->host(), _store.get());
    const QString deviceId = node.sync->deviceId();
    const QString code = node.sync->pairingCode();
    const QString secret = node.sync->pairingSecret();
    QCOMPARE(node.sync->statusMessage(), QStringLiteral("Ready to pair"));
    // Building the service alone must leave the store untouched. A constructor that wrote its draw
    // would overwrite an identity that init has not read yet.
    QVERIFY(!_store->contains(QStringLiteral("pairing_device_id")));

    QCoro::waitFor(node.sync->init());
    QCOMPARE(_store->getString(QStringLiteral("pairing_device_id")), deviceId);
    QCOMPARE(_store->getString(QStringLiteral("pairing_code")), code);
    QCOMPARE(_store->getString(QStringLiteral("pairing_secret")), secret);
    QCOMPARE(_store->getString(QStringLiteral("pairing_custom_relay")), _relay->host());
    // Every start opens the relay inbox.
    QCOMPARE(node.statusTexts.first(), QStringLiteral("Ready to pair"));
    // init may return before the relay connection stands, so this is polled for, while the first
    // status text was recorded and can be compared at once.
    QTRY_COMPARE(node.sync->statusMessage(), QStringLiteral("Connected via Global Cloud Link (E2EE)"));
    QVERIFY(SyncServiceTestAccess::isDrainTimerActive(*node.sync));
    QCOMPARE(node.sync->drainIntervalMs, 50);
    // The real intervals, before the fixture shortened them.
    SyncService fresh(_store.get(), nullptr);
    // This second service is only built, not started, and the fixture's timer values are not
    // applied to it. It therefore shows the defaults, such as a drain interval of 3000 ms where
    // the node above runs with 50 ms.
    QCOMPARE(fresh.reconnectWatchdogIntervalMs, 30000);
    QCOMPARE(fresh.heartbeatIntervalMs, 90000);
    QCOMPARE(fresh.drainIntervalMs, 3000);
    QCOMPARE(fresh.relayTransport()->webSocketOpenTimeoutMs, 8000);
    QCOMPARE(fresh.localLink()->connectTimeoutMs, 5000);
}

// The setters have to save by themselves: the first node is simply destroyed at the end of its
// block, without a dispose or any other closing call.
void TestSyncLifecycle::settingsSurviveARestart() {
    QString deviceId, code, secret;
    {
        Node node(_relay->host(), _store.get());
        QCoro::waitFor(node.sync->init());
        QTRY_COMPARE(node.sync->status(), ConnectionStatus::connected);
        // The blanks around the name are there to be dropped: "  Mistress  " is expected as
        // "Mistress" after the restart.
        node.sync->setNickname(QStringLiteral("  Mistress  "));
        // Trimming shows at once here, since pairingSecret already returns "new-secret" before
        // anything is read back. Partners compare passphrases exactly, so a stray blank would make
        // two devices unable to read each other.
        node.sync->setPairingSecret(QStringLiteral(" new-secret "));
        node.sync->setAppRole(ConnectionRole::director);
        deviceId = node.sync->deviceId();
        code = node.sync->pairingCode();
        secret = node.sync->pairingSecret();
        QCOMPARE(secret, QStringLiteral("new-secret"));
    }
    Node again(_relay->host(), _store.get());
    QVERIFY(again.sync->deviceId() != deviceId);  // a new draw until init reads the stored one
    QCoro::waitFor(again.sync->init());
    QCOMPARE(again.sync->deviceId(), deviceId);
    QCOMPARE(again.sync->pairingCode(), code);
    QCOMPARE(again.sync->pairingSecret(), QStringLiteral("new-secret"));
    QCOMPARE(again.sync->nickname(), QStringLiteral("Mistress"));
    QCOMPARE(again.sync->role(), ConnectionRole::director);
    // Nothing here sets the flag by hand. A device that was not explicitly disconnected comes back
    // with automatic connection on.
    QVERIFY(SyncServiceTestAccess::autoConnect(*again.sync));
    QCOMPARE(again.sync->relayHost(), _relay->host());
    QTRY_COMPARE(again.sync->status(), ConnectionStatus::connected);
}

// Each row pairs stored values with what init must make of them. An empty transport or role and a
// negative port mean that the key is not written at all, whereas an empty relay is written as an
// empty string.
void TestSyncLifecycle::storedSettingsAreReadByTheirRules_data() {
    QTest::addColumn<QString>("storedRelay");  // "<none>" for not stored
    QTest::addColumn<QString>("expectedRelay");
    QTest::addColumn<QString>("storedTransport");
    QTest::addColumn<QString>("storedRole");
    QTest::addColumn<ConnectionRole>("expectedRole");
    QTest::addColumn<qint64>("storedPort");
    QTest::addColumn<int>("expectedPort");

    // "<relay>" is the test relay, "<fallback>" the fallback host's name.
    QTest::newRow("defaults") << "<none>"
                              << "<relay>"
                              << ""
                              << "" << ConnectionRole::none << qint64(-1) << 8899;
    // An empty relay counts as none and gives the default, while a valid port is taken over: 9000
    // stays 9000.
    QTest::newRow("empty relay") << ""
                                 << "<relay>"
                                 << "cloudRelay"
                                 << "player" << ConnectionRole::player << qint64(9000) << 9000;
    QTest::newRow("fallback relay becomes the default")
        << "<fallback>"
        << "<relay>"
        << "directIp"
        << "director" << ConnectionRole::director << qint64(8899) << 8899;
    // Only a usable host that is not the fallback is kept as the user's own choice. Compare the
    // row above, where the stored fallback name is turned back into the default.
    QTest::newRow("a custom relay stays") << "127.0.0.2:1"
                                          << "127.0.0.2:1"
                                          << "localWifi"
                                          << "player" << ConnectionRole::player << qint64(8899) << 8899;
    // Port 0 is really stored here, unlike the -1 of the first row, and is still replaced by 8899
    // because a partner could not connect to it.
    QTest::newRow("an unusable relay becomes the default") << "host/path?x=@evil"
                                                           << "<relay>"
                                                           << ""
                                                           << "" << ConnectionRole::none << qint64(0) << 8899;
    // Names are matched exactly, so "Director" with a capital gives no role although "director" is
    // one. Port 70000 lies above 65535, the highest TCP port, and falls back to 8899.
    QTest::newRow("unknown names") << "<relay>"
                                   << "<relay>"
                                   << "bluetooth"
                                   << "Director" << ConnectionRole::none << qint64(70000) << 8899;
}

void TestSyncLifecycle::storedSettingsAreReadByTheirRules() {
    QFETCH(QString, storedRelay);
    QFETCH(QString, expectedRelay);
    QFETCH(QString, storedTransport);
    QFETCH(QString, storedRole);
    QFETCH(ConnectionRole, expectedRole);
    QFETCH(qint64, storedPort);
    QFETCH(int, expectedPort);
    // The placeholders are resolved here because Qt Test calls the data function before init, when
    // no relay exists yet and its host is unknown. Other names pass through unchanged.
    const auto host = [&](const QString& name) {
        return name == QLatin1String("<relay>")      ? _relay->host()
               : name == QLatin1String("<fallback>") ? kClosedHost
                                                     : name;
    };
    if (storedRelay != QLatin1String("<none>"))
        _store->setString(QStringLiteral("pairing_custom_relay"), host(storedRelay));
    if (!storedTransport.isEmpty())
        _store->setString(QStringLiteral("pairing_transport"), storedTransport);
    if (!storedRole.isEmpty())
        _store->setString(QStringLiteral("pairing_role"), storedRole);
    // Lets 0 through to the store and holds back only -1, so that "stored but useless" and "not
    // stored" are both covered.
    if (storedPort >= 0)
        _store->setInt(QStringLiteral("pairing_port"), storedPort);
    // Stored for every row, so the check further down shows that a bad relay, role or port does
    // not cost the other settings.
    _store->setString(QStringLiteral("pairing_host_ip"), QStringLiteral("127.0.0.1"));

    Node node(_relay->host(), _store.get());
    QCoro::waitFor(node.sync->init());
    QCOMPARE(node.sync->relayHost(), host(expectedRelay));
    // The resulting host is written back every time.
    QCOMPARE(_store->getString(QStringLiteral("pairing_custom_relay")), host(expectedRelay));
    QCOMPARE(node.sync->role(), expectedRole);
    QCOMPARE(node.sync->port(), expectedPort);
    QCOMPARE(SyncServiceTestAccess::hostIp(*node.sync), QStringLiteral("127.0.0.1"));
    // The inbox connection makes the relay the transport, whatever was stored.
    QCOMPARE(node.sync->transport(), ConnectionTransport::cloudRelay);
    QCOMPARE(_store->getString(QStringLiteral("pairing_transport")), QStringLiteral("cloudRelay"));
}

// An empty passphrase is covered from both sides: the setter removes the stored one, and init
// replaces an empty one it finds in the store.
void TestSyncLifecycle::emptyPassphraseIsNeverStored() {
    QString drawn;
    {
        Node node(_relay->host(), _store.get());
        QCoro::waitFor(node.sync->init());
        // Three blanks are trimmed to an empty string. init had already saved the drawn
        // passphrase, so the missing key below means that the setter deleted it and did not merely
        // skip the write.
        node.sync->setPairingSecret(QStringLiteral("   "));
        QCOMPARE(node.sync->pairingSecret(), QString());
        QVERIFY(!_store->contains(QStringLiteral("pairing_secret")));
        // Nothing but the handshake goes out without a passphrase.
        QVERIFY(!QCoro::waitFor(
            node.sync->sendMessageAsync(SyncMessage{.senderId = node.sync->deviceId(), .timestamp = recordTime()})));
    }
    // Written past the setter, which would not store it. init must treat this value like a missing
    // one, keep the passphrase drawn by the new service and save that.
    _store->setString(QStringLiteral("pairing_secret"), QString());
    Node again(_relay->host(), _store.get());
    // Read before init, because afterwards the drawn passphrase could no longer be told from one
    // that init made up.
    drawn = again.sync->pairingSecret();
    QCoro::waitFor(again.sync->init());
    QCOMPARE(again.sync->pairingSecret(), drawn);
    QVERIFY(!drawn.isEmpty());
    QCOMPARE(_store->getString(QStringLiteral("pairing_secret")), drawn);
}

// Two devices with one code could not be told apart. The answer depends on where the code came
// from: a code just drawn is unknown to others and can be replaced, a stored one cannot.
void TestSyncLifecycle::ownCodeHeldByAContactIsReplaced() {
    // A code drawn for this first start and already held by a contact is drawn again.
    {
        Node fresh(_relay->host(), _store.get());
        const QString drawnCode = fresh.sync->pairingCode();
        // The contact holds the code in lower case, so the clash is only found if codes are
        // compared without regard to case.
        fresh.addContact(QStringLiteral("Twin"), drawnCode.toLower(), QStringLiteral("twin"));
        QCoro::waitFor(fresh.sync->init());
        QVERIFY(fresh.sync->pairingCode() != drawnCode);
        // The replacement must reach the store too. Otherwise the next start would draw yet
        // another code and partners given this one would lose the device.
        QCOMPARE(_store->getString(QStringLiteral("pairing_code")), fresh.sync->pairingCode());
        fresh.sync->dispose();
    }
    // A stored code is what partners know this device by: kept, also when attached again.
    _store->setString(QStringLiteral("pairing_code"), QStringLiteral("SAME-CODE"));
    Node node(_relay->host(), _store.get());
    node.addContact(QStringLiteral("Second twin"), QStringLiteral("same-code"), QStringLiteral("twin2"));
    QCoro::waitFor(node.sync->init());
    QCOMPARE(node.sync->pairingCode(), QStringLiteral("SAME-CODE"));
    // Attaching compares the own code with the contacts again. By now the code is known to come
    // from the store, so the clash with "same-code" must change nothing in memory or in the store.
    node.sync->attachServices(node.partners.get(), nullptr, nullptr);
    QCOMPARE(node.sync->pairingCode(), QStringLiteral("SAME-CODE"));
    QCOMPARE(_store->getString(QStringLiteral("pairing_code")), QStringLiteral("SAME-CODE"));
}

// Services may be attached before init has read the store. Until then the service holds only
// values drawn by its constructor, and saving them at that point would destroy the identity that
// partners know.
void TestSyncLifecycle::attachingBeforeInitKeepsTheStoredIdentity() {
    _store->setString(QStringLiteral("pairing_device_id"), QStringLiteral("STOREDID"));
    _store->setString(QStringLiteral("pairing_code"), QStringLiteral("STOR-EDCO"));
    _store->setString(QStringLiteral("pairing_secret"), QStringLiteral("stored-secret"));
    _store->setString(QStringLiteral("pairing_role"), QStringLiteral("player"));
    // Declared before the service, so that it is destroyed after it. The service is handed only a
    // plain pointer to the contacts.
    auto partners = std::make_unique<PartnerService>(_store.get());
    partners->init();
    SyncService sync(_store.get(), nullptr);
    sync.setRelayHostNames(_relay->host(), kClosedHost);
    LinkStack::shortenTimers(sync, kNodeTimers);
    // A contact that happens to hold the code drawn by the constructor.
    PartnerContact twin;
    // This makes the clash certain, which gives attachServices a reason to replace the drawn code.
    // Without the twin the test could pass merely because there was nothing to change.
    twin.pairingCode = sync.pairingCode();
    partners->addContact(twin);
    sync.attachServices(partners.get(), nullptr, nullptr);
    // Checked before init runs, since a write made by attaching would have to be caught here. The
    // role is looked at as well, because a full save would replace "player" with the empty role.
    QCOMPARE(_store->getString(QStringLiteral("pairing_device_id")), QStringLiteral("STOREDID"));
    QCOMPARE(_store->getString(QStringLiteral("pairing_role")), QStringLiteral("player"));
    QCoro::waitFor(sync.init());
    QCOMPARE(sync.deviceId(), QStringLiteral("STOREDID"));
    QCOMPARE(sync.pairingCode(), QStringLiteral("STOR-EDCO"));
    QCOMPARE(sync.pairingSecret(), QStringLiteral("stored-secret"));
    sync.dispose();
}

// The user's own disconnect is meant to last: role and automatic connection are dropped, the
// timers stop, and neither the watchdog nor the inbox may bring the link back.
void TestSyncLifecycle::explicitDisconnect() {
    Node node(_relay->host(), _store.get());
    QCoro::waitFor(node.sync->init());
    node.sync->setAppRole(ConnectionRole::director);
    QTRY_COMPARE(node.sync->status(), ConnectionStatus::connected);
    // Waits until the relay itself counts the subscription. Otherwise the count of 0 further down
    // could be one that had never risen.
    QTRY_COMPARE(_relay->openSubscriptionCount(), 1);
    const QStringList keysBefore = _store->keys();
    // The role set above is saved at once, so there is a value to dereference, and it is
    // "director". In memory the role becomes none while this stored value stays.
    const QString roleBefore = *_store->getString(QStringLiteral("pairing_role"));

    QSignalSpy changed(node.sync.get(), &SyncService::changed);
    QCoro::waitFor(node.sync->disconnect());
    QCOMPARE(node.sync->status(), ConnectionStatus::disconnected);
    QCOMPARE(node.sync->statusMessage(), QStringLiteral("Disconnected"));
    QCOMPARE(node.sync->role(), ConnectionRole::none);
    QVERIFY(!SyncServiceTestAccess::autoConnect(*node.sync));
    QVERIFY(!SyncServiceTestAccess::isReconnectWatchdogActive(*node.sync));
    QVERIFY(!SyncServiceTestAccess::isHeartbeatActive(*node.sync));
    QVERIFY(!SyncServiceTestAccess::hasRelaySubscription(*node.sync));
    // Status, text, role and flag all change, yet listeners are told once, after which they can
    // read one consistent state.
    QCOMPARE(changed.size(), 1);
    // Only the flag is written: the stored role stays until the next save.
    QCOMPARE(_store->getBool(QStringLiteral("pairing_auto_connect")), false);
    QCOMPARE(*_store->getString(QStringLiteral("pairing_role")), roleBefore);
    QCOMPARE(_store->keys(), keysBefore);
    QTRY_COMPARE(_relay->openSubscriptionCount(), 0);
    // Three watchdog periods leave room for several ticks, so a watchdog still running would have
    // reconnected by the final check.
    waitToShowNothingHappens(3 * node.sync->reconnectWatchdogIntervalMs);
    QCOMPARE(node.sync->status(), ConnectionStatus::disconnected);
}

// With false the link is dropped but the wish to be connected stays. Only the heartbeat stops, and
// the watchdog goes on to restore the link.
void TestSyncLifecycle::implicitDisconnectKeepsReconnecting() {
    Node node(_relay->host(), _store.get());
    QCoro::waitFor(node.sync->init());
    QTRY_COMPARE(node.sync->status(), ConnectionStatus::connected);
    QCoro::waitFor(node.sync->disconnect(false));
    QCOMPARE(node.sync->statusMessage(), QStringLiteral("Reconnecting in background..."));
    QVERIFY(SyncServiceTestAccess::autoConnect(*node.sync));
    QVERIFY(!SyncServiceTestAccess::isHeartbeatActive(*node.sync));
    QVERIFY(SyncServiceTestAccess::isReconnectWatchdogActive(*node.sync));
    // The watchdog brings the relay inbox back.
    QTRY_COMPARE_WITH_TIMEOUT(node.sync->status(), ConnectionStatus::connected, 5000);
}

void TestSyncLifecycle::setAppRole() {
    Node node(_relay->host(), _store.get());
    QCoro::waitFor(node.sync->init());
    // Created after init, so that only the signals caused by the role change are counted.
    QSignalSpy changed(node.sync.get(), &SyncService::changed);
    node.sync->setAppRole(ConnectionRole::player);
    QCOMPARE(node.sync->role(), ConnectionRole::player);
    QCOMPARE(_store->getString(QStringLiteral("pairing_role")), QStringLiteral("player"));
    QCOMPARE(changed.size(), 1);

    // The same role again: nothing saved, nothing announced.
    _store->setString(QStringLiteral("pairing_role"), QStringLiteral("marker"));
    node.sync->setAppRole(ConnectionRole::player);
    QCOMPARE(changed.size(), 1);
    // A second save would have replaced "marker" with "player", so the surviving marker shows that
    // nothing was written.
    QCOMPARE(_store->getString(QStringLiteral("pairing_role")), QStringLiteral("marker"));
}

void TestSyncLifecycle::switchActivePartner_data() {
    QTest::addColumn<bool>("self");
    QTest::addColumn<QString>("contactRelay");
    QTest::addColumn<QString>("expectedRelay");
    QTest::newRow("self moves back to the default relay") << true << ""
                                                          << "<default>";
    QTest::newRow("a contact's own relay") << false << "127.0.0.3:4443"
                                           << "127.0.0.3:4443";
    QTest::newRow("a contact without a relay keeps the own") << false << ""
                                                             << "<own>";
    QTest::newRow("an unusable relay is not adopted") << false << "evil/path@host"
                                                      << "<own>";
}

void TestSyncLifecycle::switchActivePartner() {
    QFETCH(bool, self);
    QFETCH(QString, contactRelay);
    QFETCH(QString, expectedRelay);
    // This host is neither the default nor that of any contact in the rows, so keeping it, leaving
    // it and adopting another can all be told apart.
    _store->setString(QStringLiteral("pairing_custom_relay"), QStringLiteral("127.0.0.4:1"));
    Node node(_relay->host(), _store.get());
    QCoro::waitFor(node.sync->init());
    QCOMPARE(node.sync->relayHost(), QStringLiteral("127.0.0.4:1"));

    PartnerContact contact =
        self ? PartnerContact::self(recordTime())
             : node.addContact(QStringLiteral("P"), QStringLiteral("PPPP-PPPP"), QStringLiteral("p"));
    if (!self)
        contact.customRelayHost = contactRelay;
    QSignalSpy changed(node.sync.get(), &SyncService::changed);
    QVERIFY(QCoro::waitFor(node.sync->switchActivePartner(contact)));
    QCOMPARE(node.partners->activePartnerId(), contact.id);
    const QString expected = expectedRelay == QLatin1String("<default>") ? relayconfig::defaultRelayHost()
                             : expectedRelay == QLatin1String("<own>")   ? QStringLiteral("127.0.0.4:1")
                                                                         : expectedRelay;
    QCOMPARE(node.sync->relayHost(), expected);
    QCOMPARE(_store->getString(QStringLiteral("pairing_custom_relay")), expected);
    // The number of signals is left open, since switching the partner and moving the relay may
    // each announce a change.
    QVERIFY(changed.size() >= 1);
}

void TestSyncLifecycle::resumingPollsAndReconnects() {
    Node node(_relay->host(), _store.get());
    QCoro::waitFor(node.sync->init());
    QTRY_COMPARE(node.sync->status(), ConnectionStatus::connected);
    // No watchdog after an explicit disconnect: only the resume reconnects.
    QCoro::waitFor(node.sync->disconnect());
    // The log still holds requests from the first connection. Clearing it makes sure that a poll
    // found below was sent by the resume.
    _relay->clearRequestLog();

    node.sync->onAppResumed();
    // Compared without waiting: onAppResumed must have begun connecting by the time it returns.
    QCOMPARE(node.sync->status(), ConnectionStatus::connecting);
    QTRY_COMPARE(node.sync->status(), ConnectionStatus::connected);
    QVERIFY(SyncServiceTestAccess::isReconnectWatchdogActive(*node.sync));
    // Besides subscribing again, a resume asks once for the messages of the last 24 hours on the
    // own topic, so those sent while the app was away are fetched too.
    QTRY_VERIFY(_relay->requestLog().contains(QStringLiteral("GET /") + node.ownTopic() +
                                              QStringLiteral("/json?poll=1&since=24h")));
}

void TestSyncLifecycle::disposeSilencesEverything() {
    Node node(_relay->host(), _store.get());
    QCoro::waitFor(node.sync->init());
    QTRY_COMPARE(node.sync->status(), ConnectionStatus::connected);
    // A local partner whose socket takes a moment to close keeps the disconnect waiting.
    QVERIFY(QCoro::waitFor(node.sync->startPlayerHost(0, true)));
    QWebSocket partner;
    QSignalSpy partnerConnected(&partner, &QWebSocket::connected);
    // Hosting on port 0 lets the system choose a free port, so the real number is read back from
    // the link.
    partner.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(node.sync->localLink()->hostPort())));
    QVERIFY(partnerConnected.wait(3000));
    QTRY_COMPARE(node.sync->statusMessage(), QStringLiteral("Connected via Local Wi-Fi"));

    QSignalSpy changed(node.sync.get(), &SyncService::changed);
    // The disconnect is started but not awaited, so that dispose runs while it is suspended and it
    // has to finish on a service already disposed.
    auto pending = node.sync->disconnect();
    node.sync->dispose();
    // Guards the test itself: had the disconnect already finished, the checks below would no
    // longer cover one that resumes after disposal.
    QVERIFY(!pending.isReady());
    // Lets the suspended disconnect run to its end before the timers are checked, since anything
    // it restarted on resuming would show up there.
    QCoro::waitFor(std::move(pending));
    QVERIFY(SyncServiceTestAccess::isDisposed(*node.sync));
    QVERIFY(!SyncServiceTestAccess::isReconnectWatchdogActive(*node.sync));
    QVERIFY(!SyncServiceTestAccess::isHeartbeatActive(*node.sync));
    QVERIFY(!SyncServiceTestAccess::isDrainTimerActive(*node.sync));
    QTRY_COMPARE(_relay->openSubscriptionCount(), 0);
    // Nothing after it: no announcement, no reconnection, nothing received.
    node.sync->setAppRole(ConnectionRole::director);
    node.sync->onAppResumed();
    _relay->inject(node.ownTopic(), sealed(SyncMessage{.senderId = QStringLiteral("PEER"), .timestamp = recordTime()},
                                           node.sync->pairingSecret())
                                        .toUtf8());
    waitToShowNothingHappens(3 * 150);
    // The spy was set before the disconnect, which announces itself once on a live service. Zero
    // means that it too stayed silent after dispose, like the role change and the resume.
    QCOMPARE(changed.size(), 0);
    QVERIFY(node.received.isEmpty());
    QCOMPARE(node.sync->status(), ConnectionStatus::disconnected);
}

// Runs the tests on a QCoreApplication, which gives the sockets and timers an event loop without
// needing a display. The moc file is included below because the Q_OBJECT class lives in this
// source file.
QTEST_GUILESS_MAIN(TestSyncLifecycle)
#include "tst_sync_lifecycle.moc"
