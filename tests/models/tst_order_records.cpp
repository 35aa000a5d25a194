/*
 * Pins down how OrderItem, ActiveOrder and OrderPack are read from JSON, written back and copied,
 * and what their time calculations and display texts give. The reading tests hand a small JSON
 * text to fromJson and check either the fields or the JsonReadError it throws. Missing or null
 * keys take defaults, some values are mended on the way in, and wrong kinds fail unless the field
 * is a lenient one. Calculations that depend on the time get a fixed moment as an argument, while
 * defaults taken from the clock are checked against a range. Larger cases start from the complete
 * records in fullrecords.
 */
#include "core/utils/json_read.h"
#include "full_records.h"
#include "models/active_order.h"
#include "models/order_item.h"
#include "models/order_pack.h"
#include "support/record_time.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Decodes the literal as UTF-8, because parseJson takes a QString.
Json json(const char* text) { return parseJson(QString::fromUtf8(text)); }

// Demands a text under the key: at() throws on a missing key and get<std::string>() throws on null
// or a number, so a wrong record cannot pass as an empty string.
QString textAt(const Json& object, const char* key) {
    return QString::fromStdString(object.at(key).get<std::string>());
}

// Lists the keys in the order in which the object holds them. It must not sort, because keyOrder
// compares the sequence and not just the set.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Accepts only the lower-case form without braces. The third group must start with the version
// digit 4 and the fourth with 8, 9, a or b, the variant bits of a random UUID.
bool isUuidV4(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

// A fixed "now" for the calculations that take the time as an argument, so their results do not
// depend on when the tests run.
const QDateTime kNow(QDate(2025, 6, 14), QTime(12, 0, 0), Qt::LocalTime);

}  // namespace

// The class has no fields, so the tests share no state and each can be run alone.
class TestOrderRecords : public QObject {
    Q_OBJECT
private slots:
    void enumerationNamesInDeclaredOrder();
    void orderItemDefaultsOfEmptyObject();
    void durationTypeNames_data();
    void durationTypeNames();
    void actionSecondsFromMinutes_data();
    void actionSecondsFromMinutes();
    void fractionalNumbersTruncate();
    void wrongKindsFail_data();
    void wrongKindsFail();
    void lenientEnumerations();
    void nullTakesDefault();
    void equipmentTrimmedAndTagsAsText();
    void activeOrderDefaults();
    void activeOrderNeedsOrderObject_data();
    void activeOrderNeedsOrderObject();
    void malformedDatesFail_data();
    void malformedDatesFail();
    void fullRecordsKeepTheirValues();
    void readingMendsConstructedValues();
    void keyOrder_data();
    void keyOrder();
    void secondsText_data();
    void secondsText();
    void minutesText_data();
    void minutesText();
    void timingText_data();
    void timingText();
    void remainingSeconds_data();
    void remainingSeconds();
    void deadlineProgress_data();
    void deadlineProgress();
    void returnedToQueue();
    void returnedAfterDeadlineHasNoTimeLeft();
    void activeOrderCopyWith();
    void orderItemAndPackCopies();
};

void TestOrderRecords::enumerationNamesInDeclaredOrder() {
    const QStringList statuses{"pending", "active", "paused", "underReview", "completed", "failed", "cancelled"};
    for (int i = 0; i < statuses.size(); ++i) {
        // The cast works only while the enumerators count up from 0 without gaps in this order, so
        // inserting or moving one makes this test fail.
        const auto value = static_cast<OrderStatus>(i);
        QCOMPARE(valueName(value), statuses[i]);
        QCOMPARE(orderStatusFromName(statuses[i]), value);
    }
    const QStringList durations{"instant", "actionTimer", "deadlineCountdown", "actionWithDeadline", "dailyWindow"};
    // Only the writing direction is checked here. Duration names are read through
    // OrderItem::fromJson, whose fallback durationTypeNames covers.
    for (int i = 0; i < durations.size(); ++i)
        QCOMPARE(valueName(static_cast<DurationType>(i)), durations[i]);
    const QStringList verifications{"honorCheck", "noteProof", "photoProof", "timerOnly"};
    for (int i = 0; i < verifications.size(); ++i) {
        QCOMPARE(valueName(static_cast<VerificationType>(i)), verifications[i]);
        QCOMPARE(verificationTypeFromName(verifications[i]), static_cast<VerificationType>(i));
    }
    // The lookups are exact about case and report an unknown or empty name as nullopt. A default
    // appears only when a whole record is read, as in lenientEnumerations.
    QCOMPARE(orderStatusFromName("Active"), std::nullopt);
    QCOMPARE(verificationTypeFromName(""), std::nullopt);
}

