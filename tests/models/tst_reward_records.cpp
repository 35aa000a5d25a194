/*
 * Checks how reward items, reward packs and redemptions are read from JSON, written back and
 * copied. Missing fields take defaults and an unknown redemption status is tolerated, while values
 * of the wrong kind, unreadable dates and a redemption without a reward object must throw
 * JsonReadError. The slots share no state: each builds its records from JSON text or initializers,
 * and a slot with a _data partner runs once for each row that the partner adds. Copies are checked
 * for leaving the original record and its lists unchanged.
 */
#include "core/utils/json_read.h"
#include "full_records.h"
#include "models/active_redemption.h"
#include "models/reward_item.h"
#include "models/reward_pack.h"
#include "support/record_time.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Takes plain literals such as the raw strings below; the data-driven slots already hold a QString
// and call parseJson themselves.
Json json(const char* text) { return parseJson(QString::fromUtf8(text)); }

// Gives the keys in the object's own iteration order, unsorted, so that keyOrder can compare the
// order in which toJson wrote them.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Accepts only the lower-case form without braces: the third group must start with 4, the version,
// and the fourth with 8, 9, a or b, the variant. The braced text that QUuid::toString() gives by
// default does not match.
bool isUuidV4(const QString& text) {
    // Static, so the pattern is built once and shared by all calls.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

}  // namespace

class TestRewardRecords : public QObject {
    Q_OBJECT
private slots:
    void statusNames();
    void rewardItemDefaultsOfEmptyObject();
    void costsTruncate_data();
    void costsTruncate();
    void wrongKindsFail_data();
    void wrongKindsFail();
    void packDates();
    void packDefaultsAndLooseTags();
    void redemptionStatus_data();
    void redemptionStatus();
    void redemptionNeedsRewardObject_data();
    void redemptionNeedsRewardObject();
    void unresolvedRedemptionWritesNull();
    void fullRecordsKeepTheirValues();
    void keyOrder();
    void redemptionCopyWith();
    void packCopyWithOwnLists();
};

// The cast of the index ties each name to its place in the enumeration: 0 is pending, 3 is
// rejected. Reordering the enumerators breaks this slot even if every name still maps both ways.
void TestRewardRecords::statusNames() {
    const QStringList names{"pending", "approved", "claimed", "rejected"};
    for (int i = 0; i < names.size(); ++i) {
        const auto value = static_cast<RedemptionStatus>(i);
        QCOMPARE(valueName(value), names[i]);
        QCOMPARE(redemptionStatusFromName(names[i]), value);
    }
    // displayText puts the type name in front, where valueName gives the bare word that is stored.
    QCOMPARE(displayText(RedemptionStatus::pending), "RedemptionStatus.pending");
    // Names are matched with their case. An unknown one gives nullopt, and the fallback is left to
    // the reader of the record; see redemptionStatus.
    QCOMPARE(redemptionStatusFromName("Pending"), std::nullopt);
}

void TestRewardRecords::rewardItemDefaultsOfEmptyObject() {
    const RewardItem item = RewardItem::fromJson(Json::object());
    QCOMPARE(item.title, "Untitled Reward");
    QCOMPARE(item.description, "");
    QCOMPARE(item.cost, 50);
    QCOMPARE(item.category, "Privilege");
    QCOMPARE(item.requiresDirectorApproval, false);
    QCOMPARE(item.isEnabled, true);
    // No id was stored, so the reader has to have generated this one.
    QVERIFY(isUuidV4(item.id));
    // Without a stored id every reading invents a new one.
    QVERIFY(RewardItem::fromJson(Json::object()).id != item.id);
}

// Fractions are cut towards zero, so -3.5 gives -3 and not -4, and a negative cost is kept rather
// than raised to zero.
void TestRewardRecords::costsTruncate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cost");
    QTest::newRow("fraction") << R"({"cost": 12.9})" << qint64(12);
    QTest::newRow("negative fraction") << R"({"cost": -3.5})" << qint64(-3);
    QTest::newRow("whole") << R"({"cost": 75})" << qint64(75);
    // Null counts as a missing cost: the result is the default 50, not 0.
    QTest::newRow("null") << R"({"cost": null})" << qint64(50);
}

