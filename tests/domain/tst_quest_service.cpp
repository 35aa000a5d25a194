/*
 * Drives the quest service together with a real order engine and storage service over one
 * recording store, with a fake partner link and a clock that moves when a test moves it. A test
 * builds a store, optionally seeds it, then builds a device on it, so that what the service loads
 * is already in place. Loading and some saves run on a later event-loop turn, so tests either let
 * the device settle or run an asynchronous call to its end. Results are then checked in three
 * places: the service's memory, the stored text and the reports that left over the link.
 */
#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "domain/storage_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/forwarding_store.h"
#include "support/record_time.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <exception>
#include <memory>

namespace {

// Every write is counted and logged, and one key can be made to fail, so tests
// see which save wrote what and when.
class RecordingStore final : public ForwardingStore {
public:
    bool remove(const QString& key) override {
        // A removal is logged with its prefix, so it does not count as a write of the key. The
        // check comes first: for the failing key the right-hand side is skipped and the inner
        // store keeps its value.
        return _record(QStringLiteral("remove ") + key) && inner()->remove(key);
    }

    // Counts log entries equal to the key since the log was last cleared. Refused writes count
    // too, and so do writes a test makes itself when it seeds the store.
    int writesOf(const QString& key) const { return int(log.count(key)); }
    // Reads what is stored at this moment, which can differ from what the service holds in memory
    // while a save is still queued or after one has failed.
    Json json(const QString& key) const { return parseJson(getString(key).value_or(QString())); }

    QStringList log;
    // The one key whose writes and removals are refused. Until a test sets it, it matches none of
    // the keys in use and everything goes through.
    QString failingKey;

protected:
    bool allowWrite(const QString& key) override { return _record(key); }

private:
    // Logs before it decides, so a refused attempt still shows up. The failed-write test depends
    // on this to see at which key a save stopped.
    bool _record(const QString& key) {
        log.append(key);
        return key != failingKey && key != QStringLiteral("remove ") + failingKey;
    }
};

// The link as the quest service sees it, noting what the other services
// looked like at the moment each report left.
class FakeLink final : public QuestPartnerLink {
public:
    // The figures are copied when the report is sent. Reading the engine or the service afterwards
    // would show the end state and could not prove that payment and filing came before the report.
    struct Report {
        QString type;
        Json payload;
        qint64 tokensAtSend;
        qsizetype historyAtSend;
        bool runCompletedAtSend;
        qsizetype completedRunsAtSend;
    };

    QString nickname() const override { return name; }
    // Takes its arguments by value, as a coroutine may outlive the caller's temporaries. It never
    // suspends, so the report is recorded during the call itself and the snapshot shows the exact
    // state at that point.
    QCoro::Task<bool> sendQuestReport(QString type, Json payload) override {
        // The engine pointer is used unchecked, so it has to be set before a report can leave. The
        // service pointer may be null: the run then counts as not completed and the number of
        // completed runs is -1, which cannot be mistaken for an empty list.
        reports.append({type, payload, engine->stats().tokens, engine->stats().history.size(),
                        service && service->activeQuest() && service->activeQuest()->isCompleted,
                        service ? service->completedQuests().size() : -1});
        co_return true;
    }

    // Left unset except where a test is about the name; reports then carry "Player" as the sender.
    QString name;
    // Both pointers are borrowed from the device that holds this link and are filled in by its
    // constructor.
    OrderEngine* engine = nullptr;
    QuestService* service = nullptr;
    QList<Report> reports;
};

// One device: the store outlives the services, so a test can restart them.
struct Device {
    // Members are initialised in the order they are declared, not the order written here. Storage
    // takes the address of the clock and the engine takes those of storage and clock, so moving a
    // declaration below its user would hand over an object that is not built yet.
    explicit Device(RecordingStore* sharedStore, const QDateTime& now)
        : store(sharedStore), clock(now), storage(store, &clock), engine(&storage, &clock) {
        // The engine is initialised and known to the link before the quest service exists, since
        // that service is given both. The link's pointer back to the service has to come last,
        // because the two refer to each other.
        engine.init();
        link.engine = &engine;
        service = std::make_unique<QuestService>(store, &engine, &link, &clock);
        link.service = service.get();
    }
    // The body runs while the members are still alive, so the engine is disposed of with its
    // storage and clock in place. Members then go in reverse order, the quest service first and
    // the clock last.
    ~Device() { engine.dispose(); }

