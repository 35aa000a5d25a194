// The pairing on its own, over seams that record what it asks of the rest of
// the link: a request is asked about or, from a partner already paired by it,
// answered again; an acceptance carrying the partner's key leaves the derived
// secret with the contact; a move to a new code from nobody known changes
// nothing; and which payloads are meant for this device.

#include "core/security/key_agreement.h"
#include "core/utils/json.h"
#include "core/utils/json_read.h"
#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
#include "link/link_pairing.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "support/sync_service_access.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Wraps a ready value in a task so that the seam lambdas can stay plain functions. Their recording
// then happens at the moment of the call, whether or not the pairing awaits the returned task.
QCoro::Task<bool> answered(bool taken) { co_return taken; }
QCoro::Task<void> done() { co_return; }

// A publication the pairing asked for.
struct Sent {
    // The seam's fourth argument, an optional text, is not recorded, so no test here can check it.
    QString code;
    QString passphrase;
    SyncMessage message;
};

// Well formed by the rule the refusal text states: 4 + 4 characters, digits 2 to 9, no I, L or O.
// Codes made up for other tests have to keep to it too, or they would be refused for their form
// rather than for the reason under test.
const QString kPartnerCode = QStringLiteral("PART-NER2");

// Every message built here carries the same sender id. The payloads name their sender separately,
// so a test can make the two differ, as the move from a stranger does.
SyncMessage messageOf(SyncMessageType type, Json payload) {
    return SyncMessage{
        .type = type, .senderId = QStringLiteral("PARTDEV1"), .timestamp = recordTime(), .payload = std::move(payload)};
}

}  // namespace

// Fixture around one LinkPairing with a real store, partner service and publisher. What leaves the
// pairing through its seams ends up in _sent, _resubscribed and _announced, and the tests judge it
// by those and by the contacts that remain.
class TestLinkPairing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aRequestIsAskedAboutUnlessItsPairAnsweredIt_data();
    void aRequestIsAskedAboutUnlessItsPairAnsweredIt();
    void aCodeIsRefusedWhenItIsTakenOrNoCode_data();
    void aCodeIsRefusedWhenItIsTakenOrNoCode();
    void anAcceptanceWithTheAgreementKeepsTheDerivedSecret();
    void aMoveFromNobodyKnownIsRefused();
    void aPayloadIsForThisDeviceByItsOwnOrAnOwedCode_data();
    void aPayloadIsForThisDeviceByItsOwnOrAnOwedCode();

private:
    // Counts alarms for the request test. It is created before the other objects and released
    // after them, so it is there for as long as they can cause an effect.
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<SqlitePreferencesStore> _store;
    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<PartnerService> _partners;
    std::unique_ptr<RelayPublisher> _publisher;
    std::unique_ptr<LinkPairing> _pairing;
    // A plain value whose address is handed to the pairing. init assigns a fresh identity into the
    // same object while no pairing exists.
    LinkIdentity _identity;
    QList<Sent> _sent;
    int _resubscribed = 0;
    int _announced = 0;
};

// Qt Test runs this before every test function and again before every data row, so each row starts
// with no contacts, no recorded messages and a newly drawn code.
void TestLinkPairing::init() {
    _effects = std::make_unique<LinkEffects>();
    _store = SqlitePreferencesStore::openInMemory();
    // The clock stands at a fixed moment, so results do not depend on when the tests run.
    _clock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 6, 10), QTime(12, 0)));
    _partners = std::make_unique<PartnerService>(_store.get(), _clock.get());
    _partners->init();
    _publisher = std::make_unique<RelayPublisher>();
    _identity = LinkIdentity();
    _sent.clear();
    _resubscribed = 0;
    _announced = 0;

    // The lambdas capture this and write into the fixture's members, so the fixture must outlive
    // the pairing that keeps them. Sending and saving report success and isDisposed stays false,
    // so no test here takes a path for a failed send or a link that is shutting down.
    LinkPairing::Seams seams{
        .sendToTopic =
            [this](QString code, QString passphrase, SyncMessage message, std::optional<QString>) {
                _sent.append({code, passphrase, message});
                return answered(true);
            },
        .resubscribe =
            [this] {
                ++_resubscribed;
                return done();
            },
        .saveSettings = [] { return true; },
        .announce = [this] { ++_announced; },
        .isDisposed = [] { return false; },
        .nickname = [] { return QString(); },
        .adoptNickname = [](const QString&) {},
        .senderName = [] { return QStringLiteral("Player"); },
        .role = [] { return ConnectionRole::player; },
    };
    // The store, identity, publisher and clock are passed as raw pointers and stay owned by the
    // fixture; the seams are moved in.
    _pairing =
        std::make_unique<LinkPairing>(_store.get(), &_identity, _publisher.get(), _clock.get(), std::move(seams));
    // The partner service is not a constructor argument. It is set before load, so that the
    // contacts are within reach from the first call on.
    _pairing->setPartnerService(_partners.get());
    _pairing->load();
}

