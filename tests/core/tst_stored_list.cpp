// Stored lists read from the store's UTF-8 text entry by entry: what is taken,
// what is dropped, and the raw copy kept aside before the next save replaces it.

#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "platform/sqlite_preferences_store.h"

#include <QTest>

namespace {

// One key serves every test; each test, and each data row, opens its own store, so nothing carries
// over.
const QString kKey = QStringLiteral("some_list");

// The entry reader handed to storedlist: an entry is reduced to its id. An id that is not text, as
// in {"id":5}, is expected to drop the entry, not to yield the default.
QString readId(const Json& json) { return jsonread::text(json, "id", QString()); }

}  // namespace

// Two kinds of loss are kept apart: single entries that cannot be read are dropped and counted,
// while text that is no complete list is unreadable as a whole. Either one leaves a copy of the
// stored text under a second key.
class TestStoredList : public QObject {
    Q_OBJECT
private slots:
    void readsWhatItCan_data();
    void readsWhatItCan();
    void missingOrOtherKindIsNotPresent();
    void anEarlierCopyIsKeptBesideALaterOne();
    void aPendingSaveIsWhatIsRead();
};

void TestStoredList::readsWhatItCan_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("whole list") << R"([{"id":"a"},{"id":"b"},{"id":"c"}])" << QStringList{"a", "b", "c"} << 0 << false;
    QTest::newRow("empty list") << "[]" << QStringList{} << 0 << false;
    // The moon lies outside the 16-bit range, taking two QChars and four UTF-8 bytes, so a slip in
    // the conversion would show here.
    QTest::newRow("text beyond Latin-1") << QStringLiteral(R"([{"id":"Zoë ✓ 🌙"}])")
                                         << QStringList{QStringLiteral("Zoë ✓ 🌙")} << 0 << false;
    // Of five entries the number, the object with a numeric id and the bare string are dropped,
    // which makes 3; a and d keep their order.
    QTest::newRow("entries of the wrong kind dropped")
        << R"([{"id":"a"},3,{"id":5},"x",{"id":"d"}])" << QStringList{"a", "d"} << 3 << false;
    QTest::newRow("every entry dropped") << R"([1,2])" << QStringList{} << 2 << false;
    QTest::newRow("an object, not a list") << R"({"id":"a"})" << QStringList{} << 0 << true;
    // The two complete entries are not handed out: a list that breaks off counts as unreadable,
    // with no entries and a dropped count of 0.
    QTest::newRow("breaks off after entries") << R"([{"id":"a"},{"id":"b"},{"id")" << QStringList{} << 0 << true;
    QTest::newRow("not JSON") << "hello" << QStringList{} << 0 << true;
    // The 100 brackets are balanced, so only the depth of nesting makes this text unreadable.
    QTest::newRow("nested too deep") << QString(100, QLatin1Char('[')) + QString(100, QLatin1Char(']')) << QStringList{}
                                     << 0 << true;
}

void TestStoredList::readsWhatItCan() {
    QFETCH(QString, stored);
    QFETCH(QStringList, entries);
    QFETCH(int, dropped);
    QFETCH(bool, unreadable);
    auto store = SqlitePreferencesStore::openInMemory();
    store->setString(kKey, stored);

    const StoredList<QString> read = storedlist::read<QString>(*store, kKey, readId);
    // True even for unreadable text: it says that text was stored, not that it could be used.
    QVERIFY(read.present);
    QCOMPARE(read.entries, entries);
    QCOMPARE(read.droppedEntries, qsizetype(dropped));
    QCOMPARE(read.unreadable, unreadable);
    // An empty list is not a loss: [] gives false, while [1,2] gives true because entries were
    // there and none survived.
    QCOMPARE(read.nothingReadable(), unreadable || (entries.isEmpty() && dropped > 0));
    // Whatever was left out, the text as stored is kept aside, character for character.
    const std::optional<QString> copy = store->getString(storedlist::unreadableKey(kKey));
    // A list read in full leaves no copy, so finding one means that something was left out.
    if (unreadable || dropped > 0)
        QCOMPARE(copy, std::optional<QString>(stored));
    else
        QVERIFY(!copy);

    // The text handed in directly reads the same.
    const StoredList<QString> parsed = storedlist::parse<QString>(stored, readId);
    QCOMPARE(parsed.entries, read.entries);
    QCOMPARE(parsed.droppedEntries, read.droppedEntries);
    QCOMPARE(parsed.unreadable, read.unreadable);
}

// Three cases in turn under one key: nothing stored, an empty text and an integer. None counts as
// a list, and none leaves a copy, since there is no list text to keep.
void TestStoredList::missingOrOtherKindIsNotPresent() {
    auto store = SqlitePreferencesStore::openInMemory();
    QVERIFY(!storedlist::read<QString>(*store, kKey, readId).present);
    store->setString(kKey, QString());
    QVERIFY(!storedlist::read<QString>(*store, kKey, readId).present);
    store->setInt(kKey, 7);
    QVERIFY(!storedlist::read<QString>(*store, kKey, readId).present);
    QVERIFY(!store->contains(storedlist::unreadableKey(kKey)));
}

void TestStoredList::anEarlierCopyIsKeptBesideALaterOne() {
    auto store = SqlitePreferencesStore::openInMemory();
    store->setString(kKey, QStringLiteral("[1"));
    // Read for its side effect: the broken text is copied aside before the next setString
    // overwrites it.
    storedlist::read<QString>(*store, kKey, readId);
    store->setString(kKey, QStringLiteral("[2"));
    storedlist::read<QString>(*store, kKey, readId);
    // The newest copy takes the main key and the one before it moves to the key ending in _2, so
    // the second loss does not erase the first.
    QCOMPARE(store->getString(storedlist::unreadableKey(kKey)), std::optional<QString>(QStringLiteral("[2")));
    QCOMPARE(store->getString(storedlist::unreadableKey(kKey) + QStringLiteral("_2")),
             std::optional<QString>(QStringLiteral("[1")));
}

// A save still on its way to the disk is the value.
void TestStoredList::aPendingSaveIsWhatIsRead() {
    auto store = SqlitePreferencesStore::openInMemory();
    store->setString(kKey, QStringLiteral(R"([{"id":"old"}])"));
    store->setString(kKey, QStringLiteral(R"([{"id":"new"},{"id":"newer"}])"));
    // Read straight after two saves: the later one must win even if neither has been written yet.
    QCOMPARE(storedlist::read<QString>(*store, kKey, readId).entries, (QStringList{"new", "newer"}));
    // Once the queue is empty the answer must be the same, so the writes have to land in the order
    // they were made.
    store->waitForQueuedWrites();
    QCOMPARE(storedlist::read<QString>(*store, kKey, readId).entries, (QStringList{"new", "newer"}));
}

QTEST_MAIN(TestStoredList)
#include "tst_stored_list.moc"
