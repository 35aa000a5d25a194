// The link's records of ids across runs: a repeat is refused, old ids go by
// age, a bounded record drops its oldest first, and what was stored (by this
// build or an earlier one, or damaged) is read back without losing the rest.

#include "link/recorded_ids.h"

#include <QTest>

class TestRecordedIds : public QObject {
    Q_OBJECT
private slots:
    void repeatsAndEmptyIdsAreRefused();
    void oldIdsGoByAge();
    void aBoundedRecordDropsItsOldestFirst();
    void storedFormIsReadBack_data();
    void storedFormIsReadBack();
};

void TestRecordedIds::repeatsAndEmptyIdsAreRefused() {
    RecordedIds ids;
    QVERIFY(ids.record(QStringLiteral("a"), 10));
    QVERIFY(!ids.record(QStringLiteral("a"), 20));
    QVERIFY(!ids.record(QString(), 20));
    QCOMPARE(ids.entries().first().recordedAtMs, 10);
    QVERIFY(ids.forget(QStringLiteral("a")));
    QVERIFY(!ids.forget(QStringLiteral("a")));
    QVERIFY(!ids.contains(QStringLiteral("a")));
    QVERIFY(ids.record(QStringLiteral("a"), 30));
}

void TestRecordedIds::oldIdsGoByAge() {
    RecordedIds ids;
    ids.record(QStringLiteral("old"), 100);
    ids.record(QStringLiteral("new"), 300);
    ids.record(QStringLiteral("late-but-older"), 150);
    QVERIFY(!ids.pruneRecordedBefore(100));
    QVERIFY(ids.pruneRecordedBefore(200));
    QCOMPARE(ids.ids(), QStringList{QStringLiteral("new")});
    QVERIFY(!ids.contains(QStringLiteral("old")));
    QVERIFY(!ids.contains(QStringLiteral("late-but-older")));
}

void TestRecordedIds::aBoundedRecordDropsItsOldestFirst() {
    RecordedIds ids(3);
    for (int i = 0; i < 5; ++i)
        ids.record(QString::number(i), i);
    QCOMPARE(ids.ids(), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    QVERIFY(!ids.contains(QStringLiteral("1")));

    // A stored record longer than the bound keeps its newest.
    RecordedIds loaded(2);
    loaded.load(RecordedIds::storedForm(ids.entries()), 0);
    QCOMPARE(loaded.ids(), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
    QVERIFY(!loaded.contains(QStringLiteral("2")));
}

void TestRecordedIds::storedFormIsReadBack_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<qint64>>("times");

    QTest::newRow("as written") << QStringList{"a|5", "b|7"} << QStringList{"a", "b"} << QList<qint64>{5, 7};
    // Earlier builds stored bare ids: they count from now.
    QTest::newRow("bare ids") << QStringList{"a", "b|7"} << QStringList{"a", "b"} << QList<qint64>{1000, 7};
    QTest::newRow("a time that is no number")
        << QStringList{"a|x", "b|-3"} << QStringList{"a|x", "b|-3"} << QList<qint64>{1000, 1000};
    QTest::newRow("a bar in the id") << QStringList{"a|b|5"} << QStringList{"a|b"} << QList<qint64>{5};
    QTest::newRow("empty and repeated entries")
        << QStringList{"", "|5", "a|1", "a|2"} << QStringList{"|5", "a"} << QList<qint64>{1000, 1};
}

void TestRecordedIds::storedFormIsReadBack() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, ids);
    QFETCH(QList<qint64>, times);

    RecordedIds record;
    record.load(stored, 1000);
    QCOMPARE(record.ids(), ids);
    QList<qint64> read;
    for (const RecordedIds::Entry& entry : record.entries())
        read.append(entry.recordedAtMs);
    QCOMPARE(read, times);

    RecordedIds again;
    again.load(RecordedIds::storedForm(record.entries()), 0);
    QCOMPARE(again.ids(), ids);
}

QTEST_APPLESS_MAIN(TestRecordedIds)
#include "tst_recorded_ids.moc"