// Releases in the reverse of the order in which init builds: the pairing first, because it was
// given pointers to the others, and the store only after the partner service that uses it. The
// clock is not released here; init replaces it when nothing refers to it any more.
void TestLinkPairing::cleanup() {
    _pairing.reset();
    _publisher.reset();
    _partners.reset();
    _store.reset();
    _effects.reset();
}

// Being paired is not enough to get an answer without being asked. The fixture's contact has
// agreed to salt-one, so the same partner sending salt-two is asked about like a stranger.
void TestLinkPairing::aRequestIsAskedAboutUnlessItsPairAnsweredIt_data() {
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QString>("requestSecret");
    QTest::addColumn<bool>("answeredAgain");

    QTest::newRow("from a stranger") << false << QStringLiteral("salt-one") << false;
    QTest::newRow("a known partner's answered request") << true << QStringLiteral("salt-one") << true;
    QTest::newRow("a known partner's new request") << true << QStringLiteral("salt-two") << false;
}

void TestLinkPairing::aRequestIsAskedAboutUnlessItsPairAnsweredIt() {
    QFETCH(bool, paired);
    QFETCH(QString, requestSecret);
    QFETCH(bool, answeredAgain);
    const KeyAgreement::KeyPair partnerKey = KeyAgreement::generate();
    // Stands for the key this device sent with its first answer. The private half is dropped at
    // once, since repeating the answer takes only the public key kept with the contact.
    const QString ownPublicKey = KeyAgreement::encodeKey(KeyAgreement::generate().publicKey);
    if (paired) {
        PartnerContact contact{.displayName = QStringLiteral("Mistress"),
                               .pairingCode = kPartnerCode,
                               .pairingSecret = QStringLiteral("derived-key"),
                               .role = PartnerRole::dominant};
        // The request secrets already answered for this contact. The secret of an incoming request
        // is looked for among them, and pairingSecret is something else: the key derived from the
        // agreement.
        contact.agreedRequestSecrets = {QStringLiteral("salt-one")};
        contact.isKeyAgreed = true;
        contact.keyAgreementPublicKey = ownPublicKey;
        _partners->addContact(contact);
    }

    // The call is not awaited. The checks below can follow directly because the seam records a
    // send when it is called.
    _pairing->receivePairingRequest(
        messageOf(SyncMessageType::pairingRequest,
                  Json{{"senderId", "PARTDEV1"},
                       {"senderCode", kPartnerCode.toStdString()},
                       {"senderName", "Mistress"},
                       {"senderRole", "dominant"},
                       {"sharedSecret", requestSecret.toStdString()},
                       {"keyAgreement", KeyAgreement::encodeKey(partnerKey.publicKey).toStdString()}}));

    // The outcomes exclude each other: either one pending request with one alarm and nothing sent,
    // or one message sent with no request and no alarm.
    QCOMPARE(_partners->pendingRequests().size(), answeredAgain ? 0 : 1);
    QCOMPARE(_effects->alarms(), answeredAgain ? 0 : 1);
    QCOMPARE(_sent.size(), answeredAgain ? 1 : 0);
    if (!answeredAgain)
        return;
    // The answer goes again as it went: in the clear, echoing the secret, with the same key.
    const Sent& answer = _sent.first();
    QCOMPARE(answer.code, kPartnerCode);
    QVERIFY(answer.passphrase.isEmpty());
    QCOMPARE(answer.message.type, SyncMessageType::pairingAccept);
    QCOMPARE(jsonread::text(answer.message.payload, "sharedSecret"), requestSecret);
    QCOMPARE(jsonread::text(answer.message.payload, "keyAgreement"), ownPublicKey);
}

