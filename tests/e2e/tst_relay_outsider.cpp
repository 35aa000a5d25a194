// What a program that only reads the relay learns of a pair. It polls every
// topic the relay holds with since=all, as anyone who knows a partner's code
// can, and tries every text of every cleartext payload (and every code) as
// a key on everything else: a pair made with the key agreement opens for it
// nothing, however the handshake went. A peer that sends no agreement key
// still pairs, in the clear, and its card says so. A request that claims to
// come from a partner paired already is asked about as such on the screen,
// and only a deliberate press of "Accept & Pair" replaces that partner's key.

#include "core/security/encryption_helper.h"
#include "core/security/key_agreement.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/checked_widgets.h"
#include "support/link_stack.h"
#include "support/screen_fixture.h"
#include "support/test_relay.h"
#include "views/messenger/partner_contact_card.h"
#include "views/shell/home_screen.h"
#include "views/shell/incoming_pairing_dialog.h"
#include "widgets/chip.h"
#include "widgets/overlay_dialog_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

using linktest::hasChat;

QByteArray fetch(QNetworkAccessManager& network, const QUrl& url) {
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

void collectTexts(const Json& json, QSet<QString>& texts) {
    if (json.is_string())
        texts.insert(QString::fromStdString(json.get<std::string>()));
    else if (json.is_structured())
        for (const Json& element : json)
            collectTexts(element, texts);
}

// Everything one reader of the relay gets: every cached message of every
// topic, attachments fetched, split into what it can read and what it cannot.
struct Outsider {
    QSet<QString> cleartextStrings;
    QList<EncryptionHelper::Envelope> sealed;
    int cleartextMessages = 0;

    void pollEveryTopic(const TestRelay& relay) {
        QSet<QString> topics;
        for (const TestRelay::Published& published : relay.published())
            topics.insert(published.topic);
        QNetworkAccessManager network;
        for (const QString& topic : std::as_const(topics)) {
            const QByteArray lines =
                fetch(network, QUrl(relay.baseUrl() + u'/' + topic + QStringLiteral("/json?poll=1&since=all")));
            for (const QByteArray& line : lines.split('\n')) {
                if (line.trimmed().isEmpty())
                    continue;
                const Json event = Json::parse(line.toStdString(), nullptr, false);
                if (!event.is_object() || event.value("event", std::string()) != "message")
                    continue;
                QByteArray body = QByteArray::fromStdString(event.value("message", std::string()));
                if (event.contains("attachment"))
                    body =
                        fetch(network, QUrl(QString::fromStdString(event["attachment"].value("url", std::string()))));
                take(body);
            }
        }
    }

    void take(const QByteArray& body) {
        const Json plain = Json::parse(body.toStdString(), nullptr, false);
        if (plain.is_object()) {
            ++cleartextMessages;
            collectTexts(plain, cleartextStrings);
            return;
        }
        try {
            sealed.append(EncryptionHelper::readEnvelope(QString::fromLatin1(body)));
        } catch (const EncryptionError&) {
            // Neither: a mark a test published.
        }
    }

    // The keys tried that opened something.
    QStringList keysThatOpen(const QStringList& alsoTried) const {
        QSet<QString> keys = cleartextStrings;
        for (const QString& key : alsoTried)
            keys.insert(key);
        QStringList opened;
        for (const QString& key : std::as_const(keys))
            for (const EncryptionHelper::Envelope& envelope : sealed) {
                try {
                    // A wrong key passes the padding check one time in 256 or
                    // so: only a message that reads is opened.
                    const QString text = EncryptionHelper::open(envelope, key);
                    if (Json::parse(text.toStdString(), nullptr, false).is_object()) {
                        opened.append(key);
                        break;
                    }
                } catch (const EncryptionError&) {
                }
            }
        return opened;
    }
};

SyncMessage handshake(SyncMessageType type, const Json& payload) {
    return SyncMessage{.id = newUuid(),
                       .type = type,
                       .senderId = QString::fromStdString(payload.value("senderId", std::string("OLDDEVIC"))),
                       .timestamp = QDateTime::currentDateTime(),
                       .payload = payload};
}

}  // namespace

class TestRelayOutsider : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aPairOpensForNoReaderOfTheRelay_data();
    void aPairOpensForNoReaderOfTheRelay();
    void aPeerWithoutTheAgreementPairsInTheClear();
    void aRequestClaimingAPairedPartnerNeedsAnExplicitAccept();

