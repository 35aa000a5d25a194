// A blocked contact is no recipient: a Director with two Players over the
// loopback relay blocks one, and then every sending action, handed the
// blocked contact as its caller last knew it, leaves that Player's topic and
// that Player's device untouched. Blocking the active partner clears the
// choice.

#include "core/security/encryption_helper.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_link.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "models/quest.h"
#include "models/reward_item.h"
#include "models/sync_message.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace {

// Sets a title and a description and leaves the other fields at their defaults. The setup's
// dispatch, which succeeds, and the row that is refused send this same order, so the order itself
// can't explain the refusal.
OrderItem kneel() {
    OrderItem order;
    order.title = QStringLiteral("Kneel");
    order.description = QStringLiteral("By the door.");
    return order;
}

}  // namespace

using linktest::orderWithId;
using linktest::shortenReports;

// Qt Test runs initTestCase once for the class, so the test functions and data rows share one
// relay, three stacks and one block. What one row leaves on Kit's device is still there in the
// next, which is why the test compares with values read at its start.
class TestBlockedRecipient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void blockingTheActivePartnerClearsTheChoice();
    void noSendingActionReachesABlockedContact_data();
    void noSendingActionReachesABlockedContact();

private:
    // `since` is an index into the relay's list of publications, taken from its size before the
    // action under test.
    qsizetype publicationsTo(const LinkStack& stack, qsizetype since) const;

    // Members are destroyed in reverse order, so the relay declared first outlives the stacks that
    // connect to it, even if cleanupTestCase has not run.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _jo;
    std::unique_ptr<LinkStack> _kit;
    PartnerContact _joAsKnown;  // the Director's contact for Jo before the block
    ActiveOrder _joEntry;       // a directive dispatched to Jo before the block
    QString _joRequest;         // a privilege request Jo reported before the block
};

using Action =
    std::function<void(SyncService&, const PartnerContact& jo, const ActiveOrder& entry, const QString& request)>;
// Lets Qt's meta-type system hold the function type, which addColumn and QFETCH need to carry an
// action through the data table.
Q_DECLARE_METATYPE(Action)

void TestBlockedRecipient::initTestCase() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _director = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _jo = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    _kit = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    for (LinkStack* stack : {_director.get(), _jo.get(), _kit.get()}) {
        QVERIFY(stack->start());
        shortenReports(*stack->sync);
    }
    _jo->sync->setNickname(QStringLiteral("Jo"));
    _kit->sync->setNickname(QStringLiteral("Kit"));
    QVERIFY(pairStacks(*_director, *_jo, PartnerRole::submissive));
    QVERIFY(pairStacks(*_director, *_kit, PartnerRole::submissive));
    // The contacts exist only since the pairing above, after the stacks were started, so the
    // subscriptions are asked for again and waited for before anything is dispatched.
    for (LinkStack* stack : {_director.get(), _jo.get(), _kit.get()})
        QCoro::waitFor(stack->sync->resubscribeAllTopics());
    // A copy by value: setBlocked below changes the Director's own record, while this one still
    // reads as unblocked. The actions are handed this stale copy, so a refusal can't come from its
    // flag.
    _joAsKnown = *_director->contactFor(*_jo);
    _director->partners->setActivePartner(_joAsKnown.id);

    // Before the block: a directive on Jo's device and a request in Jo's report.
    QVERIFY(_director->sync->orderLink()->dispatchOrderToPlayer(kneel(), _joAsKnown));
    // Read straight after the dispatch, without waiting for Jo's device: the Director's mirror
    // already holds the entry. The re-send and recall rows need its ids.
    _joEntry = _director->sync->orderLink()->mirrorOf(_joAsKnown.id).activeOrders.first();
    QTRY_COMPARE_WITH_TIMEOUT(_jo->engine->activeOrders().size(), 1, 5000);
    _jo->engine->adjustTokens(50, QStringLiteral("start"));
    // The 50 tokens given above cover the cost of 10, and the approval flag keeps the redemption
    // waiting for the Director.
    QVERIFY(_jo->engine->redeemReward(
        RewardItem{.title = QStringLiteral("Late bedtime"), .cost = 10, .requiresDirectorApproval = true}));
    _joRequest = _jo->engine->redemptions().first().id;
    // The block must wait until the request is in the Director's mirror. Otherwise the redemption
    // row could be refused because the request is unknown, and not because Jo is blocked.
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync->orderLink()->mirrorOf(_joAsKnown.id).pendingRedemptions.size(), 1, 5000);

    _director->partners->setBlocked(_joAsKnown.id, true);
}

