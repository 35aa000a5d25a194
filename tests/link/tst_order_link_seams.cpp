// The order link on its own, over seams that record what it asks of the
// rest of the link: a received dispatch reaches the engine and its processed
// mark waits for the engine's store; a state report goes to each Director
// under that Director's secret; a dispatch goes to its Player and into that
// Player's mirror; an order the incoming path read ahead is used for its own
// envelope only.

#include "core/security/encryption_helper.h"
#include "core/utils/json.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/link_identity.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_stack.h"
#include "support/order_link_access.h"
#include "support/record_time.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// A QCoro task starts running when it is called and this one never suspends, so the answer is
// already there when the link awaits it. The flag is taken by value and so lives in the
// coroutine's own frame.
QCoro::Task<bool> answered(bool taken) { co_return taken; }

// A publication the order link asked for: a message (to a code, the own
// topic or a contact) or a body it made itself.
struct Asked {
    // One value per publishing seam, so a test can tell which way the link chose. The first three
    // come with a message, the two body ways with bytes the link sealed itself; the field that
    // does not apply keeps its default.
    enum class Way { topic, ownTopic, contact, bodyToTopic, bodyToOwnTopic };
    Way way = Way::topic;
    QString code = {};
    QString passphrase = {};
    // Filled only by the two seams that are handed a host, sendToTopic and postToTopic. For the
    // other ways it stays empty, whatever relay the contact has.
    std::optional<QString> host = std::nullopt;
    SyncMessage message = {};
    QByteArray body = {};
};

// Secret and relay host follow from the name, so "Anna" gets the secret secret-Anna and the host
// relay-of-anna.test, lowercased in the host only. The id is not set here, so a test that needs it
// asks PartnerService for the stored contact.
PartnerContact contactOf(const QString& name, PartnerRole role, const QString& code) {
    return PartnerContact{.displayName = name,
                          .pairingCode = code,
                          .pairingSecret = QStringLiteral("secret-") + name,
                          .role = role,
                          .customRelayHost = QStringLiteral("relay-of-") + name.toLower() + QStringLiteral(".test")};
}

}  // namespace

// The tests drive a real OrderLink, OrderEngine and PartnerService over an in-memory store. What
// the link would publish lands in _asked, its requests about processed marks in _marks and its
// announcements in _announced; the assertions read these records together with the engine and the
// mirror.
class TestOrderLinkSeams : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void receivedDispatchReachesTheEngine();
    void stateReportGoesToEachDirectorUnderItsSecret();
    void dispatchGoesToItsPlayerAndIntoItsMirror();
    void orderReadAheadServesItsOwnEnvelopeOnly_data();
    void orderReadAheadServesItsOwnEnvelopeOnly();

private:
    QList<Asked> askedOf(Asked::Way way) const;
    SyncMessage dispatchFrom(const PartnerContact& director, const OrderItem& order,
                             const QString& activeOrderId) const;

    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<SqlitePreferencesStore> _store;
    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<StorageService> _storage;
    std::unique_ptr<OrderEngine> _engine;
    std::unique_ptr<PartnerService> _partners;
    std::unique_ptr<RelayPublisher> _publisher;
    std::unique_ptr<OrderLink> _link;
    // The link holds a pointer to this object. QtTest runs the test functions on one fixture and
    // init() does not replace this member, so expectations read the code and secret from it
    // instead of assuming fixed values.
    LinkIdentity _identity;
    QList<Asked> _asked;
    QStringList _marks;  // "hold:<id>", "release:<id>", "forget:<id>", in order
    // Tests ask only that this rose above zero, so how often the link announces one change is left
    // open.
    int _announced = 0;
};

