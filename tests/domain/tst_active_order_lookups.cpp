// The engine's lookups of its active orders (by id, the running count, a
// directive running since a moment) against a plain reading of the whole
// list, after every kind of change the list goes through.
#include "order_engine_fixture.h"

#include <QTest>

#include <functional>

namespace {

using Step = std::function<void(EngineRig& rig)>;

// The plain reading's own rule for "running": only active and pending count, so paused, under
// review and decided orders are left out of both the count and the directive lookup.
bool isRunning(const ActiveOrder& order) {
    return order.status == OrderStatus::active || order.status == OrderStatus::pending;
}

// The five-minute countdown matters to the row that lets orders expire: an order gets its deadline
// 300 seconds after it is assigned.
OrderItem named(const QString& id, const QString& title) {
    OrderItem item = directive(title, VerificationType::honorCheck, DurationType::deadlineCountdown);
    item.id = id;
    item.durationMinutes = 5;
    return item;
}

// An empty activeId is passed on as nullopt, so the engine makes up an id of its own instead of
// taking the empty string as one.
ActiveOrder assign(EngineRig& rig, const QString& directiveId, const QString& title, const QString& activeId = {}) {
    return rig.engine.assignOrder(named(directiveId, title),
                                  {.id = activeId.isEmpty() ? std::nullopt : std::optional<QString>(activeId)});
}

// Ten orders a minute apart, two of them sharing an active-order id and
// three sharing a directive, as a busy list has.
void fillList(EngineRig& rig) {
    // i % 7 gives D0, D1 and D2 two entries each (i = 0 and 7, 1 and 8, 2 and 9). The list is
    // newest first, so i = 9 ends at position 0 and "same-id" at positions 1 and 5.
    for (int i = 0; i < 10; ++i) {
        rig.clock.set(rig.clock.now().addSecs(60));
        assign(rig, QStringLiteral("D%1").arg(i % 7), QStringLiteral("Directive %1").arg(i % 7),
               i == 4 || i == 8 ? QStringLiteral("same-id") : QString());
    }
}

void compareWithTheList(const OrderEngine& engine, const QDateTime& now) {
    const QList<ActiveOrder>& orders = engine.activeOrders();
    // "absent" matches no entry, so the null pointer, the false answer and the directive that
    // never ran are checked as well.
    QStringList ids{QStringLiteral("absent")};
    QList<OrderItem> directives{named(QStringLiteral("absent"), QStringLiteral("Absent"))};
    qsizetype running = 0;
    for (const ActiveOrder& order : orders) {
        ids.append(order.id);
        // Three probes per entry: the directive itself, its id under another title and its title
        // under another id. Either match alone has to be enough.
        directives.append(order.order);
        directives.append(named(order.order.id, QStringLiteral("another title")));
        directives.append(named(QStringLiteral("another id"), order.order.title));
        running += isRunning(order) ? 1 : 0;
    }
    QCOMPARE(engine.runningOrderCount(), running);
    for (const QString& id : std::as_const(ids)) {
        const ActiveOrder* first = nullptr;
        bool anyUnderReview = false;
        for (const ActiveOrder& order : orders) {
            if (order.id != id)
                continue;
            if (!first)
                first = &order;
            anyUnderReview = anyUnderReview || order.status == OrderStatus::underReview;
        }
        // Compares addresses, so the lookup must return the entry inside the list and, for a
        // shared id, the one nearest the front.
        QCOMPARE(engine.activeOrder(id), first);
        // Unlike activeOrder(), this must look at every entry with the id: a later one under
        // review counts even if the first is not.
        QCOMPARE(engine.anyOrderWithId(
                     id, [](const ActiveOrder& order) { return order.status == OrderStatus::underReview; }),
                 anyUnderReview);
    }
    // The limit is exclusive. Right after fillList the ages are 0, 60, up to 540 seconds, so 0
    // finds nothing, 90 the two newest, 400 the seven newest and 3600 all ten.
    for (const qint64 seconds : {qint64(0), qint64(90), qint64(400), qint64(3600)}) {
        for (const OrderItem& item : std::as_const(directives)) {
            bool expected = false;
            for (const ActiveOrder& order : orders)
                expected =
                    expected || (isRunning(order) && (order.order.id == item.id || order.order.title == item.title) &&
                                 order.assignedAt.secsTo(now) < seconds);
            QVERIFY2(engine.isDirectiveRunningSince(item, seconds, now) == expected,
                     qPrintable(QStringLiteral("%1 / %2 within %3 s").arg(item.id, item.title).arg(seconds)));
        }
    }
}

}  // namespace

