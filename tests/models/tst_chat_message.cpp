/*
 * Checks how a ChatMessage is written to JSON, read back, copied with changes and recognised as a
 * pack transfer. The reading tests hand fromJson() a fixed current time, so a fallback to it can
 * be compared exactly. One filled message serves both the round trip and the copy test, and small
 * JSON texts cover missing, null, unreadable and wrongly typed values. The tests share only
 * constants and helpers, so they do not depend on each other's order.
 */
#include "core/utils/json_read.h"
#include "models/chat_message.h"

#include <QTest>
#include <QUuid>

namespace {
// Must differ from kWritten: otherwise a timestamp that was lost and replaced by the current time
// would look correctly read.
const QDateTime kNow(QDate(2025, 6, 1), QTime(12, 0, 0, 500), Qt::LocalTime);
const QDateTime kWritten(QDate(2025, 3, 1), QTime(9, 5, 7, 123), Qt::LocalTime);

// Accepts a random (version 4) UUID in lower case without braces: 32 hex digits and 4 hyphens make
// 36 characters. QUuid::fromString() also takes upper case and the 38-character form in braces, so
// the text itself has to be checked as well.
bool isFreshUuid(const QString& text) {
    const QUuid uuid = QUuid::fromString(text);
    return !uuid.isNull() && uuid.version() == QUuid::Random && text == text.toLower() && text.size() == 36;
}

// The optional fields all hold a value here, so the round trip covers them as values; their
// absence is checked separately. The edit time is 60 seconds after the writing time, so swapping
// the two would show.
ChatMessage fullMessage() {
    return ChatMessage{.id = QStringLiteral("m-1"),
                       .partnerId = QStringLiteral("contact-1"),
                       .senderId = QStringLiteral("DEVICE23"),
                       .senderName = QStringLiteral("Sam"),
                       .text = QStringLiteral("Pack for you"),
                       .imageBase64 = QStringLiteral("/9j/4AAQ"),
                       .timestamp = kWritten,
                       .isOutgoing = true,
                       .isRead = true,
                       .isEdited = true,
                       .editedTimestamp = kWritten.addSecs(60),
                       .packType = QStringLiteral("orderPack"),
                       .packData = QStringLiteral("{\"title\":\"Basics\"}"),
                       .packTitle = QStringLiteral("Basics"),
                       .packItemCount = 12,
                       .isEncryptedPack = false};
}
}  // namespace

// QTest finds the private slots through the meta-object and runs them in this order. A slot ending
// in _data is not a test itself: it supplies the rows, and the slot of the same name without the
// ending runs once for each.
class TestChatMessage : public QObject {
    Q_OBJECT
private slots:
    void writesKeysInOrderAndReadsBack();
    void readsDefaultsFromAnEmptyObject();
    void lenientDatesAndTruncatedCount();
    void rejectsWrongKinds_data();
    void rejectsWrongKinds();
    void copyWithKeepsTheRest();
    void packTransfer_data();
    void packTransfer();
};

void TestChatMessage::writesKeysInOrderAndReadsBack() {
    const ChatMessage message = fullMessage();
    const Json json = message.toJson();
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    // The list is compared in sequence, so moving a key in toJson() fails as much as renaming or
    // dropping one.
    QCOMPARE(keys, QStringList({"id", "partnerId", "senderId", "senderName", "text", "imageBase64", "timestamp",
                                "isOutgoing", "isRead", "isEdited", "editedTimestamp", "packType", "packData",
                                "packTitle", "packItemCount", "isEncryptedPack"}));
    // Local time is written with milliseconds and without a zone designator.
    QCOMPARE(json["timestamp"].get<std::string>(), std::string("2025-03-01T09:05:07.123"));
    QCOMPARE(ChatMessage::fromJson(json, kNow), message);

    // Absent optionals travel as null, not as missing keys.
    const Json plain = ChatMessage{.partnerId = "c", .timestamp = kWritten}.toJson();
    // The object is const, so looking up a key cannot insert it. On a non-const Json a missing key
    // would be added as null and these checks would pass for the wrong reason.
    QVERIFY(plain["imageBase64"].is_null());
    QVERIFY(plain["editedTimestamp"].is_null());
    QVERIFY(plain["packItemCount"].is_null());
    // The same 16 keys as in the list above, whether or not the optionals are set.
    QCOMPARE(plain.size(), size_t(16));
}

