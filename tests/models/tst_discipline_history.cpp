/*
 * Feeds the same changes to a DisciplineHistory and to a plain QList and demands that both read
 * alike afterwards. Entries come from one numbered generator, so what belongs at a position can be
 * rebuilt from a number, and differences() does the comparing for the scripted test. Two tests
 * compare the addresses of entries before and after a change to see how much storage two copies
 * still share. The last tests write UserStats to JSON text and hold it against text built from a
 * list and against a literal.
 */
#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "models/discipline_history.h"
#include "models/user_stats.h"

#include <QTest>

#include <algorithm>

namespace {

// Lengths below are given relative to the chunk size, so the boundary cases move along when that
// size changes.
constexpr int kChunk = DisciplineHistory::kChunkSize;

// The 250 ms show whether fractions of a second survive the JSON text. Local time lets the
// expected literal be written without regard to the machine's time zone.
const QDateTime kStart(QDate(2025, 5, 2), QTime(21, 14, 3, 250), Qt::LocalTime);

// Equal numbers give equal entries, so a test may call this twice instead of keeping a copy. The
// remainders vary the fields: n = 4 gives "Order 4", General, tier 5, -15 tokens and a failure.
// The id and the timestamp, n seconds after kStart, differ for each n, so a misplaced entry shows
// up.
DisciplineLogEntry entry(int n) {
    return DisciplineLogEntry{.id = QStringLiteral("entry-%1").arg(n),
                              .orderTitle = QStringLiteral("Order %1").arg(n % 7),
                              .category = n % 3 == 0 ? QStringLiteral("Posture") : QStringLiteral("General"),
                              .tier = 1 + n % 5,
                              .tokenDelta = n % 4 == 0 ? -15 : 25,
                              .isSuccess = n % 4 != 0,
                              .reason = QStringLiteral("Completed"),
                              .timestamp = kStart.addSecs(n)};
}

// Where the two differ, as text for the failure message; empty when they agree
// in size and entry by entry through every way of reading.
QString differences(const DisciplineHistory& history, const QList<DisciplineLogEntry>& list) {
    // Sizes are settled first because the loops below index one container by positions of the
    // other.
    if (history.size() != list.size() || history.count() != list.size())
        return QStringLiteral("size %1, expected %2").arg(history.size()).arg(list.size());
    if (history.isEmpty() != list.isEmpty())
        return QStringLiteral("isEmpty disagrees");
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!(history.at(i) == list.at(i)) || !(history[i] == list.at(i)))
            return QStringLiteral("at(%1) is %2, expected %3").arg(i).arg(history.at(i).id, list.at(i).id);
    }
    // A separate pass, since correct indexing does not prove that the iterators step rightly
    // through the entries.
    qsizetype i = 0;
    for (const DisciplineLogEntry& e : history) {
        if (!(e == list.at(i)))
            return QStringLiteral("iteration at %1 is %2, expected %3").arg(i).arg(e.id, list.at(i).id);
        ++i;
    }
    if (i != list.size() || history.end() - history.begin() != list.size())
        return QStringLiteral("iteration gave %1 entries").arg(i);
    // first(), front() and last() need at least one entry, so an empty pair skips them.
    if (!list.isEmpty() &&
        (!(history.first() == list.first()) || !(history.front() == list.first()) || !(history.last() == list.last())))
        return QStringLiteral("first or last disagrees");
    if (history.toList() != list)
        return QStringLiteral("toList disagrees");
    // The rebuilt history may divide the same entries differently and must still compare equal.
    if (!(history == DisciplineHistory(list)))
        return QStringLiteral("not equal to the same entries built from the list");
    return {};
}

}  // namespace

// Qt Test calls the private slots in declared order. A slot ending in _data is not a test of its
// own: it fills the table for the slot of the same name, so the two must be renamed together.
class TestDisciplineHistory : public QObject {
    Q_OBJECT
private slots:
    void behavesAsAList_data();
    void behavesAsAList();
    void changeOfASharedHistoryCopiesAtMostOneChunk_data();
    void changeOfASharedHistoryCopiesAtMostOneChunk();
    void joiningCopiesOnlyTheShortOne();
    void equalityIgnoresHowTheEntriesWereAdded();
    void sharingIsTold();
    void statsJsonIsTheListForm_data();
    void statsJsonIsTheListForm();
    void statsJsonLiteral();
};