Q_DECLARE_METATYPE(Step)

class TestActiveOrderLookups : public QObject {
    Q_OBJECT
private slots:
    void lookupsFollowTheList_data();
    void lookupsFollowTheList();
};

void TestActiveOrderLookups::lookupsFollowTheList_data() {
    QTest::addColumn<Step>("change");
    QTest::newRow("assigned") << Step([](EngineRig&) {});
    QTest::newRow("the first of a shared id under review") << Step([](EngineRig& rig) {
        rig.engine.submitOrCompleteOrder(QStringLiteral("same-id"), QStringLiteral("proof"),
                                         QStringLiteral("cGhvdG8="));
        QCOMPARE(rig.engine.activeOrder(QStringLiteral("same-id"))->status, OrderStatus::underReview);
    });
    // Position 5 holds "same-id", which also stands at position 1, so the failure goes through a
    // shared id.
    QTest::newRow("completed and failed") << Step([](EngineRig& rig) {
        rig.engine.completeOrder(rig.engine.activeOrders().at(2).id);
        rig.engine.failOrder(rig.engine.activeOrders().at(5).id, QStringLiteral("no"));
    });
    QTest::newRow("one removed from the middle")
        << Step([](EngineRig& rig) { rig.engine.removeActiveOrder(rig.engine.activeOrders().at(3).id); });
    QTest::newRow("both entries of a shared id removed")
        << Step([](EngineRig& rig) { rig.engine.removeActiveOrder(QStringLiteral("same-id")); });
    QTest::newRow("finished ones cleared") << Step([](EngineRig& rig) {
        rig.engine.completeOrder(rig.engine.activeOrders().at(0).id);
        rig.engine.clearAllFinishedAndFailedOrders();
    });
    QTest::newRow("everything cleared, then one more") << Step([](EngineRig& rig) {
        rig.engine.clearAllActiveOrders();
        assign(rig, QStringLiteral("D1"), QStringLiteral("Directive 1"));
    });
    // Orders i = 0 to 4 have deadlines 360 to 600 seconds after the rig's start time, and the
    // clock stands at 600. One more second puts the fifth behind its deadline too, so a single
    // tick fails five entries.
    QTest::newRow("the oldest expired on a tick") << Step([](EngineRig& rig) {
        rig.clock.set(rig.clock.now().addSecs(1));
        rig.engine.tick();
        QCOMPARE(rig.engine.activeOrders().last().status, OrderStatus::failed);
    });
    // The entry keeps its id and place while its directive changes, so a lookup by the old
    // directive must no longer find it through this entry.
    QTest::newRow("replaced by another directive") << Step([](EngineRig& rig) {
        ActiveOrder changed = rig.engine.activeOrders().at(1);
        changed.order = named(QStringLiteral("D-new"), QStringLiteral("Renamed"));
        rig.engine.replaceActiveOrder(changed);
    });
    // The saves must run first, since init() reads the list back from storage.
    QTest::newRow("read back after a restart") << Step([](EngineRig& rig) {
        runSaves();
        rig.engine.init();
    });
}

void TestActiveOrderLookups::lookupsFollowTheList() {
    QFETCH(Step, change);
    EngineRig rig;
    rig.start();
    fillList(rig);
    change(rig);
    compareWithTheList(rig.engine, rig.clock.now());
    // What comes after the change is found too.
    rig.clock.set(rig.clock.now().addSecs(30));
    // The new entry goes to the front with an id that may already be on the list, so
    // activeOrder("same-id") must now answer with this one.
    assign(rig, QStringLiteral("D3"), QStringLiteral("Directive 3"), QStringLiteral("same-id"));
    compareWithTheList(rig.engine, rig.clock.now());
}

QTEST_GUILESS_MAIN(TestActiveOrderLookups)
#include "tst_active_order_lookups.moc"
