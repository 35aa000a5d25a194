/*
 * Checks how quests, steps, packs, quest runs and step progress are read from JSON, filled in when
 * constructed, totalled and written back. Most tests parse a short JSON text, hand it to a
 * record's fromJson and compare fields, or expect a JsonReadError. Table-driven tests come in
 * pairs: the slot ending in _data fills the rows, and Qt Test then runs the slot of the same name
 * once per row. Quests, packs and runs take a fallback time as a second argument to fromJson, so
 * tests pass recordTime(), or the current clock where the fallback itself is under test. The test
 * class holds no fields, so every slot builds its own records and the slots do not depend on each
 * other's order.
 */
#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "full_records.h"
#include "models/active_quest.h"
#include "models/quest.h"
#include "models/quest_pack.h"
#include "support/record_time.h"

#include <QTest>
#include <QTimeZone>
#include <QUuid>

namespace {

Json json(const char* text) { return parseJson(QString::fromUtf8(text)); }

// Keys come out in the object's own iteration order. The key order test relies on this, so sorting
// or collecting into a set here would make it meaningless.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// QUuid yields a null value for text it cannot parse, and QUuid::Random is version 4. The parser
// accepts either letter case, so the comparison with toLower() is what demands lowercase ids.
bool isUuidV4(const QString& text) {
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.version() == QUuid::Random && text == text.toLower();
}

using fullrecords::step;

}  // namespace

// Qt Test finds its test functions through the meta-object, so a new test must be declared under
// private slots to run at all. A table slot must carry the exact name of its test plus _data, or
// the test will find no columns to fetch.
class TestQuestRecords : public QObject {
    Q_OBJECT
private slots:
    void emptyQuestTakesDefaults();
    void emptyStepPackAndProgressTakeDefaults();
    void nullCountsAsMissing();
    void equipmentDefaultsToUnionOfSteps_data();
    void equipmentDefaultsToUnionOfSteps();
    void constructorDerivesEquipmentAndProgress();
    void stepEnumerationsMatchExactNames_data();
    void stepEnumerationsMatchExactNames();
    void numbersAreTruncatedAndListsTakenAsText();
    void wrongKindsFailTheRead_data();
    void wrongKindsFailTheRead();
    void malformedDatesFallBack_data();
    void malformedDatesFallBack();
    void runWithoutProgressReadsWithNone();
    void keyOrder_data();
    void keyOrder();
    void fullRecordsWriteTheirShape();
    void progressFraction_data();
    void progressFraction();
    void totalsOfQuestsAndPacks();
    void copyWithKeepsIdentity();
};

void TestQuestRecords::emptyQuestTakesDefaults() {
    // The clock is read on both sides of the call because the fallback time is taken in between.
    // createdAt must then fall within that closed range, which avoids comparing with one exact
    // instant.
    const QDateTime before = QDateTime::currentDateTime();
    const Quest quest = Quest::fromJson(json("{}"), QDateTime::currentDateTime());
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(quest.title, QStringLiteral("Untitled Quest"));
    QCOMPARE(quest.description, QString());
    QCOMPARE(quest.category, QStringLiteral("General Gauntlet"));
    QCOMPARE(quest.bonusTokensOnComplete, 25);
    QVERIFY(quest.steps.isEmpty());
    QVERIFY(quest.requiredEquipment.isEmpty());
    QVERIFY(quest.createdAt >= before && quest.createdAt <= after);
    QCOMPARE(quest.createdBy, std::nullopt);
    QCOMPARE(quest.isPreset, false);
    QVERIFY(isUuidV4(quest.id));
    // A second read of the same empty object must give another id, which shows that ids are
    // generated for each read and are not a constant default.
    QVERIFY(Quest::fromJson(json("{}"), recordTime()).id != quest.id);
}