    // Gives queued work two turns, so that work queued during the first turn has another one to
    // run in. It does not wait for anything that is not yet due; tests that need waiting use the
    // retrying macros instead.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Borrowed, not owned. Two devices built one after the other on the same store stand for an
    // application restart.
    RecordingStore* store;
    ManualClock clock;
    StorageService storage;
    OrderEngine engine;
    FakeLink link;
    std::unique_ptr<QuestService> service;
};

// Nobody awaits this coroutine, so the outcome leaves through pointers to the caller's variables.
// The flag is set last, after either the result or the error, so once it is true the other two can
// be read.
template <typename T>
QCoro::Task<> captureInto(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done) {
    // An exception that escaped here would stay in a task nobody looks at. Keeping it as a pointer
    // lets the caller rethrow it with its own type, which the tests for expected exceptions need.
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

// Counterpart for operations without a value. There is nothing to store on success, so a null
// error with the flag set is the whole answer.
QCoro::Task<> captureInto(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

// The flag is taken by reference because the coroutine changes it while events are being
// processed; a copy would keep its first value until the deadline.
void waitUntil(const bool& done) {
    QDeadlineTimer deadline(5000);
    // An operation that finished without suspending leaves the flag true already, and then no
    // event is processed at all. The history test depends on that: after a completed step the
    // engine's queued save must still be pending. Polling events before the first check would
    // break it.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // An operation that never finishes becomes an exception after 5000 milliseconds instead of a
    // hanging test run.
    if (!done)
        throw std::runtime_error("operation did not finish");
}

// Runs an operation to its end and hands back its result or rethrows its error.
template <typename T>
T finish(QCoro::Task<T> task) {
    // An optional, so that the result type needs no default constructor and stays empty when the
    // operation throws.
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    captureInto(std::move(task), &result, &error, &done);
    waitUntil(done);
    // The error has to be looked at before the result is taken, because after a failure the
    // optional is empty and must not be dereferenced.
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void finish(QCoro::Task<> task) {
    std::exception_ptr error;
    bool done = false;
    captureInto(std::move(task), &error, &done);
    waitUntil(done);
    if (error)
        std::rethrow_exception(error);
}

// The 250 milliseconds matter: a time cut to whole seconds no longer compares equal to this one.
const QDateTime kNow(QDate(2025, 3, 1), QTime(7, 30, 0, 250), Qt::LocalTime);

// Keeps the object's own iteration order, so comparing with a fixed list checks the order of the
// fields as well as their presence. In the step report, for example, "senderName" is expected
// last, after "tokensAwarded".
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Each step made here has order index 1, even when a quest holds two of them. The history text
// "Step 2: Step b" expected for the two-step quest therefore has to come from the step's position,
// not from this field.
QuestStep simpleStep(const QString& id, qint64 reward) {
    return QuestStep{.id = id, .orderIndex = 1, .title = "Step " + id, .description = {}, .rewardTokens = reward};
}

// The amounts differ so that each payment can be told apart in a balance: 3 after the first step,
// 3 + 4 = 7 after the second, and 7 + 10 = 17 with the bonus.
Quest twoStepQuest() {
    return Quest{.id = "two",
                 .title = "Two Step",
                 .description = "d",
                 .category = "Drill",
                 .bonusTokensOnComplete = 10,
                 .steps = {simpleStep("a", 3), simpleStep("b", 4)},
                 .createdAt = kNow};
}

// The single step takes its id from the quest, so quest "c1" holds step "c1-1". Category and bonus
// are left at their defaults.
Quest customQuest(const QString& id, const QString& title) {
    return Quest{.id = id, .title = title, .description = {}, .steps = {simpleStep(id + "-1", 1)}, .createdAt = kNow};
}

// Keeps order and duplicates, so one comparison covers which quests are listed, where they stand
// and whether one appears twice.
QStringList idsOf(const QList<Quest>& quests) {
    QStringList ids;
    for (const Quest& quest : quests)
        ids.append(quest.id);
    return ids;
}

// The keys under which these tests look for custom quests, packs, the current run and completed
// runs.
const QStringList kQuestKeys{QuestService::kCustomQuestsKey, QuestService::kQuestPacksKey,
                             QuestService::kActiveQuestKey, QuestService::kCompletedQuestsKey};

}  // namespace

// Slots share no state: each test builds its own store and device, so any one of them can be run
// alone. A slot whose name ends in "_data" fills the table for the slot of the same name without
// the ending, which then runs once per row.
class TestQuestService : public QObject {
    Q_OBJECT
private slots:
    void presetQuests_data();
    void presetQuests();
    void presetSteps_data();
    void presetSteps();
    void freshInstallation();
    void storedQuestsArriveAfterConstruction();
    void earlyChangeKeepsStoredQuests();
    void recordsWithoutTheirTimeTakeTheServicesClock_data();
    void recordsWithoutTheirTimeTakeTheServicesClock();
    void customQuestTakesPresetPlace();
    void saveCustomQuestReplacesInPlace();
    void firstStepOfMorningQuest();
    void historyEntryGoesIntoAdjustmentSave();
    void partnerRunReportsInOrder();
    void reportNamesThePlayer();
    void zeroAndNegativeRewards_data();
    void zeroAndNegativeRewards();
    void startQuestReplacesRun();
    void aQuestWithoutStepsIsNotStarted();
    void startQuestSavesOnNextTurn();
    void abandonClearsOnlyTheRun();
    void runWithoutProgressCannotAdvance();
    void negativeStoredIndexCannotAdvance();
    void savingPackKeepsCustomQuests();
    void exportImportRoundTrip_data();
    void exportImportRoundTrip();
    void encryptedPackRoundTrip();
    void wrongPasswordStoresNothing();
    void packOrSingleQuest();
    void importErrorsStoreNothing_data();
    void importErrorsStoreNothing();
    void sharedPackBase64_data();
    void sharedPackBase64();
    void persistenceAcrossRestart();
    void badStoredEntriesAreKeptAside();
    void unreadableKeyIsReplacedByNextSave();
    void failedWriteEndsTheSave();
};

// ---- Presets

void TestQuestService::presetQuests_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");
    QTest::addColumn<qint64>("bonus");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("description");
    // The total is the step rewards plus the bonus. For this quest the steps pay 5 + 8 + 7 = 20
    // and the bonus is 20, which gives 40. A changed reward in the step table below has to be
    // matched here.
    QTest::newRow("morning") << 0 << "preset-morning-gauntlet"
                             << "Morning Discipline Protocol"
                             << "Morning Ritual" << qint64(20) << qint64(40)
                             << "A 3-stage morning awakening ritual focused on posture, mindfulness, and ready "
                                "submission.";
    // The one preset with four steps: 8 + 10 + 10 + 12 = 40 from the steps and 30 as bonus make
    // 70.
    QTest::newRow("endurance") << 1 << "preset-core-endurance"
                               << "Core & Endurance Trial"
                               << "Fitness Gauntlet" << qint64(30) << qint64(70)
                               << "A rigorous 4-step physical gauntlet testing muscular endurance, stillness, and "
                                  "grit.";
    // 8 + 8 + 9 = 25 from the steps and a bonus of 25 make 50.
    QTest::newRow("evening") << 2 << "preset-evening-surrender"
                             << "Evening Surrender Routine"
                             << "Evening Protocol" << qint64(25) << qint64(50)
                             << "A 3-step evening wind-down protocol ensuring order, tidiness, and compliance "
                                "before rest.";
}

void TestQuestService::presetQuests() {
    QFETCH(int, index);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, category);
    QFETCH(qint64, bonus);
    QFETCH(qint64, total);
    QFETCH(QString, description);
    RecordingStore store;
    // No event-loop turn follows, so this also shows that the presets are there as soon as the
    // service is constructed, before anything has been loaded.
    Device device(&store, kNow);
    QCOMPARE(device.service->presetQuests().size(), 3);
    const Quest& quest = device.service->presetQuests()[index];
    QCOMPARE(quest.id, id);
    QCOMPARE(quest.title, title);
    QCOMPARE(quest.description, description);
    QCOMPARE(quest.category, category);
    QCOMPARE(quest.bonusTokensOnComplete, bonus);
    QCOMPARE(quest.totalPotentialTokens(), total);
    QCOMPARE(quest.isPreset, true);
    QCOMPARE(quest.createdBy, std::nullopt);
    // Presets carry the time of the service's clock, not the system's; the restart test shows them
    // taking a new time with each new service.
    QCOMPARE(quest.createdAt, kNow);
    QVERIFY(quest.requiredEquipment.isEmpty());
}

void TestQuestService::presetSteps_data() {
    QTest::addColumn<int>("quest");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<DurationType>("duration");
    // Minutes and seconds are independent fields and do not always agree. One step has 0 minutes
    // and 120 seconds, another has 5 minutes and 300 seconds, and the countdown step has 10
    // minutes and 0 seconds. Neither can be worked out from the other.
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("reward");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("narrative");  // empty: none
    using enum DurationType;
    // Returns a pointer because a lambda with a deduced return type would turn the returned
    // reference into a copy. The pointer leads to the row inside the test table, so the values
    // streamed after it land there.
    auto row = [](const char* name) { return &QTest::newRow(name); };
    *row("m-step-1") << 0 << 0 << "m-step-1"
                     << "Hydrate & Attention Stance" << actionTimer << qint64(0) << qint64(120) << qint64(5) << false
                     << "Drink a full glass of cold water and stand at perfect attention with shoulders back for 2 "
                        "minutes."
                     << "Clearing the fog of sleep. Stand tall and ready for directives.";
    *row("m-step-2") << 0 << 1 << "m-step-2"
                     << "Spine & Posture Conditioning" << actionTimer << qint64(5) << qint64(300) << qint64(8) << false
                     << "Hold a kneeling or seated spine-erect posture for 5 minutes without slouching or fidgeting."
                     << "Cultivating stillness and physical discipline.";
    *row("m-step-3") << 0 << 2 << "m-step-3"
                     << "Daily Intent & Affirmation" << instant << qint64(0) << qint64(0) << qint64(7) << false
                     << "Reflect on your commitment to compliance today. Submit a brief text check-in or honor "
                        "confirmation."
                     << "Protocol complete. You are calibrated for obedience.";
    *row("c-step-1") << 1 << 0 << "c-step-1"
                     << "Plank Hold Induction" << actionTimer << qint64(0) << qint64(60) << qint64(8) << false
                     << "Hold a standard forearm plank with a straight line from heels to head for 60 seconds."
                     << "";
    *row("c-step-2") << 1 << 1 << "c-step-2"
                     << "Wall-Sit Endurance" << actionTimer << qint64(0) << qint64(90) << qint64(10) << true
                     << "Back flat against the wall, thighs parallel to the ground. Hold for 90 seconds."
                     << "";
    *row("c-step-3") << 1 << 2 << "c-step-3"
                     << "Controlled Calisthenics" << instant << qint64(0) << qint64(0) << qint64(10) << true
                     << "Perform 20 slow, deliberate pushups or squats with strict form."
                     << "";
    *row("c-step-4") << 1 << 3 << "c-step-4"
                     << "Post-Exertion Stillness" << actionTimer << qint64(3) << qint64(180) << qint64(12) << true
                     << "Assume kneeling posture. Regulate your breathing back to normal in complete silence for 3 "
                        "minutes."
                     << "";
    *row("e-step-1") << 2 << 0 << "e-step-1"
                     << "Quarters & Space Tidiness" << deadlineCountdown << qint64(10) << qint64(0) << qint64(8)
                     << false
                     << "Clear all clutter from your immediate workspace or bedroom. Leave everything clean and "
                        "ordered."
                     << "";
    *row("e-step-2") << 2 << 1 << "e-step-2"
                     << "Equipment & Gear Maintenance" << instant << qint64(0) << qint64(0) << qint64(8) << false
                     << "Inspect, clean, and neatly secure all active gear and disciplinary equipment."
                     << "";
    *row("e-step-3") << 2 << 2 << "e-step-3"
                     << "Evening Compliance Log" << instant << qint64(0) << qint64(0) << qint64(9) << false
                     << "Acknowledge all accomplishments and directives completed today. Prepare for restful "
                        "submission."
                     << "";
}

void TestQuestService::presetSteps() {
    QFETCH(int, quest);
    QFETCH(int, index);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(DurationType, duration);
    QFETCH(qint64, minutes);
    QFETCH(qint64, seconds);
    QFETCH(qint64, reward);
    QFETCH(bool, hidden);
    QFETCH(QString, description);
    QFETCH(QString, narrative);
    RecordingStore store;
    Device device(&store, kNow);
    const QList<QuestStep>& steps = device.service->presetQuests()[quest].steps;
    // Quest 1 is the endurance trial with its four steps. The comparison ends the test when it
    // fails, so the indexing below is not reached with a list of the wrong length.
    QCOMPARE(steps.size(), quest == 1 ? 4 : 3);
    const QuestStep& step = steps[index];
    QCOMPARE(step.id, id);
    // Stored order indexes count from 1, while the table and the list count from 0.
    QCOMPARE(step.orderIndex, index + 1);
    QCOMPARE(step.title, title);
    QCOMPARE(step.description, description);
    // A missing narrative and an empty one are different values of the optional. The table can
    // hold just a string, so its empty text is turned into "no value" here.
    QCOMPARE(step.narrativeText, narrative.isEmpty() ? std::nullopt : std::optional(narrative));
    QCOMPARE(step.durationType, duration);
    QCOMPARE(step.durationMinutes, minutes);
    QCOMPARE(step.actionDurationSeconds, seconds);
    QCOMPARE(step.rewardTokens, reward);
    QCOMPARE(step.verificationType, VerificationType::honorCheck);
    QVERIFY(step.requiredEquipment.isEmpty());
    QCOMPARE(step.isHiddenUntilUnlocked, hidden);
    QCOMPARE(step.isOptional, false);
}

// ---- Library and loading

void TestQuestService::freshInstallation() {
    RecordingStore store;
    Device device(&store, kNow);
    // The spy can be attached after construction and still see the load, because the service
    // announces it on a later event-loop turn.
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    device.settle();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(idsOf(device.service->allQuests()),
             (QStringList{"preset-morning-gauntlet", "preset-core-endurance", "preset-evening-surrender"}));
    QVERIFY(device.service->questPacks().isEmpty());
    QCOMPARE(device.service->activeQuest(), std::nullopt);
    QVERIFY(device.service->completedQuests().isEmpty());
    // Loading from an empty store must leave it empty. Otherwise default values would be written
    // on the first start without any change by the user.
    for (const QString& key : kQuestKeys)
        QVERIFY2(!store.contains(key), qPrintable(key));
}

void TestQuestService::storedQuestsArriveAfterConstruction() {
    RecordingStore store;
    store.setString(QuestService::kCustomQuestsKey, dumpJson(jsonwrite::records(QList{customQuest("c1", "Mine")})));
    Device device(&store, kNow);
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    // No event has been processed yet, so the list holds just the three presets and the stored
    // quest is still missing. Callers that read the library this early have to refresh when the
    // change signal arrives.
    QCOMPARE(device.service->allQuests().size(), 3);
    QVERIFY(!device.service->hasLoaded());
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(idsOf(device.service->allQuests()).last(), QStringLiteral("c1"));
}

void TestQuestService::earlyChangeKeepsStoredQuests() {
    // A change made before the first event-loop turn must not write over what
    // the load has not read yet.
    RecordingStore store;
    store.setString(QuestService::kCustomQuestsKey, dumpJson(jsonwrite::records(QList{customQuest("c1", "Mine")})));
    // The same run is stored as the current one and as a completed one, so the checks below notice
    // if the early save empties either of them.
    const ActiveQuest stored{
        .quest = twoStepQuest(), .startedAt = recordTime(), .assignedByPartnerName = {}, .assignedByPartnerCode = {}};
    store.setString(QuestService::kActiveQuestKey, dumpJson(stored.toJson()));
    store.setString(QuestService::kCompletedQuestsKey, dumpJson(jsonwrite::records(QList{stored})));
    Device device(&store, kNow);
    // There is deliberately no settling before this call. The new quest has to join the stored
    // one, and the save has to write both back.
    finish(device.service->saveCustomQuest(customQuest("c2", "New")));
    QCOMPARE(idsOf(device.service->customQuests()), (QStringList{"c1", "c2"}));
    QCOMPARE(store.json(QuestService::kCustomQuestsKey).size(), 2u);
    QCOMPARE(device.service->activeQuest(), std::optional(stored));
    QCOMPARE(device.service->completedQuests().size(), 1);
    // Lets any load still queued from construction have its turn. It must neither drop "c2" nor
    // add "c1" a second time.
    device.settle();
    QCOMPARE(idsOf(device.service->customQuests()), (QStringList{"c1", "c2"}));
}

void TestQuestService::recordsWithoutTheirTimeTakeTheServicesClock_data() {
    QTest::addColumn<QString>("storedKey");  // none: the text is imported instead
    QTest::addColumn<QString>("text");
    QTest::newRow("imported quest") << QString() << R"({"title":"Q","steps":[{}]})";
    QTest::newRow("imported quest pack") << QString() << R"({"title":"P","quests":[{"title":"Q"}]})";
    QTest::newRow("stored custom quest") << QuestService::kCustomQuestsKey << R"([{"id":"c","title":"Q"}])";
    QTest::newRow("stored quest pack") << QuestService::kQuestPacksKey << R"([{"id":"p","quests":[{"title":"Q"}]}])";
    QTest::newRow("stored active run") << QuestService::kActiveQuestKey << R"({"quest":{"title":"Q","steps":[{}]}})";
    QTest::newRow("stored completed run")
        << QuestService::kCompletedQuestsKey << R"([{"quest":{"title":"Q"},"isCompleted":true}])";
}

// Rows without a key go through import, the others are seeded and loaded. The clock is never
// moved, so any time the service fills in has to equal the fixed start time exactly.
void TestQuestService::recordsWithoutTheirTimeTakeTheServicesClock() {
    QFETCH(QString, storedKey);
    QFETCH(QString, text);
    RecordingStore store;
    if (!storedKey.isEmpty())
        store.setString(storedKey, text);
    Device device(&store, kNow);
    if (storedKey.isEmpty())
        finish(device.service->importQuestFromJson(text));
    else
        QTRY_VERIFY(device.service->hasLoaded());

    // Every quest, pack and run the service holds came without a time.
    QList<QDateTime> times;
    // Times are collected from each place a record can end up, since one input may fill several.
    // The imported pack gives three: the quest copied into the custom list, the pack itself and
    // the quest inside it.
    for (const Quest& quest : device.service->customQuests())
        times.append(quest.createdAt);
    for (const QuestPack& pack : device.service->questPacks()) {
        times.append(pack.createdAt);
        for (const Quest& quest : pack.quests)
            times.append(quest.createdAt);
    }
    if (const std::optional<ActiveQuest>& run = device.service->activeQuest())
        times += {run->startedAt, run->quest.createdAt};
    for (const ActiveQuest& run : device.service->completedQuests())
        times += {run.startedAt, run.quest.createdAt};
    // Without this check, a service that dropped the record would leave the loop below with
    // nothing to compare and the test would pass.
    QVERIFY(!times.isEmpty());
    for (const QDateTime& time : times)
        QCOMPARE(time, kNow);
}

void TestQuestService::customQuestTakesPresetPlace() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    // A custom quest with a preset's id hides that preset and takes its position, here index 1.
    // One with a new id goes behind the presets.
    finish(device.service->saveCustomQuest(customQuest("preset-core-endurance", "My Endurance")));
    finish(device.service->saveCustomQuest(customQuest("extra", "Extra")));
    const QList<Quest> all = device.service->allQuests();
    QCOMPARE(idsOf(all),
             (QStringList{"preset-morning-gauntlet", "preset-core-endurance", "preset-evening-surrender", "extra"}));
    QCOMPARE(all[1].title, QStringLiteral("My Endurance"));