// Each script is a list of steps: "p<n>" prepends n new entries one by one,
// "a<n>" appends n, "j<n>" puts a history of n new entries on top at once,
// "c" clears, "s<i>" changes entry i in place. Before every step a copy is
// taken, and after it the copy must still hold what it held.
void TestDisciplineHistory::behavesAsAList_data() {
    QTest::addColumn<QStringList>("steps");
    const QString chunk = QString::number(kChunk);
    const QString chunkMinusOne = QString::number(kChunk - 1);
    QTest::newRow("one prepend") << QStringList{"p1"};
    QTest::newRow("prepends filling exactly one chunk") << QStringList{"p" + chunk};
    // The first two steps add up to exactly kChunk entries, so the third is the first to go beyond
    // one chunk's worth.
    QTest::newRow("prepends across chunk boundaries") << QStringList{"p1", "p" + chunkMinusOne, "p1", "p700"};
    QTest::newRow("appends across chunk boundaries") << QStringList{"a" + chunk, "a1", "a600"};
    QTest::newRow("appends then prepends") << QStringList{"a300", "p1", "p300"};
    QTest::newRow("a few prepends then appends") << QStringList{"p10", "a600", "p5"};
    QTest::newRow("a few appends then prepends then appends") << QStringList{"a10", "p10", "a600", "p600"};
    QTest::newRow("alternating") << QStringList{"p5", "a5", "p300", "a300", "p1", "a1", "p" + chunk, "a" + chunk};
    QTest::newRow("short join onto a long stored one") << QStringList{"a3000", "j3"};
    QTest::newRow("join onto a front chunk with room") << QStringList{"a600", "p10", "j20"};
    QTest::newRow("long join onto a short one") << QStringList{"p3", "j700", "p2"};
    QTest::newRow("join onto empty, then grown") << QStringList{"j5", "p300", "a2"};
    QTest::newRow("empty join") << QStringList{"a20", "j0"};
    QTest::newRow("clear and grow again") << QStringList{"p300", "c", "p10", "a10", "c", "a1"};
    // After a600 and p20 the prepended entries are 0 to 19 and the appended ones 20 to 619, so
    // these indexes hit both sides of the seam and both ends.
    QTest::newRow("changes in place") << QStringList{"a600", "p20", "s0", "s19", "s20", "s300", "s619"};
}

void TestDisciplineHistory::behavesAsAList() {
    QFETCH(QStringList, steps);
    DisciplineHistory history;
    QList<DisciplineLogEntry> list;
    // Not reset by a clear, so the entries of one script are all distinct and a stale one cannot
    // pass for a new one.
    int next = 0;
    for (const QString& step : steps) {
        // Both copies must be taken before the switch. Being alive during the step, they make it a
        // change to a history that somebody else still holds.
        const DisciplineHistory before = history;
        const QList<DisciplineLogEntry> listBefore = list;
        const int n = step.mid(1).toInt();
        switch (step.at(0).toLatin1()) {
        case 'p':
            for (int i = 0; i < n; ++i) {
                // next advances only in the second call, so both containers get an equal entry.
                history.prepend(entry(next));
                list.prepend(entry(next++));
            }
            break;
        case 'a':
            for (int i = 0; i < n; ++i) {
                history.append(entry(next));
                list.append(entry(next++));
            }
            break;
        case 'j': {
            QList<DisciplineLogEntry> newer;
            for (int i = 0; i < n; ++i)
                newer.append(entry(next++));
            // The joined block keeps its own order: in the script a3000, j3 the entries 3000, 3001
            // and 3002 end up at index 0, 1 and 2.
            history.prependAll(DisciplineHistory(newer));
            list = newer + list;
            break;
        }
        case 'c':
            history.clear();
            list.clear();
            break;
        case 's':
            // Writing through the reference must not reach the copy in before. The index has to be
            // below the current size.
            history[n].reason = QStringLiteral("changed");
            list[n].reason = QStringLiteral("changed");
            break;
        default:
            // QFAIL leaves the test at once, so a misspelt script cannot pass as a step that does
            // nothing.
            QFAIL(qPrintable("unknown step " + step));
        }
        const QString wrong = differences(history, list);
        QVERIFY2(wrong.isEmpty(), qPrintable(step + ": " + wrong));
        // A change that leaked into the copy would leave history itself correct and show only
        // here.
        const QString copyWrong = differences(before, listBefore);
        QVERIFY2(copyWrong.isEmpty(), qPrintable("the copy taken before " + step + ": " + copyWrong));
    }
}

// A copy (the store writer's snapshot, the statistics screen) shares the
// entries; the next change copies no more than the chunk it writes to. Seen
// from outside: the entries that were not copied are the same objects.
void TestDisciplineHistory::changeOfASharedHistoryCopiesAtMostOneChunk_data() {
    QTest::addColumn<QString>("built");
    QTest::newRow("read from the store (appended)") << "a";
    QTest::newRow("grown at the front") << "p";
}