void TestOrderRecords::orderItemDefaultsOfEmptyObject() {
    // No key of an item is required, so an empty object reads without an error.
    const OrderItem item = OrderItem::fromJson(Json::object());
    QCOMPARE(item.title, "Untitled Task");
    QCOMPARE(item.description, "");
    QCOMPARE(item.category, "General");
    QCOMPARE(item.tier, 1);
    QCOMPARE(item.durationType, DurationType::instant);
    QCOMPARE(item.actionDurationSeconds, 0);
    QCOMPARE(item.durationMinutes, 0);
    QCOMPARE(item.cooldownHours, 0);
    QCOMPARE(item.verificationType, VerificationType::honorCheck);
    QCOMPARE(item.rewardTokens, 10);
    QCOMPARE(item.penaltyTokens, 20);
    QCOMPARE(item.isMandatory, false);
    QCOMPARE(item.allowRandomDraw, true);
    QVERIFY(item.tags.isEmpty());
    QVERIFY(item.requiredEquipment.isEmpty());
    // A missing id is made up afresh, so reading the same object twice gives two items with
    // different ids. Code that needs a lasting identity must keep the first result.
    QVERIFY2(isUuidV4(item.id), qPrintable(item.id));
    QVERIFY(OrderItem::fromJson(Json::object()).id != item.id);
    // A present empty id is an id, not a missing one.
    QCOMPARE(OrderItem::fromJson(json(R"({"id": ""})")).id, "");
}

void TestOrderRecords::durationTypeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<DurationType>("expected");
    QTest::newRow("instant") << "instant" << DurationType::instant;
    QTest::newRow("actionTimer") << "actionTimer" << DurationType::actionTimer;
    QTest::newRow("deadlineCountdown") << "deadlineCountdown" << DurationType::deadlineCountdown;
    QTest::newRow("actionWithDeadline") << "actionWithDeadline" << DurationType::actionWithDeadline;
    QTest::newRow("dailyWindow") << "dailyWindow" << DurationType::dailyWindow;
    // This name is accepted on reading only. valueName gives deadlineCountdown for the same value,
    // so the record carries the other name once it is written again.
    QTest::newRow("legacy timedCountdown") << "timedCountdown" << DurationType::deadlineCountdown;
    // A name in other case counts as unknown, and an unknown name gives instant instead of an
    // error.
    QTest::newRow("case matters") << "TimedCountdown" << DurationType::instant;
    QTest::newRow("unknown") << "hourglass" << DurationType::instant;
}

void TestOrderRecords::durationTypeNames() {
    QFETCH(QString, name);
    QFETCH(DurationType, expected);
    // The minutes show that falling back to instant does not drop the other timing values.
    Json object = json(R"({"durationMinutes": 30})");
    object["durationType"] = name.toStdString();
    const OrderItem item = OrderItem::fromJson(object);
    QCOMPARE(item.durationType, expected);
    QCOMPARE(item.durationMinutes, 30);
}

void TestOrderRecords::actionSecondsFromMinutes_data() {
    QTest::addColumn<QString>("text");
    // Qt Test requires each cell to have exactly the type of its column, hence the qint64 casts in
    // the rows.
    QTest::addColumn<qint64>("seconds");
    // No action length is given, so it is worked out as 5 * 60 = 300 seconds.
    QTest::newRow("timer given in minutes")
        << R"({"durationType": "actionTimer", "durationMinutes": 5})" << qint64(300);
    // A stored 0 counts as no length given, so the minutes are used here too.
    QTest::newRow("zero seconds given")
        << R"({"durationType": "actionTimer", "durationMinutes": 5, "actionDurationSeconds": 0})" << qint64(300);
    QTest::newRow("seconds win")
        << R"({"durationType": "actionTimer", "durationMinutes": 5, "actionDurationSeconds": 90})" << qint64(90);
    QTest::newRow("no minutes") << R"({"durationType": "actionTimer"})" << qint64(0);
    // Only actionTimer takes its length from the minutes. With actionWithDeadline they measure the
    // window, as timingText shows, so the action length stays 0.
    QTest::newRow("only for action timers")
        << R"({"durationType": "actionWithDeadline", "durationMinutes": 5})" << qint64(0);
    // Negative minutes give no length at all, not -300 seconds.
    QTest::newRow("negative minutes") << R"({"durationType": "actionTimer", "durationMinutes": -5})" << qint64(0);
    // Both steps have to saturate, turning 1e300 into an integer and multiplying it by 60. If
    // either wrapped round, the length would be wrong and perhaps negative.
    QTest::newRow("absurd minutes saturate")
        << R"({"durationType": "actionTimer", "durationMinutes": 1e300})" << std::numeric_limits<qint64>::max();
}

void TestOrderRecords::actionSecondsFromMinutes() {
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    const Json object = parseJson(text);
    QCOMPARE(OrderItem::fromJson(object).actionDurationSeconds, seconds);
    // An active order without its own remaining seconds starts from the mended length.
    Json active = Json::object();
    // The order must be mended before its length is taken over. Otherwise 5 minutes would give 300
    // seconds in the order but 0 remaining in the active order.
    active["order"] = object;
    QCOMPARE(ActiveOrder::fromJson(active).actionSecondsRemaining, seconds);
}