void TestQuestRecords::emptyStepPackAndProgressTakeDefaults() {
    const QuestStep step = QuestStep::fromJson(json("{}"));
    QVERIFY(isUuidV4(step.id));
    QCOMPARE(step.orderIndex, 0);
    QCOMPARE(step.title, QStringLiteral("Untitled Step"));
    QCOMPARE(step.description, QString());
    QCOMPARE(step.narrativeText, std::nullopt);
    QCOMPARE(step.durationType, DurationType::instant);
    QCOMPARE(step.durationMinutes, 0);
    QCOMPARE(step.actionDurationSeconds, 0);
    QCOMPARE(step.rewardTokens, 5);
    QCOMPARE(step.verificationType, VerificationType::honorCheck);
    QVERIFY(step.requiredEquipment.isEmpty());
    QCOMPARE(step.isHiddenUntilUnlocked, false);
    QCOMPARE(step.isOptional, false);

    const QuestPack pack = QuestPack::fromJson(json("{}"), recordTime());
    QVERIFY(isUuidV4(pack.id));
    QCOMPARE(pack.title, QStringLiteral("Untitled Quest Pack"));
    QCOMPARE(pack.description, QString());
    QCOMPARE(pack.author, QStringLiteral("Anonymous"));
    QCOMPARE(pack.version, QStringLiteral("1.0.0"));
    QCOMPARE(pack.isEnabled, true);
    QVERIFY(pack.tags.isEmpty());
    QVERIFY(pack.quests.isEmpty());

    // Unlike the other records, progress gets no generated id: its stepId refers to a step, so it
    // stays empty when absent. The whole-record comparison also covers the fields not named here,
    // which must equal their defaults.
    const auto progress = ActiveQuestStepProgress::fromJson(json("{}"));
    QCOMPARE(progress, (ActiveQuestStepProgress{.stepId = QString(), .isCompleted = false, .tokensAwarded = 0}));

    // A run has no default for its quest, so the smallest readable run still carries an empty
    // quest object.
    const ActiveQuest run = ActiveQuest::fromJson(json(R"({"quest":{}})"), recordTime());
    QVERIFY(isUuidV4(run.id));
    QCOMPARE(run.currentStepIndex, 0);
    QCOMPARE(run.completedAt, std::nullopt);
    QCOMPARE(run.isCompleted, false);
    QCOMPARE(run.assignedByPartnerName, std::nullopt);
    QCOMPARE(run.assignedByPartnerCode, std::nullopt);
}

// An explicit null must lead to the same defaults as an absent key. The empty partner code is the
// contrasting case: QString() compares equal to any empty text, so that check separates an
// optional holding empty text from one holding nothing. A null quest throws, just as a missing one
// does, because there is no default to fall back on.
void TestQuestRecords::nullCountsAsMissing() {
    const Quest quest =
        Quest::fromJson(json(R"({"id":null,"title":null,"category":null,"bonusTokensOnComplete":null,"steps":null,)"
                             R"("requiredEquipment":null,"createdAt":null,"createdBy":null,"isPreset":null})"),
                        recordTime());
    QVERIFY(isUuidV4(quest.id));
    QCOMPARE(quest.title, QStringLiteral("Untitled Quest"));
    QCOMPARE(quest.bonusTokensOnComplete, 25);
    QCOMPARE(quest.createdBy, std::nullopt);
    const ActiveQuest run = ActiveQuest::fromJson(json(R"({"quest":{},"assignedByPartnerCode":null})"), recordTime());
    QCOMPARE(run.assignedByPartnerCode, std::nullopt);
    // An empty code is a code: it still marks a partner-assigned run.
    QCOMPARE(
        ActiveQuest::fromJson(json(R"({"quest":{},"assignedByPartnerCode":""})"), recordTime()).assignedByPartnerCode,
        std::optional<QString>(QString()));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveQuest::fromJson(json(R"({"quest":null})"), recordTime()));
}

void TestQuestRecords::equipmentDefaultsToUnionOfSteps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The two steps share "timer", so the union has to drop a duplicate and keep first-seen order:
    // mat and timer come from the first step, then only towel is added from the second.
    const char* steps = R"("steps":[{"requiredEquipment":["mat","timer"]},{"requiredEquipment":["timer","towel"]}])";
    QTest::newRow("absent: union in order") << QString("{%1}").arg(steps) << QStringList{"mat", "timer", "towel"};
    // An empty list that is present is a deliberate answer and must not be treated as absent,
    // otherwise the union of the steps would replace it.
    QTest::newRow("present empty stays empty") << QString(R"({%1,"requiredEquipment":[]})").arg(steps) << QStringList{};
    QTest::newRow("present list is taken as is")
        << QString(R"({%1,"requiredEquipment":["rope"]})").arg(steps) << QStringList{"rope"};
    // No trimming or case folding takes place: "Mat", " mat" and "mat" are three different items,
    // and only the second "Mat" is dropped.
    QTest::newRow("compared exactly") << QString(R"({"steps":[{"requiredEquipment":["Mat"," mat","mat","Mat"]}]})")
                                      << QStringList{"Mat", " mat", "mat"};
}

