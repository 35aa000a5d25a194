#include "services/chat_service.h"
#include "services/partner_service.h"
#include "services/sync_service.h"
#include "support/link_stack.h"
#include "support/test_relay.h"

#include <QCoro/QCoroTask>
#include <QTest>

class TestLinkPairingChat : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pairingRequestPendingThenAccepted();

private:
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _player;
};

void TestLinkPairingChat::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _director = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _player = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_director->start());
    QVERIFY(_player->start());
}

void TestLinkPairingChat::cleanup() {
    _player.reset();
    _director.reset();
    _effects.reset();
    _relay.reset();
}

void TestLinkPairingChat::pairingRequestPendingThenAccepted() {
    _director->sync->setNickname(QStringLiteral("Mistress"));
    _player->sync->setNickname(QStringLiteral("Pet"));
    QVERIFY(QCoro::waitFor(_director->sync->sendPairingRequest(_player->code().toLower() + "  ", "  ",
                                                               PartnerRole::submissive)));
    // The requester holds the contact at once, under the code's default name.
    const PartnerContact asked = *_director->contactFor(*_player);
    QCOMPARE(asked.displayName, QStringLiteral("Partner (") + _player->code() + ")");
    QCOMPARE(asked.role, PartnerRole::submissive);
    QCOMPARE(asked.pairingSecret.size(), 12);

    QTRY_COMPARE(_player->partners->pendingRequests().size(), 1);
    const IncomingPairingRequest request = _player->partners->pendingRequests().first();
    QCOMPARE(request.senderCode, _director->code());
    QCOMPARE(request.senderId, _director->sync->deviceId());
    QCOMPARE(request.senderName, QStringLiteral("Mistress"));
    QCOMPARE(request.role, PartnerRole::dominant);
    QCOMPARE(request.sharedSecret, asked.pairingSecret);
    QVERIFY(_player->partners->contacts().isEmpty());
    QCOMPARE(_effects->countToasts(QString::fromUtf8("\U0001F517 Partner Pairing Request"),
                                   QStringLiteral("Mistress (") + _director->code() +
                                       ") wants to connect and sync directives with you."),
             1);
    QVERIFY(_effects->alarms() >= 1);

    QVERIFY(QCoro::waitFor(_player->sync->acceptPairingRequest(request)));
    QVERIFY(_player->partners->pendingRequests().isEmpty());
    const PartnerContact accepted = *_player->contactFor(*_director);
    QCOMPARE(accepted.id, _director->sync->deviceId());
    QCOMPARE(accepted.displayName, QStringLiteral("Mistress"));
    QCOMPARE(accepted.role, PartnerRole::dominant);
    QCOMPARE(accepted.pairingSecret, asked.pairingSecret);

    QTRY_COMPARE(_director->contactFor(*_player)->displayName, QStringLiteral("Pet"));
    QCOMPARE(_director->contactFor(*_player)->pairingSecret, asked.pairingSecret);
}

QTEST_GUILESS_MAIN(TestLinkPairingChat)
#include "tst_link_pairing_chat.moc"