private:
    // Both stacks asked each other; then `answers` says who accepts.
    void crossRequests(LinkStack& director, LinkStack& player, const QString& answers);

    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _player;
};

void TestRelayOutsider::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _director = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _player = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
}

void TestRelayOutsider::cleanup() {
    _player.reset();
    _director.reset();
    _effects.reset();
    _relay.reset();
}

void TestRelayOutsider::crossRequests(LinkStack& director, LinkStack& player, const QString& answers) {
    QVERIFY(QCoro::waitFor(
        director.sync->pairing()->sendPairingRequest(player.code(), QString(), PartnerRole::submissive)));
    QVERIFY(
        QCoro::waitFor(player.sync->pairing()->sendPairingRequest(director.code(), QString(), PartnerRole::dominant)));
    QTRY_COMPARE(director.partners->pendingRequests().size(), 1);
    QTRY_COMPARE(player.partners->pendingRequests().size(), 1);
    const IncomingPairingRequest fromPlayer = director.partners->pendingRequests().first();
    const IncomingPairingRequest fromDirector = player.partners->pendingRequests().first();
    if (answers == QStringLiteral("both at once")) {
        auto directorAccepts = director.sync->pairing()->acceptPairingRequest(fromPlayer);
        auto playerAccepts = player.sync->pairing()->acceptPairingRequest(fromDirector);
        QVERIFY(QCoro::waitFor(std::move(directorAccepts)));
        QVERIFY(QCoro::waitFor(std::move(playerAccepts)));
    } else if (answers == QStringLiteral("the Player answers")) {
        QVERIFY(QCoro::waitFor(player.sync->pairing()->acceptPairingRequest(fromDirector)));
    } else {
        QVERIFY(QCoro::waitFor(director.sync->pairing()->acceptPairingRequest(fromPlayer)));
    }
}

void TestRelayOutsider::aPairOpensForNoReaderOfTheRelay_data() {
    QTest::addColumn<QString>("handshake");
    QTest::newRow("one asks, the other accepts") << QStringLiteral("one asks");
    QTest::newRow("both ask, the Director answers") << QStringLiteral("the Director answers");
    QTest::newRow("both ask, the Player answers") << QStringLiteral("the Player answers");
    QTest::newRow("both ask, both answer at once") << QStringLiteral("both at once");
    QTest::newRow("paired again after a lost contact") << QStringLiteral("again");
}

void TestRelayOutsider::aPairOpensForNoReaderOfTheRelay() {
    QFETCH(QString, handshake);
    LinkStack& director = *_director;
    LinkStack& player = *_player;
    QVERIFY(director.start());
    QVERIFY(player.start());
    if (handshake == QStringLiteral("one asks") || handshake == QStringLiteral("again")) {
        QVERIFY(pairStacks(player, director, PartnerRole::dominant));
    } else {
        crossRequests(director, player, handshake);
        if (QTest::currentTestFailed())
            return;
    }
    if (handshake == QStringLiteral("again")) {
        // The Player lost the Director and asks again: the Director, who still
        // holds the Player, is asked about a known partner and accepts.
        QTRY_VERIFY(director.contactFor(player));
        player.partners->deleteContact(player.contactFor(director)->id);
        QVERIFY(QCoro::waitFor(
            player.sync->pairing()->sendPairingRequest(director.code(), QString(), PartnerRole::dominant)));
        QTRY_COMPARE(director.partners->pendingRequests().size(), 1);
        const IncomingPairingRequest again = director.partners->pendingRequests().first();
        QVERIFY(director.partners->pairedContactOf(again));
        QVERIFY(QCoro::waitFor(director.sync->pairing()->acceptPairingRequest(again)));
    }
    QTRY_VERIFY(director.contactFor(player) && director.contactFor(player)->isAccepted);
    QTRY_VERIFY(player.contactFor(director) && player.contactFor(director)->isAccepted);
    QTRY_COMPARE(director.contactFor(player)->pairingSecret, player.contactFor(director)->pairingSecret);
    QVERIFY(director.contactFor(player)->isKeyAgreed);
    QVERIFY(player.contactFor(director)->isKeyAgreed);
    // Nothing of the agreement is kept where the private halves were.
    QVERIFY(!director.contactFor(player)->keyAgreementKey);
    QVERIFY(!player.contactFor(director)->keyAgreementKey);
    for (LinkStack* stack : {&director, &player})
        QCoro::waitFor(stack->sync->resubscribeAllTopics());

    // The pair talks both ways, and the Director adjusts the Player's tokens.
    QVERIFY(QCoro::waitFor(director.sync->chatLink()->send(*director.contactFor(player), QStringLiteral("to P"))));
    QVERIFY(QCoro::waitFor(player.sync->chatLink()->send(*player.contactFor(director), QStringLiteral("to D"))));
    QTRY_VERIFY(hasChat(player, player.contactFor(director)->id, QStringLiteral("to P")));
    QTRY_VERIFY(hasChat(director, director.contactFor(player)->id, QStringLiteral("to D")));
    const qint64 tokens = player.engine->stats().tokens;
    director.partners->setActivePartner(director.contactFor(player)->id);
    QVERIFY(QCoro::waitFor(director.sync->orderLink()->adjustPlayerTokens(5, QStringLiteral("bonus"))));
    QTRY_COMPARE(player.engine->stats().tokens, tokens + 5);

    Outsider outsider;
    outsider.pollEveryTopic(*_relay);
    // The handshake is what travels in the clear, and the reader has it all.
    QVERIFY(outsider.cleartextMessages >= 2);
    QVERIFY(outsider.sealed.size() >= 3);
    const QStringList opened = outsider.keysThatOpen({director.code(), player.code()});
    QVERIFY2(opened.isEmpty(), qPrintable(QStringLiteral("opened under: ") + opened.join(QStringLiteral(", "))));
    QVERIFY(!outsider.cleartextStrings.contains(director.contactFor(player)->pairingSecret));
}