void TestOrderRecords::fractionalNumbersTruncate() {
    // Fractions are cut towards zero, so -3.5 becomes -3 and not -4, and 2.999 becomes 2. A number
    // in exponent form such as 1e3 is accepted for a whole-number field.
    const OrderItem item = OrderItem::fromJson(
        json(R"({"rewardTokens": 12.9, "penaltyTokens": -3.5, "tier": 2.999, "cooldownHours": 1e3})"));
    QCOMPARE(item.rewardTokens, 12);
    QCOMPARE(item.penaltyTokens, -3);
    QCOMPARE(item.tier, 2);
    QCOMPARE(item.cooldownHours, 1000);
    // Far out of range saturates rather than wrapping round.
    QCOMPARE(OrderItem::fromJson(json(R"({"rewardTokens": 1e300})")).rewardTokens, std::numeric_limits<qint64>::max());
}

void TestOrderRecords::wrongKindsFail_data() {
    // Names the reader that wrongKindsFail calls: item, active, or pack for the rest.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("tier as text") << "item"
                                  << R"({"tier": "3"})";
    QTest::newRow("title as number") << "item"
                                     << R"({"title": 5})";
    QTest::newRow("id as number") << "item"
                                  << R"({"id": 5})";
    // Unlike an unknown name, which gives instant, a durationType that is not text at all is an
    // error.
    QTest::newRow("durationType as number") << "item"
                                            << R"({"durationType": 1})";
    QTest::newRow("seconds as text") << "item"
                                     << R"({"actionDurationSeconds": "60"})";
    // Flags need real JSON booleans. Neither 1 nor the text "true" is converted.
    QTest::newRow("flag as number") << "item"
                                    << R"({"isMandatory": 1})";
    QTest::newRow("flag as text") << "item"
                                  << R"({"allowRandomDraw": "true"})";
    // The value must be a list, though its elements may be of other kinds, as
    // equipmentTrimmedAndTagsAsText shows.
    QTest::newRow("tags as text") << "item"
                                  << R"({"tags": "a,b"})";
    QTest::newRow("equipment as object") << "item"
                                         << R"({"requiredEquipment": {}})";
    QTest::newRow("item not an object") << "item"
                                        << R"(["title"])";
    QTest::newRow("order as list") << "active"
                                   << R"({"order": []})";
    // An error inside the nested order is not replaced by a default. It fails the active order as
    // a whole.
    QTest::newRow("nested wrong kind") << "active"
                                       << R"({"order": {"rewardTokens": "10"}})";
    QTest::newRow("time spent as text") << "active"
                                        << R"({"order": {}, "timeSpentSeconds": "5"})";
    QTest::newRow("proof as number") << "active"
                                     << R"({"order": {}, "submissionProof": 1})";
    QTest::newRow("date as number") << "active"
                                    << R"({"order": {}, "assignedAt": 1700000000})";
    QTest::newRow("orders as object") << "pack"
                                      << R"({"orders": {}})";
    // The first entry is readable by itself, but one bad entry fails the whole pack and is not
    // skipped.
    QTest::newRow("order entry not an object") << "pack"
                                               << R"({"orders": [{}, "x"]})";
    QTest::newRow("pack enabled as text") << "pack"
                                          << R"({"isEnabled": "yes"})";
}

void TestOrderRecords::wrongKindsFail() {
    QFETCH(QString, record);
    QFETCH(QString, text);
    const Json object = parseJson(text);
    // An exception of an unrelated type fails the test as well, so the readers must report these
    // cases as JsonReadError.
    if (record == "item")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, OrderItem::fromJson(object));
    else if (record == "active")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveOrder::fromJson(object));
    else
        QVERIFY_THROWS_EXCEPTION(JsonReadError, OrderPack::fromJson(object));
}

void TestOrderRecords::lenientEnumerations() {
    // A number is not taken as an index: 2 would have been photoProof, yet the result is
    // honorCheck. The wrong kind is forgiven here, while durationType rejects it.
    QCOMPARE(OrderItem::fromJson(json(R"({"verificationType": 2})")).verificationType, VerificationType::honorCheck);
    QCOMPARE(OrderItem::fromJson(json(R"({"verificationType": "PhotoProof"})")).verificationType,
             VerificationType::honorCheck);
    QCOMPARE(OrderItem::fromJson(json(R"({"verificationType": "timerOnly"})")).verificationType,
             VerificationType::timerOnly);
    QCOMPARE(ActiveOrder::fromJson(json(R"({"order": {}, "status": "done"})")).status, OrderStatus::active);
    QCOMPARE(ActiveOrder::fromJson(json(R"({"order": {}, "status": 4})")).status, OrderStatus::active);
    QCOMPARE(ActiveOrder::fromJson(json(R"({"order": {}, "status": "cancelled"})")).status, OrderStatus::cancelled);
}