void TestQuestRecords::equipmentDefaultsToUnionOfSteps() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(Quest::fromJson(parseJson(text), recordTime()).requiredEquipment, expected);
}

// Construction in code follows the same rule as reading: equipment is derived from the steps only
// when the field is left out.
void TestQuestRecords::constructorDerivesEquipmentAndProgress() {
    const QList<QuestStep> steps{step("a", 1, {"mat", "timer"}), step("b", 2, {"timer", "towel"})};
    const Quest derived{.title = "T", .description = "D", .steps = steps, .createdAt = recordTime()};
    QCOMPARE(derived.requiredEquipment, (QStringList{"mat", "timer", "towel"}));
    // Writing requiredEquipment = {} counts as giving a value, so the default is not applied and
    // the list stays empty although the steps need equipment.
    const Quest given{
        .title = "T", .description = "D", .steps = steps, .requiredEquipment = {}, .createdAt = recordTime()};
    QVERIFY(given.requiredEquipment.isEmpty());
    QVERIFY(isUuidV4(derived.id));

    // stepProgress is left out on purpose, so it is derived from the quest: one fresh entry per
    // step, in step order, each carrying its step's id. Two steps therefore give two entries, the
    // second for "b".
    const ActiveQuest run{.quest = derived,
                          .startedAt = recordTime(),
                          .assignedByPartnerName = std::nullopt,
                          .assignedByPartnerCode = "ABCD"};
    QCOMPARE(run.stepProgress.size(), 2);
    QCOMPARE(run.stepProgress[0], ActiveQuestStepProgress::freshFor(steps[0]));
    QCOMPARE(run.stepProgress[1].stepId, QStringLiteral("b"));
    QCOMPARE(run.stepProgress[1].isCompleted, false);
    QCOMPARE(run.stepProgress[1].tokensAwarded, 0);
    QCOMPARE(run.stepProgress[1].completedAt, std::nullopt);
    QCOMPARE(run.stepProgress[1].proofText, std::nullopt);
    QCOMPARE(run.stepProgress[1].proofImagePath, std::nullopt);
}

// Enumeration names are matched exactly, including case, and anything else gives the defaults
// instant and honorCheck. A value that is not text also falls back here, whereas a number in a
// plain text field such as title fails the read.
void TestQuestRecords::stepEnumerationsMatchExactNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<DurationType>("duration");
    QTest::addColumn<VerificationType>("verification");
    QTest::newRow("exact names") << R"({"durationType":"dailyWindow","verificationType":"photoProof"})"
                                 << DurationType::dailyWindow << VerificationType::photoProof;
    // This text has no verificationType, so the row covers an unknown name and an absent key
    // together.
    QTest::newRow("legacy duration name is unknown here")
        << R"({"durationType":"timedCountdown"})" << DurationType::instant << VerificationType::honorCheck;
    QTest::newRow("case differs") << R"({"durationType":"ActionTimer","verificationType":"photoproof"})"
                                  << DurationType::instant << VerificationType::honorCheck;
    QTest::newRow("not text") << R"({"durationType":3,"verificationType":[1]})" << DurationType::instant
                              << VerificationType::honorCheck;
}

void TestQuestRecords::stepEnumerationsMatchExactNames() {
    QFETCH(QString, text);
    QFETCH(DurationType, duration);
    QFETCH(VerificationType, verification);
    const QuestStep step = QuestStep::fromJson(parseJson(text));
    QCOMPARE(step.durationType, duration);
    QCOMPARE(step.verificationType, verification);
}