void TestRewardRecords::costsTruncate() {
    QFETCH(QString, text);
    QFETCH(qint64, cost);
    QCOMPARE(RewardItem::fromJson(parseJson(text)).cost, cost);
}

// The first column picks the reader and must be one of the names that wrongKindsFail branches on.
// Every text is well-formed JSON with one value of the wrong kind, so that value alone has to
// cause the failure.
void TestRewardRecords::wrongKindsFail_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("cost as text") << "item"
                                  << R"({"cost": "50"})";
    QTest::newRow("title as number") << "item"
                                     << R"({"title": 1})";
    QTest::newRow("approval as text") << "item"
                                      << R"({"requiresDirectorApproval": "false"})";
    // 0 is not taken for false; a flag must be a JSON boolean.
    QTest::newRow("enabled as number") << "item"
                                       << R"({"isEnabled": 0})";
    QTest::newRow("id as number") << "item"
                                  << R"({"id": 12})";
    QTest::newRow("pack tags as text") << "pack"
                                       << R"({"tags": "a"})";
    QTest::newRow("pack rewards as object") << "pack"
                                            << R"({"rewards": {}})";
    QTest::newRow("pack reward entry as text") << "pack"
                                               << R"({"rewards": ["Break"]})";
    // The error comes from reading the nested reward and has to pass out through the pack's reader
    // instead of the entry being skipped.
    QTest::newRow("pack nested wrong kind") << "pack"
                                            << R"({"rewards": [{"cost": "5"}]})";
    QTest::newRow("pack author as number") << "pack"
                                           << R"({"author": 5})";
    // The redemption rows carry an empty reward because a missing one throws by itself, and the
    // row would then pass without its note or date being looked at.
    QTest::newRow("redemption note as number") << "redemption"
                                               << R"({"reward": {}, "note": 5})";
    QTest::newRow("redemption date as number") << "redemption"
                                               << R"({"reward": {}, "requestedAt": 5})";
    QTest::newRow("redemption reward wrong kind") << "redemption"
                                                  << R"({"reward": {"cost": []}})";
}

// The text is parsed before the checks, so only an exception from the record's own reader counts
// as the expected one.
void TestRewardRecords::wrongKindsFail() {
    QFETCH(QString, record);
    QFETCH(QString, text);
    const Json object = parseJson(text);
    // The last branch takes every name other than item and pack; a further kind of record needs
    // its own branch before it.
    if (record == "item")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, RewardItem::fromJson(object));
    else if (record == "pack")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, RewardPack::fromJson(object));
    else
        QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveRedemption::fromJson(object));
}

// Unlike a schedule rule, which replaces an unparsable date, these records refuse it. Only a
// missing date is filled in.
void TestRewardRecords::packDates() {
    QVERIFY_THROWS_EXCEPTION(JsonReadError, RewardPack::fromJson(json(R"({"createdAt": "not a date"})")));
    QVERIFY_THROWS_EXCEPTION(JsonReadError,
                             ActiveRedemption::fromJson(json(R"({"reward": {}, "requestedAt": "tomorrow"})")));
    // Shaped like a date but with month 13, so checking the pattern alone would not be enough.
    QVERIFY_THROWS_EXCEPTION(JsonReadError,
                             ActiveRedemption::fromJson(json(R"({"reward": {}, "resolvedAt": "2025-13-01"})")));

    // The readers take the current time themselves, with no parameter to fix it, so the two clock
    // readings bracket the result. The comparisons include both ends because all of it may happen
    // within one millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    const RewardPack pack = RewardPack::fromJson(Json::object());
    const ActiveRedemption redemption = ActiveRedemption::fromJson(json(R"({"reward": {}})"));
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(pack.createdAt >= before && pack.createdAt <= after);
    QVERIFY(redemption.requestedAt >= before && redemption.requestedAt <= after);
    // A missing resolution date stays none and is not filled with the current time as requestedAt
    // is.
    QCOMPARE(redemption.resolvedAt, std::nullopt);
}

