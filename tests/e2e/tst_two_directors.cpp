// A Player paired with two Directors on one loopback relay. The second
// Director writes, under its own pair's key, what would decide on the first
// one's orders and requests: a verdict, a recall, an answer to a privilege
// request. Only the Director that gave an order (or was asked) decides on
// it, and a report to a Director lists only what concerns it. A pack from a
// partner replaces only a pack that same partner sent; and a dispatch
// addressed to a code the Player still owes its Director arrives.

#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// An id in neither list gives "gone", so comparing with an earlier status also notices an order
// that was removed altogether.
QString statusOf(const OrderEngine& engine, const QString& id) {
    for (const ActiveOrder& order : engine.activeOrders())
        if (order.id == id)
            return valueName(order.status);
    for (const ActiveOrder& order : engine.completedOrders())
        if (order.id == id)
            return valueName(order.status);
    return QStringLiteral("gone");
}

bool holdsOrder(const OrderEngine& engine, const QString& title) {
    for (const ActiveOrder& order : engine.activeOrders())
        if (order.order.title == title)
            return true;
    return false;
}

// Sorted, so that a comparison does not depend on the order in which a report lists its entries.
QStringList titlesOf(const QList<ActiveOrder>& orders) {
    QStringList titles;
    for (const ActiveOrder& order : orders)
        titles.append(order.order.title);
    titles.sort();
    return titles;
}

std::optional<OrderPack> packWithId(const OrderEngine& engine, const QString& id) {
    for (const OrderPack& pack : engine.packs())
        if (pack.id == id)
            return pack;
    return std::nullopt;
}

// Counts instead of stopping at the first match, so a test can tell a replaced pack (0 of the old
// title) from one stored twice. Going by title also finds a pack set beside another, whatever id
// it is kept under.
int packsTitled(const OrderEngine& engine, const QString& title) {
    int count = 0;
    for (const OrderPack& pack : engine.packs())
        count += pack.title == title ? 1 : 0;
    return count;
}

Json packJson(const QString& id, const QString& title) {
    return Json{{"id", id.toStdString()},
                {"title", title.toStdString()},
                {"author", "Director"},
                {"orders", Json::array({Json{{"id", "o1"}, {"title", "Kneel"}}})}};
}

}  // namespace

// Qt Test runs init and cleanup around each test function and each data row, so no order, pack or
// request carries over. Every test begins with pairAll. After that, sendAndWait sends a hand-made
// message, while dispatch gives an order through the Director's order link.
class TestTwoDirectors : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void onlyTheAssignerDecides_data();
    void onlyTheAssignerDecides();
    void aReportListsOnlyWhatConcernsItsDirector();
    void aPartnersPackReplacesOnlyItsOwn();
    void aDispatchToACodeStillOwedArrives();

private:
    // The Player asks both Directors, who accept; everyone listens anew.
    void pairAll();
    // A message from `director` to the Player under their pair's key, then a
    // chat behind it: once that is in, the message before it was processed.
    void sendAndWait(LinkStack& director, SyncMessageType type, Json payload);
    // `director` gives the Player an order; its id on the Player.
    QString dispatch(LinkStack& director, const QString& title);

    // Declared first and so destroyed last: the stacks below are built on this relay's host.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _player;
    std::unique_ptr<LinkStack> _dee;
    std::unique_ptr<LinkStack> _max;
};

void TestTwoDirectors::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _player = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    _dee = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _max = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _dee->sync->setNickname(QStringLiteral("Dee"));
    _max->sync->setNickname(QStringLiteral("Max"));
}

// Undoes init in reverse, so a stack is gone before the effects and the relay. Resetting a pointer
// that init did not get to fill does nothing.
void TestTwoDirectors::cleanup() {
    _max.reset();
    _dee.reset();
    _player.reset();
    _effects.reset();
    _relay.reset();
}