void TestRelayOutsider::aPeerWithoutTheAgreementPairsInTheClear() {
    QVERIFY(_director->start());
    QVERIFY(_player->start());
    const QString olderCode = QStringLiteral("QKDR-2345");
    const QString olderTopic = SyncService::getHashedTopic(olderCode);

    // A build without the agreement asks the Player: its request carries no key.
    const SyncMessage request =
        handshake(SyncMessageType::pairingRequest, Json{{"senderId", "OLDDEVIC"},
                                                        {"senderCode", olderCode.toStdString()},
                                                        {"senderName", "Old"},
                                                        {"senderRole", "dominant"},
                                                        {"sharedSecret", "abcdefghjkmn"},
                                                        {"targetCode", _player->code().toStdString()}});
    QVERIFY(!_relay->inject(_player->ownTopic(), request.encodeUtf8()).isEmpty());
    QTRY_COMPARE(_player->partners->pendingRequests().size(), 1);
    QVERIFY(
        QCoro::waitFor(_player->sync->pairing()->acceptPairingRequest(_player->partners->pendingRequests().first())));
    const PartnerContact older = *_player->contactWithCode(olderCode);
    QVERIFY(older.isPairedInClear());
    QCOMPARE(older.pairingSecret, QStringLiteral("abcdefghjkmn"));
    // Its answer is one such a build reads: no agreement key in it.
    const QList<TestRelay::Published> answers = _relay->publishedTo(olderTopic);
    QCOMPARE(answers.size(), 1);
    const Json answer = Json::parse(answers.first().body.toStdString());
    QVERIFY(answer.value("type", std::string()) == "pairingAccept");
    QVERIFY(!answer.value("payload", Json::object()).contains("keyAgreement"));

    // The Director asks such a build, which answers without a key.
    QVERIFY(
        QCoro::waitFor(_director->sync->pairing()->sendPairingRequest(olderCode, QString(), PartnerRole::submissive)));
    const PartnerContact asked = *_director->contactWithCode(olderCode);
    QVERIFY(asked.keyAgreementKey);
    const SyncMessage accept =
        handshake(SyncMessageType::pairingAccept, Json{{"senderId", "OLDDEVIC"},
                                                       {"senderCode", olderCode.toStdString()},
                                                       {"senderName", "Old"},
                                                       {"sharedSecret", asked.pairingSecret.toStdString()}});
    QVERIFY(!_relay->inject(_director->ownTopic(), accept.encodeUtf8()).isEmpty());
    QTRY_VERIFY(_director->contactWithCode(olderCode)->isAccepted);
    const PartnerContact answered = *_director->contactWithCode(olderCode);
    QVERIFY(answered.isPairedInClear());
    QCOMPARE(answered.pairingSecret, asked.pairingSecret);

    // Its card says so; the card of a pair made with the agreement does not.
    PartnerContactCard card;
    card.setContact(answered, false);
    QVERIFY(card.findChild<Chip*>(QStringLiteral("partnerCardPairedInClear"))->isVisibleTo(&card));
    PartnerContact agreed = answered;
    agreed.isKeyAgreed = true;
    card.setContact(agreed, false);
    QVERIFY(!card.findChild<Chip*>(QStringLiteral("partnerCardPairedInClear"))->isVisibleTo(&card));
}