    // Deleting the custom quest uncovers the preset again, since it was hidden and not
    // overwritten.
    finish(device.service->deleteCustomQuest("preset-core-endurance"));
    QCOMPARE(device.service->allQuests()[1].title, QStringLiteral("Core & Endurance Trial"));
    // Built-in quests cannot be removed.
    finish(device.service->deleteCustomQuest("preset-morning-gauntlet"));
    // Three presets and "extra": the attempt on a preset's id changed nothing.
    QCOMPARE(device.service->allQuests().size(), 4);

    // Of several stored quests with one id, the last stands at the first one's place.
    RecordingStore stored;
    // Duplicates have to be seeded as text, because saving through the service replaces a quest
    // that has the same id. The input x, y, x is expected to become x, y, with the title "Last" on
    // x.
    stored.setString(QuestService::kCustomQuestsKey,
                     dumpJson(jsonwrite::records(
                         QList{customQuest("x", "First"), customQuest("y", "Other"), customQuest("x", "Last")})));
    Device restarted(&stored, kNow);
    restarted.settle();
    const QList<Quest> merged = restarted.service->allQuests();
    // Skips the three presets, which always stand in front of quests with ids of their own.
    QCOMPARE(idsOf(merged).mid(3), (QStringList{"x", "y"}));
    QCOMPARE(merged[3].title, QStringLiteral("Last"));
}