void TestOrderRecords::nullTakesDefault() {
    // A null is treated like a missing key, even for durationType, where a number would fail.
    const OrderItem item = OrderItem::fromJson(json(
        R"({"title": null, "tier": null, "durationType": null, "rewardTokens": null, "allowRandomDraw": null, "tags": null})"));
    QCOMPARE(item.title, "Untitled Task");
    QCOMPARE(item.tier, 1);
    QCOMPARE(item.durationType, DurationType::instant);
    QCOMPARE(item.rewardTokens, 10);
    QCOMPARE(item.allowRandomDraw, true);
    QVERIFY(item.tags.isEmpty());
    const ActiveOrder active = ActiveOrder::fromJson(json(R"({"order": {}, "expiresAt": null, "directorNote": null})"));
    QCOMPARE(active.expiresAt, std::nullopt);
    QCOMPARE(active.directorNote, std::nullopt);
    // The order is the exception: it has no default, so null fails just as a missing order does.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveOrder::fromJson(json(R"({"order": null})")));
}

void TestOrderRecords::equipmentTrimmedAndTagsAsText() {
    // Equipment is trimmed first and then dropped if nothing is left, so "" and three blanks both
    // vanish. Elements that are not text are turned into text: 5 becomes "5" and true becomes
    // "true".
    const OrderItem item = OrderItem::fromJson(
        json(R"({"requiredEquipment": ["  Leather Cuffs \t", "", "   ", 5], "tags": [7, "x", true]})"));
    // The parentheses are needed because the preprocessor would otherwise split the macro's
    // argument at the comma inside the braces.
    QCOMPARE(item.requiredEquipment, (QStringList{"Leather Cuffs", "5"}));
    QCOMPARE(item.tags, (QStringList{"7", "x", "true"}));
}

void TestOrderRecords::activeOrderDefaults() {
    // A missing assignedAt takes the current time, which cannot be known exactly. Clock readings
    // before and after the call give the range it must lie in.
    const QDateTime before = QDateTime::currentDateTime();
    const ActiveOrder active = ActiveOrder::fromJson(
        json(R"({"order": {"durationType": "actionWithDeadline", "actionDurationSeconds": 120}})"));
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(isUuidV4(active.id));
    QVERIFY(active.assignedAt >= before && active.assignedAt <= after);
    QCOMPARE(active.expiresAt, std::nullopt);
    QCOMPARE(active.completedAt, std::nullopt);
    QCOMPARE(active.status, OrderStatus::active);
    QCOMPARE(active.timeSpentSeconds, 0);
    // Taken over from the length of the order, as no remaining time is given. This holds for
    // actionWithDeadline too, not only for plain timers.
    QCOMPARE(active.actionSecondsRemaining, 120);
    QCOMPARE(active.isActionTimerRunning, false);
    QCOMPARE(active.isActionTimerFinished, false);
    QCOMPARE(active.submissionProof, std::nullopt);
    QCOMPARE(active.proofImageBase64, std::nullopt);
    QCOMPARE(active.directorNote, std::nullopt);
    QCOMPARE(active.assignedByDirector, false);
    QCOMPARE(active.assignedByPartnerCode, std::nullopt);
    QCOMPARE(active.assignedByPartnerId, std::nullopt);
    QCOMPARE(active.assignedByPartnerName, std::nullopt);

    const OrderPack pack = OrderPack::fromJson(Json::object());
    QVERIFY(isUuidV4(pack.id));
    QCOMPARE(pack.title, "Untitled Pack");
    QCOMPARE(pack.description, "");
    QCOMPARE(pack.author, "Anonymous");
    QCOMPARE(pack.version, "1.0.0");
    // Only the lower limit can be checked, because after was read before this pack was.
    QVERIFY(pack.createdAt >= before);
    QCOMPARE(pack.isEnabled, true);
    QVERIFY(pack.tags.isEmpty());
    QVERIFY(pack.orders.isEmpty());
}

void TestOrderRecords::activeOrderNeedsOrderObject_data() {
    QTest::addColumn<QString>("text");
    // The other keys are well formed, so it is the absent order alone that makes the reading fail.
    QTest::newRow("missing") << R"({"id": "a", "status": "active"})";
    QTest::newRow("null") << R"({"order": null})";
    QTest::newRow("text") << R"({"order": "Kneel"})";
    // This text is valid JSON, a bare string, so the failure has to come from fromJson and not
    // from the parser.
    QTest::newRow("not an object at all") << R"("order")";
}

void TestOrderRecords::activeOrderNeedsOrderObject() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveOrder::fromJson(parseJson(text)));
}

void TestOrderRecords::malformedDatesFail_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("expiresAt") << "active"
                               << R"({"order": {}, "expiresAt": "soon"})";
    // The shape is right but February has no 30th, so the calendar is checked too and the day is
    // not carried over into March.
    QTest::newRow("assignedAt") << "active"
                                << R"({"order": {}, "assignedAt": "2025-02-30T10:00:00.000"})";
    // An empty text is not the same as null: null leaves an optional date unset, while this fails.
    QTest::newRow("completedAt") << "active"
                                 << R"({"order": {}, "completedAt": ""})";
    QTest::newRow("createdAt") << "pack"
                               << R"({"createdAt": "last week"})";
    // The date at the front would be valid alone. The whole text has to match, so a leading part
    // that fits is not enough.
    QTest::newRow("createdAt with trailing text") << "pack"
                                                  << R"({"createdAt": "2025-01-01T00:00:00.000abc"})";
}

