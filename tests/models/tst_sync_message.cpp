#include "core/utils/json_read.h"
#include "models/sync_message.h"

#include <QTest>
#include <QUuid>

namespace {
const QDateTime kNow(QDate(2025, 6, 1), QTime(12, 0, 0, 500), Qt::LocalTime);

bool isFreshUuid(const QString& text) {
    const QUuid uuid = QUuid::fromString(text);
    return !uuid.isNull() && uuid.version() == QUuid::Random && text == text.toLower() && text.size() == 36;
}
}  // namespace

class TestSyncMessage : public QObject {
    Q_OBJECT
private slots:
    void typeNamesInDeclaredOrder();
    void readsEnvelope_data();
    void readsEnvelope();
    void onlyAPongTypeTakesEveryDefault();
    void rejectsWrongKinds_data();
    void rejectsWrongKinds();
    void writesSixKeysInOrderWithNullTarget();
    void timestampForms_data();
    void timestampForms();
    void encodeIsCompactAndReadsBack();
};

void TestSyncMessage::typeNamesInDeclaredOrder() {
    const QStringList expected = {"ping",
                                  "pong",
                                  "pairingRequest",
                                  "pairingAccept",
                                  "pairingDecline",
                                  "dispatchOrder",
                                  "dispatchOrderAck",
                                  "orderStatusUpdate",
                                  "submitProof",
                                  "approveProof",
                                  "rejectProof",
                                  "adjustTokens",
                                  "syncPacks",
                                  "requestState",
                                  "sendState",
                                  "chatMessage",
                                  "chatEditMessage",
                                  "chatDeleteMessage",
                                  "chatReadReceipt",
                                  "partnerProfile",
                                  "dispatchQuest",
                                  "questStepCompleted",
                                  "questCompleted",
                                  "identityMigrated",
                                  "identityMigratedAck",
                                  "approveRedemption",
                                  "rejectRedemption"};
    QCOMPARE(expected.size(), kSyncMessageTypeCount);
    for (int i = 0; i < kSyncMessageTypeCount; ++i) {
        const auto type = static_cast<SyncMessageType>(i);
        QCOMPARE(syncMessageTypeName(type), expected.at(i));
        QCOMPARE(syncMessageTypeFromName(expected.at(i)), std::optional<SyncMessageType>(type));
    }
    QCOMPARE(syncMessageTypeText(SyncMessageType::dispatchOrder), QStringLiteral("SyncMessageType.dispatchOrder"));
    QCOMPARE(syncMessageTypeFromName(QStringLiteral("Ping")), std::nullopt);

    QVERIFY(travelsUnencrypted(SyncMessageType::pairingRequest));
    QVERIFY(travelsUnencrypted(SyncMessageType::pairingAccept));
    QVERIFY(travelsUnencrypted(SyncMessageType::pairingDecline));
    QVERIFY(!travelsUnencrypted(SyncMessageType::ping));
    QVERIFY(!travelsUnencrypted(SyncMessageType::identityMigrated));
}

