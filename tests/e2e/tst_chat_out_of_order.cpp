// Two installations over the loopback relay, the receiver away while its
// partner writes, edits and deletes: on its return the conversation shows what
// the partner left, however the relay's replay orders the envelopes (a photo
// is downloaded while the inline edit and deletion that followed it are read).

#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Long enough that the message goes up as an attachment.
QString photo() { return QString(40000, QLatin1Char('P')); }

}  // namespace

// Puts a Director and a Player against one test relay and checks what the Player's chat holds
// after messages, edits and deletions reached it in awkward orders. The tests write through the
// Director's chat link and move its manual clock by hand, so the order of the stamps is known.
// Where the Player was away, bringPlayerBack restarts it and waits until the envelopes gathered
// from the relay are processed. That wait has to come before a check that a message is gone, since
// one not yet read looks the same as one deleted.
class TestChatOutOfOrder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void photoSentEditedAndDeletedWhileAwayStaysDeleted();
    void editsInReverseOrderKeepTheNewer();
    void retriedEditedMessageKeepsItsMark();
    void deletionBeforeItsPhotoOutlivesARestart();

private:
    // The envelope ids the relay holds for the Player's topic, opened with the pair's secret.
    QStringList envelopeIdsForPlayer() const;
    // The Player back: restarted, the relay's replay polled and every envelope of `ids` processed.
    void bringPlayerBack(const QStringList& ids);
    std::optional<ChatMessage> onPlayer(const QString& messageId) const;

    // Members are destroyed in reverse order of declaration, so the two stacks go before the
    // clock, the effects and the relay they were built on.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<ManualClock> _directorClock;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _player;
    PartnerContact _playerOnDirector;
};

// QtTest calls this before each test, so no message, clock shift or lost topic carries over. The
// Director takes the manual clock by bare pointer; the Player is given none.
void TestChatOutOfOrder::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _directorClock = std::make_unique<ManualClock>();
    _director = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director, _directorClock.get());
    _player = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(startPairAndListen(*_director, *_player, PartnerRole::submissive));
    _playerOnDirector = *_director->contactFor(*_player);
}

void TestChatOutOfOrder::cleanup() {
    _player.reset();
    _director.reset();
    _directorClock.reset();
    _effects.reset();
    _relay.reset();
}

// The topic is the hash of the pairing code, so the Director's contact is enough to find what was
// addressed to the Player. Tests take last() as the newest envelope, so the list must stay in
// arrival order.
QStringList TestChatOutOfOrder::envelopeIdsForPlayer() const {
    return linktest::envelopeIdsOn(*_relay, SyncService::getHashedTopic(_playerOnDirector.pairingCode),
                                   _playerOnDirector.pairingSecret);
}

// Collect the ids before the call. An empty list is refused, because the wait below would then
// have no envelope to look for and could pass with nothing replayed.
void TestChatOutOfOrder::bringPlayerBack(const QStringList& ids) {
    QVERIFY(!ids.isEmpty());
    QVERIFY(_player->restart());
    QCoro::waitFor(_player->sync->pollMissedMessages());
    const auto allProcessed = [&] {
        const QStringList processed = _player->sync->incoming()->processedMessageIds();
        for (const QString& id : ids)
            if (!processed.contains(id))
                return false;
        // Being listed is not enough: with all ids found, a pending count of 1 still means work in
        // progress, and the chat could yet change.
        return _player->sync->incoming()->pendingIncomingCount() == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allProcessed(), 10000);
}

std::optional<ChatMessage> TestChatOutOfOrder::onPlayer(const QString& messageId) const {
    return _player->chat->findMessage(_player->contactFor(*_director)->id, messageId);
}

void TestChatOutOfOrder::photoSentEditedAndDeletedWhileAwayStaysDeleted() {
    _player->stop();
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(_playerOnDirector, QStringLiteral("Look"), photo())));
    const QString id = _director->chat->getLastMessage(_playerOnDirector.id)->id;
    // The steps fall at 0, 1 and 2 seconds on the manual clock, so the edit is newer than the
    // photo and the deletion newer than both.
    _directorClock->advanceSeconds(1);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->edit(_playerOnDirector, id, QStringLiteral("Look again"))));
    _directorClock->advanceSeconds(1);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->remove(_playerOnDirector, id)));
    const QStringList ids = envelopeIdsForPlayer();
    QCOMPARE(ids.size(), 3);
    const QList<TestRelay::Published> published = _relay->published();
    // Guards the premise: a photo sent inline would need no download, and the later envelopes
    // would have nothing to overtake.
    QVERIFY(std::any_of(published.begin(), published.end(),
                        [](const TestRelay::Published& publication) { return publication.isAttachment; }));

    bringPlayerBack(ids);
    QCOMPARE(onPlayer(id), std::nullopt);
}