void TestOrderRecords::malformedDatesFail() {
    QFETCH(QString, record);
    QFETCH(QString, text);
    if (record == "active")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveOrder::fromJson(parseJson(text)));
    else
        QVERIFY_THROWS_EXCEPTION(JsonReadError, OrderPack::fromJson(parseJson(text)));
}

// Their round trips are in the round-trip table (tst_record_round_trips).
void TestOrderRecords::fullRecordsKeepTheirValues() {
    const ActiveOrder first = ActiveOrder::fromJson(json(fullrecords::kActiveOrder));
    // Fraction digits beyond milliseconds are truncated, not rounded.
    QCOMPARE(first.assignedAt, QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 123), Qt::LocalTime));
    QCOMPARE(first.status, OrderStatus::underReview);
    QCOMPARE(first.order.verificationType, VerificationType::photoProof);
    QCOMPARE(first.assignedByPartnerName, "Sir");
    // Written as local time with three fraction digits and no offset, so digits beyond the
    // milliseconds are gone after one reading and writing.
    QCOMPARE(textAt(first.toJson(), "assignedAt"), "2025-03-01T09:05:07.123");

    const OrderPack pack = OrderPack::fromJson(fullrecords::orderPackJson());
    QCOMPARE(pack.orders.size(), 2);
    // At the last millisecond of a year, rounding up or shifting the time zone would change the
    // year as well.
    QCOMPARE(textAt(pack.toJson(), "createdAt"), "2024-12-31T23:59:59.999");
}

void TestOrderRecords::readingMendsConstructedValues() {
    // Only where the reading rules mend values does a constructed record change.
    OrderItem mended{.title = "Stand",
                     .description = "Still",
                     .tier = 2,
                     .verificationType = VerificationType::noteProof,
                     .rewardTokens = 5};
    mended.durationType = DurationType::actionTimer;
    mended.durationMinutes = 2;
    mended.requiredEquipment = {" Rope ", " "};
    // The length was left at 0 and is written that way, so reading works it out as 2 * 60 = 120
    // seconds. " Rope " loses its blanks, and the entry that is only a blank disappears.
    const OrderItem reread = OrderItem::fromJson(mended.toJson());
    QCOMPARE(reread.actionDurationSeconds, 120);
    QCOMPARE(reread.requiredEquipment, QStringList{"Rope"});
    // Starts as a copy of the constructed record, so the final comparison also proves that reading
    // changed no field besides these two.
    OrderItem expected = mended;
    expected.actionDurationSeconds = 120;
    expected.requiredEquipment = {"Rope"};
    QCOMPARE(reread, expected);
}

void TestOrderRecords::keyOrder_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("OrderItem") << "item"
                               << QStringList{"id",
                                              "title",
                                              "description",
                                              "category",
                                              "tier",
                                              "durationType",
                                              "actionDurationSeconds",
                                              "durationMinutes",
                                              "cooldownHours",
                                              "verificationType",
                                              "rewardTokens",
                                              "penaltyTokens",
                                              "isMandatory",
                                              "allowRandomDraw",
                                              "tags",
                                              "requiredEquipment"};
    QTest::newRow("ActiveOrder") << "active"
                                 << QStringList{"id",
                                                "order",
                                                "assignedAt",
                                                "expiresAt",
                                                "completedAt",
                                                "status",
                                                "timeSpentSeconds",
                                                "actionSecondsRemaining",
                                                "isActionTimerRunning",
                                                "isActionTimerFinished",
                                                "submissionProof",
                                                "proofImageBase64",
                                                "directorNote",
                                                "assignedByDirector",
                                                "assignedByPartnerCode",
                                                "assignedByPartnerId",
                                                "assignedByPartnerName"};
    QTest::newRow("OrderPack") << "pack" << QStringList{"id",        "title",     "description", "author", "version",
                                                        "createdAt", "isEnabled", "tags",        "orders"};
}

void TestOrderRecords::keyOrder() {
    QFETCH(QString, record);
    QFETCH(QStringList, keys);
    // Keys with empty optional values stay present (as null).
    const OrderItem item{.title = "T", .description = "D"};
    // The records are built with few fields set. An unset optional that was left out instead of
    // written as null would shorten the list of keys.
    Json written;
    if (record == "item")
        written = item.toJson();
    else if (record == "active")
        written = ActiveOrder{.order = item}.toJson();
    else
        written =
            OrderPack{.title = "P", .description = "D", .author = "A", .createdAt = recordTime(), .orders = {item}}
                .toJson();
    QCOMPARE(keysOf(written), keys);
}

