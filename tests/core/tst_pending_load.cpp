/*
 * Plays through the life of a background load with small string lists: begin() opens it, keep()
 * and holdSave() note what happens meanwhile, and arrive(), fail() or abandon() closes it. Changes
 * are closures, so they can be applied to the shown list at once and again to the stored list when
 * it comes. What arrive() returns tells whether changes were made again and whether a save was
 * waiting; once the load is closed it returns nothing and runs neither callback.
 */
#include "core/utils/pending_load.h"

#include <QStringList>
#include <QTest>

#include <functional>

// A list read in the background while the program already changes the list it
// shows: the changes made meanwhile must come through the load, in the order
// they were made, and a load that fails must lose none of them.
class TestPendingLoad : public QObject {
    Q_OBJECT
private slots:
    void changesMadeMeanwhileSurviveTheLoadInOrder_data();
    void changesMadeMeanwhileSurviveTheLoadInOrder();
    void theLoadIsInPlaceBeforeTheFirstChangeIsMadeAgain();
    void aChangeAfterTheLoadIsNotKept();
    void aFailedLoadKeepsTheChangesAndSaysSo();
    void aSaveAskedForMeanwhileIsHeldUntilTheLoad();
    void anAbandonedLoadOwesNothing();
};

namespace {

using ListChange = std::function<void(QStringList&)>;

// "+x" appends x, "-x" removes every x, "^x" puts x first.
ListChange changeFrom(const QString& step) {
    // The first character picks the change and the rest is its text: "+c" appends c. The closures
    // copy the text because they run again long after the step string was read.
    const QString text = step.mid(1);
    switch (step.at(0).toLatin1()) {
    case '+':
        return [text](QStringList& list) { list.append(text); };
    case '-':
        return [text](QStringList& list) { list.removeAll(text); };
    default:
        return [text](QStringList& list) { list.prepend(text); };
    }
}

// As a service does: the change goes to what is shown and is kept for the load.
void make(PendingLoad<ListChange>& load, QStringList& shown, const QString& step) {
    ListChange change = changeFrom(step);
    change(shown);
    // The change is applied before it is moved away, as a moved-from function must not be called.
    load.keep(std::move(change));
}

}  // namespace

void TestPendingLoad::changesMadeMeanwhileSurviveTheLoadInOrder_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("added meanwhile") << QStringList{"a", "b"} << QStringList{"+c", "+d"}
                                     << QStringList{"a", "b", "c", "d"};
    // The load sets {a}, "+c" makes it {a, c} and "-c" brings it back to {a}. Comparing only the
    // shown list before and after would miss that both steps are kept.
    QTest::newRow("added, then removed") << QStringList{"a"} << QStringList{"+c", "-c"} << QStringList{"a"};
    // The order decides here: "-c" then "+c" on {a, c} gives {a, c}, while the reverse order would
    // append a second c and then remove both, leaving {a}.
    QTest::newRow("removed, then added") << QStringList{"a", "c"} << QStringList{"-c", "+c"} << QStringList{"a", "c"};
    QTest::newRow("a stored one removed") << QStringList{"a", "b"} << QStringList{"-a"} << QStringList{"b"};
    QTest::newRow("first, twice") << QStringList{"a"} << QStringList{"^x", "^y"} << QStringList{"y", "x", "a"};
}

void TestPendingLoad::changesMadeMeanwhileSurviveTheLoadInOrder() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    PendingLoad<ListChange> load;
    QStringList shown;
    load.begin();
    for (const QString& step : std::as_const(steps))
        make(load, shown, step);

    // The first callback replaces the shown list, which drops the changes made so far; the second
    // puts them back one by one on top of the stored list.
    const auto arrival = load.arrive([&] { shown = stored; }, [&](const ListChange& change) { change(shown); });

    QVERIFY(arrival.has_value());
    QVERIFY(arrival->changesKept);
    QCOMPARE(shown, expected);
    QVERIFY(!load.isLoading());
}

void TestPendingLoad::theLoadIsInPlaceBeforeTheFirstChangeIsMadeAgain() {
    PendingLoad<> load;
    QStringList happened;
    load.begin();
    load.keep([&] { happened.append("first change"); });
    load.keep([&] { happened.append("second change"); });

    load.arrive([&] { happened.append("load"); }, [](const std::function<void()>& change) { change(); });

    QCOMPARE(happened, (QStringList{"load", "first change", "second change"}));
}

void TestPendingLoad::aChangeAfterTheLoadIsNotKept() {
    PendingLoad<ListChange> load;
    QStringList shown;
    load.begin();
    load.arrive([&] { shown = {"a"}; }, [&](const ListChange& change) { change(shown); });
    // With no load open, the change reaches the shown list but is not stored, so a later arrival
    // cannot apply it twice.
    make(load, shown, "+b");
    QVERIFY(!load.isOwed());

    // A second arrival (a load finished by hand meanwhile) changes nothing.
    bool applied = false;
    const auto late = load.arrive([&] { applied = true; }, [&](const ListChange& change) { change(shown); });
    QVERIFY(!late.has_value());
    QVERIFY(!applied);
    QCOMPARE(shown, (QStringList{"a", "b"}));
}

void TestPendingLoad::aFailedLoadKeepsTheChangesAndSaysSo() {
    PendingLoad<ListChange> load;
    QStringList shown;
    load.begin();
    make(load, shown, "+a");
    make(load, shown, "+b");
    QVERIFY(load.isOwed());

    // Announced before the call, since Qt Test has to know the warning in advance; the test also
    // fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Reading someList failed; it is not saved over");
    QVERIFY(load.fail("someList"));

    QVERIFY(!load.isLoading());
    QCOMPARE(shown, (QStringList{"a", "b"}));
    // A result of the failed load that still comes does not replace them.
    const auto late = load.arrive([&] { shown = {"stored"}; }, [&](const ListChange& change) { change(shown); });
    QVERIFY(!late.has_value());
    QCOMPARE(shown, (QStringList{"a", "b"}));
    // The first fail() closed the load and returned true. Now none is open, so it returns false
    // and gives no second warning.
    QVERIFY(!load.fail("someList"));
}

void TestPendingLoad::aSaveAskedForMeanwhileIsHeldUntilTheLoad() {
    PendingLoad<> load;
    // False means that nothing is held, so the caller has to save by itself.
    QVERIFY(!load.holdSave());
    load.begin();
    QVERIFY(!load.isOwed());
    QVERIFY(load.holdSave());
    QVERIFY(load.isOwed());

    const auto arrival = load.arrive([] {}, [](const std::function<void()>&) {});

    QVERIFY(arrival.has_value());
    QVERIFY(arrival->saveHeld);
    // A held save and kept changes are reported separately: here a save was asked for although the
    // list was not changed.
    QVERIFY(!arrival->changesKept);
    QVERIFY(!load.holdSave());
}

void TestPendingLoad::anAbandonedLoadOwesNothing() {
    PendingLoad<> load;
    load.begin();
    load.holdSave();
    load.keep([] {});
    // Drops the held save and the kept change together, so a result that still comes finds nothing
    // to do.
    load.abandon();
    QVERIFY(!load.isLoading());
    QVERIFY(!load.isOwed());
    QVERIFY(!load.arrive([] {}, [](const std::function<void()>&) {}).has_value());
}

QTEST_GUILESS_MAIN(TestPendingLoad)
#include "tst_pending_load.moc"