void TestTwoDirectors::pairAll() {
    QVERIFY(_player->start() && _dee->start() && _max->start());
    QVERIFY(pairStacks(*_player, *_dee, PartnerRole::dominant));
    QVERIFY(pairStacks(*_player, *_max, PartnerRole::dominant));
    // Comes after both pairings, so that each stack subscribes anew with its partners complete.
    for (LinkStack* stack : {_player.get(), _dee.get(), _max.get()}) {
        linktest::shortenReports(*stack->sync);
        QCoro::waitFor(stack->sync->resubscribeAllTopics());
    }
    // Makes Dee the Player's active partner whatever the pairings left behind; Max is then the one
    // that is not active.
    _player->partners->setActivePartner(_player->contactFor(*_dee)->id);
}

void TestTwoDirectors::sendAndWait(LinkStack& director, SyncMessageType type, Json payload) {
    // The Director's own contact for the Player supplies the pair's code and secret. A message
    // from Max is therefore genuine under his key, and if the Player disregards it, that is not
    // for failing to open it.
    const PartnerContact toPlayer = *director.contactFor(*_player);
    const SyncMessage message{.id = newUuid(),
                              .type = type,
                              .senderId = director.sync->deviceId(),
                              .timestamp = QDateTime::currentDateTime(),
                              .payload = std::move(payload)};
    QVERIFY(QCoro::waitFor(
        director.sync->sendDirectToTopic(toPlayer.pairingCode, toPlayer.pairingSecret, message, std::nullopt)));
    // The uuid makes each fence unique. In the pack test Max sends twice into the same
    // conversation, and a fixed text would let the second wait end on the first fence.
    const QString fence = QStringLiteral("fence ") + newUuid();
    QVERIFY(QCoro::waitFor(director.sync->chatLink()->send(toPlayer, fence)));
    const QString conversation = _player->contactFor(director)->id;
    const auto fenceIn = [&] {
        const QList<ChatMessage> messages = _player->chat->getMessages(conversation);
        return std::any_of(messages.cbegin(), messages.cend(),
                           [&](const ChatMessage& chat) { return chat.text == fence; });
    };
    // Polls while the event loop runs, reading the messages afresh each time. Without this wait, a
    // check that nothing changed could pass simply because the message had not arrived yet.
    QTRY_VERIFY(fenceIn());
}

QString TestTwoDirectors::dispatch(LinkStack& director, const QString& title) {
    const OrderItem order{.title = title, .description = QStringLiteral("As told")};
    director.partners->setActivePartner(director.contactFor(*_player)->id);
    // A QVERIFY cannot stand in a function that returns a value, so a failed delivery comes back
    // as an empty id, which the callers check.
    if (!QCoro::waitFor(director.sync->orderLink()->deliverOrderToPlayer(order, *director.contactFor(*_player))))
        return {};
    // The id is found by title, so titles must differ among a test's running orders; of two alike,
    // the later in the list would win. If the wait runs out, the id stays empty.
    QString id;
    QTest::qWaitFor([&] {
        for (const ActiveOrder& running : _player->engine->activeOrders())
            if (running.order.title == title)
                id = running.id;
        return !id.isEmpty();
    });
    return id;
}

void TestTwoDirectors::onlyTheAssignerDecides_data() {
    // The type travels as int and is cast back in the test, which spares SyncMessageType a
    // metatype declaration.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("fromTheAssigner");
    // Five kinds from two senders make ten rows. The recall is a general status update; the
    // payload's "status" makes it a recall.
    const QList<std::pair<const char*, SyncMessageType>> kinds{{"approval", SyncMessageType::approveProof},
                                                               {"rejection", SyncMessageType::rejectProof},
                                                               {"recall", SyncMessageType::orderStatusUpdate},
                                                               {"granted request", SyncMessageType::approveRedemption},
                                                               {"declined request", SyncMessageType::rejectRedemption}};
    for (const auto& [name, type] : kinds) {
        QTest::addRow("%s from the Director that gave it", name) << int(type) << true;
        QTest::addRow("%s from the other Director", name) << int(type) << false;
    }
}