void TestChatOutOfOrder::editsInReverseOrderKeepTheNewer() {
    _player->stop();
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(_playerOnDirector, QStringLiteral("First"))));
    const QString id = _director->chat->getLastMessage(_playerOnDirector.id)->id;
    // The newer edit reaches the relay first.
    _directorClock->advanceSeconds(20);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->edit(_playerOnDirector, id, QStringLiteral("Newer"))));
    // Counted from the send, "Newer" is stamped at 20 seconds and "Older" at 20 - 10 = 10, so the
    // order of sending and the order of the stamps disagree.
    _directorClock->advanceSeconds(-10);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->edit(_playerOnDirector, id, QStringLiteral("Older"))));
    QCOMPARE(_director->chat->findMessage(_playerOnDirector.id, id)->text, QStringLiteral("Newer"));

    bringPlayerBack(envelopeIdsForPlayer());
    const std::optional<ChatMessage> shown = onPlayer(id);
    QVERIFY(shown.has_value());
    QCOMPARE(shown->text, QStringLiteral("Newer"));
    QVERIFY(shown->isEdited);
}

void TestChatOutOfOrder::retriedEditedMessageKeepsItsMark() {
    // A message no relay took, corrected before it is sent again.
    const ChatMessage undelivered{.partnerId = _playerOnDirector.id,
                                  .senderId = _director->sync->deviceId(),
                                  .text = QStringLiteral("Typo"),
                                  .timestamp = _directorClock->now(),
                                  .isOutgoing = true,
                                  .isRead = true,
                                  .delivery = ChatMessage::Delivery::notDelivered};
    // The message goes straight into the Director's chat store and not through the chat link, so
    // it starts out undelivered without the relay having to fail.
    _director->chat->addMessage(undelivered);
    _directorClock->advanceSeconds(5);
    _director->chat->editMessage(_playerOnDirector.id, undelivered.id, QStringLiteral("Fixed"));
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->retry(_playerOnDirector, undelivered.id)));

    QTRY_VERIFY_WITH_TIMEOUT(onPlayer(undelivered.id).has_value(), 5000);
    const ChatMessage shown = *onPlayer(undelivered.id);
    QCOMPARE(shown.text, QStringLiteral("Fixed"));
    QVERIFY(shown.isEdited);
    // The clock has not moved since the edit, so now() is still the moment of the edit, five
    // seconds after the message's own stamp, and not the moment of the retry.
    QCOMPARE(shown.editedTimestamp->toMSecsSinceEpoch(), _directorClock->now().toMSecsSinceEpoch());
}

void TestChatOutOfOrder::deletionBeforeItsPhotoOutlivesARestart() {
    // The photo is held back at the relay; the deletion that follows it gets through.
    const QString topic = SyncService::getHashedTopic(_playerOnDirector.pairingCode);
    _relay->setTopicLost(topic, true);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(_playerOnDirector, QStringLiteral("Look"), photo())));
    _relay->setTopicLost(topic, false);
    // Kept whole, because its body and attachment name are needed to deliver the photo by hand
    // later.
    const TestRelay::Published photoOnTheWay = _relay->publishedTo(topic).last();
    QVERIFY(photoOnTheWay.isAttachment);
    const QString id = _director->chat->getLastMessage(_playerOnDirector.id)->id;
    _directorClock->advanceSeconds(1);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->remove(_playerOnDirector, id)));
    const QString deletion = envelopeIdsForPlayer().last();
    QTRY_VERIFY_WITH_TIMEOUT(_player->sync->incoming()->processedMessageIds().contains(deletion), 5000);

    // The Player starts again, and only then does the photo arrive.
    QVERIFY(_player->restart());
    // The restarted Player must still know the deletion's envelope, or what follows would not show
    // that the deletion itself was remembered.
    QVERIFY(_player->sync->incoming()->processedMessageIds().contains(deletion));
    QMap<QByteArray, QByteArray> headers;
    headers.insert("x-filename", photoOnTheWay.attachmentName.toUtf8());
    QVERIFY(!_relay->inject(topic, photoOnTheWay.body, headers).isEmpty());
    // Read again after the injection: the last id is now the photo's, where the earlier read ended
    // with the deletion. Waiting for it ensures that the photo was really handled before its
    // absence is checked.
    const QStringList ids = envelopeIdsForPlayer();
    QTRY_VERIFY_WITH_TIMEOUT(_player->sync->incoming()->processedMessageIds().contains(ids.last()) &&
                                 _player->sync->incoming()->pendingIncomingCount() == 0,
                             10000);
    QCOMPARE(onPlayer(id), std::nullopt);
}

QTEST_GUILESS_MAIN(TestChatOutOfOrder)
#include "tst_chat_out_of_order.moc"
