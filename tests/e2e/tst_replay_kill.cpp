// A Player killed while the relay replays what waited for it: whatever moment
// the process dies at, what the relay still holds comes again at the next
// start and is taken then. The kill comes at the worst moment there is: right
// after the envelope's id was written as processed, so that the write is on
// disk and nothing queued after it is.

#include "domain/order_engine.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/order_link.h"
#include "link/sync_service.h"
#include "platform/preferences_transaction.h"
#include "platform/sqlite_preferences_store.h"
#include "support/forwarding_store.h"
#include "support/link_stack.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace {

// The store a killed process leaves: every write up to the chosen one reaches
// the disk underneath (the writes are committed in the order queued), none
// after it does. Reads go to the store underneath as they are (ForwardingStore).
class KilledStore final : public ForwardingStore, public TransactionalPreferencesStore {
public:
    explicit KilledStore(SqlitePreferencesStore* inner) : ForwardingStore(inner), _inner(inner) {}

    // The write after which the process dies; it is itself written.
    std::function<bool(const QString& key, const QStringList& list)> dyingWrite;
    bool isDead() const { return _dead; }

    bool setString(const QString& key, const QString& value) override { return _dead || _inner->setString(key, value); }
    bool setBool(const QString& key, bool value) override { return _dead || _inner->setBool(key, value); }
    bool setInt(const QString& key, qint64 value) override { return _dead || _inner->setInt(key, value); }
    bool setStringList(const QString& key, const QStringList& value) override {
        if (_dead)
            return true;
        const bool written = _inner->setStringList(key, value);
        noteWrite(key, value);
        return written;
    }
    bool remove(const QString& key) override { return _dead || _inner->remove(key); }
    bool commit(const PreferencesChanges& changes) override { return _dead || _inner->commit(changes); }

    void queueString(const QString& key, Utf8Encoder encode, QObject* context, WriteReport report) override {
        if (!_dead)
            _inner->queueString(key, std::move(encode), context, std::move(report));
    }
    void queueStringList(const QString& key, const QStringList& value, QObject* context, WriteReport report) override {
        if (_dead)
            return;
        _inner->queueStringList(key, value, context, std::move(report));
        noteWrite(key, value);
    }
    void queueMadeStringList(const QString& key, StringListMaker make, QObject* context, WriteReport report) override {
        queueStringList(key, make(), context, std::move(report));
    }
    void waitForQueuedWrites() override { _inner->waitForQueuedWrites(); }
    void whenWritten(const QString& key, QObject* context, WriteReport report) override {
        if (!_dead)
            _inner->whenWritten(key, context, std::move(report));
    }

private:
    void noteWrite(const QString& key, const QStringList& list) {
        if (dyingWrite && dyingWrite(key, list)) {
            _inner->waitForQueuedWrites();
            _dead = true;
        }
    }

    SqlitePreferencesStore* _inner;
    bool _dead = false;
};

bool holdsId(const QStringList& storedIds, const QString& id) {
    for (const QString& entry : storedIds)
        if (entry == id || entry.startsWith(id + u'|'))
            return true;
    return false;
}

}  // namespace

class TestReplayKill : public QObject {
    Q_OBJECT
private slots:
    void killRightAfterTheProcessedMarkLosesNothing_data();
    void killRightAfterTheProcessedMarkLosesNothing();
};

void TestReplayKill::killRightAfterTheProcessedMarkLosesNothing_data() {
    QTest::addColumn<bool>("directive");
    QTest::newRow("a chat message") << false;
    QTest::newRow("a directive") << true;
}

void TestReplayKill::killRightAfterTheProcessedMarkLosesNothing() {
    QFETCH(bool, directive);
    TestRelay relay;
    QVERIFY(relay.start());
    LinkEffects quiet;
    LinkStack director(relay.host(), ConnectionRole::director);
    LinkStack player(relay.host(), ConnectionRole::player);
    QVERIFY(startPairAndListen(director, player, PartnerRole::submissive));
    const PartnerContact playerContact = *director.contactFor(player);
    const QString directorOnPlayer = player.contactFor(director)->id;
    const QString playerTopic = player.ownTopic();

    // Sent while the Player is away: the relay holds it for the replay.
    player.stop();
    const int waiting = relay.publishedTo(playerTopic).size();
    QString sentId;
    if (directive) {
        QVERIFY(director.sync->orderLink()->dispatchOrderToPlayer(
            OrderItem{.title = QStringLiteral("Kneel"), .description = QStringLiteral("Now.")}, playerContact));
        sentId = director.sync->orderLink()->remoteActiveOrders().first().id;
    } else {
        QVERIFY(QCoro::waitFor(director.sync->chatLink()->send(playerContact, QStringLiteral("Still there?"))));
        sentId = director.chat->getLastMessage(playerContact.id)->id;
    }
    QTRY_COMPARE_WITH_TIMEOUT(relay.publishedTo(playerTopic).size(), waiting + 1, 5000);
    const QStringList sealed = linktest::envelopeIdsOn(relay, playerTopic, playerContact.pairingSecret);
    QVERIFY(!sealed.isEmpty());
    const QString envelopeId = sealed.last();

    // The Player starts, takes the replay and dies right after it wrote the
    // envelope's id as processed.
    KilledStore killed(player.store.get());
    killed.dyingWrite = [&envelopeId](const QString& key, const QStringList& ids) {
        return key == IncomingPipeline::kProcessedIdsKey && holdsId(ids, envelopeId);
    };
    player.servicesStore = &killed;
    player.relaunch();
    QCoro::waitFor(player.sync->pollMissedMessages());
    QTRY_VERIFY_WITH_TIMEOUT(killed.isDead(), 10000);
    player.stop();

    // The next start, on what reached the disk.
    player.servicesStore = nullptr;
    QVERIFY(player.restart());
    QCoro::waitFor(player.sync->pollMissedMessages());
    if (directive) {
        QTRY_VERIFY_WITH_TIMEOUT(linktest::orderWithId(*player.engine, sentId).has_value(), 10000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(player.chat->findMessage(directorOnPlayer, sentId).has_value(), 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        holdsId(player.store->getStringList(IncomingPipeline::kProcessedIdsKey).value_or(QStringList()), envelopeId),
        5000);
}

QTEST_GUILESS_MAIN(TestReplayKill)
#include "tst_replay_kill.moc"
