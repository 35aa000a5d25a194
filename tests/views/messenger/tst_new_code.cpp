// "Generate New Code" on the pairing screen of a Director paired with a
// Player over the loopback relay: it asks first, and the new code takes
// effect only when the relay took the news for every unblocked contact.
// With the relay refusing, or one contact out of reach, the code, the
// passphrase and the pairs' secrets stay, a notice says so, and the Player's
// next message still reaches the Director.

#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/checked_widgets.h"
#include "support/live_relay_screen.h"
#include "views/messenger/pairing_view.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_stack.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroTask>

// Each test starts with the Director and one Player already paired, opens the pairing screen, sets
// how the relay behaves and presses the button. The result is then read on both sides: the
// Director's code and screen, and the code the Player holds for the Director.
class TestNewCode : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aRefusingRelayKeepsTheCode();
    void oneContactOutOfReachKeepsTheCodeForAll();
    void anAnsweringRelayMovesEveryone();
    void noContactIsLeftOnACodeNobodyReads_data();
    void noContactIsLeftOnACodeNobodyReads();
    void aContactBlockedMeanwhileIsToldWhenUnblocked();

private:
    void openPairingScreen();
    // Presses the generate button, answers the question, and waits for the notice.
    QString generateThroughTheScreen();
    // Gives an empty text both when no notice is up and when one is already on its way out, so a
    // fading notice is not taken for a new one.
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_view);
        return shown && !shown->isDismissing() ? shown->text() : QString();
    }
    bool playerReachesDirector(const QString& text);
    // A second Player, paired after the first.
    void pairSecondPlayer();
    // Chat gets through from `player` to the Director and back.
    bool talksBothWays(LinkStack& player, const QString& text);

    // Holds the relay and the services that the plain pointers below refer to, so they are valid
    // only while it lives.
    std::unique_ptr<LiveRelayScreen> _live;
    TestRelay* _relay = nullptr;
    AppServices* _services = nullptr;
    LinkStack* _player = nullptr;
    LinkStack* _second = nullptr;
    std::unique_ptr<PageStack> _stack;
    PairingView* _view = nullptr;
};

void TestNewCode::init() {
    _live = std::make_unique<LiveRelayScreen>();
    _relay = &_live->relay;
    // The relay and the Director have to be up before a Player can be added and paired; a failed
    // check in init() makes Qt Test skip the test function.
    QVERIFY(_live->start(ConnectionRole::director));
    _services = _live->services;
    _player = _live->addPartner(ConnectionRole::player);
    QVERIFY(_player);
    QVERIFY(_live->pairWith(*_player, QStringLiteral("Pet"), PartnerRole::submissive));
}

void TestNewCode::cleanup() {
    // The view was built on the services in _live, so the stack that holds it goes first.
    _stack.reset();
    _view = nullptr;
    // Only some tests pair a second Player.
    _second = nullptr;
    _live.reset();
}

void TestNewCode::openPairingScreen() {
    _stack = std::make_unique<PageStack>();
    _view = new PairingView(_services);
    _stack->setRootPage(_view);
    ScreenFixture::showAt(_stack.get(), 560, 900);
}

// Returns the text of the notice. An empty text means a button could not be pressed or no notice
// came within 10 seconds, and "<no question>" means the dialog did not open, so a failed
// comparison tells where the flow stopped.
QString TestNewCode::generateThroughTheScreen() {
    if (!checkedwidgets::click<QToolButton>(_view, "pairingGenerate"))
        return {};
    OverlayDialog* ask = nullptr;
    if (!QTest::qWaitFor([&] {
            // Looked up again at each try, since the dialog may not exist right after the click;
            // the pointer found is used for the confirm button below.
            ask = _view->window()->findChild<OverlayDialog*>("pairingRegenerateDialog");
            return ask && ask->isOpen();
        }))
        return QStringLiteral("<no question>");
    if (!checkedwidgets::click<QPushButton>(ask, "pairingConfirmRegenerate"))
        return {};
    // Waits for both the closed dialog and the notice; a timeout is not reported here but shows in
    // the text returned.
    QTest::qWaitFor([&] { return !ask->isOpen() && !notice().isEmpty(); }, 10000);
    return notice();
}

// Sends with whatever code and secret the Player holds for the Director at this moment, and judges
// by arrival, not by the result of the send. The text must be new to the conversation, or an older
// message would match at once.
bool TestNewCode::playerReachesDirector(const QString& text) {
    const PartnerContact toDirector = _player->partners->contacts().first();
    QCoro::waitFor(_player->sync->chatLink()->send(toDirector, text));
    // Looks only at the Director's first contact, which is the Player paired in init().
    const QString contactId = _services->partners()->contacts().first().id;
    return QTest::qWaitFor(
        [&] {
            for (const ChatMessage& message : _services->chat()->getMessages(contactId))
                if (message.text == text)
                    return true;
            return false;
        },
        5000);
}