void TestOrderLinkSeams::init() {
    _effects = std::make_unique<LinkEffects>();
    _store = SqlitePreferencesStore::openInMemory();
    _clock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 6, 10), QTime(12, 0)));
    // Storage, engine and partners take raw pointers, so each object is built after the ones it
    // points to.
    _storage = std::make_unique<StorageService>(_store.get(), _clock.get());
    _engine = std::make_unique<OrderEngine>(_storage.get(), _clock.get());
    _engine->init();
    _partners = std::make_unique<PartnerService>(_store.get(), _clock.get());
    _partners->init();
    _publisher = std::make_unique<RelayPublisher>();
    // The fixture object is reused from one test function to the next. Without this, entries of
    // the previous test would shift the counts and indexes the assertions rely on.
    _asked.clear();
    _marks.clear();
    _announced = 0;

    // The lambdas write into the fixture through this, so the link that owns them has to go before
    // the fixture does. The fixed answers describe a player without a nickname, not disposed, with
    // no incoming message waiting and no sender known through a shared key.
    OrderLink::Seams seams{
        .sendToTopic =
            [this](QString code, QString passphrase, SyncMessage message, std::optional<QString> host) {
                _asked.append({.way = Asked::Way::topic,
                               .code = code,
                               .passphrase = passphrase,
                               .host = host,
                               .message = message});
                // True stands for a publication that was accepted. The five sending seams all
                // answer this way, so these tests follow the link's path after success.
                return answered(true);
            },
        .sendToOwnTopic =
            [this](SyncMessage message) {
                _asked.append({.way = Asked::Way::ownTopic, .message = message});
                return answered(true);
            },
        .sendToContact =
            [this](PartnerContact contact, SyncMessage message) {
                // The contact is reduced to its code and secret; its relay host is not recorded
                // for this way.
                _asked.append({.way = Asked::Way::contact,
                               .code = contact.pairingCode,
                               .passphrase = contact.pairingSecret,
                               .message = message});
                return answered(true);
            },
        .postToTopic =
            [this](QString code, QByteArray body, SyncMessageType, std::optional<QString> host) {
                // The type argument is not recorded. A test that wants it opens the body and reads
                // the type from the message inside.
                _asked.append({.way = Asked::Way::bodyToTopic, .code = code, .host = host, .body = body});
                return answered(true);
            },
        .postToOwnTopic =
            [this](QByteArray body) {
                _asked.append({.way = Asked::Way::bodyToOwnTopic, .body = body});
                return answered(true);
            },
        .nickname = [] { return QString(); },
        .role = [] { return ConnectionRole::player; },
        .isDisposed = [] { return false; },
        .announce = [this] { ++_announced; },
        .holdProcessedMark = [this](const QString& id) { _marks.append(QStringLiteral("hold:") + id); },
        .releaseProcessedMark = [this](const QString& id) { _marks.append(QStringLiteral("release:") + id); },
        .forgetProcessedMark = [this](const QString& id) { _marks.append(QStringLiteral("forget:") + id); },
        .incomingWaiting = [] { return 0; },
        .releaseOffThread = [](std::shared_ptr<const void>) {},
        .contactOfSender = [this](const SyncMessage& message, const MessageOrigin&,
                                  const QString& senderCode) -> std::optional<PartnerContact> {
            // The pairing code is tried first. An empty code, or one that no contact has, falls
            // through to the lookup by sender id.
            if (!senderCode.isEmpty())
                if (std::optional<PartnerContact> contact = _partners->findContactByCode(senderCode))
                    return contact;
            return _partners->findContactById(message.senderId);
        },
        .sharedKeySender = [](const SyncMessage&, const MessageOrigin&) { return std::optional<PartnerContact>(); },
        .isAddressedElsewhere =
            [this](const Json& payload) {
                // A payload without targetCode, or with one that is not a string, counts as meant
                // for this device; only a string that differs from the own code turns it away.
                // Messages from dispatchFrom() name the own code and therefore pass.
                const auto target = payload.find("targetCode");
                return target != payload.end() && target->is_string() &&
                       QString::fromStdString(target->get<std::string>()) != _identity.code();
            },
    };
    _link = std::make_unique<OrderLink>(_store.get(), _engine.get(), _clock.get(), &_identity, _publisher.get(),
                                        std::move(seams));
    _link->setServices(_partners.get(), nullptr);
    _link->load();
}

// Users go before what they point to: first the link, then the services, then the store. The clock
// is not reset here; the next init() replaces it, and by then its users are gone.
void TestOrderLinkSeams::cleanup() {
    _link.reset();
    _publisher.reset();
    _partners.reset();
    _engine.reset();
    _storage.reset();
    _store.reset();
    _effects.reset();
}

// The order of asking is kept, so index 0 is the first publication of that way. The entries are
// copies, which lets a caller take first() from the temporary list and keep it.
QList<Asked> TestOrderLinkSeams::askedOf(Asked::Way way) const {
    QList<Asked> result;
    for (const Asked& asked : _asked)
        if (asked.way == way)
            result.append(asked);
    return result;
}

// Builds the dispatch as a Director's device would address it to this one: senderCode matches the
// contact's pairing code and targetCode is the own code. The envelope's id is not set here, so
// tests read it from the returned message.
SyncMessage TestOrderLinkSeams::dispatchFrom(const PartnerContact& director, const OrderItem& order,
                                             const QString& activeOrderId) const {
    return SyncMessage{.type = SyncMessageType::dispatchOrder,
                       .senderId = QStringLiteral("DIRDEV01"),
                       .timestamp = recordTime(),
                       .payload = Json{{"order", order.toJson()},
                                       {"activeOrderId", activeOrderId.toStdString()},
                                       {"senderCode", director.pairingCode.toStdString()},
                                       {"senderId", "DIRDEV01"},
                                       {"senderName", director.displayName.toStdString()},
                                       {"targetCode", _identity.code().toStdString()}}};
}