// The stacks go before the effects and the relay they were running with.
void TestBlockedRecipient::cleanupTestCase() {
    _kit.reset();
    _jo.reset();
    _director.reset();
    _effects.reset();
    _relay.reset();
}

// The Director's publications to Jo's topic since `since` (Jo itself
// publishes its reports there too).
qsizetype TestBlockedRecipient::publicationsTo(const LinkStack& stack, qsizetype since) const {
    // A publication may be sealed under the secret of the pair or under the Director's own pairing
    // secret, so both are tried on it.
    const QStringList secrets{_joAsKnown.pairingSecret, _director->sync->pairingSecret()};
    qsizetype count = 0;
    const QList<TestRelay::Published> published = _relay->published();
    for (qsizetype at = since; at < published.size(); ++at) {
        if (published.at(at).topic != stack.ownTopic())
            continue;
        for (const QString& secret : secrets) {
            // An exception from decrypting or parsing moves on to the next secret. A publication
            // that opens under neither adds nothing to the count.
            try {
                const QString plain = EncryptionHelper::decryptString(published.at(at).message, secret);
                const SyncMessage message =
                    SyncMessage::fromJson(nlohmann::ordered_json::parse(plain.toStdString()), recordTime());
                if (message.senderId == _director->sync->deviceId())
                    ++count;
                // Once a publication has opened, the other secret is not tried, so it counts at
                // most once.
                break;
            } catch (const std::exception&) {
            }
        }
    }
    return count;
}

void TestBlockedRecipient::blockingTheActivePartnerClearsTheChoice() {
    PartnerService& partners = *_director->partners;
    // initTestCase made Jo the active partner and then blocked Jo; no call has chosen another
    // partner since.
    QVERIFY(partners.activePartnerId() != _joAsKnown.id);
    QCOMPARE(partners.activePartner().pairingCode, _kit->code());  // the next unblocked contact
    // Choosing a blocked contact by its id has no effect on who is active: Kit is still the
    // answer.
    partners.setActivePartner(_joAsKnown.id);
    QCOMPARE(partners.activePartner().pairingCode, _kit->code());
    for (const PartnerContact& offered : partners.unblockedContacts())
        QVERIFY(offered.id != _joAsKnown.id);
}