// Entries of the tag list are loose, the list itself is not: numbers become their text, so 7 gives
// "7", while tags given as one text fail in wrongKindsFail.
void TestRewardRecords::packDefaultsAndLooseTags() {
    const RewardPack pack = RewardPack::fromJson(json(R"({"tags": [7, "cosy", 1.5], "rewards": [{}, {"cost": 5}]})"));
    QVERIFY(isUuidV4(pack.id));
    QCOMPARE(pack.title, "Untitled Reward Pack");
    QCOMPARE(pack.description, "");
    QCOMPARE(pack.author, "Anonymous");
    QCOMPARE(pack.version, "1.0.0");
    QCOMPARE(pack.isEnabled, true);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(pack.tags, (QStringList{"7", "cosy", "1.5"}));
    // The empty object counts as a reward made of defaults, so both entries are kept.
    QCOMPARE(pack.rewards.size(), 2);
    QCOMPARE(pack.rewards[1].cost, 5);
}

// Everything except the four exact names is read as claimed, not as pending, so an unreadable
// status never brings a redemption back as an open request.
void TestRewardRecords::redemptionStatus_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<RedemptionStatus>("status");
    QTest::newRow("pending") << R"({"reward": {}, "status": "pending"})" << RedemptionStatus::pending;
    QTest::newRow("approved") << R"({"reward": {}, "status": "approved"})" << RedemptionStatus::approved;
    QTest::newRow("claimed") << R"({"reward": {}, "status": "claimed"})" << RedemptionStatus::claimed;
    QTest::newRow("rejected") << R"({"reward": {}, "status": "rejected"})" << RedemptionStatus::rejected;
    QTest::newRow("capital P") << R"({"reward": {}, "status": "Pending"})" << RedemptionStatus::claimed;
    QTest::newRow("outside the enumeration") << R"({"reward": {}, "status": "cancelled"})" << RedemptionStatus::claimed;
    // 0 is the index of pending, yet a number is not looked up in the enumeration.
    QTest::newRow("not text") << R"({"reward": {}, "status": 0})" << RedemptionStatus::claimed;
    QTest::newRow("missing") << R"({"reward": {}})" << RedemptionStatus::claimed;
}

void TestRewardRecords::redemptionStatus() {
    QFETCH(QString, text);
    QFETCH(RedemptionStatus, status);
    QCOMPARE(ActiveRedemption::fromJson(parseJson(text)).status, status);
}

// The reward is the one part of a redemption without a default: an empty object is enough, as the
// other tables show, but missing, null or any other kind fails.
void TestRewardRecords::redemptionNeedsRewardObject_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << R"({"id": "r", "status": "pending"})";
    QTest::newRow("null") << R"({"reward": null})";
    QTest::newRow("list") << R"({"reward": []})";
    QTest::newRow("title only") << R"({"reward": "Break"})";
}

void TestRewardRecords::redemptionNeedsRewardObject() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveRedemption::fromJson(parseJson(text)));
}

// Absent values are written as null under their key, and reading null gives none again, so the
// record survives unchanged.
void TestRewardRecords::unresolvedRedemptionWritesNull() {
    const ActiveRedemption redemption{.reward = {.title = "Break", .cost = 30},
                                      .requestedAt = recordTime(),
                                      .status = RedemptionStatus::pending,
                                      .note = std::nullopt};
    const Json written = redemption.toJson();
    // Checked first because indexing a const object by an absent key is undefined in nlohmann's
    // json; QVERIFY leaves the slot when it fails.
    QVERIFY(written.contains("resolvedAt"));
    QVERIFY(written["resolvedAt"].is_null());
    QVERIFY(written["note"].is_null());
    QVERIFY(written["directorNote"].is_null());
    QCOMPARE(ActiveRedemption::fromJson(written), redemption);
}