void TestRelayOutsider::aRequestClaimingAPairedPartnerNeedsAnExplicitAccept() {
    ScreenFixture fixture;
    AppServices* services = fixture.start(_relay->host());
    SyncService* sync = services->sync();
    LinkStack::shortenTimers(*sync);
    sync->setRelayHostNames(_relay->host(), LinkStack::kClosedHost);
    sync->setAppRole(ConnectionRole::player);
    QTRY_COMPARE(sync->status(), ConnectionStatus::connected);
    _director->sync->setNickname(QStringLiteral("Pia"));
    QVERIFY(_director->start());
    // Pia asks this Player, which accepts.
    QVERIFY(QCoro::waitFor(
        _director->sync->pairing()->sendPairingRequest(sync->pairingCode(), QString(), PartnerRole::submissive)));
    QTRY_COMPARE(services->partners()->pendingRequests().size(), 1);
    QVERIFY(QCoro::waitFor(sync->pairing()->acceptPairingRequest(services->partners()->pendingRequests().first())));
    QTRY_VERIFY(_director->contactWithCode(sync->pairingCode())->isAccepted);
    const PartnerContact pia = *services->partners()->findContactByCode(_director->code());
    QVERIFY(pia.isKeyAgreed);
    QCoro::waitFor(_director->sync->resubscribeAllTopics());
    QCoro::waitFor(sync->resubscribeAllTopics());

    auto* home = new HomeScreen(services);
    std::unique_ptr<QWidget> window(home);
    ScreenFixture::showAt(home, 1000, 700);

    // Someone who read Pia's request in the relay's cache asks in her name.
    const KeyAgreement::KeyPair strangerKey = KeyAgreement::generate();
    const SyncMessage claim =
        handshake(SyncMessageType::pairingRequest,
                  Json{{"senderId", pia.id.toStdString()},
                       {"senderCode", pia.pairingCode.toStdString()},
                       {"senderName", "Pia"},
                       {"senderRole", "dominant"},
                       {"sharedSecret", "stranger2345"},
                       {"targetCode", sync->pairingCode().toStdString()},
                       {"keyAgreement", KeyAgreement::encodeKey(strangerKey.publicKey).toStdString()}});
    QVERIFY(!_relay->inject(SyncService::getHashedTopic(sync->pairingCode()), claim.encodeUtf8()).isEmpty());
    const auto dialog = [home]() -> IncomingPairingDialog* {
        for (OverlayPanel* panel : OverlayDialogHost::of(home)->panels())
            if (auto* asking = qobject_cast<IncomingPairingDialog*>(panel); asking && asking->isOpen())
                return asking;
        return nullptr;
    };
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->text(), IncomingPairingDialog::alreadyPairedText(QStringLiteral("Pia")));
    QVERIFY(!dialog()->defaultButton());

    // Enter, in the alias field and on the dialog, accepts nothing.
    auto* alias = dialog()->findChild<QLineEdit*>(QStringLiteral("incomingPairingAlias"));
    alias->setFocus();
    QTest::keyClick(alias, Qt::Key_Return);
    QTest::keyClick(dialog(), Qt::Key_Enter);
    QApplication::processEvents();
    QVERIFY(dialog());
    QCOMPARE(services->partners()->findContactById(pia.id)->pairingSecret, pia.pairingSecret);

    // Pia is still Pia: her words reach this Player.
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(*_director->contactWithCode(sync->pairingCode()),
                                                             QStringLiteral("still me"))));
    QTRY_VERIFY(!services->chat()->getMessages(pia.id).isEmpty());

    // Only a press of the button itself replaces her key.
    CLICK_AS(QPushButton, dialog(), QStringLiteral("incomingPairingAccept"));
    QTRY_VERIFY(services->partners()->findContactById(pia.id)->pairingSecret != pia.pairingSecret);
}

QTEST_MAIN(TestRelayOutsider)
#include "tst_relay_outsider.moc"