void TestOrderRecords::secondsText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "0s";
    // Zero and negative lengths both give "0s", so a timer that ran over does not show a minus
    // sign.
    QTest::newRow("negative") << qint64(-5) << "0s";
    QTest::newRow("seconds only") << qint64(45) << "45s";
    QTest::newRow("one second") << qint64(1) << "1s";
    QTest::newRow("a minute") << qint64(60) << "1m";
    QTest::newRow("minute and seconds") << qint64(90) << "1m 30s";
    QTest::newRow("just under an hour") << qint64(3599) << "59m 59s";
    // Parts that are zero at the end are left out, so an hour is "1h" and not "1h 0m 0s".
    QTest::newRow("an hour") << qint64(3600) << "1h";
    QTest::newRow("hour and minute") << qint64(3660) << "1h 1m";
    // 3605 = 3600 + 5. The zero minutes stay because seconds follow them, unlike in the row for a
    // full hour.
    QTest::newRow("zero minutes kept") << qint64(3605) << "1h 0m 5s";
    QTest::newRow("all three") << qint64(7322) << "2h 2m 2s";
    // Hours are the largest unit, so they run on past a day instead of turning into days.
    QTest::newRow("a day") << qint64(86400) << "24h";
}

void TestOrderRecords::secondsText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(OrderItem::formatSecondsHuman(seconds), text);
}

void TestOrderRecords::minutesText_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("text");
    // With nothing to show the unit is minutes, where formatSecondsHuman gives "0s".
    QTest::newRow("none") << qint64(0) << "0m";
    QTest::newRow("negative") << qint64(-1) << "0m";
    QTest::newRow("minutes only") << qint64(45) << "45m";
    QTest::newRow("an hour") << qint64(60) << "1h";
    QTest::newRow("hour and a half") << qint64(90) << "1h 30m";
    QTest::newRow("a day") << qint64(1440) << "24h";
    // 1441 = 24 * 60 + 1. The hours are not folded into days here either.
    QTest::newRow("just over a day") << qint64(1441) << "24h 1m";
}

void TestOrderRecords::minutesText() {
    QFETCH(qint64, minutes);
    QFETCH(QString, text);
    QCOMPARE(OrderItem::formatMinutesHuman(minutes), text);
}

void TestOrderRecords::timingText_data() {
    QTest::addColumn<DurationType>("type");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("text");
    // Each row but the last carries both 300 seconds and 90 minutes, so the text reveals which of
    // the two values a type uses. Instant uses neither.
    QTest::newRow("instant") << DurationType::instant << qint64(300) << qint64(90) << "Instant";
    QTest::newRow("action") << DurationType::actionTimer << qint64(300) << qint64(90) << "5m Action";
    QTest::newRow("deadline") << DurationType::deadlineCountdown << qint64(300) << qint64(90) << "1h 30m Deadline";
    // The only type that shows both: the seconds as the action and the minutes as the window
    // around it.
    QTest::newRow("action with deadline")
        << DurationType::actionWithDeadline << qint64(300) << qint64(90) << "5m Action (1h 30m Window)";
    QTest::newRow("daily window") << DurationType::dailyWindow << qint64(300) << qint64(90) << "Daily Window";
    // An action without a length still gets its text, with the "0s" that formatSecondsHuman gives
    // for zero.
    QTest::newRow("empty action") << DurationType::actionTimer << qint64(0) << qint64(0) << "0s Action";
}

void TestOrderRecords::timingText() {
    QFETCH(DurationType, type);
    QFETCH(qint64, seconds);
    QFETCH(qint64, minutes);
    QFETCH(QString, text);
    const OrderItem item{.durationType = type, .actionDurationSeconds = seconds, .durationMinutes = minutes};
    QCOMPARE(item.formattedTiming(), text);
}