// Fractions are cut toward zero, which the negative values pin down: -2.5 becomes -2, where
// rounding down would give -3, and -3.7 becomes -3, where rounding to nearest would give -4. List
// elements of other kinds are turned into text, and the spaces around " mat " are kept.
void TestQuestRecords::numbersAreTruncatedAndListsTakenAsText() {
    const QuestStep step =
        QuestStep::fromJson(json(R"({"rewardTokens":7.9,"orderIndex":-2.5,"requiredEquipment":[3," mat ",true]})"));
    QCOMPARE(step.rewardTokens, 7);
    QCOMPARE(step.orderIndex, -2);
    QCOMPARE(step.requiredEquipment, (QStringList{"3", " mat ", "true"}));
    QCOMPARE(QuestPack::fromJson(json(R"({"tags":[1,"a"]})"), recordTime()).tags, (QStringList{"1", "a"}));
    QCOMPARE(Quest::fromJson(json(R"({"bonusTokensOnComplete":-3.7})"), recordTime()).bonusTokensOnComplete, -3);
}

// The record column names the reader to call and text is the JSON given to it. Each text is
// well-formed JSON whose structure or value kind is wrong, so these rows exercise the readers and
// not the parser. A number is not accepted as text, nor text as a number or flag.
void TestQuestRecords::wrongKindsFailTheRead_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("quest title number") << "quest"
                                        << R"({"title":5})";
    QTest::newRow("quest bonus text") << "quest"
                                      << R"({"bonusTokensOnComplete":"25"})";
    QTest::newRow("quest steps not a list") << "quest"
                                            << R"({"steps":{}})";
    QTest::newRow("quest step not an object") << "quest"
                                              << R"({"steps":["s"]})";
    // The quest's own fields are fine here; the error arises in a nested step and must reach the
    // caller instead of the step being skipped or given a default title.
    QTest::newRow("quest bad step inside") << "quest"
                                           << R"({"steps":[{"title":1}]})";
    QTest::newRow("quest equipment text") << "quest"
                                          << R"({"requiredEquipment":"mat"})";
    QTest::newRow("quest createdAt number") << "quest"
                                            << R"({"createdAt":5})";
    QTest::newRow("quest createdBy number") << "quest"
                                            << R"({"createdBy":1})";
    QTest::newRow("quest isPreset text") << "quest"
                                         << R"({"isPreset":"true"})";
    QTest::newRow("quest not an object") << "quest"
                                         << R"([])";
    QTest::newRow("step narrative number") << "step"
                                           << R"({"narrativeText":2})";
    QTest::newRow("step minutes text") << "step"
                                       << R"({"durationMinutes":"5"})";
    QTest::newRow("step hidden number") << "step"
                                        << R"({"isHiddenUntilUnlocked":1})";
    QTest::newRow("pack quests not a list") << "pack"
                                            << R"({"quests":"x"})";
    QTest::newRow("pack quest not an object") << "pack"
                                              << R"({"quests":[1]})";
    QTest::newRow("pack tags not a list") << "pack"
                                          << R"({"tags":"a"})";
    QTest::newRow("pack createdAt flag") << "pack"
                                         << R"({"createdAt":true})";
    // A missing quest fails the read even though every other key of a run may be absent.
    QTest::newRow("run without quest") << "run"
                                       << R"({"id":"r"})";
    QTest::newRow("run quest not an object") << "run"
                                             << R"({"quest":"q"})";
    // Null stands for a missing value only as the value of a key. As an element of a list it is
    // simply not an object, so the read fails.
    QTest::newRow("run progress entry not an object") << "run"
                                                      << R"({"quest":{},"stepProgress":[null]})";
    QTest::newRow("run index text") << "run"
                                    << R"({"quest":{},"currentStepIndex":"1"})";
    QTest::newRow("run startedAt number") << "run"
                                          << R"({"quest":{},"startedAt":1})";
    QTest::newRow("progress tokens text") << "progress"
                                          << R"({"tokensAwarded":"5"})";
    QTest::newRow("progress completedAt list") << "progress"
                                               << R"({"completedAt":[]})";
    QTest::newRow("progress proof number") << "progress"
                                           << R"({"proofText":1})";
}