void TestOrderLinkSeams::receivedDispatchReachesTheEngine() {
    const PartnerContact director = contactOf(QStringLiteral("Mistress"), PartnerRole::dominant, "DIRE-CT01");
    _partners->addContact(director);
    // The spy has to be connected before the message is handled, since it records only signals
    // emitted after that.
    QSignalSpy received(_link.get(), &OrderLink::orderReceived);
    const SyncMessage message =
        dispatchFrom(director, OrderItem{.id = QStringLiteral("o-1"), .title = QStringLiteral("Kneel")}, "AO-1");

    // Waits until the handling task has finished, so the engine can be checked directly
    // afterwards. The release of the mark and the acknowledgement may come later and are polled
    // for below.
    QCoro::waitFor(OrderLinkTestAccess::handleOrderLinkMessage(*_link, message, MessageOrigin{}));

    QCOMPARE(_engine->activeOrders().size(), 1);
    const ActiveOrder assigned = _engine->activeOrders().first();
    // The assignment takes its id from activeOrderId in the payload, "AO-1", not from the order's
    // own id "o-1".
    QCOMPARE(assigned.id, QStringLiteral("AO-1"));
    QCOMPARE(assigned.order.title, QStringLiteral("Kneel"));
    QCOMPARE(assigned.assignedByPartnerCode, std::optional<QString>(director.pairingCode));
    QCOMPARE(received.size(), 1);
    // The mark is held until the engine's orders are on disk; then the Director is told, on its own relay.
    QCOMPARE(_marks.value(0), QStringLiteral("hold:") + message.id);
    // While the list has a single entry, value(1) yields an empty string instead of asserting,
    // which makes it usable in a polled comparison.
    QTRY_COMPARE_WITH_TIMEOUT(_marks.value(1), QStringLiteral("release:") + message.id, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(askedOf(Asked::Way::topic).size(), 1, 5000);
    const Asked ack = askedOf(Asked::Way::topic).first();
    QCOMPARE(ack.message.type, SyncMessageType::dispatchOrderAck);
    QCOMPARE(ack.code, director.pairingCode);
    QCOMPARE(ack.passphrase, director.pairingSecret);
    QCOMPARE(ack.host, std::optional<QString>(director.customRelayHost));
}

void TestOrderLinkSeams::stateReportGoesToEachDirectorUnderItsSecret() {
    const PartnerContact first = contactOf(QStringLiteral("Anna"), PartnerRole::dominant, "ANNA-0001");
    const PartnerContact second = contactOf(QStringLiteral("Bea"), PartnerRole::dominant, "BEAA-0002");
    _partners->addContact(first);
    _partners->addContact(second);
    // A submissive contact is in the list too, so the count of two below also shows that no report
    // goes out to a Player.
    _partners->addContact(contactOf(QStringLiteral("Pet"), PartnerRole::submissive, "PETT-0003"));
    _engine->adjustTokens(42, QStringLiteral("Start"));

    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(*_link));

    // One body per recipient: the own topic under the own passphrase, and each Director's topic under its secret.
    QCOMPARE(askedOf(Asked::Way::bodyToOwnTopic).size(), 1);
    const QList<Asked> toDirectors = askedOf(Asked::Way::bodyToTopic);
    // A failed QCOMPARE returns from the test function, so the indexes 0 and 1 used below exist
    // once this has passed.
    QCOMPARE(toDirectors.size(), 2);
    // Pairs each body with the secret expected to open it. A report sealed under another
    // recipient's secret would not yield the expected message in the loop below.
    const QList<std::pair<QByteArray, QString>> bodies = {
        {askedOf(Asked::Way::bodyToOwnTopic).first().body, _identity.secret()},
        {toDirectors[0].body, first.pairingSecret},
        {toDirectors[1].body, second.pairingSecret}};
    QCOMPARE(toDirectors[0].code, first.pairingCode);
    QCOMPARE(toDirectors[0].host, std::optional<QString>(first.customRelayHost));
    QCOMPARE(toDirectors[1].code, second.pairingCode);
    for (const auto& [body, secret] : bodies) {
        const QString text = EncryptionHelper::decryptString(QString::fromUtf8(body), secret);
        const SyncMessage report = SyncMessage::fromJson(parseJson(text), recordTime());
        QCOMPARE(report.type, SyncMessageType::sendState);
        QCOMPARE(report.senderId, _identity.deviceId());
        // Compared with the engine's balance rather than with 42, so the test does not depend on
        // what the balance was before the adjustment.
        QCOMPARE(jsonread::integer(report.payload, "tokens"), _engine->stats().tokens);
    }
}

