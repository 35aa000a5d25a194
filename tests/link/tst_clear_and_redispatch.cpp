// The Director's "Clear" on one dispatched entry (a Player's, or this device's own) and a later dispatch of the
// same directive: what leaves this device's own list, and which confirmations
// of the Player survive.

#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/director_mirror.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_rig.h"
#include "support/order_link_access.h"
#include "support/record_time.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

// Plays the Director against one Player on a relay and checks what "Clear" and a second dispatch
// of the same directive leave behind. Each test dispatches through the order link, feeds
// acknowledgements in by hand, then compares the remote entries, the confirmed keys in memory, the
// stored keys and the engine's own orders. DirectorRig supplies those steps, and a new rig is
// built for each test row. The metatype declaration lets a test table carry an OrderStatus in a
// column.
Q_DECLARE_METATYPE(OrderStatus)

namespace {

// A Director's rig with one Player, "Pet", on the rig's relay.
class DirectorRig : public LinkRig {
public:
    // The base class is complete before members are initialised, so the rig can already take the
    // contact here.
    DirectorRig() : player(addContact(QStringLiteral("Pet"), PartnerRole::submissive, QStringLiteral("PPPP-5555"))) {}

    // The Player's dispatchOrderAck for a directive.
    void acknowledge(const QString& activeOrderId, const QString& orderId, const QString& title) {
        // An acknowledgement names the directive in three ways: by active id, by order id and by
        // title. Each of them turns up later as a confirmed key.
        const Json payload{{"activeOrderId", activeOrderId.toStdString()},
                           {"orderId", orderId.toStdString()},
                           {"orderTitle", title.toStdString()}};
        // waitFor runs the event loop until the handler's coroutine has finished, so a caller can
        // check the result on its next line.
        QCoro::waitFor(
            OrderLinkTestAccess::handleOrderLinkMessage(sync,
                                                        SyncMessage{.type = SyncMessageType::dispatchOrderAck,
                                                                    .senderId = player.id,
                                                                    .timestamp = recordTime(),
                                                                    .payload = payload},
                                                        MessageOrigin{}));
    }

    // An own order of the given status, as the engine keeps it.
    void ownOrder(const QString& id, const QString& orderId, const QString& title, OrderStatus status) {
        // Assigning comes first because the engine must hold the order before it can be replaced;
        // the status is then written over it directly, which reaches states like failed without
        // playing through them.
        ActiveOrder order = engine.assignOrder(directive(orderId, title), {.id = id});
        order.status = status;
        QVERIFY(engine.replaceActiveOrder(order));
    }

    QStringList ownOrderIds() const {
        QStringList ids;
        for (const ActiveOrder& order : engine.activeOrders())
            ids.append(order.id);
        // Sorted so that comparisons test which orders are present, not the order in which the
        // engine lists them.
        ids.sort();
        return ids;
    }

    // The stored keys of the Player's mirror, without the Player they are stored under.
    QStringList storedConfirmedKeys() const {
        const std::optional<QStringList> stored = store->getStringList(DirectorMirror::kConfirmedKeysKey);
        if (!stored)
            return {QStringLiteral("<none>")};
        QStringList keys;
        // Stored keys carry the Player's id and a separator in front: id + separator + "kneel"
        // comes back as "kneel". A key under another prefix is marked "<other>", so it fails a
        // comparison instead of vanishing from it.
        const QString prefix = player.id + PlayerMirrors::kKeySeparator;
        for (const QString& key : *stored)
            keys.append(key.startsWith(prefix) ? key.mid(prefix.size()) : QStringLiteral("<other>") + key);
        return keys;
    }

    // Only id and title vary, as those are what the tests match on.
    static OrderItem directive(const QString& id, const QString& title) {
        return OrderItem{.id = id, .title = title, .description = QStringLiteral("Do it."), .rewardTokens = 10};
    }

    PartnerContact player;
};

}  // namespace

class TestClearAndRedispatch : public QObject {
    Q_OBJECT

private slots:
    void clearKeepsFinishedOwnOrders_data();
    void clearKeepsFinishedOwnOrders();
    // QTest looks for a table under the test's own name plus "_data", so the second test forwards
    // to the first one's rows.
    void clearOfMyselfsEntryKeepsFinishedOwnOrders_data() { clearKeepsFinishedOwnOrders_data(); }
    void clearOfMyselfsEntryKeepsFinishedOwnOrders();
    void redispatchStartsUnconfirmed();
};