void TestSyncMessage::readsEnvelope_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<QString>("targetId");  // "-" for none
    QTest::addColumn<QString>("payload");   // compact JSON of the payload read

    const int ping = int(SyncMessageType::ping);
    const QString base = QStringLiteral(R"("id":"m1","senderId":"DEV12345","timestamp":"2025-03-01T09:05:07.123")");
    auto with = [&base](const char* more) { return QStringLiteral("{") + base + QString::fromUtf8(more) + "}"; };

    QTest::newRow("known type") << with(R"(,"type":"dispatchOrder","payload":{"a":1})")
                                << int(SyncMessageType::dispatchOrder) << "DEV12345"
                                << "-"
                                << R"({"a":1})";
    QTest::newRow("last type") << with(R"(,"type":"identityMigratedAck")") << int(SyncMessageType::identityMigratedAck)
                               << "DEV12345"
                               << "-"
                               << "{}";
    QTest::newRow("no type") << with("") << ping << "DEV12345"
                             << "-"
                             << "{}";
    QTest::newRow("null type") << with(R"(,"type":null)") << ping << "DEV12345"
                               << "-"
                               << "{}";
    QTest::newRow("other case") << with(R"(,"type":"Ping")") << ping << "DEV12345"
                                << "-"
                                << "{}";
    QTest::newRow("unknown name") << with(R"(,"type":"launchRocket")") << ping << "DEV12345"
                                  << "-"
                                  << "{}";
    QTest::newRow("type not text") << with(R"(,"type":5)") << ping << "DEV12345"
                                   << "-"
                                   << "{}";
    QTest::newRow("target text") << with(R"(,"type":"chatMessage","targetId":"c-7")")
                                 << int(SyncMessageType::chatMessage) << "DEV12345"
                                 << "c-7"
                                 << "{}";
    QTest::newRow("target null") << with(R"(,"type":"chatMessage","targetId":null)")
                                 << int(SyncMessageType::chatMessage) << "DEV12345"
                                 << "-"
                                 << "{}";
    QTest::newRow("payload list") << with(R"(,"type":"pong","payload":[1,2])") << int(SyncMessageType::pong)
                                  << "DEV12345"
                                  << "-"
                                  << "{}";
    QTest::newRow("payload text") << with(R"(,"type":"pong","payload":"x")") << int(SyncMessageType::pong) << "DEV12345"
                                  << "-"
                                  << "{}";
    QTest::newRow("payload null") << with(R"(,"type":"pong","payload":null)") << int(SyncMessageType::pong)
                                  << "DEV12345"
                                  << "-"
                                  << "{}";
    QTest::newRow("payload nested kept in order")
        << with(R"(,"type":"sendState","payload":{"z":{"b":[1,"é"],"a":null},"a":true})")
        << int(SyncMessageType::sendState) << "DEV12345"
        << "-"
        << R"({"z":{"b":[1,"é"],"a":null},"a":true})";
    QTest::newRow("sender null") << R"({"id":"m1","type":"pong","senderId":null})" << int(SyncMessageType::pong)
                                 << "unknown"
                                 << "-"
                                 << "{}";
}

void TestSyncMessage::readsEnvelope() {
    QFETCH(QString, json);
    QFETCH(int, type);
    QFETCH(QString, senderId);
    QFETCH(QString, targetId);
    QFETCH(QString, payload);

    const SyncMessage message = SyncMessage::fromJson(parseJson(json), kNow);
    QCOMPARE(message.id, QStringLiteral("m1"));
    QCOMPARE(int(message.type), type);
    QCOMPARE(message.senderId, senderId);
    QCOMPARE(message.targetId, targetId == QLatin1String("-") ? std::nullopt : std::optional<QString>(targetId));
    QCOMPARE(dumpJson(message.payload), payload);
}

void TestSyncMessage::onlyAPongTypeTakesEveryDefault() {
    const Json json = parseJson(QStringLiteral(R"({"type":"pong"})"));
    const SyncMessage first = SyncMessage::fromJson(json, kNow);
    const SyncMessage second = SyncMessage::fromJson(json, kNow);
    QCOMPARE(first.type, SyncMessageType::pong);
    QVERIFY2(isFreshUuid(first.id), qPrintable(first.id));
    QVERIFY2(first.id != second.id, "an envelope without an id must never look like a repeat");
    QCOMPARE(first.senderId, QStringLiteral("unknown"));
    QCOMPARE(first.targetId, std::nullopt);
    QCOMPARE(first.timestamp, kNow);
    QVERIFY(first.payload.is_object() && first.payload.empty());
}

void TestSyncMessage::rejectsWrongKinds_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("id number") << R"({"id":7,"type":"ping"})";
    QTest::newRow("id object") << R"({"id":{},"type":"ping"})";
    QTest::newRow("sender number") << R"({"type":"ping","senderId":42})";
    QTest::newRow("target number") << R"({"type":"ping","targetId":3})";
    QTest::newRow("target list") << R"({"type":"ping","targetId":["a"]})";
    QTest::newRow("timestamp number") << R"({"type":"ping","timestamp":1735689612})";
    QTest::newRow("timestamp malformed") << R"({"type":"ping","timestamp":"yesterday"})";
    QTest::newRow("timestamp impossible date") << R"({"type":"ping","timestamp":"2025-02-30T10:00:00.000"})";
    QTest::newRow("not an object") << R"([{"type":"ping"}])";
    QTest::newRow("text") << R"("ping")";
}