void TestBlockedRecipient::noSendingActionReachesABlockedContact_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("reachesKit");  // the active partner, where the action is addressed to it
    // The values are streamed in the order the columns were added, action first and then
    // reachesKit.
    const auto row = [](const char* name, bool reachesKit, Action action) {
        QTest::newRow(name) << action << reachesKit;
    };
    // A failed QVERIFY in a row returns from the lambda alone. The failure is recorded, and the
    // checks that follow the action still run.
    row("dispatch", false, [](SyncService& sync, const PartnerContact& jo, const ActiveOrder&, const QString&) {
        QVERIFY(!sync.orderLink()->dispatchOrderToPlayer(kneel(), jo));
    });
    // The counterpart of the row above: the same order goes out when the contact is unblocked, so
    // the refusal there is due to the block. The partner is looked up when the action runs.
    row("dispatch to the active partner", true,
        [this](SyncService& sync, const PartnerContact&, const ActiveOrder&, const QString&) {
            QVERIFY(sync.orderLink()->dispatchOrderToPlayer(kneel(), _director->partners->activePartner()));
        });
    row("re-send", false, [](SyncService& sync, const PartnerContact&, const ActiveOrder& entry, const QString&) {
        QVERIFY(!QCoro::waitFor(sync.orderLink()->resendDispatchedOrder(entry)));
    });
    // The result is not checked here. That Jo's topic stays silent and the order stays on Jo's
    // device is what shows the recall was held back.
    row("recall", false, [](SyncService& sync, const PartnerContact& jo, const ActiveOrder& entry, const QString&) {
        QCoro::waitFor(
            sync.orderLink()->recallDispatchedOrder(entry.id, entry.order.id, entry.order.title, jo.pairingCode));
    });
    // Takes no contact, so it goes to the active partner. Kit's balance changes by 7, which ends
    // the wait in the test.
    row("token adjustment", true, [](SyncService& sync, const PartnerContact&, const ActiveOrder&, const QString&) {
        QVERIFY(QCoro::waitFor(sync.orderLink()->adjustPlayerTokens(7, QStringLiteral("Director bonus"))));
    });
    row("state request", false, [](SyncService& sync, const PartnerContact& jo, const ActiveOrder&, const QString&) {
        QVERIFY(!QCoro::waitFor(sync.orderLink()->requestStateFromPlayer(jo.pairingCode)));
    });
    row("quest dispatch", false, [](SyncService& sync, const PartnerContact& jo, const ActiveOrder&, const QString&) {
        // A quest any unblocked Player would take: only the block holds it back.
        Quest quest;
        quest.title = QStringLiteral("Evening");
        quest.createdAt = recordTime();
        quest.steps = {QuestStep{.orderIndex = 1, .title = QStringLiteral("Kneel")}};
        QVERIFY(!sync.orderLink()->dispatchQuestToPlayer(quest, jo));
    });
    // Only the request's id is handed over, so the link has to find out for itself that the
    // request belongs to a blocked contact.
    row("redemption answer", false,
        [](SyncService& sync, const PartnerContact&, const ActiveOrder&, const QString& request) {
            QVERIFY(!QCoro::waitFor(sync.orderLink()->answerReportedRedemption(request, true)));
        });
    // Packs travel as chat messages, so this row goes through the chat link and not the order
    // link.
    row("pack send", false, [](SyncService& sync, const PartnerContact& jo, const ActiveOrder&, const QString&) {
        QVERIFY(!QCoro::waitFor(sync.chatLink()->send(jo, QStringLiteral("Shared Order Pack: \"Basics\" (1 orders)"),
                                                      std::nullopt, QStringLiteral("orderPack"),
                                                      QStringLiteral("Basics"), 1, QStringLiteral("{}"))));
    });
}

void TestBlockedRecipient::noSendingActionReachesABlockedContact() {
    QFETCH(Action, action);
    QFETCH(bool, reachesKit);
    // Taken before the action, as the relay's list still holds the setup's traffic and that of
    // earlier rows.
    const qsizetype since = _relay->published().size();
    const qsizetype joOrders = _jo->engine->activeOrders().size();
    const qint64 joTokens = _jo->engine->stats().tokens;
    const QList<ActiveRedemption> joRedemptions = _jo->engine->redemptions();
    const qint64 kitTokens = _kit->engine->stats().tokens;
    const qsizetype kitOrders = _kit->engine->activeOrders().size();

    action(*_director->sync, _joAsKnown, _joEntry, _joRequest);
    // The dispatch row adds an order and the token row changes the balance, so either change ends
    // the wait.
    if (reachesKit)  // the active partner, now that Jo is blocked, is Kit
        QTRY_VERIFY_WITH_TIMEOUT(
            _kit->engine->stats().tokens != kitTokens || _kit->engine->activeOrders().size() != kitOrders, 5000);
    // An absence gives no event to wait for, so time is allowed to pass before Jo's side is
    // compared.
    waitToShowNothingHappens(400);
    QCOMPARE(publicationsTo(*_jo, since), 0);
    QCOMPARE(_jo->engine->activeOrders().size(), joOrders);
    QCOMPARE(_jo->engine->stats().tokens, joTokens);
    // Compares the whole entries, so a changed state of the pending request would show as well as
    // a missing one.
    QCOMPARE(_jo->engine->redemptions(), joRedemptions);
    QVERIFY(!_jo->quests->activeQuest().has_value());
}

QTEST_MAIN(TestBlockedRecipient)
#include "tst_blocked_recipient.moc"
