// What a partner, a file or a relay can hand this device that no real record
// holds: values nested or widened far beyond any record, counters at the
// 64-bit limit, dates beyond the years the written form can hold.

#include "core/notifications/notification_service.h"
#include "core/security/encryption_helper.h"
#include "core/utils/bounded_json.h"
#include "core/utils/json_read.h"
#include "link/partner_service.h"
#include "link/relay_event_reader.h"
#include "link/sync_messages_fixture.h"
#include "link/sync_service.h"
#include "models/order_pack.h"
#include "models/partner_contact.h"
#include "models/sync_message.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <QCoro/QCoroTask>

#include <ctime>
#include <limits>
#include <string>

namespace {

std::string nested(char open, char close, int depth, const std::string& inner = {}) {
    return std::string(static_cast<size_t>(depth), open) + inner + std::string(static_cast<size_t>(depth), close);
}

std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "1";
    text += std::string(static_cast<size_t>(depth), '}');
    return text;
}

std::string wideObject(int keys) {
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        if (i)
            text += ',';
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

QString qtext(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

class TestUntrustedInput : public QObject {
    Q_OBJECT
private slots:
    void deepValuesAreRefused_data();
    void deepValuesAreRefused();
    void depthAtTheLimitIsRead();
    void wideObjectsCostLittle();
    void keysKeepTheirOrder();
    void envelopesAndEventsRefuseDeepText();
    void farDatesReadBack_data();
    void farDatesReadBack();
    void unreadCountsSaturate();
    void stepIndexAtTheLimit();
};

void TestUntrustedInput::deepValuesAreRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("lists 20000 deep") << qtext(nested('[', ']', 20000));
    QTest::newRow("objects 20000 deep") << qtext(nestedObjects(20000));
    QTest::newRow("unterminated lists 200000 deep") << qtext(std::string(200000, '['));
    QTest::newRow("envelope payload 20000 deep")
        << qtext("{\"type\":\"chatMessage\",\"payload\":{\"tags\":" + nested('[', ']', 20000) + "}}");
    QTest::newRow("pack tags 20000 deep") << qtext("{\"id\":\"p\",\"tags\":[" + nested('[', ']', 20000) + "]}");
}

void TestUntrustedInput::deepValuesAreRefused() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, parseJson(text));
}

void TestUntrustedInput::depthAtTheLimitIsRead() {
    const boundedjson::Limits limits;
    const int depth = static_cast<int>(limits.maxDepth);
    const Json deepest = parseJson(qtext(nested('[', ']', depth)));
    QVERIFY(deepest.is_array());
    QVERIFY_THROWS_EXCEPTION(JsonReadError, parseJson(qtext(nested('[', ']', depth + 1))));

    // What the records do with such a value (copy it, dump it as a loose tag) stays bounded.
    const Json pack = parseJson(qtext("{\"tags\":[\"plain\",3," + nested('[', ']', depth - 3) + "]}"));
    const QStringList tags = jsonread::textListLoose(pack, "tags");
    QCOMPARE(tags.size(), 3);
    QCOMPARE(tags.at(0), QStringLiteral("plain"));
    QCOMPARE(tags.at(1), QStringLiteral("3"));
    const Json copy = pack;
    QVERIFY(copy == pack);
}

void TestUntrustedInput::wideObjectsCostLittle() {
    const std::size_t limit = boundedjson::Limits{}.maxObjectKeys;
    QElapsedTimer timer;
    timer.start();
    const Json widest = parseJson(qtext(wideObject(static_cast<int>(limit))));
    QCOMPARE(widest.size(), limit);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, parseJson(qtext(wideObject(20000))));
    // Appending keys without searching: both take milliseconds, where the
    // order-keeping object's own parse takes seconds.
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
}

void TestUntrustedInput::keysKeepTheirOrder() {
    const Json value = parseJson(QStringLiteral(R"({"z":1,"a":{"y":[1,{"b":null}],"c":"x"},"m":true,"z":2})"));
    QCOMPARE(QString::fromStdString(value.dump()),
             QStringLiteral(R"({"z":2,"a":{"y":[1,{"b":null}],"c":"x"},"m":true})"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, parseJson(QStringLiteral("{\"a\":1} trailing")));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, parseJson(QStringLiteral("")));
    QVERIFY(parseJson(QStringLiteral("  7 ")) == Json(7));
}