// Saving an existing id changes the quest where it stands: a, b and then a again gives a, b with
// the new title on a. Each save is announced once, including the one that replaces, hence three
// signals for two quests.
void TestQuestService::saveCustomQuestReplacesInPlace() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    finish(device.service->saveCustomQuest(customQuest("a", "A")));
    finish(device.service->saveCustomQuest(customQuest("b", "B")));
    finish(device.service->saveCustomQuest(customQuest("a", "A2")));
    QCOMPARE(idsOf(device.service->customQuests()), (QStringList{"a", "b"}));
    QCOMPARE(device.service->customQuests()[0].title, QStringLiteral("A2"));
    QCOMPARE(changed.count(), 3);
    const Json stored = store.json(QuestService::kCustomQuestsKey);
    QVERIFY(stored[0]["title"] == Json("A2"));
    // Saves write compact JSON text.
    QVERIFY(!store.getString(QuestService::kCustomQuestsKey)->contains(QLatin1String(": ")));
}

// ---- The run

void TestQuestService::firstStepOfMorningQuest() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    // Balances are taken from the engine before the run starts and compared as differences, so the
    // test does not depend on what a new installation begins with.
    const qint64 tokensBefore = device.engine.stats().tokens;
    device.service->startQuest(device.service->presetQuests()[0]);
    // Moves the clock away from the start of the run. A completion time wrongly taken from the
    // start would otherwise look right.
    device.clock.advanceSeconds(150);
    finish(device.service->completeCurrentStep(QStringLiteral("Done, Sir")));

    QCOMPARE(device.engine.stats().tokens, tokensBefore + 5);
    // The newest entry stands first. One paid step leaves two: the quest's own entry at 0 and the
    // engine's adjustment at 1.
    const DisciplineHistory& history = device.engine.stats().history;
    QVERIFY(history.size() >= 2);
    const DisciplineLogEntry& quest = history[0];
    QCOMPARE(quest.orderTitle,
             QStringLiteral("[Quest: Morning Discipline Protocol] Step 1: Hydrate & Attention Stance"));
    QCOMPARE(quest.reason, QStringLiteral("Quest step verified"));
    // Both entries show 5 although the balance rose by 5 and not 10. They describe the same
    // payment, so adding up the deltas in the history would count quest rewards twice.
    QCOMPARE(quest.tokenDelta, 5);
    QCOMPARE(quest.tier, 1);
    QCOMPARE(quest.category, QStringLiteral("Morning Ritual"));
    QCOMPARE(quest.isSuccess, true);
    QCOMPARE(quest.timestamp, device.clock.now());
    // Text that is not a valid identifier is parsed to a null one, so this checks the form of the
    // id without knowing its value.
    QVERIFY(!QUuid(quest.id).isNull());
    const DisciplineLogEntry& adjustment = history[1];
    QCOMPARE(adjustment.orderTitle, QStringLiteral("Manual Adjustment"));
    QCOMPARE(adjustment.reason, QStringLiteral("Completed Quest Step 1: \"Hydrate & Attention Stance\""));
    QCOMPARE(adjustment.tokenDelta, 5);

    const ActiveQuest& run = *device.service->activeQuest();
    QCOMPARE(run.currentStepIndex, 1);
    QCOMPARE(run.isCompleted, false);
    // Compares the whole progress record at once: proof text, time and tokens are stored together,
    // and a step without an image keeps that field empty.
    QCOMPARE(run.stepProgress[0], (ActiveQuestStepProgress{.stepId = "m-step-1",
                                                           .isCompleted = true,
                                                           .completedAt = device.clock.now(),
                                                           .proofText = "Done, Sir",
                                                           .proofImagePath = std::nullopt,
                                                           .tokensAwarded = 5}));
    QCOMPARE(run.stepProgress[1].isCompleted, false);
    // The player started this run, so nothing is sent although a link is connected.
    QVERIFY(device.link.reports.isEmpty());
}

void TestQuestService::historyEntryGoesIntoAdjustmentSave() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    device.service->startQuest(device.service->presetQuests()[0]);
    device.settle();
    // Saves caused by starting the run are finished and cleared from the log, so the count below
    // belongs to the completed step alone.
    store.log.clear();

    finish(device.service->completeCurrentStep(std::nullopt));
    // The engine's statistics save runs on the next turn, after the quest
    // service has put its entry in front of the adjustment's.
    QCOMPARE(store.writesOf(StorageService::kUserStatsKey), 0);
    device.settle();
    // One write holds both history entries and the new balance. If the quest entry were added
    // after the engine's save, it would need a second write or be lost on a restart in between.
    QCOMPARE(store.writesOf(StorageService::kUserStatsKey), 1);
    const Json history = store.json(StorageService::kUserStatsKey)["history"];
    QVERIFY(history[0]["orderTitle"] ==
            Json("[Quest: Morning Discipline Protocol] Step 1: Hydrate & Attention Stance"));
    QVERIFY(history[1]["orderTitle"] == Json("Manual Adjustment"));
    QVERIFY(store.json(StorageService::kUserStatsKey)["tokens"] == Json(device.engine.stats().tokens));
}