void TestQuestRecords::wrongKindsFailTheRead() {
    QFETCH(QString, record);
    QFETCH(QString, text);
    // Parsing happens outside the exception checks, so a mistake in a row's JSON cannot pass for
    // the JsonReadError expected from the reader.
    const Json value = parseJson(text);
    // The macro expands to a single do-while statement, which is why it can stand in this chain
    // without braces. The final branch handles the progress rows but also takes any unknown record
    // name, so a new kind of record needs its own branch above it.
    if (record == "quest")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, Quest::fromJson(value, recordTime()));
    else if (record == "step")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, QuestStep::fromJson(value));
    else if (record == "pack")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, QuestPack::fromJson(value, recordTime()));
    else if (record == "run")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveQuest::fromJson(value, recordTime()));
    else
        QVERIFY_THROWS_EXCEPTION(JsonReadError, ActiveQuestStepProgress::fromJson(value));
}

// Text that is not a date does not fail the read, unlike a value of the wrong kind such as a
// number. Creation and start times fall back to the time passed in, while completion times become
// empty, so a garbled completion date does not supply a made-up moment.
void TestQuestRecords::malformedDatesFallBack_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expectNow");  // otherwise: expect none
    QTest::newRow("quest createdAt") << "quest.createdAt"
                                     << "not a date" << true;
    // This value has the shape of a date but names month 13 and day 40, so checking the pattern of
    // digits alone would not be enough.
    QTest::newRow("pack createdAt") << "pack.createdAt"
                                    << "2025-13-40" << true;
    QTest::newRow("run startedAt") << "run.startedAt"
                                   << "soon" << true;
    QTest::newRow("run completedAt") << "run.completedAt"
                                     << "later" << false;
    QTest::newRow("progress completedAt") << "progress.completedAt"
                                          << "" << false;
}

void TestQuestRecords::malformedDatesFallBack() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, expectNow);
    // The field name holds both the reader and the key: "run.startedAt" splits into record "run"
    // and key "startedAt".
    const QString record = field.section('.', 0, 0);
    const std::string key = field.section('.', 1).toStdString();
    Json object = Json::object();
    // Without a quest the run would throw before its dates could be examined.
    if (record == "run")
        object["quest"] = Json::object();
    object[key] = value.toStdString();

    const QDateTime before = QDateTime::currentDateTime();
    std::optional<QDateTime> read;
    // Each reader gets the current clock as its fallback, so the result can be checked against
    // before and after. In the run branch startedAt is wrapped in an optional so that both arms of
    // the conditional have the same type as completedAt.
    if (record == "quest")
        read = Quest::fromJson(object, QDateTime::currentDateTime()).createdAt;
    else if (record == "pack")
        read = QuestPack::fromJson(object, QDateTime::currentDateTime()).createdAt;
    else if (record == "run")
        read = key == "startedAt" ? std::optional(ActiveQuest::fromJson(object, QDateTime::currentDateTime()).startedAt)
                                  : ActiveQuest::fromJson(object, QDateTime::currentDateTime()).completedAt;
    else
        read = ActiveQuestStepProgress::fromJson(object).completedAt;
    const QDateTime after = QDateTime::currentDateTime();

    // When a fallback is expected the value must lie between the two clock readings; otherwise the
    // optional must be empty, and a date equal to the fallback would be a failure.
    if (expectNow) {
        QVERIFY(read.has_value());
        QVERIFY(*read >= before && *read <= after);
    } else {
        QCOMPARE(read, std::nullopt);
    }

    // A well-formed text is read, with any zone designator converted to local time.
    object[key] = "2025-03-01T08:05:07.123Z";
    // The expected value is built in UTC and then converted, so no local offset is written into
    // the test. QDateTime compares points in time, so the check holds in whatever zone the machine
    // uses.
    const QDateTime expected = QDateTime(QDate(2025, 3, 1), QTime(8, 5, 7, 123), QTimeZone::utc()).toLocalTime();
    if (record == "quest")
        QCOMPARE(Quest::fromJson(object, recordTime()).createdAt, expected);
    else if (record == "progress")
        QCOMPARE(ActiveQuestStepProgress::fromJson(object).completedAt, std::optional(expected));
}