// Each row gives two refusals because entering a code and sending a request to it follow different
// rules. They differ in one row, the partner who has not answered yet. An empty text means that
// the code is accepted.
void TestLinkPairing::aCodeIsRefusedWhenItIsTakenOrNoCode_data() {
    QTest::addColumn<QString>("code");  // "<own>" stands for this device's code
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("requestRefusal");

    const QString pairedAlready = QStringLiteral("Already paired with Mistress.");
    const QString notACode = QStringLiteral(
        "\"NOPE\" is not a pairing code: a code is 4 + 4 of the digits 2 to 9 and the letters A to Z "
        "without I, L and O.");
    QTest::newRow("a free code") << QStringLiteral("FREE-CDE2") << QString() << QString();
    QTest::newRow("this device's own")
        << QStringLiteral("<own>") << QStringLiteral("That is this device's own pairing code: enter your partner's.")
        << QStringLiteral("That is this device's own pairing code: enter your partner's.");
    QTest::newRow("a partner's") << kPartnerCode << pairedAlready << pairedAlready;
    // Asked once and not answered yet: may be asked again.
    QTest::newRow("a partner's still unanswered")
        << QStringLiteral("WAIT-ING2") << QStringLiteral("Already paired with Waiting.") << QString();
    QTest::newRow("no code") << QStringLiteral("NOPE") << notACode << notACode;
}

void TestLinkPairing::aCodeIsRefusedWhenItIsTakenOrNoCode() {
    QFETCH(QString, code);
    QFETCH(QString, refusal);
    QFETCH(QString, requestRefusal);
    _partners->addContact(PartnerContact{.displayName = QStringLiteral("Mistress"),
                                         .pairingCode = kPartnerCode,
                                         .pairingSecret = QStringLiteral("pair-secret"),
                                         .role = PartnerRole::dominant});
    // isAccepted = false is what sets this contact apart from the first. The code counts as taken
    // for pairingCodeRefusal, while pairingRequestRefusal lets the request be repeated.
    _partners->addContact(PartnerContact{.displayName = QStringLiteral("Waiting"),
                                         .pairingCode = QStringLiteral("WAIT-ING2"),
                                         .pairingSecret = QStringLiteral("asked-secret"),
                                         .role = PartnerRole::dominant,
                                         .isAccepted = false});
    // The placeholder is filled in here because the data function runs before init draws this
    // device's code.
    code.replace(QStringLiteral("<own>"), _identity.code());

    // Having no refusal becomes an empty text, so both outcomes can be compared with the table's
    // columns.
    QCOMPARE(_pairing->pairingCodeRefusal(code).value_or(QString()), refusal);
    QCOMPARE(_pairing->pairingRequestRefusal(code).value_or(QString()), requestRefusal);
}

// Plays both sides of the agreement: the pairing sends a real request, the test answers with a key
// pair of its own and then derives the secret from the partner's side to compare.
void TestLinkPairing::anAcceptanceWithTheAgreementKeepsTheDerivedSecret() {
    QVERIFY(
        QCoro::waitFor(_pairing->sendPairingRequest(kPartnerCode, QStringLiteral("Mistress"), PartnerRole::dominant)));
    QCOMPARE(_sent.size(), 1);
    // Refers into _sent, which may move its elements when it grows. The salt and the public key
    // are therefore copied out before the acceptance is handed in, and request is not used after
    // that.
    const Json& request = _sent.first().message.payload;
    const QString salt = jsonread::text(request, "sharedSecret");
    const std::optional<QByteArray> ownPublic = KeyAgreement::decodeKey(jsonread::text(request, "keyAgreement"));
    QVERIFY(ownPublic);
    QCOMPARE(salt.size(), LinkPairing::kPairingSecretLength);

    const KeyAgreement::KeyPair partnerKey = KeyAgreement::generate();
    _pairing->receivePairingAccept(
        messageOf(SyncMessageType::pairingAccept,
                  Json{{"senderId", "PARTDEV1"},
                       {"senderCode", kPartnerCode.toStdString()},
                       {"senderName", "Mistress"},
                       {"sharedSecret", salt.toStdString()},
                       {"keyAgreement", KeyAgreement::encodeKey(partnerKey.publicKey).toStdString()}}));

    const std::optional<PartnerContact> contact = _partners->findContactByCode(kPartnerCode);
    QVERIFY(contact);
    QVERIFY(contact->isAccepted);
    QVERIFY(contact->isKeyAgreed);
    // Computed from the partner's private key and this device's public key. A key agreement gives
    // the same value from the opposite halves, so the test never needs this device's private key.
    const std::optional<QByteArray> shared = KeyAgreement::sharedValue(partnerKey.privateKey, *ownPublic);
    QVERIFY(shared);
    // The shared value is combined with the salt and both pairing codes, this device's first. The
    // salt travelled in the request, so the next check makes sure that it did not simply become
    // the secret.
    QCOMPARE(contact->pairingSecret, KeyAgreement::pairSecret(*shared, salt, _identity.code(), kPartnerCode));
    QVERIFY(contact->pairingSecret != salt);
    // The private half is gone once the answer is in.
    QVERIFY(!contact->keyAgreementKey);
}