// The last column says whether a matching own order outlives "Clear" when the cleared entry is
// this device's own: the four unfinished statuses go, the three finished ones stay.
void TestClearAndRedispatch::clearKeepsFinishedOwnOrders_data() {
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<bool>("stays");
    QTest::newRow("active") << OrderStatus::active << false;
    QTest::newRow("pending") << OrderStatus::pending << false;
    QTest::newRow("paused") << OrderStatus::paused << false;
    QTest::newRow("under review") << OrderStatus::underReview << false;
    QTest::newRow("completed") << OrderStatus::completed << true;
    QTest::newRow("failed") << OrderStatus::failed << true;
    QTest::newRow("cancelled") << OrderStatus::cancelled << true;
}

// Clears a Player's entry. The outcome must be the same for every status, so the rows differ only
// in the status given to the own orders.
void TestClearAndRedispatch::clearKeepsFinishedOwnOrders() {
    QFETCH(OrderStatus, status);
    QFETCH(bool, stays);
    DirectorRig rig;
    QVERIFY(rig.sync.orderLink()->dispatchOrderToPlayer(
        DirectorRig::directive(QStringLiteral("d1"), QStringLiteral("Kneel")), rig.player));
    const ActiveOrder entry = rig.sync.orderLink()->remoteActiveOrders().first();
    rig.acknowledge(entry.id, QStringLiteral("d1"), QStringLiteral("Kneel"));
    // A second acknowledgement with no dispatched entry behind it leaves three unrelated keys,
    // which show that "Clear" removes only the matching ones.
    rig.acknowledge(QStringLiteral("x-active"), QStringLiteral("x1"), QStringLiteral("Other"));
    QVERIFY(rig.sync.orderLink()->isOrderConfirmedOnPlayer(entry));

    // One own order for each way "Clear" matches, and one it does not match.
    rig.ownOrder(entry.id, QStringLiteral("o1"), QStringLiteral("By id"), status);
    // Shares only the directive id with the entry; the active id and the title differ.
    rig.ownOrder(QStringLiteral("by-directive"), QStringLiteral("d1"), QStringLiteral("Renamed"), status);
    // Matches by title alone: " kNEEL " equals "Kneel" once trimmed and compared without case.
    rig.ownOrder(QStringLiteral("by-title"), QStringLiteral("o3"), QStringLiteral(" kNEEL "), status);
    rig.ownOrder(QStringLiteral("unrelated"), QStringLiteral("o4"), QStringLiteral("Stand"), status);
    const QStringList before = rig.ownOrderIds();
    QCOMPARE(before.size(), 4);

    rig.sync.orderLink()->clearRemoteActiveOrder(entry.id, QStringLiteral("d1"), QStringLiteral("Kneel"));

    QVERIFY(rig.sync.orderLink()->remoteActiveOrders().isEmpty());
    // The acknowledged title "Other" is kept in lower case as "other". List comparison is
    // sensitive to order, so this also fixes the sequence of active id, order id and title.
    const QStringList otherKeys = {QStringLiteral("x-active"), QStringLiteral("x1"), QStringLiteral("other")};
    QCOMPARE(rig.sync.orderLink()->confirmedOrderKeys(), otherKeys);
    // Memory and store must agree, or cleared confirmations would return when the mirror is next
    // loaded.
    QCOMPARE(rig.storedConfirmedKeys(), otherKeys);
    // A Player's entry is the Player's: this device's own orders, whatever they match, stay.
    Q_UNUSED(stays);
    QCOMPARE(rig.ownOrderIds(), before);
}