// Dee gives an order and is asked for a reward, then one message comes from Dee or Max. From Dee
// it must change its subject and leave the other alone; from Max it must change neither.
void TestTwoDirectors::onlyTheAssignerDecides() {
    QFETCH(int, type);
    QFETCH(bool, fromTheAssigner);
    pairAll();
    const QString orderId = dispatch(*_dee, QStringLiteral("Write lines"));
    QVERIFY(!orderId.isEmpty());
    const RewardItem reward{.title = QStringLiteral("Late night"), .cost = 10, .requiresDirectorApproval = true};
    QVERIFY(_player->engine->redeemReward(reward, QStringLiteral("please"), _player->contactFor(*_dee)->id));
    const QString requestId = _player->engine->redemptions().first().id;
    // Read after the request was made, so a cost taken on asking is already in this figure.
    const qint64 tokens = _player->engine->stats().tokens;
    const QString before = statusOf(*_player->engine, orderId);

    // One payload serves all ten rows, naming the order, the recall and the request together. The
    // rows differ by type and sender alone, and a verdict that also touched the other subject
    // would fail the checks below.
    const Json payload{{"activeOrderId", orderId.toStdString()},
                       {"orderId", "o"},
                       {"orderTitle", "Write lines"},
                       {"status", "recalled"},
                       {"reason", "not yours"},
                       {"returnToQueue", false},
                       {"targetCode", _player->code().toStdString()},
                       {"redemptionId", requestId.toStdString()}};
    sendAndWait(fromTheAssigner ? *_dee : *_max, SyncMessageType(type), payload);

    const SyncMessageType kind = SyncMessageType(type);
    const bool aboutTheRequest =
        kind == SyncMessageType::approveRedemption || kind == SyncMessageType::rejectRedemption;
    if (aboutTheRequest) {
        const RedemptionStatus status = _player->engine->redemptions().first().status;
        QCOMPARE(status == RedemptionStatus::pending, !fromTheAssigner);
        // Dee's approval must leave the balance as it was and Dee's refusal must move it; from Max
        // neither may. For a refusal by Dee the right side is false || false, so equal balances
        // fail.
        QCOMPARE(_player->engine->stats().tokens == tokens,
                 !fromTheAssigner || kind == SyncMessageType::approveRedemption);
        QCOMPARE(statusOf(*_player->engine, orderId), before);
    } else {
        QCOMPARE(statusOf(*_player->engine, orderId) == before, !fromTheAssigner);
        QCOMPARE(_player->engine->redemptions().first().status, RedemptionStatus::pending);
    }
    // Only Max's messages are held to an unchanged balance; after Dee's own verdict on the order
    // the test claims nothing about tokens.
    if (!fromTheAssigner && !aboutTheRequest)
        QCOMPARE(_player->engine->stats().tokens, tokens);
}

void TestTwoDirectors::aReportListsOnlyWhatConcernsItsDirector() {
    pairAll();
    QVERIFY(!dispatch(*_dee, QStringLiteral("Dee's order")).isEmpty());
    QVERIFY(!dispatch(*_max, QStringLiteral("Max's order")).isEmpty());
    const RewardItem reward{.title = QStringLiteral("Movie night"), .cost = 5, .requiresDirectorApproval = true};
    QVERIFY(_player->engine->redeemReward(reward, std::nullopt, _player->contactFor(*_dee)->id));
    // A mirror is looked up by the Director's own contact for the Player, not by the Player's
    // contact for the Director.
    const QString deesView = _dee->contactFor(*_player)->id;
    const QString maxsView = _max->contactFor(*_player)->id;
    // The report arrives in its own time, hence the retry. The list must match exactly, so Max's
    // order beside Dee's would fail too.
    QTRY_COMPARE(titlesOf(_dee->sync->orderLink()->mirrorOf(deesView).activeOrders),
                 QStringList{QStringLiteral("Dee's order")});
    QTRY_COMPARE(_dee->sync->orderLink()->mirrorOf(deesView).pendingRedemptions.size(), 1);
    QTRY_COMPARE(titlesOf(_max->sync->orderLink()->mirrorOf(maxsView).activeOrders),
                 QStringList{QStringLiteral("Max's order")});
    QVERIFY(_max->sync->orderLink()->mirrorOf(maxsView).pendingRedemptions.isEmpty());
    // Both see the Player's balance, as before.
    QTRY_COMPARE(_max->sync->orderLink()->mirrorOf(maxsView).remoteTokens, _player->engine->stats().tokens);
}