void TestLinkPairing::aMoveFromNobodyKnownIsRefused() {
    const PartnerContact known{.displayName = QStringLiteral("Mistress"),
                               .pairingCode = kPartnerCode,
                               .pairingSecret = QStringLiteral("pair-secret"),
                               .role = PartnerRole::dominant};
    _partners->addContact(known);
    // The message carries an old code that no contact has, along with a new code and secret that
    // must not be taken over.
    const SyncMessage move = messageOf(SyncMessageType::identityMigrated, Json{{"deviceId", "STRANGER"},
                                                                               {"oldPairingCode", "STRA-NGE2"},
                                                                               {"newPairingCode", "NEWC-ODE2"},
                                                                               {"newPairingSecret", "fresh"},
                                                                               {"nickname", "Stranger"}});
    // This origin claims that the message was read with a contact's secret, but no contact has the
    // id. The second call passes a default origin, which names no contact at all.
    const MessageOrigin unknownContact{.key = MessageOrigin::Key::contactSecret, .contactId = QStringLiteral("gone")};

    // Waiting for each call to finish makes the checks below meaningful; otherwise a later step of
    // the move could still be outstanding.
    QCoro::waitFor(_pairing->receiveIdentityMigrated(move, unknownContact));
    QCoro::waitFor(_pairing->receiveIdentityMigrated(move, MessageOrigin{}));

    QCOMPARE(_partners->contacts().size(), 1);
    QCOMPARE(_partners->contacts().first().pairingCode, kPartnerCode);
    // The one contact left must still have its old code, and the new code must not have created a
    // second contact. Nothing may be resubscribed, announced or sent either.
    QVERIFY(!_partners->findContactByCode(QStringLiteral("NEWC-ODE2")));
    QCOMPARE(_resubscribed, 0);
    QCOMPARE(_announced, 0);
    QVERIFY(_sent.isEmpty());
}

// The rows fall into three groups: a code that belongs to this device now, a code it still answers
// to because a contact is owed the change, and a payload that names nobody, which is accepted.
void TestLinkPairing::aPayloadIsForThisDeviceByItsOwnOrAnOwedCode_data() {
    QTest::addColumn<QString>("target");  // "<own>" and "<owed>" stand for those codes; null: no target
    QTest::addColumn<bool>("forThisDevice");

    QTest::newRow("own code") << QStringLiteral("<own>") << true;
    // The surrounding spaces and lower case are part of the test: the comparison has to ignore
    // both.
    QTest::newRow("own code, lower case and spaced") << QStringLiteral(" <own-lower> ") << true;
    QTest::newRow("a code a contact is still owed") << QStringLiteral("<owed>") << true;
    QTest::newRow("another device's code") << QStringLiteral("OTHE-RS22") << false;
    QTest::newRow("no target") << QString() << true;
    QTest::newRow("an empty target") << QStringLiteral("") << true;
}

void TestLinkPairing::aPayloadIsForThisDeviceByItsOwnOrAnOwedCode() {
    QFETCH(QString, target);
    QFETCH(bool, forThisDevice);
    const QString owedCode = QStringLiteral("OLDC-ODE2");
    const PartnerContact holder{.displayName = QStringLiteral("Mistress"),
                                .pairingCode = kPartnerCode,
                                .pairingSecret = QStringLiteral("pair-secret"),
                                .role = PartnerRole::dominant};
    _partners->addContact(holder);
    // Registers OLDC-ODE2 as a code still owed to this contact. Without it the owed row would look
    // like another device's code and be refused.
    QVERIFY(SyncServiceTestAccess::oweIdentity(*_pairing, holder.id, owedCode));

    Json payload = Json{{"senderCode", kPartnerCode.toStdString()}};
    // A null target leaves targetCode out of the payload, while an empty one that is not null puts
    // an empty text there. That keeps the last two rows apart.
    if (!target.isNull())
        payload["targetCode"] = target.replace(QStringLiteral("<own-lower>"), _identity.code().toLower())
                                    .replace(QStringLiteral("<own>"), _identity.code())
                                    .replace(QStringLiteral("<owed>"), owedCode)
                                    .toStdString();
    QCOMPARE(_pairing->isForThisDevice(payload), forThisDevice);
}

QTEST_GUILESS_MAIN(TestLinkPairing)
#include "tst_link_pairing.moc"