void TestQuestService::partnerRunReportsInOrder() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    const qint64 start = device.engine.stats().tokens;
    const qsizetype historyStart = device.engine.stats().history.size();
    // The partner code is empty but present, and the run still counts as assigned by a partner.
    // What matters is whether the code has a value, not whether it has any text.
    device.service->startQuest(twoStepQuest(), QString(), QStringLiteral("Sir"));
    QCOMPARE(device.service->activeQuest()->assignedByPartnerCode, std::optional<QString>(QString()));

    finish(device.service->completeCurrentStep(std::nullopt));
    QCOMPARE(device.link.reports.size(), 1);
    // A copy, because the list may move its elements when later reports are appended.
    const FakeLink::Report first = device.link.reports[0];
    QCOMPARE(first.type, QStringLiteral("questStepCompleted"));
    // The step index in a report counts from 0, while history texts count from 1: this report says
    // 0 for the step the history calls "Step 1".
    QCOMPARE(keysOf(first.payload), (QStringList{"questId", "questTitle", "stepIndex", "stepTitle", "totalSteps",
                                                 "tokensAwarded", "senderName"}));
    QVERIFY(first.payload == parseJson(R"({"questId":"two","questTitle":"Two Step","stepIndex":0,)"
                                       R"("stepTitle":"Step a","totalSteps":2,"tokensAwarded":3,)"
                                       R"("senderName":"Player"})"));
    // The reward was paid, with both history entries, before the report left.
    QCOMPARE(first.tokensAtSend, start + 3);
    QCOMPARE(first.historyAtSend, historyStart + 2);

    // Every change is saved before it is announced.
    bool savedBeforeAnnounced = false;
    // The handler runs inside the signal and reads the store at that moment, so the flag becomes
    // true when the completed run was already written. A check after the call could not tell the
    // two orders apart.
    connect(device.service.get(), &QuestService::changed, this,
            [&] { savedBeforeAnnounced = store.json(QuestService::kCompletedQuestsKey).size() == 1; });
    finish(device.service->completeCurrentStep(std::nullopt));
    QVERIFY(savedBeforeAnnounced);

    // One report from the first step and two from the last: the last step reports itself before
    // the quest as a whole.
    QCOMPARE(device.link.reports.size(), 3);
    const FakeLink::Report& last = device.link.reports[1];
    QCOMPARE(last.type, QStringLiteral("questStepCompleted"));
    QVERIFY(last.payload["stepIndex"] == Json(1));
    QVERIFY(last.payload["tokensAwarded"] == Json(4));
    QCOMPARE(last.tokensAtSend, start + 7);
    // While the last step's report leaves, the run is still open. It is marked as completed after
    // that and before the completion report.
    QCOMPARE(last.runCompletedAtSend, false);
    const FakeLink::Report& done = device.link.reports[2];
    QCOMPARE(done.type, QStringLiteral("questCompleted"));
    QCOMPARE(keysOf(done.payload), (QStringList{"questId", "questTitle", "totalSteps", "bonusTokens", "senderName"}));
    QVERIFY(done.payload == parseJson(R"({"questId":"two","questTitle":"Two Step","totalSteps":2,"bonusTokens":10,)"
                                      R"("senderName":"Player"})"));
    // The bonus was paid and the run filed before the completion report.
    QCOMPARE(done.tokensAtSend, start + 17);
    QCOMPARE(done.runCompletedAtSend, true);
    QCOMPARE(done.completedRunsAtSend, 1);

    QCOMPARE(device.engine.stats().tokens, start + 17);
    QStringList titles;
    // Three payments with two entries each make six, newest first: the bonus, step 2 and step 1,
    // with the quest's entry in front of its adjustment each time.
    for (qsizetype i = 0; i < 6; ++i)
        titles.append(device.engine.stats().history[i].orderTitle + " | " + device.engine.stats().history[i].reason);
    QCOMPARE(titles, (QStringList{"🏆 [QUEST CONQUERED] Two Step | Full quest chain completed",
                                  "Manual Adjustment | Conquered Full Quest: \"Two Step\"",
                                  "[Quest: Two Step] Step 2: Step b | Quest step verified",
                                  "Manual Adjustment | Completed Quest Step 2: \"Step b\"",
                                  "[Quest: Two Step] Step 1: Step a | Quest step verified",
                                  "Manual Adjustment | Completed Quest Step 1: \"Step a\""}));
    const DisciplineLogEntry& conquered = device.engine.stats().history[0];
    // The bonus is logged with tier 3, a single step with tier 1.
    QCOMPARE(conquered.tier, 3);
    QCOMPARE(conquered.tokenDelta, 10);
    QCOMPARE(conquered.category, QStringLiteral("Drill"));

    const ActiveQuest& run = *device.service->activeQuest();
    QVERIFY(run.isCompleted);
    QCOMPARE(run.completedAt, std::optional(device.clock.now()));
    QCOMPARE(device.service->completedQuests().size(), 1);
    // A finished run stays as the current one and is also filed among the completed runs, as an
    // equal copy. Code that asks for a current run therefore has to look at its completion flag
    // too.
    QCOMPARE(device.service->completedQuests()[0], run);

    // A finished run does not advance again.
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    store.log.clear();
    // Completing a step of a finished run returns quietly without an error. Paying again, writing
    // or sending a third completion would each be caught by one of the checks that follow.
    finish(device.service->completeCurrentStep(QStringLiteral("again")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(store.log.isEmpty());
    QCOMPARE(device.link.reports.size(), 3);
    QCOMPARE(device.engine.stats().tokens, start + 17);
}

void TestQuestService::reportNamesThePlayer() {
    RecordingStore store;
    Device device(&store, kNow);
    device.link.name = QStringLiteral("Kitten");
    device.settle();
    device.service->startQuest(twoStepQuest(), QStringLiteral("ABCD-EFGH"), QStringLiteral("Sir"));
    finish(device.service->completeCurrentStep(std::nullopt));
    QVERIFY(device.link.reports[0].payload["senderName"] == Json("Kitten"));

    // A run the Player started reports nothing, and without a link nothing is sent either.
    device.service->startQuest(twoStepQuest());
    finish(device.service->completeCurrentStep(std::nullopt));
    QCOMPARE(device.link.reports.size(), 1);
    // A second service on the same store and engine, given a null link. The step index reaching 1
    // shows that a partner's run advances even when there is nothing to report through.
    QuestService unlinked(&store, &device.engine, nullptr, &device.clock);
    unlinked.startQuest(twoStepQuest(), QStringLiteral("ABCD-EFGH"), {});
    finish(unlinked.completeCurrentStep(std::nullopt));
    QCOMPARE(unlinked.activeQuest()->currentStepIndex, 1);
}

// Each amount is paid separately and only when it is above zero, and each payment adds two history
// entries. With 6 and 12 the balance rises by 18 and the history by four; with -3 and -5 neither
// changes.
void TestQuestService::zeroAndNegativeRewards_data() {
    QTest::addColumn<qint64>("reward");
    QTest::addColumn<qint64>("bonus");
    QTest::addColumn<qint64>("tokenChange");
    QTest::addColumn<int>("newHistoryEntries");
    QTest::newRow("nothing to pay") << qint64(0) << qint64(0) << qint64(0) << 0;
    QTest::newRow("negative values move nothing") << qint64(-3) << qint64(-5) << qint64(0) << 0;
    QTest::newRow("only the bonus") << qint64(0) << qint64(12) << qint64(12) << 2;
    QTest::newRow("only the step") << qint64(6) << qint64(0) << qint64(6) << 2;
    QTest::newRow("both") << qint64(6) << qint64(12) << qint64(18) << 4;
}

void TestQuestService::zeroAndNegativeRewards() {
    QFETCH(qint64, reward);
    QFETCH(qint64, bonus);
    QFETCH(qint64, tokenChange);
    QFETCH(int, newHistoryEntries);
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    const qint64 tokens = device.engine.stats().tokens;
    const qsizetype history = device.engine.stats().history.size();
    const Quest quest{.id = "one",
                      .title = "One",
                      .description = {},
                      .bonusTokensOnComplete = bonus,
                      .steps = {simpleStep("only", reward)},
                      .createdAt = recordTime()};
    // A code without a name is enough to make this a partner's run, so the reports can be checked.
    device.service->startQuest(quest, QStringLiteral("CODE"), {});
    finish(device.service->completeCurrentStep(std::nullopt));
    QCOMPARE(device.engine.stats().tokens, tokens + tokenChange);
    QCOMPARE(device.engine.stats().history.size(), history + newHistoryEntries);
    const ActiveQuest& run = *device.service->activeQuest();
    QVERIFY(run.isCompleted);
    // The progress record keeps the reward as the quest defines it. With a reward of -3 it says -3
    // although no tokens moved, so this field is not proof of a payment.
    QCOMPARE(run.stepProgress[0].tokensAwarded, reward);
    QCOMPARE(device.service->completedQuests().size(), 1);
    // The reports carry the values whatever their sign.
    QCOMPARE(device.link.reports.size(), 2);
    QVERIFY(device.link.reports[0].payload["tokensAwarded"] == Json(reward));
    QVERIFY(device.link.reports[1].payload["bonusTokens"] == Json(bonus));
}

void TestQuestService::startQuestReplacesRun() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    device.service->startQuest(device.service->presetQuests()[0]);
    finish(device.service->completeCurrentStep(std::nullopt));
    // Copied before the next start, because a reference into the run would not survive its
    // replacement.
    const QString replacedId = device.service->activeQuest()->id;
    device.service->startQuest(device.service->presetQuests()[2], QStringLiteral("CODE"), QStringLiteral("Sir"));
    const ActiveQuest& run = *device.service->activeQuest();
    QVERIFY(run.id != replacedId);
    QCOMPARE(run.quest.id, QStringLiteral("preset-evening-surrender"));
    QCOMPARE(run.currentStepIndex, 0);
    QCOMPARE(run.startedAt, kNow);
    QCOMPARE(run.assignedByPartnerCode, std::optional<QString>("CODE"));
    QCOMPARE(run.assignedByPartnerName, std::optional<QString>("Sir"));
    QCOMPARE(run.stepProgress.size(), 3);
    // A replaced run is dropped with its progress and is not filed as completed. Tokens already
    // paid for its steps are not looked at here.
    QVERIFY(device.service->completedQuests().isEmpty());
    device.settle();
    QVERIFY(!store.getString(QuestService::kActiveQuestKey)->contains(replacedId));
    // Expects the completed list to be in the store although it is empty, since one save covers
    // more than the part that changed.
    QVERIFY(!store.getString(QuestService::kCompletedQuestsKey)->contains(replacedId));
}

// A run of no steps could never complete: it is not started, and the run
// that was going on stays.
void TestQuestService::aQuestWithoutStepsIsNotStarted() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    device.service->startQuest(Quest{.title = QStringLiteral("Empty"), .createdAt = recordTime()});
    QVERIFY(!device.service->activeQuest());
    device.service->startQuest(device.service->presetQuests()[0]);
    const QString running = device.service->activeQuest()->id;
    device.service->startQuest(Quest{.title = QStringLiteral("Empty"), .createdAt = recordTime()},
                               QStringLiteral("CODE"), QStringLiteral("Sir"));
    QCOMPARE(device.service->activeQuest()->id, running);
}