void TestTwoDirectors::aPartnersPackReplacesOnlyItsOwn() {
    pairAll();
    // Added locally, with no partner as its sender, so no partner's pack may replace it.
    _player->engine->addPack(OrderPack{.id = QStringLiteral("my-library"),
                                       .title = QStringLiteral("My library"),
                                       .author = QStringLiteral("Me"),
                                       .orders = {OrderItem{.title = QStringLiteral("Mine")}}});
    QTRY_VERIFY(packWithId(*_player->engine, QStringLiteral("my-library")));

    // Max's pack with the id of the Player's own goes beside it.
    sendAndWait(*_max, SyncMessageType::syncPacks,
                Json{{"pack", packJson(QStringLiteral("my-library"), QStringLiteral("Taken over"))}});
    QCOMPARE(packWithId(*_player->engine, QStringLiteral("my-library"))->title, QStringLiteral("My library"));
    QCOMPARE(packsTitled(*_player->engine, QStringLiteral("Taken over")), 1);

    // Dee's pack, sent again, replaces the one Dee sent; Max's with its id does not.
    sendAndWait(*_dee, SyncMessageType::syncPacks,
                Json{{"pack", packJson(QStringLiteral("dee-pack"), QStringLiteral("First edition"))}});
    sendAndWait(*_dee, SyncMessageType::syncPacks,
                Json{{"pack", packJson(QStringLiteral("dee-pack"), QStringLiteral("Second edition"))}});
    // A count of 0 shows that the second edition took the first one's place; finding the new title
    // alone would not rule out both being stored.
    QCOMPARE(packsTitled(*_player->engine, QStringLiteral("First edition")), 0);
    QCOMPARE(packWithId(*_player->engine, QStringLiteral("dee-pack"))->title, QStringLiteral("Second edition"));
    sendAndWait(*_max, SyncMessageType::syncPacks,
                Json{{"pack", packJson(QStringLiteral("dee-pack"), QStringLiteral("Max's edition"))}});
    QCOMPARE(packWithId(*_player->engine, QStringLiteral("dee-pack"))->title, QStringLiteral("Second edition"));
    QCOMPARE(packsTitled(*_player->engine, QStringLiteral("Max's edition")), 1);
}

void TestTwoDirectors::aDispatchToACodeStillOwedArrives() {
    pairAll();
    // Dee still holds an older code of the Player's: telling her fails for now.
    const QString heldCode = QStringLiteral("HQLD-2345");
    // Refused before the code is owed, so the Player cannot deliver the news and settle it ahead
    // of the dispatch. The refusal covers Dee's own topic; her messages to the Player still pass.
    _relay->setTopicRefused(_dee->ownTopic(), true);
    QVERIFY(SyncServiceTestAccess::oweIdentity(*_player->sync, _player->contactFor(*_dee)->id, heldCode));
    QVERIFY(_player->sync->pairing()->owedIdentityCodes().contains(heldCode));

    const OrderItem order{.title = QStringLiteral("Addressed as before")};
    sendAndWait(*_dee, SyncMessageType::dispatchOrder,
                Json{{"order", order.toJson()},
                     {"senderCode", _dee->code().toStdString()},
                     {"senderName", "Dee"},
                     {"activeOrderId", newUuid().toStdString()},
                     {"targetCode", heldCode.toStdString()}});
    QTRY_VERIFY(holdsOrder(*_player->engine, QStringLiteral("Addressed as before")));
    // A code this Player neither has nor owes is someone else's.
    sendAndWait(*_dee, SyncMessageType::dispatchOrder,
                Json{{"order", OrderItem{.title = QStringLiteral("For another")}.toJson()},
                     {"senderCode", _dee->code().toStdString()},
                     {"targetCode", "ZZZZ-2345"}});
    // One look is enough, because sendAndWait returned only after the fence behind this dispatch
    // had come in.
    QVERIFY(!holdsOrder(*_player->engine, QStringLiteral("For another")));
}

// Supplies main with an application object, whose event loop the waits rely on. The moc include
// follows because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTwoDirectors)
#include "tst_two_directors.moc"
