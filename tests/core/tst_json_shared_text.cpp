/*
 * Checks that the sharing text readers return what the plain readers return, while equal texts end
 * up in one buffer. A table compares both kinds of reader value by value, including the cases
 * where they must throw. A second test looks at buffer addresses, overfills the pool and reads
 * from another thread; the last sends whole records through toJson and fromJson. Addresses are
 * taken with constData, because the non-const data() would first give a shared QString a buffer of
 * its own.
 */
#include "core/utils/json_read.h"
#include "core/utils/json_shared_text.h"
#include "models/chat_message.h"
#include "models/discipline_log_entry.h"
#include "support/record_time.h"

#include <QTest>
#include <QThread>

#include <optional>
#include <string>

// Texts that recur from record to record are kept once: reading them must
// still give exactly what the plain readers give, on any thread.
class TestJsonSharedText : public QObject {
    Q_OBJECT
private slots:
    void readsAsThePlainReaders_data();
    void readsAsThePlainReaders();
    void recurringTextsShareOneBuffer();
    void recordsReadBackAsWritten();
};

void TestJsonSharedText::readsAsThePlainReaders_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("throws");
    QTest::newRow("text") << QByteArray(R"({"k":"Focus"})") << false;
    QTest::newRow("empty text") << QByteArray(R"({"k":""})") << false;
    QTest::newRow("not ASCII") << QByteArray(R"({"k":"Größe \u00e9 ✓"})") << false;
    QTest::newRow("missing") << QByteArray(R"({"other":"x"})") << false;
    QTest::newRow("null") << QByteArray(R"({"k":null})") << false;
    // One byte over the limit, so this text must read correctly without being shared.
    QTest::newRow("longer than what is shared")
        << (QByteArray(R"({"k":")") + QByteArray(int(jsonread::kSharedTextMaxBytes) + 1, 'a') + QByteArray("\"}"))
        << false;
    QTest::newRow("a number") << QByteArray(R"({"k":3})") << true;
    QTest::newRow("a list") << QByteArray(R"({"k":["a"]})") << true;
}

void TestJsonSharedText::readsAsThePlainReaders() {
    QFETCH(QByteArray, json);
    QFETCH(bool, throws);
    const Json object = Json::parse(json.toStdString());
    const QString fallback = QStringLiteral("General");
    if (throws) {
        QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::sharedText(object, "k", fallback));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, jsonread::optionalSharedText(object, "k"));
        // The comparisons below call the plain readers on the same value, so a row that must throw
        // ends here.
        return;
    }
    // In the "missing" and "null" rows there is no text, so both sides have to agree on the
    // fallback, "General".
    QCOMPARE(jsonread::sharedText(object, "k", fallback), jsonread::text(object, "k", fallback));
    QCOMPARE(jsonread::optionalSharedText(object, "k"), jsonread::optionalText(object, "k"));
    // Asked again, from the memory this time.
    QCOMPARE(jsonread::sharedText(object, "k", fallback), jsonread::text(object, "k", fallback));
}

void TestJsonSharedText::recurringTextsShareOneBuffer() {
    const Json first = Json::parse(R"({"orderTitle":"Plank Hold Challenge","category":"Fitness"})");
    const Json second = Json::parse(R"({"orderTitle":"Plank Hold Challenge","category":"Focus"})");
    const QString a = jsonread::sharedText(first, "orderTitle");
    const QString b = jsonread::sharedText(second, "orderTitle");
    QCOMPARE(a, b);
    // Equal content would not prove sharing. Both strings are still alive, so the same address can
    // only mean the same buffer.
    QCOMPARE(a.constData(), b.constData());
    QVERIFY(jsonread::sharedText(first, "category") != jsonread::sharedText(second, "category"));

    // A change to one copy leaves the other and the next read alone.
    QString changed = a;
    // QString copies its buffer before writing while others refer to it, so the shared text keeps
    // its old content.
    changed.append(QStringLiteral("!"));
    QCOMPARE(jsonread::sharedText(second, "orderTitle"), QStringLiteral("Plank Hold Challenge"));

    // More distinct texts than the memory holds: every one still reads right.
    for (std::size_t i = 0; i < jsonread::kSharedTextPoolSize + 10; ++i) {
        const Json numbered = {{"k", "title " + std::to_string(i)}};
        QCOMPARE(jsonread::sharedText(numbered, "k"), QStringLiteral("title %1").arg(i));
    }
    // The first title must read right whether or not it outlasted the flood of others.
    QCOMPARE(jsonread::sharedText(first, "orderTitle"), QStringLiteral("Plank Hold Challenge"));

    // Another thread has a memory of its own, and its texts are as good here.
    QString fromThread;
    QThread* reader = QThread::create([&] { fromThread = jsonread::sharedText(first, "orderTitle"); });
    reader->start();
    // fromThread is written by the other thread, so it may be read only after wait has reported
    // the end.
    QVERIFY(reader->wait(5000));
    delete reader;
    // Only the content is compared: a thread with its own pool has its own buffer.
    QCOMPARE(fromThread, a);
}

void TestJsonSharedText::recordsReadBackAsWritten() {
    const DisciplineLogEntry entry{.id = QStringLiteral("e1"),
                                   .orderTitle = QStringLiteral("Cold Shower Reset"),
                                   .category = QStringLiteral("Wellness"),
                                   .tier = 3,
                                   .tokenDelta = 20,
                                   .reason = QStringLiteral("Order completed successfully"),
                                   .timestamp = QDateTime(QDate(2025, 6, 1), QTime(7, 40), Qt::LocalTime)};
    const DisciplineLogEntry one = DisciplineLogEntry::fromJson(entry.toJson());
    const DisciplineLogEntry two = DisciplineLogEntry::fromJson(entry.toJson());
    QCOMPARE(one, entry);
    // The two records read back are compared with each other, not with entry, whose texts were
    // never taken from the pool.
    QCOMPARE(one.reason.constData(), two.reason.constData());
    QCOMPARE(one.orderTitle.constData(), two.orderTitle.constData());

    const ChatMessage line{.partnerId = QStringLiteral("partner-1"),
                           .senderId = QStringLiteral("partner-1"),
                           .senderName = QStringLiteral("Sam"),
                           .text = QStringLiteral("Streak still alive!"),
                           .timestamp = QDateTime(QDate(2025, 6, 1), QTime(9, 0), Qt::LocalTime)};
    const ChatMessage read = ChatMessage::fromJson(line.toJson(), recordTime());
    QVERIFY(read.toJson() == line.toJson());
    // Both fields hold "partner-1" under different keys, so sharing goes by the text and not by
    // the field it came from.
    QCOMPARE(read.partnerId.constData(), read.senderId.constData());
}

QTEST_MAIN(TestJsonSharedText)
#include "tst_json_shared_text.moc"