void TestNewCode::aRefusingRelayKeepsTheCode() {
    SyncService* sync = _services->sync();
    const QString code = sync->pairingCode();
    const QString passphrase = sync->pairingSecret();
    // A copy taken before the attempt, so that the secret can be compared afterwards.
    const PartnerContact pair = _services->partners()->contacts().first();
    openPairingScreen();
    // Set only now, because the pairing in init() needs a relay that accepts messages; 0 below
    // ends the refusal.
    _relay->setPublishStatus(503);

    QCOMPARE(generateThroughTheScreen(), PairingView::identityKeptNotice());
    QCOMPARE(sync->pairingCode(), code);
    QCOMPARE(sync->pairingSecret(), passphrase);
    // The stored code is checked as well as the one in memory, or a restart could bring up a code
    // that no contact knows.
    QCOMPARE(_live->screen.store->getString(QStringLiteral("pairing_code")), std::optional<QString>(code));
    QCOMPARE(_services->partners()->contacts().first().pairingSecret, pair.pairingSecret);
    QCOMPARE(_view->findChild<QLineEdit*>("pairingCodeField")->text(), code);
    QCOMPARE(_view->findChild<QLineEdit*>("pairingSecretField")->text(), passphrase);

    // The relay answers again: the pair still talks on the code it has.
    _relay->setPublishStatus(0);
    // The Player must not have been moved either: its record still has the old code, which the
    // message below relies on.
    QCOMPARE(_player->partners->contacts().first().pairingCode, code);
    QVERIFY(playerReachesDirector(QStringLiteral("still here")));
}

void TestNewCode::oneContactOutOfReachKeepsTheCodeForAll() {
    SyncService* sync = _services->sync();
    const QString code = sync->pairingCode();
    // Only the Player's relay answers: the default relay and its fallback are
    // hosts where nothing listens, and the Director reads the Player's relay.
    sync->setRelayHostNames(LinkStack::kClosedHost, LinkStack::kClosedHost);
    // Makes the Director use the Player's own relay, now that the default names lead nowhere; the
    // next check makes sure of it before anything is sent.
    QCoro::waitFor(sync->switchActivePartner(_services->partners()->contacts().first()));
    QCOMPARE(sync->relayHost(), _relay->host());
    QCoro::waitFor(sync->resubscribeAllTopics());
    // A second partner on a relay where nothing answers, after the Player in the list.
    PartnerContact faraway{.displayName = QStringLiteral("Faraway"),
                           .pairingCode = QStringLiteral("FARR-2345"),
                           .pairingSecret = QStringLiteral("faraway-secret"),
                           .customRelayHost = LinkStack::kClosedHost};
    // Being second matters: the Player has already been told of the new code when this contact
    // fails, so the news has to be taken back.
    _services->partners()->addContact(faraway);
    openPairingScreen();

    QCOMPARE(generateThroughTheScreen(), PairingView::identityKeptNotice());
    QCOMPARE(sync->pairingCode(), code);
    // The Player was told of the new code first, and then told to stay.
    QTRY_COMPARE(_live->effects.countToasts(QStringLiteral("Partner Connection Updated")), 2);
    // Checked only after the second toast: before the first one the Player still has the old code,
    // and this would pass without any take-back.
    QTRY_COMPARE(_player->partners->contacts().first().pairingCode, code);
    QVERIFY(playerReachesDirector(QStringLiteral("after the take-back")));
}

void TestNewCode::anAnsweringRelayMovesEveryone() {
    SyncService* sync = _services->sync();
    const QString code = sync->pairingCode();
    openPairingScreen();
    QCOMPARE(generateThroughTheScreen(), QStringLiteral("Generated fresh identity & notified existing contacts!"));
    QVERIFY(sync->pairingCode() != code);
    // The field on the open screen has to follow the new code without being reopened.
    QCOMPARE(_view->findChild<QLineEdit*>("pairingCodeField")->text(), sync->pairingCode());
    // The news travels over the relay, so the Player's record changes some time after the
    // Director's notice.
    QTRY_COMPARE(_player->partners->contacts().first().pairingCode, sync->pairingCode());
    QVERIFY(playerReachesDirector(QStringLiteral("on the new code")));
}

void TestNewCode::pairSecondPlayer() {
    // Kept in _second next to the first Player; the Director's contacts().first() goes on meaning
    // the first one.
    _second = _live->addPartner(ConnectionRole::player);
    QVERIFY(_second);
    QVERIFY(_live->pairWith(*_second, QStringLiteral("Kit"), PartnerRole::submissive));
    // Told again soon when a try fails.
    _services->sync()->pairing()->owedIdentityRetryMs = 200;
}