void TestDisciplineHistory::changeOfASharedHistoryCopiesAtMostOneChunk() {
    QFETCH(QString, built);
    constexpr int kEntries = 10'000;
    DisciplineHistory history;
    for (int i = 0; i < kEntries; ++i) {
        if (built == "a")
            history.append(entry(i));
        else
            history.prepend(entry(i));
    }
    // Three chunks' worth of prepends take the front through many fill levels, so the limit is not
    // tested for the first change alone.
    for (int round = 0; round < 3 * kChunk; ++round) {
        // Taken anew in each round, so every prepend meets a history that has a copy.
        const DisciplineHistory shared = history;
        history.prepend(entry(kEntries + round));
        QCOMPARE(history.size(), shared.size() + 1);
        qsizetype copied = 0;
        // The prepend moves each old entry up by one, so entry i of the copy is compared with i +
        // 1. Different addresses mean that the entry was copied.
        for (qsizetype i = 0; i < shared.size(); ++i)
            copied += &history.at(i + 1) != &shared.at(i) ? 1 : 0;
        QVERIFY2(copied <= kChunk, qPrintable(QStringLiteral("round %1 copied %2").arg(round).arg(copied)));
        // The copy must still begin with the front entry from before this round: entry 0 or 9999
        // in round 0, and in round 5 entry 10004, which round 4 prepended.
        QCOMPARE(shared.first(), round == 0 ? entry(built == "a" ? 0 : kEntries - 1) : entry(kEntries + round - 1));
    }
    // The same through a change in place.
    const DisciplineHistory shared = history;
    history[5'000].reason = QStringLiteral("changed");
    qsizetype copied = 0;
    // Nothing moves in a change in place, so equal indexes are compared.
    for (qsizetype i = 0; i < shared.size(); ++i)
        copied += &history.at(i) != &shared.at(i) ? 1 : 0;
    QVERIFY(copied <= kChunk);
    QCOMPARE(shared.at(5'000).reason, QStringLiteral("Completed"));
    QCOMPARE(history.at(5'000).reason, QStringLiteral("changed"));
}

void TestDisciplineHistory::joiningCopiesOnlyTheShortOne() {
    DisciplineHistory stored;
    for (int i = 0; i < 5'000; ++i)
        stored.append(entry(i));
    // Keeps the old entries alive under their old indexes, so their addresses can be compared
    // after the join.
    const DisciplineHistory storedCopy = stored;
    // Negative numbers cannot collide with the stored entries 0 to 4999.
    const DisciplineHistory added{entry(-1), entry(-2)};
    stored.prependAll(added);
    QCOMPARE(stored.size(), 5'002);
    QCOMPARE(stored.at(0), entry(-1));
    QCOMPARE(stored.at(1), entry(-2));
    // Stricter than the limit of one chunk above: no stored entry may be copied at all, only its
    // index grows by two.
    for (qsizetype i = 0; i < storedCopy.size(); ++i)
        QVERIFY(&stored.at(i + 2) == &storedCopy.at(i));
}

void TestDisciplineHistory::equalityIgnoresHowTheEntriesWereAdded() {
    QList<DisciplineLogEntry> list;
    for (int i = 0; i < 3 * kChunk + 17; ++i)
        list.append(entry(i));
    DisciplineHistory appended;
    for (const DisciplineLogEntry& e : list)
        appended.append(e);
    DisciplineHistory prepended;
    // Walks backwards so that entry 0 is prepended last and the order matches the list. The index
    // is signed, so i >= 0 can end the loop.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        prepended.prepend(list.at(i));
    // From the middle outwards: both ends partly filled, at other offsets.
    DisciplineHistory mixed;
    const qsizetype middle = 100;
    for (qsizetype i = middle; i < list.size(); ++i)
        mixed.append(list.at(i));
    for (qsizetype i = middle - 1; i >= 0; --i)
        mixed.prepend(list.at(i));

    QVERIFY(appended == prepended);
    QVERIFY(prepended == mixed);
    QVERIFY(mixed == appended);
    QVERIFY(appended == DisciplineHistory(list));

    for (const qsizetype at : {qsizetype(0), qsizetype(middle), list.size() - 1}) {
        DisciplineHistory changed = mixed;
        // One changed entry at the front, at the seam or at the end must break equality. changed
        // starts as a copy of mixed, so the first check also fails if the write reached mixed.
        changed[at].tokenDelta += 1;
        QVERIFY2(changed != mixed, qPrintable(QString::number(at)));
        QVERIFY2(changed != appended, qPrintable(QString::number(at)));
        QVERIFY2(appended != changed, qPrintable(QString::number(at)));
    }
    DisciplineHistory longer = appended;
    // The longer history begins with all entries of the shorter one, so only the length tells them
    // apart.
    longer.append(entry(0));
    QVERIFY(longer != appended);
    QVERIFY(DisciplineHistory{} == DisciplineHistory(QList<DisciplineLogEntry>{}));
    QVERIFY(DisciplineHistory{} != DisciplineHistory{entry(1)});
}

void TestDisciplineHistory::sharingIsTold() {
    DisciplineHistory history{entry(1), entry(2)};
    const DisciplineHistory copy = history;
    QVERIFY(copy.isSharedWith(history));
    history.prepend(entry(0));
    QVERIFY(!copy.isSharedWith(history));
    // Equal content is not sharing: these two were built apart.
    QVERIFY(!DisciplineHistory{entry(1)}.isSharedWith(DisciplineHistory{entry(1)}));
}

// The stored text of the statistics is what the list form wrote, key for key
// and entry for entry, however the history was built in memory.
void TestDisciplineHistory::statsJsonIsTheListForm_data() {
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("prepended");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one") << 0 << 1;
    QTest::newRow("read from the store") << 3 * kChunk + 5 << 0;
    QTest::newRow("read, then grown at the front") << 2 * kChunk + 3 << kChunk + 9;
}

void TestDisciplineHistory::statsJsonIsTheListForm() {
    QFETCH(int, appended);
    QFETCH(int, prepended);
    UserStats stats{.tokens = 137,
                    .currentStreakDays = 4,
                    .bestStreakDays = 9,
                    .totalCompleted = 31,
                    .totalFailed = 6,
                    .lastActiveDate = kStart};
    QList<DisciplineLogEntry> list;
    for (int i = 0; i < appended; ++i) {
        stats.history.append(entry(i));
        list.append(entry(i));
    }
    for (int i = 0; i < prepended; ++i) {
        // Numbers go on from the appended ones, so no entry occurs twice: after 3 appended entries
        // the first prepended one is entry 3.
        stats.history.prepend(entry(appended + i));
        list.prepend(entry(appended + i));
    }

    // Json keeps the order of insertion and the texts are compared byte for byte, so the keys must
    // be added in exactly this order.
    Json expected = Json::object();
    expected["tokens"] = 137;
    expected["currentStreakDays"] = 4;
    expected["bestStreakDays"] = 9;
    expected["totalCompleted"] = 31;
    expected["totalFailed"] = 6;
    expected["lastActiveDate"] = jsonwrite::optionalDate(stats.lastActiveDate);
    expected["history"] = jsonwrite::records(list);
    const QByteArray expectedText = storedlist::utf8Text(expected);

    const QByteArray text = storedlist::utf8Text(stats.toJson());
    QCOMPARE(text, expectedText);
    // Reading back must give an equal record even if its history was grown from both ends, and
    // writing that record again must give the same bytes.
    const UserStats read = UserStats::fromJson(parseJson(QString::fromUtf8(text)));
    QVERIFY(read == stats);
    QCOMPARE(read.history.toList(), list);
    QCOMPARE(storedlist::utf8Text(read.toJson()), expectedText);
}

void TestDisciplineHistory::statsJsonLiteral() {
    // The totals stay 0 although both entries are successes, so writing does not work them out
    // from the history. Entry 2 precedes entry 1 in the text, as it does in memory.
    const UserStats stats{.tokens = 3, .lastActiveDate = kStart, .history = {entry(2), entry(1)}};
    QCOMPARE(
        storedlist::utf8Text(stats.toJson()),
        QByteArrayLiteral(R"({"tokens":3,"currentStreakDays":0,"bestStreakDays":0,"totalCompleted":0,"totalFailed":0,)"
                          R"("lastActiveDate":"2025-05-02T21:14:03.250","history":[)"
                          R"({"id":"entry-2","orderTitle":"Order 2","category":"General","tier":3,"tokenDelta":25,)"
                          R"("isSuccess":true,"reason":"Completed","timestamp":"2025-05-02T21:14:05.250"},)"
                          R"({"id":"entry-1","orderTitle":"Order 1","category":"General","tier":2,"tokenDelta":25,)"
                          R"("isSuccess":true,"reason":"Completed","timestamp":"2025-05-02T21:14:04.250"}]})"));
}

// Supplies a main() with a core application and no GUI. The .moc include is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDisciplineHistory)
#include "tst_discipline_history.moc"