// Starting takes effect in memory and is announced at once, while the write waits for the next
// turn. Between the two, the store does not know the run yet, which is what the missing key shows.
void TestQuestService::startQuestSavesOnNextTurn() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    store.log.clear();
    device.service->startQuest(twoStepQuest());
    device.service->startQuest(device.service->presetQuests()[1]);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!store.contains(QuestService::kActiveQuestKey));
    device.settle();
    // Two starts in one turn give one save, of the latest run.
    QCOMPARE(store.writesOf(QuestService::kActiveQuestKey), 1);
    QVERIFY(store.json(QuestService::kActiveQuestKey)["quest"]["id"] == Json("preset-core-endurance"));
}

void TestQuestService::abandonClearsOnlyTheRun() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    // Completing this short quest puts one run on record, so that abandoning the next one has
    // something it could wrongly delete.
    const Quest oneStep{
        .id = "one", .title = "One", .description = {}, .steps = {simpleStep("only", 1)}, .createdAt = recordTime()};
    device.service->startQuest(oneStep);
    finish(device.service->completeCurrentStep(std::nullopt));
    device.service->startQuest(twoStepQuest());
    device.settle();
    QVERIFY(store.contains(QuestService::kActiveQuestKey));
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    finish(device.service->abandonActiveQuest());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(device.service->activeQuest(), std::nullopt);
    // Abandoning removes the key instead of writing an empty value, so the next start finds no run
    // at all.
    QVERIFY(!store.contains(QuestService::kActiveQuestKey));
    QCOMPARE(device.service->completedQuests().size(), 1);
    QCOMPARE(store.json(QuestService::kCompletedQuestsKey).size(), 1u);
}

void TestQuestService::runWithoutProgressCannotAdvance() {
    RecordingStore store;
    // The run carries a partner code on purpose. Without one no report would be due in any case,
    // and the check for an empty report list would prove nothing.
    Json run = ActiveQuest{.quest = twoStepQuest(),
                           .startedAt = recordTime(),
                           .assignedByPartnerName = {},
                           .assignedByPartnerCode = "C"}
                   .toJson();
    // A stored run without its progress list is still accepted by the load; the list is then empty
    // and does not get rebuilt from the steps.
    run.erase("stepProgress");
    store.setString(QuestService::kActiveQuestKey, dumpJson(run));
    Device device(&store, kNow);
    device.settle();
    QVERIFY(device.service->activeQuest().has_value());
    QVERIFY(device.service->activeQuest()->stepProgress.isEmpty());
    // A copy of the statistics from before the attempt, so the comparison covers tokens and
    // history together.
    const UserStats stats = device.engine.stats();
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    store.log.clear();
    // The index has to be checked before anything is paid, logged or sent. An exception thrown
    // halfway would leave a reward without progress, and the player could collect it again.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, finish(device.service->completeCurrentStep(QStringLiteral("x"))));
    QCOMPARE(device.engine.stats(), stats);
    QCOMPARE(device.service->activeQuest()->currentStepIndex, 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(device.link.reports.isEmpty());
    // Gives a save that was queued by mistake the chance to run; checking the log right after the
    // exception would miss it.
    device.settle();
    QVERIFY(store.log.isEmpty());
    // It can still be abandoned.
    finish(device.service->abandonActiveQuest());
    QCOMPARE(device.service->activeQuest(), std::nullopt);
}

void TestQuestService::negativeStoredIndexCannotAdvance() {
    RecordingStore store;
    Json run = ActiveQuest{.quest = twoStepQuest(),
                           .startedAt = recordTime(),
                           .assignedByPartnerName = {},
                           .assignedByPartnerCode = {}}
                   .toJson();
    // The load keeps the run with its index of -1 as stored. The refusal comes when a step is
    // completed, with the same exception as for missing progress and again before any payment.
    run["currentStepIndex"] = -1;
    store.setString(QuestService::kActiveQuestKey, dumpJson(run));
    Device device(&store, kNow);
    device.settle();
    const qint64 tokens = device.engine.stats().tokens;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, finish(device.service->completeCurrentStep(std::nullopt)));
    QCOMPARE(device.engine.stats().tokens, tokens);
    QVERIFY(!device.service->activeQuest()->stepProgress[0].isCompleted);
}

void TestQuestService::savingPackKeepsCustomQuests() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    // Takes the id "shared" before the pack arrives with a quest of the same id. The player's own
    // quest has to win in the custom list, and just "fresh" is added.
    finish(device.service->saveCustomQuest(customQuest("shared", "Mine")));
    const QuestPack pack{.id = "pack",
                         .title = "Pack",
                         .description = {},
                         .author = "A",
                         .version = "1",
                         .createdAt = recordTime(),
                         .quests = {customQuest("shared", "Theirs"), customQuest("fresh", "Fresh")}};
    finish(device.service->saveQuestPack(pack));
    QCOMPARE(idsOf(device.service->customQuests()), (QStringList{"shared", "fresh"}));
    QCOMPARE(device.service->customQuests()[0].title, QStringLiteral("Mine"));
    // The stored pack stays as it came, with its own version of "shared". Skipping a quest for the
    // custom list does not change the pack.
    QCOMPARE(device.service->questPacks(), QList{pack});

    QuestPack renamed = pack;
    renamed.title = QStringLiteral("Renamed");
    // A second pack is saved in between so that position matters: the renamed one has to stay at
    // index 0, where adding it anew would put it at the end.
    finish(device.service->saveQuestPack(QuestPack{
        .id = "other", .title = "O", .description = {}, .author = {}, .version = "1", .createdAt = recordTime()}));
    finish(device.service->saveQuestPack(renamed));
    QCOMPARE(device.service->questPacks().size(), 2);
    QCOMPARE(device.service->questPacks()[0].title, QStringLiteral("Renamed"));

    // Quests that arrived with a pack are copies of their own in the custom list, so deleting the
    // pack leaves "fresh" in the library.
    finish(device.service->deleteQuestPack("pack"));
    QCOMPARE(device.service->questPacks().size(), 1);
    const QStringList all = idsOf(device.service->allQuests());
    QVERIFY(all.contains("shared") && all.contains("fresh"));
    QCOMPARE(store.json(QuestService::kQuestPacksKey).size(), 1u);
}

// ---- Export and import

void TestQuestService::exportImportRoundTrip_data() {
    QTest::addColumn<QString>("exportPassword");
    // Optional, because giving no password and giving a blank one are separate cases for the
    // import; both have to read plain text.
    QTest::addColumn<std::optional<QString>>("importPassword");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << QString() << std::optional<QString>() << false;
    QTest::newRow("blank password exports plain") << QStringLiteral("   ") << std::optional<QString>("   ") << false;
    QTest::newRow("blank password, imported without") << QStringLiteral(" \t") << std::optional<QString>() << false;
    QTest::newRow("encrypted") << QStringLiteral("s3cret") << std::optional<QString>("s3cret") << true;
    // Export and import both trim the password. "  s3cret " encrypts with "s3cret", so either
    // spelling opens the text again.
    QTest::newRow("blanks around, typed the same")
        << QStringLiteral("  s3cret ") << std::optional<QString>("  s3cret ") << true;
    QTest::newRow("blanks around, typed trimmed")
        << QStringLiteral("  s3cret ") << std::optional<QString>("s3cret") << true;
}

void TestQuestService::exportImportRoundTrip() {
    QFETCH(QString, exportPassword);
    QFETCH(std::optional<QString>, importPassword);
    QFETCH(bool, encrypted);
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    const Quest quest = twoStepQuest();
    const QString text = device.service->exportQuest(quest, exportPassword);
    // An export in plain form is a JSON object and begins with a brace; an encrypted one must not.
    QCOMPARE(text.startsWith('{'), !encrypted);
    // Decrypting directly with the trimmed password shows that trimming happens on export. A round
    // trip through the service alone would also pass if neither side trimmed.
    if (encrypted)
        QCOMPARE(EncryptionHelper::decryptString(text, exportPassword.trimmed()), dumpJson(quest.toJson()));
    else
        QCOMPARE(text, dumpJson(quest.toJson()));

    // Blanks and line breaks around the text are what copying and pasting tends to add, and the
    // import has to ignore them.
    const Quest imported = finish(device.service->importQuestFromJson("\n " + text + " \n", importPassword));
    QCOMPARE(imported, quest);
    QCOMPARE(device.service->customQuests(), QList{quest});
    QCOMPARE(store.json(QuestService::kCustomQuestsKey).size(), 1u);
}