void TestSyncMessage::rejectsWrongKinds() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, SyncMessage::fromJson(parseJson(json), kNow));
}

void TestSyncMessage::writesSixKeysInOrderWithNullTarget() {
    SyncMessage message{.type = SyncMessageType::requestState,
                        .senderId = QStringLiteral("DEV12345"),
                        .timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 123), Qt::LocalTime)};
    message.payload["b"] = 1;
    message.payload["a"] = "x";

    const Json json = message.toJson();
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    QCOMPARE(keys, (QStringList{"id", "type", "senderId", "targetId", "timestamp", "payload"}));
    QVERIFY(json.at("targetId").is_null());
    QVERIFY(json.at("type") == Json("requestState"));
    const QString payload = QStringLiteral(R"({"b":1,"a":"x"})");
    QCOMPARE(dumpJson(json.at("payload")), payload);
    QVERIFY(isFreshUuid(message.id));

    message.targetId = QStringLiteral("contact-1");
    QVERIFY(message.toJson().at("targetId") == Json("contact-1"));
}

void TestSyncMessage::timestampForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<QString>("written");
    const QDate day(2025, 3, 1);
    QTest::newRow("whole second") << "2025-03-01T09:05:07.000" << QDateTime(day, QTime(9, 5, 7), Qt::LocalTime)
                                  << "2025-03-01T09:05:07.000";
    QTest::newRow("milliseconds") << "2025-03-01T09:05:07.123" << QDateTime(day, QTime(9, 5, 7, 123), Qt::LocalTime)
                                  << "2025-03-01T09:05:07.123";
    // Sub-millisecond digits are read; the clock keeps milliseconds.
    QTest::newRow("microseconds") << "2025-03-01T09:05:07.123456" << QDateTime(day, QTime(9, 5, 7, 123), Qt::LocalTime)
                                  << "2025-03-01T09:05:07.123";
    const QDateTime utc(day, QTime(9, 5, 7, 250), Qt::UTC);
    QTest::newRow("zone designator") << "2025-03-01T09:05:07.250Z" << utc.toLocalTime()
                                     << utc.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void TestSyncMessage::timestampForms() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QFETCH(QString, written);
    Json json = Json::object();
    json["type"] = "ping";
    json["timestamp"] = text.toStdString();
    const SyncMessage message = SyncMessage::fromJson(json, kNow);
    QCOMPARE(message.timestamp, expected);
    QCOMPARE(QString::fromStdString(message.toJson().at("timestamp").get<std::string>()), written);
}

void TestSyncMessage::encodeIsCompactAndReadsBack() {
    SyncMessage message{.id = QStringLiteral("7d1c1f0e-3a52-4a5e-9a57-3f1f8a3c6b11"),
                        .type = SyncMessageType::chatMessage,
                        .senderId = QStringLiteral("DEV12345"),
                        .targetId = QStringLiteral("c-1"),
                        .timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 123), Qt::LocalTime)};
    message.payload["text"] = "Hallo Grüße 🙂 \"quoted\"\nnext";
    message.payload["n"] = 3;

    const QString text = message.encode();
    const QString expected =
        QStringLiteral(R"({"id":"7d1c1f0e-3a52-4a5e-9a57-3f1f8a3c6b11","type":"chatMessage",)"
                       R"("senderId":"DEV12345","targetId":"c-1","timestamp":"2025-03-01T09:05:07.123",)"
                       R"("payload":{"text":"Hallo Grüße 🙂 \"quoted\"\nnext","n":3}})");
    QCOMPARE(text, expected);
    QCOMPARE(SyncMessage::fromJson(parseJson(text), kNow), message);
    // The byte form and the form that moves the payload out say the same.
    QCOMPARE(message.encodeUtf8(), expected.toUtf8());
    SyncMessage moved = message;
    QCOMPARE(dumpJson(std::move(moved).toJson()), expected);
}

QTEST_GUILESS_MAIN(TestSyncMessage)
#include "tst_sync_message.moc"