void TestChatMessage::readsDefaultsFromAnEmptyObject() {
    const ChatMessage message = ChatMessage::fromJson(Json::object(), kNow);
    // The id is generated when absent, so its form is checked rather than a fixed value.
    QVERIFY(isFreshUuid(message.id));
    QCOMPARE(message.partnerId, QString());
    QCOMPARE(message.senderId, QString());
    QCOMPARE(message.senderName, QString());
    QCOMPARE(message.text, QString());
    // An absent optional stays nullopt, unlike the plain text fields above, which become empty
    // strings.
    QCOMPARE(message.imageBase64, std::nullopt);
    QCOMPARE(message.timestamp, kNow);
    QVERIFY(!message.isOutgoing);
    QVERIFY(!message.isRead);
    QVERIFY(!message.isEdited);
    QCOMPARE(message.editedTimestamp, std::nullopt);
    QCOMPARE(message.packType, std::nullopt);
    QCOMPARE(message.packItemCount, std::nullopt);
    QVERIFY(!message.isEncryptedPack);

    // Null is read like a missing key, also for the id.
    const Json nulls = Json::parse(R"({"id":null,"timestamp":null,"text":null,"isRead":null})");
    const ChatMessage fromNulls = ChatMessage::fromJson(nulls, kNow);
    QVERIFY(isFreshUuid(fromNulls.id));
    QCOMPARE(fromNulls.timestamp, kNow);
    QCOMPARE(fromNulls.text, QString());
}

// Text that is no date does not make reading fail: timestamp falls back to the given current time,
// editedTimestamp to no value. A fractional count loses its fraction, so 7.9 gives 7 where
// rounding would give 8.
void TestChatMessage::lenientDatesAndTruncatedCount() {
    const Json json = Json::parse(R"({"timestamp":"yesterday","editedTimestamp":"not a date","packItemCount":7.9,)"
                                  R"("isEdited":true})");
    const ChatMessage message = ChatMessage::fromJson(json, kNow);
    QCOMPARE(message.timestamp, kNow);
    QCOMPARE(message.editedTimestamp, std::nullopt);
    QCOMPARE(message.packItemCount, std::optional<qint64>(7));

    // A time with a zone designator is that instant in local time.
    const Json zoned = Json::parse(R"({"timestamp":"2025-03-01T08:05:07.123Z"})");
    // QDateTime compares instants, so the expected value holds in whichever zone the test runs.
    // Reading 08:05 as local time would fail wherever local time differs from UTC on that date.
    QCOMPARE(ChatMessage::fromJson(zoned, kNow).timestamp,
             QDateTime(QDate(2025, 3, 1), QTime(8, 5, 7, 123), Qt::UTC).toLocalTime());
}

// A wrong JSON kind is an error even where a wrong value is tolerated: the timestamp "yesterday"
// falls back, the number 1700000000 throws. Nor is text converted, so "12" is no count and "yes"
// no flag.
void TestChatMessage::rejectsWrongKinds_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("id number") << R"({"id":5})";
    QTest::newRow("text number") << R"({"text":5})";
    QTest::newRow("partnerId list") << R"({"partnerId":[]})";
    QTest::newRow("timestamp number") << R"({"timestamp":1700000000})";
    QTest::newRow("editedTimestamp flag") << R"({"editedTimestamp":true})";
    QTest::newRow("isRead text") << R"({"isRead":"yes"})";
    QTest::newRow("packItemCount text") << R"({"packItemCount":"12"})";
    QTest::newRow("imageBase64 object") << R"({"imageBase64":{}})";
    QTest::newRow("not an object") << R"(["m"])";
}

void TestChatMessage::rejectsWrongKinds() {
    QFETCH(QString, json);
    // Parsing happens inside the checked expression, so each row must be valid JSON; a syntax
    // error would throw the parser's own exception and fail the row.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, ChatMessage::fromJson(Json::parse(json.toStdString()), kNow));
}

void TestChatMessage::copyWithKeepsTheRest() {
    const ChatMessage message = fullMessage();
    // The full message has isRead true, so this also checks that a given false counts as a change
    // and is not taken for a field left out.
    const ChatMessage edited = message.copyWith({.text = QStringLiteral("New"), .isRead = false});
    QCOMPARE(edited.text, QStringLiteral("New"));
    QVERIFY(!edited.isRead);
    // Built from the original with just the two changes, so the comparison catches any other field
    // that copyWith() alters or loses.
    ChatMessage expected = message;
    expected.text = QStringLiteral("New");
    expected.isRead = false;
    QCOMPARE(edited, expected);
    QCOMPARE(message.copyWith({}), message);
}

// The "-" is needed because a QString column has no separate state for an absent optional, and the
// empty string is a case of its own: data that is present but empty makes no pack.
void TestChatMessage::packTransfer_data() {
    QTest::addColumn<QString>("packType");  // "-" for none
    QTest::addColumn<QString>("packData");  // "-" for none
    QTest::addColumn<bool>("isPack");
    QTest::newRow("type and data") << "questPack"
                                   << "{}" << true;
    QTest::newRow("empty data") << "questPack"
                                << "" << false;
    QTest::newRow("no data") << "orderPack"
                             << "-" << false;
    QTest::newRow("no type") << "-"
                             << "{}" << false;
}

void TestChatMessage::packTransfer() {
    QFETCH(QString, packType);
    QFETCH(QString, packData);
    QFETCH(bool, isPack);
    ChatMessage message;
    // With "-" the field keeps its default, nullopt. Nothing else is set on the message, so type
    // and data alone must decide the answer.
    if (packType != "-")
        message.packType = packType;
    if (packData != "-")
        message.packData = packData;
    QCOMPARE(message.isPackTransfer(), isPack);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestChatMessage)
#include "tst_chat_message.moc"