void TestQuestService::encryptedPackRoundTrip() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    const QuestPack pack{.id = "p",
                         .title = "Pack",
                         .description = "D",
                         .author = "A",
                         .version = "2.0",
                         .createdAt = kNow,
                         .tags = {"t"},
                         .quests = {twoStepQuest(), customQuest("c", "C")}};
    const QString text = device.service->exportQuestPack(pack, QStringLiteral("pw "));
    QVERIFY(!text.startsWith('{'));
    // Importing a pack through the quest import hands back its first quest, while the pack is
    // stored whole and both its quests join the custom list.
    const Quest first = finish(device.service->importQuestFromJson(text, QStringLiteral("pw ")));
    QCOMPARE(first, pack.quests[0]);
    QCOMPARE(device.service->questPacks(), QList{pack});
    QCOMPARE(idsOf(device.service->customQuests()), (QStringList{"two", "c"}));
    // An empty password gives the plain JSON text, so the pack export follows the same rule as the
    // quest export.
    QCOMPARE(device.service->exportQuestPack(pack, {}), dumpJson(pack.toJson()));
}

void TestQuestService::wrongPasswordStoresNothing() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    const QString text = device.service->exportQuest(twoStepQuest(), QStringLiteral("right"));
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    store.log.clear();
    QVERIFY_THROWS_EXCEPTION(EncryptionError,
                             finish(device.service->importQuestFromJson(text, QStringLiteral("wrong"))));
    // Trimming applies to wrong passwords too and must not turn the failure into another kind of
    // error.
    QVERIFY_THROWS_EXCEPTION(EncryptionError,
                             finish(device.service->importQuestFromJson(text, QStringLiteral(" wrong "))));
    // Encrypted text read without a password is no JSON.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, finish(device.service->importQuestFromJson(text)));
    // About one wrong password in 256 gets past the cipher's padding and
    // yields noise: it is still a wrong password.
    QString passesPadding;
    // Looks for a password the cipher itself accepts. With a chance of about 1 in 256 per
    // candidate, a few hundred tries usually do, and the limit keeps the loop finite.
    for (int i = 0; passesPadding.isEmpty() && i < 100000; ++i) {
        const QString candidate = QStringLiteral("wrong-%1").arg(i);
        try {
            EncryptionHelper::decryptString(text, candidate);
            passesPadding = candidate;
        } catch (const EncryptionError&) {
        }
    }
    // Without a hit, the next check would run with an empty password and test something else.
    QVERIFY(!passesPadding.isEmpty());
    // The helper accepted this password just above, so the refusal has to come from the service,
    // which must report noise as an encryption error and not as a JSON error.
    QVERIFY_THROWS_EXCEPTION(EncryptionError, finish(device.service->importQuestFromJson(text, passesPadding)));
    QVERIFY(device.service->customQuests().isEmpty());
    QCOMPARE(changed.count(), 0);
    QVERIFY(store.log.isEmpty());
}

void TestQuestService::packOrSingleQuest() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();

    // "quests" that is not a list: one quest, titled as the object says.
    const Quest single = finish(device.service->importQuestFromJson(
        R"({"id":"q","title":"Single","quests":"not a list","steps":[{"title":"s"}]})"));
    QCOMPARE(single.title, QStringLiteral("Single"));
    QCOMPARE(single.steps.size(), 1);
    QCOMPARE(idsOf(device.service->customQuests()), QStringList{"q"});
    QVERIFY(device.service->questPacks().isEmpty());

    // An empty pack is stored; the quest handed back names it and is stored nowhere.
    device.clock.advanceSeconds(60);
    const Quest named = finish(device.service->importQuestFromJson(
        R"({"id":"empty","title":"Empty Pack","description":"Nothing yet","quests":[]})"));
    QCOMPARE(named.title, QStringLiteral("Empty Pack"));
    QCOMPARE(named.description, QStringLiteral("Nothing yet"));
    QVERIFY(named.steps.isEmpty());
    // Bonus and category are not in the imported text; these are the defaults of a quest that does
    // not name them.
    QCOMPARE(named.bonusTokensOnComplete, 25);
    QCOMPARE(named.category, QStringLiteral("General Gauntlet"));
    QCOMPARE(named.createdAt, device.clock.now());
    // The quest that stands for an empty pack has an id of its own. With the pack's id it could be
    // taken for a stored record.
    QVERIFY(named.id != QStringLiteral("empty"));
    QCOMPARE(device.service->questPacks().size(), 1);
    QCOMPARE(device.service->questPacks()[0].id, QStringLiteral("empty"));
    QCOMPARE(idsOf(device.service->customQuests()), QStringList{"q"});
    QVERIFY(!idsOf(device.service->allQuests()).contains(named.id));

    // A pack with quests hands back its first quest.
    const Quest first = finish(device.service->importQuestFromJson(
        R"({"title":"Two","quests":[{"id":"p1","title":"One"},{"id":"p2","title":"Two"}]})"));
    QCOMPARE(first.id, QStringLiteral("p1"));
    QCOMPARE(idsOf(device.service->customQuests()), (QStringList{"q", "p1", "p2"}));
}

void TestQuestService::importErrorsStoreNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asPack");
    QTest::newRow("not JSON") << "{not json" << false;
    QTest::newRow("a list") << R"([{"title":"x"}])" << false;
    QTest::newRow("a text") << R"("quest")" << false;
    QTest::newRow("unreadable quest") << R"({"title":7})" << false;
    // One bad quest refuses the whole pack on import. Loading from the store is more lenient and
    // keeps the readable entries.
    QTest::newRow("unreadable quest in pack") << R"({"quests":[{"steps":"x"}]})" << false;
    QTest::newRow("shared pack not JSON") << "hello there" << true;
    QTest::newRow("shared pack a list") << "[]" << true;
    QTest::newRow("shared pack unreadable") << R"({"quests":[1]})" << true;
}

// Nothing may be kept from input that fails at any depth: no list in memory, no write and no
// signal. The flag picks the import path, as both have to hold to this.
void TestQuestService::importErrorsStoreNothing() {
    QFETCH(QString, text);
    QFETCH(bool, asPack);
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    store.log.clear();
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    if (asPack)
        QVERIFY_THROWS_EXCEPTION(JsonReadError, finish(device.service->importQuestPack(text)));
    else
        QVERIFY_THROWS_EXCEPTION(JsonReadError, finish(device.service->importQuestFromJson(text)));
    QVERIFY(device.service->customQuests().isEmpty());
    QVERIFY(device.service->questPacks().isEmpty());
    QCOMPARE(changed.count(), 0);
    QVERIFY(store.log.isEmpty());
}

void TestQuestService::sharedPackBase64_data() {
    // The title holds a character outside ASCII, so the row passes only if the Base64 bytes are
    // read back as UTF-8.
    const QuestPack pack{.id = "shared",
                         .title = "Shared ✓",
                         .description = "D",
                         .author = "A",
                         .version = "1",
                         .createdAt = kNow,
                         .quests = {twoStepQuest()}};
    const QString json = dumpJson(pack.toJson());
    const QString base64 = QString::fromLatin1(json.toUtf8().toBase64());
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QuestPack>("expected");
    QTest::newRow("JSON text") << json << true << pack;
    QTest::newRow("Base64 of it") << base64 << true << pack;
    QTest::newRow("Base64 with blanks around") << "  " + base64 + "\n" << true << pack;
    // Works on a copy, since the removal changes the string in place. The row needs a JSON text
    // whose byte length is not a multiple of 3, as there is no padding to remove otherwise;
    // changing the pack above can alter that.
    QTest::newRow("Base64 missing its padding") << QString(base64).remove('=') << false << QuestPack();
    QTest::newRow("Base64 of a list") << QString::fromLatin1(QByteArray("[1]").toBase64()) << false << QuestPack();
    // The exclamation marks are not in the Base64 alphabet, so a reader that skips invalid
    // characters or guesses by the first letters is caught here.
    QTest::newRow("starts like Base64, is not") << "eyJ!!" << false << QuestPack();
}

void TestQuestService::sharedPackBase64() {
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(QuestPack, expected);
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    // Unreadable rows end here. Their expected pack is just a filler for the column and is never
    // compared.
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(JsonReadError, finish(device.service->importQuestPack(text)));
        QVERIFY(device.service->questPacks().isEmpty());
        return;
    }
    QCOMPARE(finish(device.service->importQuestPack(text)), expected);
    QCOMPARE(device.service->questPacks(), QList{expected});
    QCOMPARE(idsOf(device.service->customQuests()), QStringList{"two"});
}