// Reading does not invent progress entries, whereas constructing a run in code without
// stepProgress creates one per step. With three steps and no entries, the completed count is 0 and
// the fraction is 0 of 3.
void TestQuestRecords::runWithoutProgressReadsWithNone() {
    const ActiveQuest run = ActiveQuest::fromJson(json(R"({"quest":{"steps":[{},{},{}]}})"), recordTime());
    QCOMPARE(run.quest.steps.size(), 3);
    QVERIFY(run.stepProgress.isEmpty());
    QCOMPARE(run.completedStepsCount(), 0);
    QCOMPARE(run.progressFraction(), 0.0);
}

// The exact lists pin both the set of keys and their order, so adding, removing or moving a key in
// a toJson needs a matching change here.
void TestQuestRecords::keyOrder_data() {
    QTest::addColumn<QStringList>("actual");
    QTest::addColumn<QStringList>("expected");
    const Quest quest = fullrecords::quest();
    const QuestPack pack{
        .title = "P", .description = "D", .author = "A", .version = "2", .createdAt = recordTime(), .quests = {quest}};
    // The partner fields are left empty, yet their keys are still expected in the output.
    // stepProgress is omitted so that it is derived from the quest's steps, which supplies the
    // entry whose keys are listed in the progress row.
    const ActiveQuest run{
        .quest = quest, .startedAt = recordTime(), .assignedByPartnerName = {}, .assignedByPartnerCode = {}};
    QTest::newRow("quest") << keysOf(quest.toJson()) << QStringList{"id",
                                                                    "title",
                                                                    "description",
                                                                    "category",
                                                                    "bonusTokensOnComplete",
                                                                    "steps",
                                                                    "requiredEquipment",
                                                                    "createdAt",
                                                                    "createdBy",
                                                                    "isPreset"};
    QTest::newRow("step") << keysOf(quest.steps[0].toJson())
                          << QStringList{"id",
                                         "orderIndex",
                                         "title",
                                         "description",
                                         "narrativeText",
                                         "durationType",
                                         "durationMinutes",
                                         "actionDurationSeconds",
                                         "rewardTokens",
                                         "verificationType",
                                         "requiredEquipment",
                                         "isHiddenUntilUnlocked",
                                         "isOptional"};
    QTest::newRow("pack") << keysOf(pack.toJson())
                          << QStringList{"id",        "title",     "description", "author", "version",
                                         "createdAt", "isEnabled", "tags",        "quests"};
    QTest::newRow("run") << keysOf(run.toJson())
                         << QStringList{"id",          "quest",       "currentStepIndex",      "startedAt",
                                        "completedAt", "isCompleted", "assignedByPartnerName", "assignedByPartnerCode",
                                        "stepProgress"};
    QTest::newRow("progress") << keysOf(run.stepProgress[0].toJson())
                              << QStringList{"stepId",    "isCompleted",    "completedAt",
                                             "proofText", "proofImagePath", "tokensAwarded"};
}

void TestQuestRecords::keyOrder() {
    QFETCH(QStringList, actual);
    QFETCH(QStringList, expected);
    QCOMPARE(actual, expected);
}

// Their round trips are in the round-trip table (tst_record_round_trips).
void TestQuestRecords::fullRecordsWriteTheirShape() {
    // Enumerations are written by the same exact names that the reader accepts. The date is
    // written with milliseconds and no zone designator.
    const Json questJson = fullrecords::quest().toJson();
    QVERIFY(questJson["steps"][0]["durationType"] == Json("actionWithDeadline"));
    QVERIFY(questJson["steps"][0]["verificationType"] == Json("photoProof"));
    QVERIFY(questJson["createdAt"] == Json("2025-03-01T09:05:07.123"));
    // A value that is not set is written as null and its key is kept; reading it back gives an
    // empty optional again because null counts as missing.
    QVERIFY(questJson["steps"][1]["narrativeText"] == Json(nullptr));

    const Json runJson = fullrecords::questRun().toJson();
    // The same holds one level down, for the optional fields of a progress entry nested in a run.
    QVERIFY(runJson["stepProgress"][0]["proofImagePath"] == Json(nullptr));
    QVERIFY(runJson["stepProgress"][0]["completedAt"] == Json(nullptr));
}