void TestUntrustedInput::envelopesAndEventsRefuseDeepText() {
    // A relay event and an encryption envelope holding a deep value are refused like any other text.
    const std::string deep = nested('[', ']', 20000);
    QCOMPARE(RelayEventReader::readEvent(qtext("{\"event\":\"message\",\"x\":" + deep + ",\"message\":\"m\"}")).kind,
             RelayEventReader::Event::Kind::ignored);
    const QByteArray envelope = QByteArray::fromStdString("{\"iv\":\"AAAA\",\"x\":" + deep + ",\"data\":\"AAAA\"}");
    QVERIFY_THROWS_EXCEPTION(EncryptionError,
                             EncryptionHelper::decryptString(QString::fromLatin1(envelope.toBase64()), "secret"));
    // An envelope whose payload is deep is no message at all.
    const QString sealed = EncryptionHelper::encryptString(
        qtext("{\"id\":\"x\",\"type\":\"chatMessage\",\"payload\":{\"t\":" + deep + "}}"), "secret");
    const QString opened = EncryptionHelper::decryptString(sealed, "secret");
    QVERIFY_THROWS_EXCEPTION(JsonReadError, SyncMessage::fromJson(parseJson(opened), recordTime()));
}

void TestUntrustedInput::farDatesReadBack_data() {
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("past 9999 in local time") << "9999-12-31T23:00:00-14:00" << last;
    QTest::newRow("before year 1 in local time") << "0001-01-01T00:00:00Z" << first;
    QTest::newRow("last written form") << "9999-12-31T23:59:59.999" << last;
    QTest::newRow("ordinary") << "2025-03-01T09:05:07.123+00:00"
                              << QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 123), Qt::UTC).toLocalTime();
}

void TestUntrustedInput::farDatesReadBack() {
    QFETCH(QString, createdAt);
    QFETCH(QDateTime, expected);
    // A partner's pack, stored as it was read, and read again after a restart.
    const Json received = parseJson(QStringLiteral(R"({"id":"far","title":"Far","createdAt":")") + createdAt +
                                    QStringLiteral(R"(","orders":[]})"));
    const OrderPack pack = OrderPack::fromJson(received);
    QCOMPARE(pack.createdAt, expected);
    const QString stored = dumpJson(pack.toJson());
    const OrderPack reread = OrderPack::fromJson(parseJson(stored));
    QCOMPARE(reread.createdAt, pack.createdAt);
    QCOMPARE(dumpJson(reread.toJson()), stored);
    // A date computed past the range is written within it, too.
    const Json written = jsonwrite::date(QDateTime(QDate(20000, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(QString::fromStdString(written.get<std::string>()), QStringLiteral("9999-12-31T23:59:59.999"));
}

void TestUntrustedInput::unreadCountsSaturate() {
    auto store = SqlitePreferencesStore::openInMemory();
    const QString limit = QString::number(std::numeric_limits<qint64>::max());
    store->setString(QString::fromLatin1(PartnerService::kContactsKey),
                     QStringLiteral(R"([{"id":"a","pairingCode":"AAAA-AAAA","unreadCount":)") + limit +
                         QStringLiteral(R"(},{"id":"b","pairingCode":"BBBB-BBBB","unreadCount":)") + limit +
                         QStringLiteral(R"(},{"id":"c","pairingCode":"CCCC-CCCC","unreadCount":-5}])"));
    PartnerService partners(store.get());
    partners.init();
    QCOMPARE(partners.contacts().size(), 3);
    partners.incrementUnread("a");
    partners.incrementUnread("c");
    const qint64 a = partners.findContactById("a")->unreadCount;
    QVERIFY2(a > 1000, qPrintable(QString::number(a)));
    QCOMPARE(partners.findContactById("c")->unreadCount, 1);
    QVERIFY(partners.totalUnreadCount() > 1000);
    // And the count stored from there reads back, still far from the limit.
    PartnerService again(store.get());
    again.init();
    QVERIFY(again.findContactById("a")->unreadCount > 1000);
    QVERIFY(again.findContactById("a")->unreadCount <= a);
}

void TestUntrustedInput::stepIndexAtTheLimit() {
    using namespace syncmessages;
    TestRelay relay;
    QVERIFY(relay.start());
    LinkEffects effects;
    LinkStack stack(relay.host(), ConnectionRole::director);
    QVERIFY(stack.start());
    const PartnerContact player = addContact(stack, "pet", "PETC-0001", "Pet");
    handle(stack,
           envelope(SyncMessageType::questStepCompleted, Json{{"questTitle", "Q"},
                                                              {"stepIndex", std::numeric_limits<qint64>::max()},
                                                              {"stepTitle", "S"},
                                                              {"totalSteps", 3},
                                                              {"senderCode", "PETC-0001"},
                                                              {"senderName", "Pet"}}),
           openedBy(player));
    QCOMPARE(effects.toasts().size(), 1);
    QVERIFY2(effects.toasts().first().body.contains(QStringLiteral("(Step 9223372036854775807/3: S)")),
             qPrintable(effects.toasts().first().body));
}

int main(int argc, char** argv) {
    // West of Greenwich, where year 1 at midnight UTC is still the year before.
    qputenv("TZ", "America/New_York");
    tzset();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestUntrustedInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_untrusted_input.moc"