// ---- Persistence

void TestQuestService::persistenceAcrossRestart() {
    RecordingStore store;
    QList<Quest> custom;
    QList<QuestPack> packs;
    std::optional<ActiveQuest> active;
    QList<ActiveQuest> completed;
    {
        // The inner scope destroys the first device before the second one is built, so the store
        // is the one thing that carries state across.
        Device device(&store, kNow);
        device.settle();
        finish(device.service->saveCustomQuest(customQuest("mine", "Mine")));
        finish(device.service->saveQuestPack(QuestPack{.id = "p",
                                                       .title = "P",
                                                       .description = {},
                                                       .author = "A",
                                                       .version = "1",
                                                       .createdAt = kNow,
                                                       .quests = {customQuest("inpack", "In Pack")}}));
        const Quest oneStep{
            .id = "one", .title = "One", .description = {}, .steps = {simpleStep("only", 2)}, .createdAt = kNow};
        device.service->startQuest(oneStep, QStringLiteral("CODE"), QStringLiteral("Sir"));
        finish(device.service->completeCurrentStep(QStringLiteral("note")));
        // Starting another quest replaces the finished run as the current one. The finished run
        // remains in the completed list, so both lists have content to survive the restart.
        device.service->startQuest(twoStepQuest());
        device.clock.advanceSeconds(30);
        finish(device.service->completeCurrentStep(QStringLiteral("half way")));
        // Copies taken while the first service is alive; they are what the restarted one is
        // compared with.
        custom = device.service->customQuests();
        packs = device.service->questPacks();
        active = device.service->activeQuest();
        completed = device.service->completedQuests();
        // Lets queued saves run before the device goes away.
        device.settle();
    }
    // One day later, so a record that took the new clock's time instead of its stored one would no
    // longer match.
    Device restarted(&store, kNow.addDays(1));
    QSignalSpy changed(restarted.service.get(), &QuestService::changed);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(restarted.service->customQuests(), custom);
    QCOMPARE(restarted.service->questPacks(), packs);
    QCOMPARE(restarted.service->activeQuest(), active);
    QCOMPARE(restarted.service->completedQuests(), completed);
    QCOMPARE(restarted.service->activeQuest()->currentStepIndex, 1);
    QCOMPARE(restarted.service->activeQuest()->stepProgress[0].proofText, std::optional<QString>("half way"));
    // The built-in quests are rebuilt, not stored.
    QCOMPARE(restarted.service->presetQuests()[0].createdAt, kNow.addDays(1));
    QVERIFY(!store.getString(QuestService::kCustomQuestsKey)->contains(QLatin1String("preset-")));

    // The run goes on where it stopped.
    finish(restarted.service->completeCurrentStep(std::nullopt));
    QVERIFY(restarted.service->activeQuest()->isCompleted);
    // One run completed before the restart and one after it. The resumed run had one of two steps
    // done, so a single completion ends it.
    QCOMPARE(restarted.service->completedQuests().size(), 2);
}

void TestQuestService::badStoredEntriesAreKeptAside() {
    RecordingStore store;
    // Just the middle entry is bad: its title is a number. The last one has no title at all and is
    // still accepted, so a missing field is treated differently from one of the wrong type.
    const QString customText = QStringLiteral(R"([{"id":"good","title":"Good"},{"id":"bad","title":5},{"id":"ok"}])");
    const QString activeText = QStringLiteral(R"({"id":"run-without-quest"})");
    const QString completedText = QStringLiteral(R"([{"quest":{"id":"q"}},"not an object"])");
    store.setString(QuestService::kCustomQuestsKey, customText);
    store.setString(QuestService::kActiveQuestKey, activeText);
    store.setString(QuestService::kCompletedQuestsKey, completedText);
    store.setBool(QuestService::kQuestPacksKey, true);  // another kind of value counts as missing
    Device device(&store, kNow);
    device.settle();
    QCOMPARE(idsOf(device.service->customQuests()), (QStringList{"good", "ok"}));
    QCOMPARE(device.service->activeQuest(), std::nullopt);
    QCOMPARE(device.service->completedQuests().size(), 1);
    QVERIFY(device.service->questPacks().isEmpty());
    // The text set aside is the whole original value, readable entries included, so nothing is
    // lost when a later save writes the shortened list.
    QCOMPARE(store.getString(QuestService::kCustomQuestsKey + "_unreadable"), std::optional(customText));
    QCOMPARE(store.getString(QuestService::kActiveQuestKey + "_unreadable"), std::optional(activeText));
    QCOMPARE(store.getString(QuestService::kCompletedQuestsKey + "_unreadable"), std::optional(completedText));
    QVERIFY(!store.contains(QuestService::kQuestPacksKey + "_unreadable"));
    // The load rewrites none of the keys themselves.
    QCOMPARE(store.getString(QuestService::kCustomQuestsKey), std::optional(customText));
    // The one write counted is the test's own seeding at the top.
    QCOMPARE(store.writesOf(QuestService::kCustomQuestsKey), 1);
}

void TestQuestService::unreadableKeyIsReplacedByNextSave() {
    RecordingStore store;
    // Broken at the level of the text, so no entry can be rescued. The other three keys are valid
    // and have to load regardless.
    store.setString(QuestService::kCustomQuestsKey, QStringLiteral("{broken"));
    store.setString(
        QuestService::kQuestPacksKey,
        dumpJson(jsonwrite::records(QList{QuestPack{
            .id = "p", .title = "P", .description = {}, .author = {}, .version = "1", .createdAt = recordTime()}})));
    const ActiveQuest run{
        .quest = twoStepQuest(), .startedAt = recordTime(), .assignedByPartnerName = {}, .assignedByPartnerCode = {}};
    store.setString(QuestService::kActiveQuestKey, dumpJson(run.toJson()));
    store.setString(QuestService::kCompletedQuestsKey, dumpJson(jsonwrite::records(QList{run})));
    Device device(&store, kNow);
    device.settle();
    QVERIFY(device.service->customQuests().isEmpty());
    QCOMPARE(device.service->questPacks().size(), 1);
    QCOMPARE(device.service->activeQuest(), std::optional(run));
    QCOMPARE(device.service->completedQuests().size(), 1);

    finish(device.service->saveCustomQuest(customQuest("new", "New")));
    QCOMPARE(store.json(QuestService::kCustomQuestsKey).size(), 1u);
    // The copy keeps the broken text even after the save has put a valid list under the original
    // key.
    QCOMPARE(store.getString(QuestService::kCustomQuestsKey + "_unreadable"), std::optional<QString>("{broken"));
}

void TestQuestService::failedWriteEndsTheSave() {
    RecordingStore store;
    Device device(&store, kNow);
    device.settle();
    // Stored while writes still succeed, so that there is an older value for the failed write to
    // leave untouched.
    finish(device.service->saveQuestPack(QuestPack{
        .id = "p", .title = "Old", .description = {}, .author = {}, .version = "1", .createdAt = recordTime()}));
    store.failingKey = QuestService::kQuestPacksKey;
    store.log.clear();
    QSignalSpy changed(device.service.get(), &QuestService::changed);
    // Two saves follow, one queued by the start and one from the pack. Each writes the custom
    // quests and then fails at the packs, which gives the four log entries. The current run comes
    // later in the order and is never written.
    device.service->startQuest(twoStepQuest());
    device.settle();
    finish(device.service->saveQuestPack(QuestPack{
        .id = "p", .title = "New", .description = {}, .author = {}, .version = "1", .createdAt = recordTime()}));
    // The save stops at the failing key; the keys after it keep their values.
    QCOMPARE(store.log, (QStringList{QuestService::kCustomQuestsKey, QuestService::kQuestPacksKey,
                                     QuestService::kCustomQuestsKey, QuestService::kQuestPacksKey}));
    QVERIFY(!store.contains(QuestService::kActiveQuestKey));
    QVERIFY(store.json(QuestService::kQuestPacksKey)[0]["title"] == Json("Old"));
    // Failures are not reported, and the state in memory stands.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(device.service->questPacks()[0].title, QStringLiteral("New"));
}

// Creates a core application without a GUI, which is enough for the event loop these tests depend
// on. The generated file is included below because the class with the slots is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestQuestService)
#include "tst_quest_service.moc"