void TestOrderRecords::remainingSeconds_data() {
    QTest::addColumn<qint64>("expiresInMs");
    QTest::addColumn<qint64>("remaining");
    QTest::newRow("whole seconds") << qint64(90'000) << qint64(90);
    // Part of a second does not count: 90,999 ms give 90 seconds. For the same reason 999 ms
    // already read as 0 before the deadline has passed.
    QTest::newRow("fraction truncated") << qint64(90'999) << qint64(90);
    QTest::newRow("less than a second") << qint64(999) << qint64(0);
    // After the deadline the result stays at 0 and does not turn negative, however long ago it
    // was.
    QTest::newRow("just passed") << qint64(-1) << qint64(0);
    QTest::newRow("long passed") << qint64(-3'600'000) << qint64(0);
}

void TestOrderRecords::remainingSeconds() {
    QFETCH(qint64, expiresInMs);
    QFETCH(qint64, remaining);
    const ActiveOrder active{.order = {}, .assignedAt = kNow, .expiresAt = kNow.addMSecs(expiresInMs)};
    QCOMPARE(active.remainingSeconds(kNow), remaining);
    // Without a deadline the result is 0 too, so a caller must look at expiresAt to tell an open
    // order from one whose time is up.
    const ActiveOrder open{.order = {}, .assignedAt = kNow};
    QCOMPARE(open.remainingSeconds(kNow), 0);
}

void TestOrderRecords::deadlineProgress_data() {
    QTest::addColumn<qint64>("durationMinutes");
    QTest::addColumn<qint64>("expiresInSeconds");  // -1000000 for no deadline
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<double>("progress");
    // Marks a row without a deadline, since the column holds a plain number. deadlineProgress
    // compares with the same value, so both must change together.
    const qint64 none = -1'000'000;
    // With zero minutes there is no window to divide by, so only the status decides: 1.0 when
    // completed, otherwise 0.0. The duration type is deadlineCountdown in every row, so it is the
    // zero that counts.
    QTest::newRow("daily window while active") << qint64(0) << qint64(3600) << OrderStatus::active << 0.0;
    QTest::newRow("daily window completed") << qint64(0) << qint64(3600) << OrderStatus::completed << 1.0;
    // A missing deadline is handled in the same way, even with minutes given. Failed is not
    // completed and therefore gives 0.0.
    QTest::newRow("no deadline failed") << qint64(10) << none << OrderStatus::failed << 0.0;
    QTest::newRow("no deadline completed") << qint64(10) << none << OrderStatus::completed << 1.0;
    // Ten minutes are 600 seconds. With 300 of them left, half of the window is used up.
    QTest::newRow("half of ten minutes") << qint64(10) << qint64(300) << OrderStatus::active << 0.5;
    QTest::newRow("just assigned") << qint64(10) << qint64(600) << OrderStatus::active << 0.0;
    // The result is held between 0 and 1. Past the deadline it stays at 1.0, and in the next row
    // 1200 seconds left of 600 would give -1 but count as 0.0.
    QTest::newRow("deadline passed") << qint64(10) << qint64(-60) << OrderStatus::active << 1.0;
    QTest::newRow("deadline beyond the window") << qint64(10) << qint64(1200) << OrderStatus::active << 0.0;
}

void TestOrderRecords::deadlineProgress() {
    QFETCH(qint64, durationMinutes);
    QFETCH(qint64, expiresInSeconds);
    QFETCH(OrderStatus, status);
    QFETCH(double, progress);
    ActiveOrder active{.order = {.durationType = DurationType::deadlineCountdown, .durationMinutes = durationMinutes},
                       .assignedAt = kNow,
                       .status = status};
    // expiresAt stays unset for the marker value, which is how the rows without a deadline come
    // about.
    if (expiresInSeconds != -1'000'000)
        active.expiresAt = kNow.addSecs(expiresInSeconds);
    QCOMPARE(active.deadlineProgressPercentage(kNow), progress);
}

void TestOrderRecords::returnedToQueue() {
    const ActiveOrder reviewed = ActiveOrder::fromJson(json(fullrecords::kActiveOrder));
    const ActiveOrder returned = reviewed.returnedToQueue("Try again, slower");
    // Identity, order, both dates, the time already spent and the sender's details must survive,
    // so the returned order is still recognised as the same one.
    QCOMPARE(returned.id, reviewed.id);
    QCOMPARE(returned.order, reviewed.order);
    QCOMPARE(returned.assignedAt, reviewed.assignedAt);
    QCOMPARE(returned.expiresAt, reviewed.expiresAt);
    QCOMPARE(returned.timeSpentSeconds, reviewed.timeSpentSeconds);
    QCOMPARE(returned.assignedByDirector, true);
    QCOMPARE(returned.assignedByPartnerCode, reviewed.assignedByPartnerCode);
    QCOMPARE(returned.assignedByPartnerId, reviewed.assignedByPartnerId);
    QCOMPARE(returned.assignedByPartnerName, reviewed.assignedByPartnerName);
    // From here on come the fields that are reset: status and timer start over and the proof is
    // dropped, while the note of the reviewer is the one new value.
    QCOMPARE(returned.status, OrderStatus::active);
    QCOMPARE(returned.actionSecondsRemaining, 600);
    QCOMPARE(returned.isActionTimerRunning, false);
    QCOMPARE(returned.isActionTimerFinished, false);
    QCOMPARE(returned.completedAt, std::nullopt);
    QCOMPARE(returned.submissionProof, std::nullopt);
    QCOMPARE(returned.proofImageBase64, std::nullopt);
    QCOMPARE(returned.directorNote, "Try again, slower");
    // The cleared fields travel as null, so a partner reading them clears them too.
    const Json written = returned.toJson();
    QVERIFY(written["submissionProof"].is_null());
    QVERIFY(written["completedAt"].is_null());
    // Reading the nulls must leave the fields unset again, or the returned order would not equal
    // its own copy after a trip through JSON.
    QCOMPARE(ActiveOrder::fromJson(written), returned);
}

void TestOrderRecords::returnedAfterDeadlineHasNoTimeLeft() {
    // The window ran from 900 to 300 seconds before kNow, which is 600 seconds and so matches the
    // ten minutes of the order.
    const ActiveOrder late{.order = {.durationType = DurationType::deadlineCountdown, .durationMinutes = 10},
                           .assignedAt = kNow.addSecs(-900),
                           .expiresAt = kNow.addSecs(-300),
                           .status = OrderStatus::underReview,
                           .submissionProof = "done"};
    const ActiveOrder returned = late.returnedToQueue("Redo");
    QCOMPARE(returned.status, OrderStatus::active);
    // The deadline is not extended by the return. The order is active again, yet it has 0 seconds
    // left and full progress from the start.
    QCOMPARE(returned.expiresAt, late.expiresAt);
    QCOMPARE(returned.remainingSeconds(kNow), 0);
    QCOMPARE(returned.deadlineProgressPercentage(kNow), 1.0);
}

void TestOrderRecords::activeOrderCopyWith() {
    const ActiveOrder original = ActiveOrder::fromJson(json(fullrecords::kActiveOrder));
    // An empty set of changes means that every field is kept, so the copy equals its source.
    QCOMPARE(original.copyWith({}), original);

    // Only the fields named here are changed. Designated initialisers must follow the order in
    // which the fields are declared, so a new one has to be put in its proper place.
    const ActiveOrder changed = original.copyWith({.status = OrderStatus::completed,
                                                   .completedAt = kNow,
                                                   .timeSpentSeconds = 700,
                                                   .isActionTimerRunning = false,
                                                   .directorNote = "Well done",
                                                   .assignedByPartnerName = "Ma'am"});
    QCOMPARE(changed.status, OrderStatus::completed);
    QCOMPARE(changed.completedAt, kNow);
    QCOMPARE(changed.timeSpentSeconds, 700);
    QCOMPARE(changed.isActionTimerRunning, false);
    QCOMPARE(changed.directorNote, "Well done");
    QCOMPARE(changed.assignedByPartnerName, "Ma'am");
    // Untouched fields stay, and so do the four that copyWith never changes.
    QCOMPARE(changed.id, original.id);
    QCOMPARE(changed.order, original.order);
    QCOMPARE(changed.assignedAt, original.assignedAt);
    QCOMPARE(changed.expiresAt, original.expiresAt);
    QCOMPARE(changed.actionSecondsRemaining, original.actionSecondsRemaining);
    QCOMPARE(changed.isActionTimerFinished, true);
    QCOMPARE(changed.submissionProof, original.submissionProof);
    QCOMPARE(changed.proofImageBase64, original.proofImageBase64);
    QCOMPARE(changed.assignedByDirector, true);
    QCOMPARE(changed.assignedByPartnerCode, original.assignedByPartnerCode);
    QCOMPARE(changed.assignedByPartnerId, original.assignedByPartnerId);
    // The copy is a record of its own, so the source keeps its old status.
    QCOMPARE(original.status, OrderStatus::underReview);
}

void TestOrderRecords::orderItemAndPackCopies() {
    // operator[] refers into the temporary Json object, which lives until the end of this
    // statement. fromJson finishes before that, but keeping the reference for later would not
    // work.
    const OrderItem item = OrderItem::fromJson(json(fullrecords::kActiveOrder)["order"]);
    const OrderItem drawable = item.copyWith(true);
    QCOMPARE(drawable.allowRandomDraw, true);
    // Changing a plain copy by hand and comparing whole records proves that copyWith touched
    // nothing besides this flag.
    OrderItem expected = item;
    expected.allowRandomDraw = true;
    QCOMPARE(drawable, expected);
    // Without an argument the flag keeps its value and is not reset to the default of true.
    QCOMPARE(item.copyWith(), item);

    const OrderPack pack{
        .title = "P", .description = "D", .author = "A", .createdAt = recordTime(), .tags = {"t"}, .orders = {item}};
    // An explicit false is a value, not the absence of one. If it were taken as "not given", the
    // pack would stay enabled.
    const OrderPack disabled = pack.copyWith({.isEnabled = false});
    QCOMPARE(disabled.isEnabled, false);
    QCOMPARE(disabled.orders, pack.orders);
    QCOMPARE(disabled.id, pack.id);
    QCOMPARE(disabled.createdAt, pack.createdAt);

    // The given list replaces the old one and is not added to it, so the pack ends up with two
    // orders and not three.
    OrderPack refilled = pack.copyWith({.orders = QList<OrderItem>{item, drawable}});
    QCOMPARE(refilled.orders.size(), 2);
    QCOMPARE(refilled.isEnabled, true);
    // The copy's lists are its own.
    refilled.tags.append("more");
    // Qt's lists may share their data after a copy and separate on the first write, so the two
    // changes here must not reach the lists of pack.
    refilled.orders.removeFirst();
    QCOMPARE(pack.tags, QStringList{"t"});
    QCOMPARE(pack.orders.size(), 1);
}

// This macro defines main(), so these tests need a program of their own, separate from the other
// test class.
QTEST_GUILESS_MAIN(TestOrderRecords)
#include "tst_order_records.moc"