// Same "Clear", but on an entry this device dispatched to itself, where matching own orders do go
// unless they are finished.
void TestClearAndRedispatch::clearOfMyselfsEntryKeepsFinishedOwnOrders() {
    QFETCH(OrderStatus, status);
    QFETCH(bool, stays);
    DirectorRig rig;
    rig.partners.setActivePartner(QString::fromLatin1(PartnerContact::kSelfId));
    QVERIFY(rig.sync.orderLink()->dispatchOrderToPlayer(
        DirectorRig::directive(QStringLiteral("d1"), QStringLiteral("Kneel")), PartnerContact::self(recordTime())));
    const ActiveOrder entry = rig.sync.orderLink()->remoteActiveOrders().first();

    // The directive given to this device (by id), one own order for each other way "Clear" matches, one it does not.
    ActiveOrder given = rig.engine.activeOrders().first();
    // The dispatch to this device has put an order into the engine under the entry's id, so the
    // match by id needs no extra order.
    QCOMPARE(given.id, entry.id);
    given.status = status;
    QVERIFY(rig.engine.replaceActiveOrder(given));
    rig.ownOrder(QStringLiteral("by-directive"), QStringLiteral("d1"), QStringLiteral("Renamed"), status);
    rig.ownOrder(QStringLiteral("by-title"), QStringLiteral("o3"), QStringLiteral(" kNEEL "), status);
    rig.ownOrder(QStringLiteral("unrelated"), QStringLiteral("o4"), QStringLiteral("Stand"), status);
    const QStringList before = rig.ownOrderIds();
    QCOMPARE(before.size(), 4);

    rig.sync.orderLink()->clearRemoteActiveOrder(entry.id, QStringLiteral("d1"), QStringLiteral("Kneel"));

    QVERIFY(rig.sync.orderLink()->remoteActiveOrders().isEmpty());
    // For "completed" all four orders remain; for "active" the matches by id, directive and title
    // go and only "unrelated" is left.
    QCOMPARE(rig.ownOrderIds(), stays ? before : QStringList{QStringLiteral("unrelated")});
}

// Dispatches the same directive twice with a confirmation in between. Order id and title are equal
// in both dispatches, so keys left from the first would make the second look confirmed already.
void TestClearAndRedispatch::redispatchStartsUnconfirmed() {
    DirectorRig rig;
    const OrderItem kneel = DirectorRig::directive(QStringLiteral("d1"), QStringLiteral("Kneel"));
    QVERIFY(rig.sync.orderLink()->dispatchOrderToPlayer(kneel, rig.player));
    const ActiveOrder first = rig.sync.orderLink()->remoteActiveOrders().first();
    rig.acknowledge(first.id, QStringLiteral("d1"), QStringLiteral("Kneel"));
    QVERIFY(rig.sync.orderLink()->dispatchOrderToPlayer(
        DirectorRig::directive(QStringLiteral("x1"), QStringLiteral("Other")), rig.player));
    // The newest entry stands first in the list, so first() now gives "Other" and no longer
    // "Kneel".
    const ActiveOrder other = rig.sync.orderLink()->remoteActiveOrders().first();
    rig.acknowledge(other.id, QStringLiteral("x1"), QStringLiteral("Other"));
    // Establishes that the title key exists before the second dispatch; without this its absence
    // afterwards would prove nothing.
    QVERIFY(rig.sync.orderLink()->confirmedOrderKeys().contains(QStringLiteral("kneel")));

    QVERIFY(rig.sync.orderLink()->dispatchOrderToPlayer(kneel, rig.player));

    const ActiveOrder again = rig.sync.orderLink()->remoteActiveOrders().first();
    // Each dispatch gets its own active id, even for an identical directive.
    QVERIFY(again.id != first.id);
    QCOMPARE(again.order.title, QStringLiteral("Kneel"));
    QVERIFY(!rig.sync.orderLink()->isOrderConfirmedOnPlayer(again));
    const QStringList keys = rig.sync.orderLink()->confirmedOrderKeys();
    QVERIFY(!keys.contains(QStringLiteral("d1")));
    QVERIFY(!keys.contains(QStringLiteral("kneel")));
    // Another directive's confirmation is not touched.
    QVERIFY(rig.sync.orderLink()->isOrderConfirmedOnPlayer(other));
    QCOMPARE(rig.storedConfirmedKeys(), keys);

    // A later acknowledgement confirms the new dispatch as usual.
    rig.acknowledge(again.id, QStringLiteral("d1"), QStringLiteral("Kneel"));
    QVERIFY(rig.sync.orderLink()->isOrderConfirmedOnPlayer(again));
}

QTEST_MAIN(TestClearAndRedispatch)
#include "tst_clear_and_redispatch.moc"