// The fraction is completed entries over the quest's steps, kept between 0 and 1.
void TestQuestRecords::progressFraction_data() {
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("completed");
    QTest::addColumn<double>("expected");
    QTest::newRow("two of three") << 3 << 2 << 2.0 / 3.0;
    // Four completed entries against three steps would give 4/3, so the result is capped at 1.
    QTest::newRow("more entries than steps") << 3 << 4 << 1.0;
    // With no steps there is nothing to divide by, and the answer is 0 even though two entries are
    // completed.
    QTest::newRow("no steps") << 0 << 2 << 0.0;
    QTest::newRow("none done") << 4 << 0 << 0.0;
}

void TestQuestRecords::progressFraction() {
    QFETCH(int, steps);
    QFETCH(int, completed);
    QFETCH(double, expected);
    Quest quest{.title = "T", .description = "D", .createdAt = recordTime()};
    for (int i = 0; i < steps; ++i)
        quest.steps.append(step(QString::number(i), 1));
    // stepProgress is given as an empty list to stop the run from deriving an entry for each step.
    // Otherwise fresh entries would come before the ones appended below, and the list would no
    // longer match the row.
    ActiveQuest run{.quest = quest,
                    .startedAt = recordTime(),
                    .assignedByPartnerName = {},
                    .assignedByPartnerCode = {},
                    .stepProgress = {}};
    for (int i = 0; i < completed; ++i)
        run.stepProgress.append({.stepId = QString::number(i), .isCompleted = true});
    // The extra open entry shows that completed entries are counted, not the length of the list:
    // in the "two of three" row the list has three entries but the count must be 2.
    run.stepProgress.append({.stepId = "open", .isCompleted = false});
    // The count itself is not capped. With four completed entries and three steps it is 4, while
    // the fraction stops at 1.
    QCOMPARE(run.completedStepsCount(), completed);
    QCOMPARE(run.progressFraction(), expected);
}

void TestQuestRecords::totalsOfQuestsAndPacks() {
    const Quest stepped{.title = "A",
                        .description = "",
                        .bonusTokensOnComplete = 20,
                        .steps = {step("a", 5), step("b", 8), step("c", 7)},
                        .createdAt = recordTime()};
    // The quest's bonus is added to the rewards of its steps: 20 + 5 + 8 + 7 = 40.
    QCOMPARE(stepped.totalPotentialTokens(), 40);
    const Quest bare{.title = "B", .description = "", .bonusTokensOnComplete = 30, .createdAt = recordTime()};
    const QuestPack pack{.title = "P",
                         .description = "",
                         .author = "",
                         .version = "1",
                         .createdAt = recordTime(),
                         .quests = {stepped, bare}};
    // The pack adds up its quests, 40 + 30 = 70. The quest without steps contributes its bonus
    // here but nothing to the step count below, which stays at 3.
    QCOMPARE(pack.totalPotentialTokens(), 70);
    QCOMPARE(pack.totalStepsCount(), 3);

    // Values from files cannot overflow the sums.
    const Quest huge{.title = "H",
                     .description = "",
                     .bonusTokensOnComplete = std::numeric_limits<qint64>::max(),
                     .steps = {step("a", 5)},
                     .createdAt = recordTime()};
    // Adding the step's 5 tokens to the largest qint64 would be signed overflow, which is
    // undefined behaviour in C++, so the total has to stop at the maximum instead of wrapping to a
    // negative number.
    QCOMPARE(huge.totalPotentialTokens(), std::numeric_limits<qint64>::max());
}

// Renumbering a step must keep its id, since progress entries refer to steps by id.
void TestQuestRecords::copyWithKeepsIdentity() {
    QuestStep original = fullrecords::quest().steps[0];
    const QuestStep renumbered = original.copyWith(7);
    QCOMPARE(renumbered.orderIndex, 7);
    QCOMPARE(renumbered.id, original.id);
    // Comparing with a full copy in which only orderIndex is changed catches any other field that
    // copyWith might lose or reset.
    QuestStep expected = original;
    expected.orderIndex = 7;
    QCOMPARE(renumbered, expected);
    // Changing the original afterwards must not show in the copy: its list still holds only "mat",
    // so the two do not share equipment.
    original.requiredEquipment.append("rope");
    QCOMPARE(renumbered.requiredEquipment, QStringList{"mat"});
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is defined in a source file, not a header, and its
// generated code needs to see that definition.
QTEST_GUILESS_MAIN(TestQuestRecords)
#include "tst_quest_records.moc"