bool TestNewCode::talksBothWays(LinkStack& player, const QString& text) {
    // Read at the time of the call, so the message goes to the code the player holds now and fails
    // to arrive if that code is out of date.
    const PartnerContact director = player.partners->contacts().first();
    if (!QCoro::waitFor(player.sync->chatLink()->send(director, text + QStringLiteral(" (up)"))))
        return false;
    // Found by the player's own code, which stays the same when the Director generates a new one.
    const std::optional<PartnerContact> mine = _services->partners()->findContactByCode(player.code());
    if (!mine || !QCoro::waitFor(_services->sync()->chatLink()->send(*mine, text + QStringLiteral(" (down)"))))
        return false;
    const auto has = [](const QList<ChatMessage>& messages, const QString& wanted) {
        for (const ChatMessage& message : messages)
            if (message.text == wanted)
                return true;
        return false;
    };
    // Waits for both directions together. The different endings keep a text sent by one side from
    // passing for the one it should receive.
    return QTest::qWaitFor([&] {
        return has(_services->chat()->getMessages(mine->id), text + QStringLiteral(" (up)")) &&
               has(player.chat->getMessages(director.id), text + QStringLiteral(" (down)"));
    });
}

void TestNewCode::noContactIsLeftOnACodeNobodyReads_data() {
    QTest::addColumn<bool>("refuseFirst");
    QTest::addColumn<bool>("refuseSecond");
    // Matters only when the first Player took the news, so it is combined with a refusal by the
    // second.
    QTest::addColumn<bool>("refuseTakeBack");
    QTest::newRow("the first refused") << true << false << false;
    QTest::newRow("the second refused") << false << true << false;
    QTest::newRow("the second and the take-back refused") << false << true << true;
}

void TestNewCode::noContactIsLeftOnACodeNobodyReads() {
    QFETCH(bool, refuseFirst);
    QFETCH(bool, refuseSecond);
    QFETCH(bool, refuseTakeBack);
    pairSecondPlayer();
    SyncService* sync = _services->sync();
    const QString code = sync->pairingCode();
    openPairingScreen();
    // Set after both pairings, which need these topics open. Refusing a Player's own topic stops
    // the news to that Player alone, while the rest of the relay goes on working.
    _relay->setTopicRefused(_player->ownTopic(), refuseFirst);
    _relay->setTopicRefused(_second->ownTopic(), refuseSecond);
    // The first Player takes the news; then its topic refuses what follows.
    const QMetaObject::Connection refusing =
        connect(_relay, &TestRelay::messagePublished, this, [&](const TestRelay::Published& message) {
            // Reacts to the first message that gets through to the Player, which is the news of
            // the new code, so the take-back after it is refused.
            if (refuseTakeBack && message.topic == _player->ownTopic())
                _relay->setTopicRefused(_player->ownTopic(), true);
        });

    QCOMPARE(generateThroughTheScreen(), PairingView::identityKeptNotice());
    // Has to end here: left connected, it would refuse the topic again at the first message after
    // it is opened below.
    disconnect(refusing);
    QCOMPARE(sync->pairingCode(), code);
    if (refuseTakeBack) {
        // Left on the new code for now: this device reads it meanwhile.
        QTRY_VERIFY(_player->partners->contacts().first().pairingCode != code);
        // The Director has kept its old code, yet a message sent to the new one must still arrive
        // until the Player can be told.
        QVERIFY(playerReachesDirector(QStringLiteral("on the code I was told")));
    }

    // From here on nobody presses a button: what is still owed to the Players is sent by the
    // retry, set to 200 ms in pairSecondPlayer().
    _relay->setTopicRefused(_player->ownTopic(), false);
    _relay->setTopicRefused(_second->ownTopic(), false);
    QTRY_COMPARE(_player->partners->contacts().first().pairingCode, code);
    QCOMPARE(_second->partners->contacts().first().pairingCode, code);
    QVERIFY(talksBothWays(*_player, QStringLiteral("first")));
    QVERIFY(talksBothWays(*_second, QStringLiteral("second")));
    // Once everyone is back on the kept code, nothing may remain to be told, or the retry would go
    // on.
    QTRY_VERIFY(sync->pairing()->owedIdentityCodes().isEmpty());
}

void TestNewCode::aContactBlockedMeanwhileIsToldWhenUnblocked() {
    pairSecondPlayer();
    SyncService* sync = _services->sync();
    // The id is needed for blocking and unblocking, and the lookup by code picks the second Player
    // whatever the order of the list.
    const QString secondId = _services->partners()->findContactByCode(_second->code())->id;
    _services->partners()->toggleBlock(secondId);
    openPairingScreen();
    // A blocked contact does not hold the change back: the notice reports success although the
    // second Player was not told.
    QCOMPARE(generateThroughTheScreen(), QStringLiteral("Generated fresh identity & notified existing contacts!"));
    const QString code = sync->pairingCode();
    QTRY_COMPARE(_player->partners->contacts().first().pairingCode, code);
    // Shows that the block was respected: this Player still has the old code until the next step.
    QVERIFY(_second->partners->contacts().first().pairingCode != code);

    // Unblocking alone has to send the owed news; the screen is not used again.
    _services->partners()->toggleBlock(secondId);
    QTRY_COMPARE(_second->partners->contacts().first().pairingCode, code);
    QVERIFY(talksBothWays(*_player, QStringLiteral("first")));
    QVERIFY(talksBothWays(*_second, QStringLiteral("second")));
    QTRY_VERIFY(sync->pairing()->owedIdentityCodes().isEmpty());
}

QTEST_MAIN(TestNewCode)
#include "tst_new_code.moc"