void TestOrderLinkSeams::dispatchGoesToItsPlayerAndIntoItsMirror() {
    const PartnerContact player = contactOf(QStringLiteral("Pet"), PartnerRole::submissive, "PETT-0003");
    _partners->addContact(player);
    // The mirror is looked up by contact id, so the test continues with the contact as
    // PartnerService holds it.
    const PartnerContact stored = *_partners->findContactByCode(player.pairingCode);
    const OrderItem order{.id = QStringLiteral("o-2"), .title = QStringLiteral("Write lines")};

    // Nothing is awaited after this call: the seams answer without suspending, and the assertions
    // expect the publications and the mirror entry to be there as soon as it returns.
    QVERIFY(_link->dispatchOrderToPlayer(order, stored));

    const QList<Asked> toTopics = askedOf(Asked::Way::topic);
    QCOMPARE(toTopics.size(), 2);
    QCOMPARE(toTopics[0].code, player.pairingCode);
    QCOMPARE(toTopics[0].passphrase, player.pairingSecret);
    QCOMPARE(toTopics[0].host, std::optional<QString>(player.customRelayHost));
    QCOMPARE(toTopics[0].message.type, SyncMessageType::dispatchOrder);
    // The own-topic copies: to the own code under the own passphrase, and the own topic itself.
    QCOMPARE(toTopics[1].code, _identity.code());
    QCOMPARE(toTopics[1].passphrase, _identity.secret());
    QCOMPARE(askedOf(Asked::Way::ownTopic).size(), 1);
    const QList<ActiveOrder> mirrored = _link->mirrorOf(stored.id).activeOrders;
    QCOMPARE(mirrored.size(), 1);
    QCOMPARE(mirrored.first().order.title, order.title);
    QCOMPARE(mirrored.first().assignedByPartnerId, std::optional<QString>(stored.id));
    // The id sent to the Player and the id in the mirror have to be the same, as it is what both
    // sides know this assignment by.
    QCOMPARE(jsonread::text(toTopics[0].message.payload, "activeOrderId"), mirrored.first().id);
    QVERIFY(_announced > 0);
    // Dispatching must not assign the order to the sending device itself.
    QVERIFY(_engine->activeOrders().isEmpty());
}

void TestOrderLinkSeams::orderReadAheadServesItsOwnEnvelopeOnly_data() {
    QTest::addColumn<bool>("sameEnvelope");
    QTest::addColumn<QString>("assignedTitle");
    QTest::newRow("read ahead for this envelope") << true << QStringLiteral("Read ahead");
    QTest::newRow("read ahead for another envelope") << false << QStringLiteral("In the payload");
}

// Payload and read-ahead order share the id "o-3" and differ in title, so the title in the engine
// tells which one was used. With message.id the result is "Read ahead"; with the id "another" the
// link has to fall back to "In the payload".
void TestOrderLinkSeams::orderReadAheadServesItsOwnEnvelopeOnly() {
    QFETCH(bool, sameEnvelope);
    QFETCH(QString, assignedTitle);
    const PartnerContact director = contactOf(QStringLiteral("Mistress"), PartnerRole::dominant, "DIRE-CT01");
    _partners->addContact(director);
    const SyncMessage message = dispatchFrom(
        director, OrderItem{.id = QStringLiteral("o-3"), .title = QStringLiteral("In the payload")}, "AO-3");
    const auto readAhead = std::make_shared<const OrderItem>(
        OrderItem{.id = QStringLiteral("o-3"), .title = QStringLiteral("Read ahead")});

    // Has to come before the message is handled, as the link looks at what was prepared while
    // handling. The first field names the envelope the order was read for.
    _link->acceptPrepared({sameEnvelope ? message.id : QStringLiteral("another"), nullptr, readAhead});
    QCoro::waitFor(OrderLinkTestAccess::handleOrderLinkMessage(*_link, message, MessageOrigin{}));
    // Hands over an empty set, so the order read ahead does not stay with the link past its
    // message.
    _link->acceptPrepared({});

    QCOMPARE(_engine->activeOrders().size(), 1);
    QCOMPARE(_engine->activeOrders().first().order.title, assignedTitle);
}

QTEST_MAIN(TestOrderLinkSeams)
#include "tst_order_link_seams.moc"