// Their round trips are in the round-trip table (tst_record_round_trips).
void TestRewardRecords::fullRecordsKeepTheirValues() {
    // A round trip would also pass if reading and writing shared the same mistake, so some values
    // are compared with literals here, down to the 125 ms.
    const ActiveRedemption first = ActiveRedemption::fromJson(json(fullrecords::kRedemption));
    QCOMPARE(first.reward.requiresDirectorApproval, true);
    QCOMPARE(first.reward.isEnabled, false);
    QCOMPARE(first.status, RedemptionStatus::approved);
    QCOMPARE(first.requestedAt, QDateTime(QDate(2025, 4, 10), QTime(19, 30, 0, 125), Qt::LocalTime));

    const RewardPack pack = RewardPack::fromJson(fullrecords::rewardPackJson());
    // Dates are written as local time with three digits of milliseconds and no zone.
    QCOMPARE(QString::fromStdString(pack.toJson()["createdAt"].get<std::string>()), "2025-01-02T03:04:05.678");
}

// The order is part of the written form: records compared by their dumped text differ as soon as
// two keys change places.
void TestRewardRecords::keyOrder() {
    const RewardItem item{.title = "Break", .description = "Ten minutes", .cost = 20};
    QCOMPARE(keysOf(item.toJson()),
             (QStringList{"id", "title", "description", "cost", "category", "requiresDirectorApproval", "isEnabled"}));
    const RewardPack pack{.title = "P", .description = "D", .author = "A", .rewards = {item}};
    QCOMPARE(keysOf(pack.toJson()), (QStringList{"id", "title", "description", "author", "version", "createdAt",
                                                 "isEnabled", "tags", "rewards"}));
    const ActiveRedemption redemption{.reward = item, .requestedAt = recordTime(), .status = RedemptionStatus::claimed};
    QCOMPARE(keysOf(redemption.toJson()),
             (QStringList{"id", "reward", "requestedAt", "resolvedAt", "status", "note", "directorNote"}));
}

// copyWith takes the status, the resolution time and an optional director's note; everything else,
// the id included, comes from the source.
void TestRewardRecords::redemptionCopyWith() {
    const ActiveRedemption pending{.reward = {.title = "Break"},
                                   .requestedAt = recordTime(),
                                   .status = RedemptionStatus::pending,
                                   .note = "please",
                                   .directorNote = "asked before"};
    const QDateTime resolved(QDate(2025, 4, 11), QTime(8, 0), Qt::LocalTime);

    const ActiveRedemption approved = pending.copyWith(RedemptionStatus::approved, resolved);
    QCOMPARE(approved.status, RedemptionStatus::approved);
    QCOMPARE(approved.resolvedAt, resolved);
    // No note was passed, so the old one stays instead of being cleared.
    QCOMPARE(approved.directorNote, "asked before");
    QCOMPARE(approved.id, pending.id);
    QCOMPARE(approved.reward, pending.reward);
    QCOMPARE(approved.requestedAt, pending.requestedAt);
    QCOMPARE(approved.note, "please");

    const ActiveRedemption rejected = pending.copyWith(RedemptionStatus::rejected, resolved, "Not today");
    QCOMPARE(rejected.status, RedemptionStatus::rejected);
    QCOMPARE(rejected.directorNote, "Not today");
    QCOMPARE(pending.status, RedemptionStatus::pending);
}

// The lists start out equal in both packs; changing those of the copy must not reach the original.
void TestRewardRecords::packCopyWithOwnLists() {
    const RewardPack pack{.title = "P",
                          .description = "D",
                          .author = "A",
                          .isEnabled = true,
                          .tags = {"a"},
                          .rewards = {RewardItem{.title = "Break"}}};
    RewardPack disabled = pack.copyWith(false);
    QCOMPARE(disabled.isEnabled, false);
    QCOMPARE(disabled.id, pack.id);
    QCOMPARE(disabled.createdAt, pack.createdAt);
    QCOMPARE(disabled.tags, pack.tags);
    QCOMPARE(disabled.rewards, pack.rewards);
    disabled.tags.append("b");
    disabled.rewards.append(RewardItem{.title = "Snack"});
    // Changes an element in place, which would show in the original if the two packs still shared
    // their storage.
    disabled.rewards[0].cost = 1;
    QCOMPARE(pack.tags, QStringList{"a"});
    QCOMPARE(pack.rewards.size(), 1);
    QCOMPARE(pack.rewards[0].cost, 50);
    // Without an argument isEnabled is kept too, so the copy equals its source, id included.
    QCOMPARE(pack.copyWith(), pack);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRewardRecords)
#include "tst_reward_records.moc"
