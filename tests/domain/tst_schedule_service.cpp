/*
 * Checks how scheduled rules are loaded, edited, saved and fired, using a real order engine over
 * an in-memory store and a clock moved by hand. A test builds a rig, adds rules or stores their
 * text beforehand, and calls the due check directly instead of waiting for the ticker. It then
 * compares the rule list, the stored text, write counts, change signals, the engine's active
 * orders, recorded dispatches and toasts. Rules are placed around one fixed start time, so
 * expected triggers can be written as plain dates. Stored text has to be in place before the
 * service is built, and counters are cleared after setup so that they cover just the step under
 * test.
 */
#include "core/notifications/notification_service.h"
#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "domain/schedule_service.h"
#include "order_engine_fixture.h"
#include "support/record_time.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

using Toast = std::pair<QString, QString>;

// Notes every toast shown while it lives.
class ToastRecorder {
public:
    // The backend is shared by the whole process, so the one found here is kept and put back by
    // the destructor. When two recorders overlap, the newer one gets the toasts, and they must end
    // in reverse order for the right backend to return. The lambda holds this object's address, so
    // a recorder has to stay where it was built.
    ToastRecorder() {
        _previous = NotificationService::setBackend([this](const QString& title, const QString& body) {
            toasts.append({title, body});
        });
    }
    ~ToastRecorder() { NotificationService::setBackend(_previous); }
    QList<Toast> toasts;

private:
    NotificationService::Backend _previous;
};

// A store that takes nothing: every write fails.
class RefusingStore final : public PreferencesStore {
public:
    // Reads report every key as absent, so a service on this store starts with an empty list and
    // what it holds later can come from memory alone.
    std::optional<QString> getString(const QString&) const override { return std::nullopt; }
    std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
    std::optional<qint64> getInt(const QString&) const override { return std::nullopt; }
    std::optional<QStringList> getStringList(const QString&) const override { return std::nullopt; }
    // The text setter throws while the other setters return false. Rules are stored as text, so a
    // save of the rule list meets the exception.
    bool setString(const QString&, const QString&) override { throw std::runtime_error("disk full"); }
    bool setBool(const QString&, bool) override { return false; }
    bool setInt(const QString&, qint64) override { return false; }
    bool setStringList(const QString&, const QStringList&) override { return false; }
    bool remove(const QString&) override { return false; }
    bool contains(const QString&) const override { return false; }
    QStringList keys() const override { return {}; }
};

// A link whose dispatch fails with an exception.
class ThrowingLink final : public ScheduleLink {
public:
    bool dispatchOrderToPlayer(const OrderItem&, const ScheduleContact&) override {
        // Counted before the throw, so a test can tell that the dispatch was tried even though it
        // never returned.
        ++calls;
        throw std::runtime_error("link down");
    }
    void broadcastPlayerState() override {}
    int calls = 0;
};

const QString kRulesKey = ScheduleService::kStorageKey;

// The one order in the test pack that matches Fitness at tier 3. Its 60 second timer is what
// toasts show as "1m Action".
OrderItem plank() {
    return OrderItem{.id = QStringLiteral("plank"),
                     .title = QStringLiteral("Plank"),
                     .description = QStringLiteral("Hold a plank."),
                     .category = QStringLiteral("Fitness"),
                     .tier = 3,
                     .durationType = DurationType::actionTimer,
                     .actionDurationSeconds = 60,
                     .verificationType = VerificationType::timerOnly,
                     .rewardTokens = 10};
}

// Differs from Plank in category and tier, so a filter can pick either one alone. No duration type
// is set, and toasts show it as "Instant".
OrderItem kneel() {
    return OrderItem{.id = QStringLiteral("kneel"),
                     .title = QStringLiteral("Kneel"),
                     .description = QStringLiteral("Kneel."),
                     .category = QStringLiteral("Posture"),
                     .tier = 1,
                     .verificationType = VerificationType::honorCheck,
                     .rewardTokens = 5};
}

// The fields are id, pairing code, name and the blocked flag. Casey is the one blocked contact,
// which makes a dispatch to that id fail although the contact exists.
const ScheduleContact kAlex{QStringLiteral("c-alex"), QStringLiteral("AAAA-1111"), QStringLiteral("Alex"), false};
const ScheduleContact kBlake{QStringLiteral("c-blake"), QStringLiteral("BBBB-2222"), QStringLiteral("Blake"), false};
const ScheduleContact kCasey{QStringLiteral("c-casey"), QStringLiteral("CCCC-3333"), QStringLiteral("Casey"), true};

// Monday morning; every rule below names wall-clock times around it.
const QDateTime kStart = localTime(2025, 1, 13, 10, 0);

// The title doubles as the id, so tests can toggle and delete by title, and two rules made with
// the same title share an id. The time of day is 08:30, earlier than the 10:00 start, so a daily
// trigger worked out at the start falls on 14 January at 08:30.
ScheduledOrderRule rule(const QString& title, ScheduleTargetType type, const QDateTime& trigger,
                        RepeatFrequency frequency = RepeatFrequency::daily) {
    return ScheduledOrderRule{.id = title,
                              .title = title,
                              .targetType = type,
                              .frequency = frequency,
                              .specificScheduledTime = localTime(2025, 1, 1, 8, 30),
                              .nextTriggerTime = trigger,
                              .createdAt = localTime(2025, 1, 1, 0, 0)};
}

// The Fitness filter with tiers 3 to 3 leaves Plank as the sole candidate in the test pack. Tests
// that want Kneel change the category and lower the minimum tier to 1, leaving the maximum at 3.
ScheduledOrderRule selfDraw(const QString& title, const QDateTime& trigger,
                            RepeatFrequency frequency = RepeatFrequency::daily) {
    ScheduledOrderRule made = rule(title, ScheduleTargetType::playerSelfDraw, trigger, frequency);
    made.categoryFilter = QStringLiteral("Fitness");
    made.minTier = 3;
    made.maxTier = 3;
    return made;
}

// The rule is due exactly at the start time and carries the fixed id "dispatch", so a test that
// adds two of them has to rename one. An optional left empty means that the rule does not have
// that target field at all, which is different from holding an empty text.
ScheduledOrderRule dispatchOf(const OrderItem& order, const std::optional<QString>& targetId,
                              const std::optional<QString>& targetCode = std::nullopt,
                              const std::optional<QString>& targetName = std::nullopt) {
    ScheduledOrderRule made = rule(QStringLiteral("dispatch"), ScheduleTargetType::directorDispatch, kStart);
    made.isSpecificOrder = true;
    made.specificOrder = order;
    made.targetPartnerId = targetId;
    made.targetPartnerCode = targetCode;
    made.targetPartnerName = targetName;
    return made;
}

// Gives the text form in which the service stores its list, so a test can seed the store before
// the service exists.
QString rulesText(const QList<ScheduledOrderRule>& rules) { return dumpJson(jsonwrite::records(rules)); }

// Reduces a list to its titles in order, for checks where membership and order matter and the
// other fields do not.
QStringList titles(const QList<ScheduledOrderRule>& rules) {
    QStringList result;
    for (const ScheduledOrderRule& entry : rules)
        result.append(entry.title);
    return result;
}

// The schedule service on an in-memory store, with a real order engine holding
// one pack (Plank: Fitness, tier 3; Kneel: Posture, tier 1), the recording
// link and contacts, and a clock that moves only when told.
struct ScheduleRig {
    // With attach set to false the rig stops before building the service, which leaves room to put
    // stored rules in place or to connect a spy early. Such a test must call start() or build the
    // service itself before using it.
    explicit ScheduleRig(bool attach = true) : engineRig(kStart) {
        // Stored before the engine starts, so the engine begins with an empty pack list and the
        // pack added below supplies the draws.
        engineRig.store.setString(StorageService::kOrderPacksKey, QStringLiteral("[]"));
        engineRig.start();
        engineRig.engine.addPack(OrderPack{.title = QStringLiteral("Test"),
                                           .description = QStringLiteral("Test pack"),
                                           .author = QStringLiteral("Tests"),
                                           .createdAt = recordTime(),
                                           .orders = {plank(), kneel()}});
        // The engine saves on a later turn of the event loop. Its pending save for the new pack is
        // run here, so that it does not land among the writes a test counts.
        runSaves();
        contacts.contacts = {kAlex, kBlake, kCasey};
        // Blake is active while the targeted dispatch tests name Alex, so a fallback to the active
        // partner cannot be mistaken for a match on the target.
        contacts.activePartnerId = kBlake.id;
        if (attach)
            start();
    }

    // Builds the service over what the store holds now.
    void start() {
        // Can be called once the store has been filled, and replaces any service built earlier.
        // The service gets plain pointers to the rig's parts, so those must outlive it.
        service = std::make_unique<ScheduleService>(&engineRig.store, &engineRig.engine, &engineRig.clock);
        service->attachDependencies(&engineRig.engine, &contacts, &link);
        // Returning 0 whatever the argument makes a draw repeatable from run to run.
        service->setRandomSource([](quint32) { return 0u; });
        // The signal for a freshly loaded list arrives through the event loop. Delivering it now,
        // and clearing the write counts after that, means that a spy and the counters used by a
        // test both start from zero.
        QCoreApplication::processEvents();
        store().writes.clear();
    }

    CountingStore& store() { return engineRig.store; }
    ManualClock& clock() { return engineRig.clock; }
    OrderEngine& engine() { return engineRig.engine; }
    // Counts the writes under the rules key since the counts were last cleared. A key without
    // writes gives 0.
    int ruleWrites() { return store().writes.value(kRulesKey); }
    // Reads back what was saved, independently of the list the service holds in memory. The text
    // is dereferenced without a check, so the rules key must hold text by then. The record time
    // passed along is a fallback for entries that lack their times.
    QList<ScheduledOrderRule> storedRules() {
        return storedlist::parse<ScheduledOrderRule>(
                   *store().getString(kRulesKey),
                   [](const Json& entry) { return ScheduledOrderRule::fromJson(entry, recordTime()); })
            .entries;
    }

    // Member order matters. Members are destroyed in reverse, so the service goes first, while the
    // engine, store, clock, link, contacts and toast backend it may still reach are alive. A new
    // member that the service points to belongs above it.
    EngineRig engineRig;
    RecordingScheduleLink link;
    RecordingScheduleContacts contacts;
    ToastRecorder toasts;
    std::unique_ptr<ScheduleService> service;
};

}  // namespace

// Qt Test runs the private slots in the order declared here, and a slot whose name ends in _data
// supplies the rows for the slot of the same name. Rules and stores are built inside the test
// functions, so nothing but the toast backend reaches from one test to another.
class TestScheduleService : public QObject {
    Q_OBJECT
private slots:
    void loadsStoredRulesInOrder();
    void storedRulesAreReadWhenFirstAskedForAsOfTheStart();
    void loadKeepsWhatItCanRead_data();
    void loadKeepsWhatItCanRead();
    void storedValueOfAnotherKindCountsAsMissing();

    void addRuleSavesAndAnnounces();
    void deleteRule();
    void toggleRule_data();
    void toggleRule();
    void toggleUnknownIdDoesNothing();
    void rulesByRole();
    void failedSaveKeepsTheChange();

    void dueRulesFireInOrderWithOneSave();
    void passWithoutDueRuleSavesNothing();
    void onceRuleFiresOnceAndCanBeEnabledAgain();
    void missedOccurrencesFireOnce();
    void tickerRunsTheCheck();

    void selfDrawAssignsOnThisDevice();
    void selfDrawWithNothingToDraw();
    void selfDrawWithoutEngine();

    void dispatchTarget_data();
    void dispatchTarget();
    void dispatchDrawsWhenNoOrderIsChosen();
    void dispatchWithoutLinkOrDirective();
    void failingActionDoesNotStopTheCheck();
    void actionThatChangesTheList();
};

// The ids run b, a, c, so a list sorted by id would not pass for one kept in stored order.
void TestScheduleService::loadsStoredRulesInOrder() {
    ScheduleRig rig(false);
    const QList<ScheduledOrderRule> stored = {selfDraw("b", kStart.addDays(1)), selfDraw("a", kStart.addDays(2)),
                                              rule("c", ScheduleTargetType::directorDispatch, kStart.addDays(3))};
    rig.store().setString(kRulesKey, rulesText(stored));
    // Built directly rather than through start(), because start() processes events and would
    // deliver the change signal before the spy is connected.
    rig.service = std::make_unique<ScheduleService>(&rig.store(), &rig.engine(), &rig.clock());
    QSignalSpy changed(rig.service.get(), &ScheduleService::changed);
    QCOMPARE(rig.service->rules(), stored);
    QVERIFY(rig.service->isTickerRunning());
    QCOMPARE(rig.service->checkIntervalMs(), 10'000);
    // Listeners that connect right after construction still hear of the loaded list.
    QTRY_COMPARE(changed.count(), 1);
}

// Nothing on the first frame asks for the rules, so they are read when first
// asked for; a rule without its times still takes the time the service was
// made, however late that is.
void TestScheduleService::storedRulesAreReadWhenFirstAskedForAsOfTheStart() {
    // The two time fields are removed from otherwise valid JSON, so the loader has to supply them.
    ScheduleRig rig(false);
    Json withoutTimes = selfDraw("late", kStart.addDays(1)).toJson();
    withoutTimes.erase("nextTriggerTime");
    withoutTimes.erase("createdAt");
    const QString stored = "[" + dumpJson(withoutTimes) + "]";
    rig.store().setString(kRulesKey, stored);
    rig.service = std::make_unique<ScheduleService>(&rig.store(), &rig.engine(), &rig.clock());
    QSignalSpy changed(rig.service.get(), &ScheduleService::changed);
    // The clock stands at 10:00 when the service is made and moves to 13:00 before the first read.
    // Times of 10:00 in the loaded rule show that the moment of construction was remembered, since
    // a stamp taken while reading would say 13:00.
    const QDateTime madeAt = rig.clock().now();
    rig.clock().advanceSeconds(3 * 3600);
    QCOMPARE(rig.service->rules().size(), 1);
    QCOMPARE(rig.service->rules().first().id, QStringLiteral("late"));
    QCOMPARE(rig.service->rules().first().createdAt, madeAt);
    QCOMPARE(rig.service->rules().first().nextTriggerTime, madeAt);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(rig.store().getString(kRulesKey), std::optional<QString>(stored));  // reading writes nothing
}

// A null text means that the key is never written, while "" is stored as an empty value. Both load
// as an empty list, and neither leaves a copy aside. The last column says whether the raw text is
// expected under the aside key because some of it could not be read.
void TestScheduleService::loadKeepsWhatItCanRead_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("keptAside");
    const QString good1 = dumpJson(selfDraw("one", kStart).toJson());
    const QString good2 = dumpJson(selfDraw("two", kStart).toJson());
    QTest::newRow("nothing stored") << QString() << QStringList() << false;
    QTest::newRow("empty text") << "" << QStringList() << false;
    QTest::newRow("all readable") << "[" + good1 + "," + good2 + "]" << QStringList{"one", "two"} << false;
    // Two entries are bad in different ways: an object whose title is a number, and a bare 7 that
    // is no object. The readable rules on either side survive in order, and the raw text is kept
    // because something was dropped.
    QTest::newRow("one bad entry costs only itself")
        << "[" + good1 + R"(,{"title":5},)" + good2 + ",7]" << QStringList{"one", "two"} << true;
    QTest::newRow("not JSON") << "[{" << QStringList() << true;
    // Valid JSON of the wrong shape: a single rule object without the surrounding list is not
    // taken as a list of one.
    QTest::newRow("not a list") << good1 << QStringList() << true;
}

void TestScheduleService::loadKeepsWhatItCanRead() {
    QFETCH(QString, stored);
    QFETCH(QStringList, expected);
    QFETCH(bool, keptAside);
    ScheduleRig rig(false);
    // Writing a null text would turn the "nothing stored" row into a stored value, so the key is
    // left untouched there.
    if (!stored.isNull())
        rig.store().setString(kRulesKey, stored);
    rig.start();
    QCOMPARE(titles(rig.service->rules()), expected);
    const QString asideKey = storedlist::unreadableKey(kRulesKey);
    QCOMPARE(rig.store().contains(asideKey), keptAside);

    // The next save writes what was read; the raw text stays aside untouched.
    rig.service->addRule(selfDraw("three", kStart.addDays(1)));
    // A save writes the whole list, so the rules that were read must come back in front of the new
    // one. For the "not JSON" row this leaves just "three".
    QCOMPARE(titles(rig.storedRules()), expected + QStringList{"three"});
    if (keptAside)
        QCOMPARE(*rig.store().getString(asideKey), stored);
}

// The key holds a number where text is expected. The service starts empty, and the next save puts
// a readable rule list under the same key.
void TestScheduleService::storedValueOfAnotherKindCountsAsMissing() {
    ScheduleRig rig(false);
    rig.store().setInt(kRulesKey, 42);
    rig.start();
    QVERIFY(rig.service->rules().isEmpty());
    rig.service->addRule(selfDraw("new", kStart.addDays(1)));
    QCOMPARE(titles(rig.storedRules()), QStringList{"new"});
}

// Both counts are checked straight after each call with no event processing between, so the write
// and the signal happen inside addRule itself.
void TestScheduleService::addRuleSavesAndAnnounces() {
    ScheduleRig rig;
    QSignalSpy changed(rig.service.get(), &ScheduleService::changed);
    const ScheduledOrderRule first = selfDraw("first", kStart.addDays(1));
    const ScheduledOrderRule second = selfDraw("second", kStart.addDays(1));
    rig.service->addRule(first);
    QCOMPARE(rig.ruleWrites(), 1);
    QCOMPARE(changed.count(), 1);
    rig.service->addRule(second);
    QCOMPARE(rig.service->rules(), (QList<ScheduledOrderRule>{first, second}));
    QCOMPARE(rig.storedRules(), rig.service->rules());
    QCOMPARE(rig.ruleWrites(), 2);
    QCOMPARE(changed.count(), 2);
}

void TestScheduleService::deleteRule() {
    ScheduleRig rig;
    // Added twice with another rule in between, which shows that adding accepts a repeated id and
    // that one delete removes each rule with that id, not just the first.
    const ScheduledOrderRule twin = selfDraw("twin", kStart.addDays(1));
    rig.service->addRule(twin);
    rig.service->addRule(selfDraw("kept", kStart.addDays(1)));
    rig.service->addRule(twin);
    rig.store().writes.clear();
    QSignalSpy changed(rig.service.get(), &ScheduleService::changed);

    rig.service->deleteRule(QStringLiteral("twin"));
    QCOMPARE(titles(rig.service->rules()), QStringList{"kept"});
    QCOMPARE(titles(rig.storedRules()), QStringList{"kept"});

    // An id that no rule has is no error: it still saves and announces.
    rig.service->deleteRule(QStringLiteral("no-such-rule"));
    QCOMPARE(titles(rig.service->rules()), QStringList{"kept"});
    // One write and one signal for each of the two deletes, including the one that matched
    // nothing.
    QCOMPARE(rig.ruleWrites(), 2);
    QCOMPARE(changed.count(), 2);
}

// Disabling leaves the trigger alone whether it is ahead or behind. Enabling works out a new one
// just when the old one lies before the current time.
void TestScheduleService::toggleRule_data() {
    QTest::addColumn<bool>("initiallyEnabled");
    QTest::addColumn<QDateTime>("trigger");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QDateTime>("expectedTrigger");
    const QDateTime future = kStart.addDays(2);
    const QDateTime past = kStart.addDays(-2);
    QTest::newRow("disable keeps the trigger") << true << future << false << future;
    QTest::newRow("disable keeps a past trigger") << true << past << false << past;
    QTest::newRow("enable keeps a future trigger") << false << future << true << future;
    // The rule's time of day (08:30) has passed today: 08:30 tomorrow.
    QTest::newRow("enable after the trigger passed: fresh first trigger")
        << false << past << true << localTime(2025, 1, 14, 8, 30);
    // A trigger equal to now counts as due rather than passed, so it is kept and the next check
    // can fire it.
    QTest::newRow("enable with the trigger exactly now keeps it") << false << kStart << true << kStart;
}

void TestScheduleService::toggleRule() {
    QFETCH(bool, initiallyEnabled);
    QFETCH(QDateTime, trigger);
    QFETCH(bool, enable);
    QFETCH(QDateTime, expectedTrigger);
    ScheduleRig rig;
    ScheduledOrderRule target = selfDraw("target", trigger);
    target.isEnabled = initiallyEnabled;
    // The target sits between two others, so a toggle that removed the rule and added it at the
    // end would show up in the title order.
    rig.service->addRule(selfDraw("before", kStart.addDays(1)));
    rig.service->addRule(target);
    rig.service->addRule(selfDraw("after", kStart.addDays(1)));
    rig.store().writes.clear();
    QSignalSpy changed(rig.service.get(), &ScheduleService::changed);

    rig.service->toggleRule(QStringLiteral("target"), enable);
    QCOMPARE(titles(rig.service->rules()), (QStringList{"before", "target", "after"}));
    const ScheduledOrderRule toggled = rig.service->rules().at(1);
    QCOMPARE(toggled.isEnabled, enable);
    QCOMPARE(toggled.nextTriggerTime, expectedTrigger);
    // The expected rule is the original with two fields changed. Comparing whole rules also
    // catches a toggle that disturbs anything else, in memory or in the saved text.
    ScheduledOrderRule expected = target;
    expected.isEnabled = enable;
    expected.nextTriggerTime = expectedTrigger;
    QCOMPARE(toggled, expected);
    QCOMPARE(rig.storedRules().at(1), expected);
    QCOMPARE(rig.ruleWrites(), 1);
    QCOMPARE(changed.count(), 1);
}

// Unlike a delete with an unknown id, this neither saves nor announces. The write check covers the
// whole store, not just the rules key.
void TestScheduleService::toggleUnknownIdDoesNothing() {
    ScheduleRig rig;
    rig.service->addRule(selfDraw("only", kStart.addDays(1)));
    const QList<ScheduledOrderRule> before = rig.service->rules();
    rig.store().writes.clear();
    QSignalSpy changed(rig.service.get(), &ScheduleService::changed);
    rig.service->toggleRule(QStringLiteral("no-such-rule"), false);
    QCOMPARE(rig.service->rules(), before);
    QCOMPARE(rig.store().totalWrites(), 0);
    QCOMPARE(changed.count(), 0);
}

void TestScheduleService::rulesByRole() {
    ScheduleRig rig;
    // The two kinds are added alternately, so each filtered list has to skip entries and still
    // keep the order in which they were added.
    rig.service->addRule(selfDraw("p1", kStart.addDays(1)));
    rig.service->addRule(rule("d1", ScheduleTargetType::directorDispatch, kStart.addDays(1)));
    rig.service->addRule(selfDraw("p2", kStart.addDays(1)));
    rig.service->addRule(rule("d2", ScheduleTargetType::directorDispatch, kStart.addDays(1)));
    QCOMPARE(titles(rig.service->playerRules()), (QStringList{"p1", "p2"}));
    QCOMPARE(titles(rig.service->directorRules()), (QStringList{"d1", "d2"}));
}

void TestScheduleService::failedSaveKeepsTheChange() {
    RefusingStore store;
    ManualClock clock(kStart);
    // There is no engine, so the due self-draw has nothing to assign. What is left to observe is
    // the bookkeeping, which must go on although each save throws.
    ScheduleService service(&store, nullptr, &clock);
    QSignalSpy changed(&service, &ScheduleService::changed);
    service.addRule(selfDraw("unsaved", kStart));
    QCOMPARE(titles(service.rules()), QStringList{"unsaved"});
    QCOMPARE(changed.count(), 1);
    // The rule is due exactly now. The check records the firing time and announces it even though
    // this second save fails as well.
    service.checkDueRules();
    QCOMPARE(*service.rules().first().lastTriggeredAt, kStart);
    QCOMPARE(changed.count(), 2);
}

// Covers one pass over a mixed list: overdue, disabled, one millisecond early, exactly due and
// slightly overdue. Rules 0, 3 and 4 fire, and the other two must come out unchanged.
void TestScheduleService::dueRulesFireInOrderWithOneSave() {
    ScheduleRig rig;
    const QDateTime now = kStart;
    ScheduledOrderRule disabled = selfDraw("disabled", now.addDays(-1));
    disabled.isEnabled = false;
    // The fired rules draw Kneel, Plank, Kneel, so the toasts tell the order they ran in.
    ScheduledOrderRule late = selfDraw("late", now.addDays(-1));
    late.categoryFilter = QStringLiteral("Posture");
    late.minTier = 1;
    ScheduledOrderRule hourly = selfDraw("hourly", now.addSecs(-7), RepeatFrequency::hourly);
    hourly.categoryFilter = QStringLiteral("Posture");
    hourly.minTier = 1;
    // The two middle triggers mark the boundary: one at now plus 1 ms is not due, while one equal
    // to now is.
    const QList<ScheduledOrderRule> rules = {
        late, disabled, selfDraw("not yet", now.addMSecs(1)), selfDraw("exactly now", now), hourly,
    };
    for (const ScheduledOrderRule& entry : rules)
        rig.service->addRule(entry);
    rig.store().writes.clear();
    QSignalSpy changed(rig.service.get(), &ScheduleService::changed);

    rig.clock().set(now);
    rig.service->checkDueRules();

    // Three self-draws, in list order.
    QCOMPARE(rig.engine().activeOrders().size(), 3);
    QCOMPARE(rig.engineRig.sound.completionAlarms, 3);
    QStringList drawn;
    for (const Toast& toast : rig.toasts.toasts)
        drawn.append(toast.second);
    QCOMPARE(drawn, (QStringList{"New directive: \"Kneel\" (Instant)", "New directive: \"Plank\" (1m Action)",
                                 "New directive: \"Kneel\" (Instant)"}));
    // Three rules changed, but the list is saved and announced once, after the pass, rather than
    // once per rule.
    QCOMPARE(rig.ruleWrites(), 1);
    QCOMPARE(rig.store().writes.value(StorageService::kActiveOrdersKey), 0);  // the engine saves on the next turn
    QCOMPARE(changed.count(), 1);

    const QList<ScheduledOrderRule>& after = rig.service->rules();
    QCOMPARE(titles(after), titles(rules));
    // These are the positions of "late", "exactly now" and "hourly" in the list above. A repeating
    // rule stays enabled after firing.
    for (int fired : {0, 3, 4}) {
        QVERIFY(after.at(fired).isEnabled);
        QCOMPARE(*after.at(fired).lastTriggeredAt, now);
    }
    // Daily at 08:30 from the check's moment, hourly from the check's moment too.
    QCOMPARE(after.at(0).nextTriggerTime, localTime(2025, 1, 14, 8, 30));
    QCOMPARE(after.at(3).nextTriggerTime, localTime(2025, 1, 14, 8, 30));
    // The old trigger was 09:59:53. The next one is 11:00:00, an hour after the check, and not
    // 10:59:53, so lateness is not carried forward.
    QCOMPARE(after.at(4).nextTriggerTime, now.addSecs(3600));
    // The disabled rule's trigger is a day old, yet it gets neither a new trigger nor a firing
    // time.
    QCOMPARE(after.at(1), disabled);
    QCOMPARE(after.at(2), rules.at(2));
    QCOMPARE(rig.storedRules(), after);
}

void TestScheduleService::passWithoutDueRuleSavesNothing() {
    ScheduleRig rig;
    rig.service->addRule(selfDraw("tomorrow", kStart.addDays(1)));
    rig.store().writes.clear();
    QSignalSpy changed(rig.service.get(), &ScheduleService::changed);
    rig.service->checkDueRules();
    QCOMPARE(rig.store().totalWrites(), 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(rig.engine().activeOrders().isEmpty());
}

// A rule with the frequency "once" switches itself off after firing but stays in the list with its
// old trigger, which is why it can be enabled again later.
void TestScheduleService::onceRuleFiresOnceAndCanBeEnabledAgain() {
    ScheduleRig rig;
    const QDateTime trigger = kStart.addSecs(-5);
    rig.service->addRule(selfDraw("once", trigger, RepeatFrequency::once));

    rig.service->checkDueRules();
    ScheduledOrderRule fired = rig.service->rules().first();
    QVERIFY(!fired.isEnabled);
    QCOMPARE(*fired.lastTriggeredAt, kStart);
    QCOMPARE(fired.nextTriggerTime, trigger);
    QCOMPARE(rig.engine().activeOrders().size(), 1);

    // The old trigger is still in the past at this point, so being disabled is what keeps the rule
    // from firing again.
    rig.clock().advanceSeconds(10);
    rig.store().writes.clear();
    rig.service->checkDueRules();
    QCOMPARE(rig.engine().activeOrders().size(), 1);
    // Zero for the whole store, although the first check assigned an order: the engine's own save
    // waits for a turn of the event loop, and none is run in between.
    QCOMPARE(rig.store().totalWrites(), 0);

    // Enabled again: a fresh trigger from its time of day, 08:30, which has passed today.
    rig.service->toggleRule(QStringLiteral("once"), true);
    fired = rig.service->rules().first();
    QVERIFY(fired.isEnabled);
    QCOMPARE(fired.nextTriggerTime, localTime(2025, 1, 14, 8, 30));
    // Enabling replaces the trigger but keeps the record of the last firing.
    QCOMPARE(*fired.lastTriggeredAt, kStart);
}

void TestScheduleService::missedOccurrencesFireOnce() {
    // The application was closed for three days; both rules fire at the first check.
    ScheduleRig rig(false);
    // By 10:00 on 13 January the daily rule has passed four occurrences, 10 to 13 January at
    // 08:30, and the hourly one has passed dozens. Each must still give a single order, with its
    // next trigger counted from the check.
    rig.store().setString(kRulesKey,
                          rulesText({selfDraw("daily", localTime(2025, 1, 10, 8, 30)),
                                     selfDraw("hourly", localTime(2025, 1, 10, 9, 0), RepeatFrequency::hourly)}));
    rig.start();
    rig.service->checkDueRules();
    QCOMPARE(rig.engine().activeOrders().size(), 2);
    QCOMPARE(rig.service->rules().at(0).nextTriggerTime, localTime(2025, 1, 14, 8, 30));
    QCOMPARE(rig.service->rules().at(1).nextTriggerTime, kStart.addSecs(3600));
    // The clock has not moved and both triggers now lie ahead, so a second check adds nothing.
    rig.service->checkDueRules();
    QCOMPARE(rig.engine().activeOrders().size(), 2);
}

void TestScheduleService::tickerRunsTheCheck() {
    ScheduleRig rig;
    rig.service->addRule(selfDraw("due", kStart));
    // Nothing fires at construction: the first check is one interval away.
    QCoreApplication::processEvents();
    QVERIFY(rig.engine().activeOrders().isEmpty());

    // Shortens the wait from ten seconds to 20 ms while the ticker is running. The test then runs
    // the event loop until the order shows up. Further ticks add none, because the rule's trigger
    // has moved to the next day and the rig's clock stands still.
    rig.service->setCheckIntervalMs(20);
    QVERIFY(rig.service->isTickerRunning());
    QTRY_COMPARE(rig.engine().activeOrders().size(), 1);
    rig.service->dispose();
    QVERIFY(!rig.service->isTickerRunning());
}

void TestScheduleService::selfDrawAssignsOnThisDevice() {
    ScheduleRig rig;
    rig.service->addRule(selfDraw("draw", kStart));
    rig.service->checkDueRules();

    QCOMPARE(rig.engine().activeOrders().size(), 1);
    const ActiveOrder& assigned = rig.engine().activeOrders().first();
    QCOMPARE(assigned.order.title, QStringLiteral("Plank"));
    // A self-draw is not marked as coming from a director or a partner, so all the fields that
    // name a sender stay empty.
    QVERIFY(!assigned.assignedByDirector);
    QVERIFY(!assigned.assignedByPartnerId && !assigned.assignedByPartnerCode && !assigned.assignedByPartnerName);
    QCOMPARE(rig.engineRig.sound.completionAlarms, 1);
    QCOMPARE(rig.toasts.toasts, (QList<Toast>{{"Scheduled Order Assigned", "New directive: \"Plank\" (1m Action)"}}));
    // The partner hears of the new order through one state broadcast. Nothing is dispatched, since
    // the order was assigned here.
    QCOMPARE(rig.link.broadcasts, 1);
    QVERIFY(rig.link.dispatches.isEmpty());
}

// Plank is the only Fitness order and has tier 3, so a range of 4 to 5 leaves no candidate. No
// order, sound, toast or broadcast may follow.
void TestScheduleService::selfDrawWithNothingToDraw() {
    ScheduleRig rig;
    ScheduledOrderRule nothing = selfDraw("nothing", kStart);
    nothing.categoryFilter = QStringLiteral("Fitness");
    nothing.minTier = 4;
    nothing.maxTier = 5;
    rig.service->addRule(nothing);
    rig.service->checkDueRules();

    QVERIFY(rig.engine().activeOrders().isEmpty());
    QCOMPARE(rig.engineRig.sound.completionAlarms, 0);
    QVERIFY(rig.toasts.toasts.isEmpty());
    QCOMPARE(rig.link.broadcasts, 0);
    // Still fired: the trigger moves on.
    QCOMPARE(rig.service->rules().first().nextTriggerTime, localTime(2025, 1, 14, 8, 30));
    QCOMPARE(*rig.service->rules().first().lastTriggeredAt, kStart);
}

void TestScheduleService::selfDrawWithoutEngine() {
    ScheduleRig rig;
    // The rig's engine still exists, but the service no longer points to it. The rule is marked as
    // fired even so, which keeps it from coming up again at each check.
    rig.service->setOrderEngine(nullptr);
    rig.service->addRule(selfDraw("no engine", kStart));
    rig.service->checkDueRules();
    QVERIFY(rig.engine().activeOrders().isEmpty());
    QVERIFY(rig.toasts.toasts.isEmpty());
    QCOMPARE(rig.link.broadcasts, 0);
    QCOMPARE(*rig.service->rules().first().lastTriggeredAt, kStart);

    // Without a link the draw still happens; only the state broadcast is left out.
    ScheduleRig unlinked;
    // From here on the second rig's recorder receives the toasts, so they are counted on that rig.
    // It is destroyed before the first one, which puts the backends back in the right order.
    unlinked.service->setLink(nullptr);
    unlinked.service->addRule(selfDraw("no link", kStart));
    unlinked.service->checkDueRules();
    QCOMPARE(unlinked.engine().activeOrders().size(), 1);
    QCOMPARE(unlinked.toasts.toasts.size(), 1);
}

// A null text stands for a target field that is not set and "" for one set to empty. An empty
// recipient means that the link must not be called. The rows show the order of the search: this
// device, then a contact by id, then by code, with the active partner used just when no id is
// given.
void TestScheduleService::dispatchTarget_data() {
    QTest::addColumn<QString>("targetId");
    QTest::addColumn<QString>("targetCode");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<bool>("withContacts");
    QTest::addColumn<bool>("linkStarts");
    QTest::addColumn<QString>("expectedRecipient");
    QTest::addColumn<QString>("toastTitle");
    QTest::addColumn<QString>("toastBody");
    const QString none;
    const QString self = ScheduleContact::kSelfId;
    const QString sent = QStringLiteral("Scheduled Directive Dispatched");
    const QString notSent = QStringLiteral("Scheduled Directive Not Sent");
    const QString triggered = QStringLiteral("Scheduled Directive Triggered");
    const QString toSelf = QStringLiteral("Automated directive \"Kneel\" assigned to yourself!");

    QTest::newRow("contact by id") << kAlex.id << kAlex.pairingCode << "Alex" << true << true << kAlex.id << sent
                                   << "Automated dispatch \"Kneel\" sent to Alex";
    // The stored id is no longer known, but the pairing code still leads to Alex, and the dispatch
    // goes to Alex's present id.
    QTest::newRow("contact by code after re-pairing")
        << "c-old" << kAlex.pairingCode << "Alex" << true << true << kAlex.id << sent
        << "Automated dispatch \"Kneel\" sent to Alex";
    // The lower case "aaaa-1111" does not match "AAAA-1111". A named target that cannot be found
    // is reported and not replaced by the active partner, who might be someone else.
    QTest::newRow("code compared exactly")
        << "c-old" << kAlex.pairingCode.toLower() << "Alex" << true << true << none << notSent
        << "Automated dispatch \"Kneel\" was not sent: Alex is blocked or no "
           "longer a partner.";
    QTest::newRow("this device by id") << self << ""
                                       << "Myself (This Device)" << true << true << self << triggered << toSelf;
    // The id belongs to no contact and there is no code, so the name alone marks this device as
    // the target.
    QTest::newRow("this device by name") << "c-any" << none << "Myself (This Device)" << true << true << self
                                         << triggered << toSelf;
    QTest::newRow("this device without contacts") << self << "" << none << false << true << self << triggered << toSelf;
    QTest::newRow("no target: the active partner")
        << none << none << none << true << true << kBlake.id << sent << "Automated dispatch \"Kneel\" sent to Blake";
    QTest::newRow("no target id, a code is not matched: the active partner")
        << none << kAlex.pairingCode << "Alex" << true << true << kBlake.id << sent
        << "Automated dispatch \"Kneel\" sent to Blake";
    QTest::newRow("empty target id counts as none")
        << "" << none << none << true << true << kBlake.id << sent << "Automated dispatch \"Kneel\" sent to Blake";
    QTest::newRow("no target and no contacts: this device")
        << none << none << none << false << true << self << triggered << toSelf;
    QTest::newRow("blocked partner: not sent")
        << kCasey.id << kCasey.pairingCode << "Casey" << true << true << none << notSent
        << "Automated dispatch \"Kneel\" was not sent: Casey is blocked or "
           "no longer a partner.";
    // With no name in the rule, the message falls back to the pairing code.
    QTest::newRow("deleted partner: not sent")
        << "c-gone"
        << "GONE-0000" << none << true << true << none << notSent
        << "Automated dispatch \"Kneel\" was not sent: GONE-0000 is blocked or no longer a partner.";
    // Without contacts nobody can confirm that Alex is still a partner, so nothing is sent,
    // although the rule names a full target.
    QTest::newRow("named partner, contacts unknown: not sent")
        << kAlex.id << kAlex.pairingCode << "Alex" << false << true << none << notSent
        << "Automated dispatch \"Kneel\" was not sent: Alex is blocked or no longer a partner.";
    // Here the link is called with Alex and answers false. That is why a recipient is expected
    // together with a "not sent" toast, worded differently from the blocked case.
    QTest::newRow("no publication started: said so")
        << kAlex.id << kAlex.pairingCode << "Alex" << true << false << kAlex.id << notSent
        << "Automated dispatch \"Kneel\" was not sent: Alex could not be "
           "reached.";
}

void TestScheduleService::dispatchTarget() {
    QFETCH(QString, targetId);
    QFETCH(QString, targetCode);
    QFETCH(QString, targetName);
    QFETCH(bool, withContacts);
    QFETCH(bool, linkStarts);
    QFETCH(QString, expectedRecipient);
    QFETCH(QString, toastTitle);
    QFETCH(QString, toastBody);
    // Turns a null text into an absent field and keeps "" as a present but empty one. Testing with
    // isEmpty() here would merge the two cases that the table keeps apart.
    const auto optionalText = [](const QString& text) {
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    };
    ScheduleRig rig;
    if (!withContacts)
        rig.service->setContacts(nullptr);
    rig.link.dispatchResult = linkStarts;
    rig.service->addRule(
        dispatchOf(kneel(), optionalText(targetId), optionalText(targetCode), optionalText(targetName)));
    rig.service->checkDueRules();

    // Covers the rows without a recipient. The link must not have been called at all, which is
    // stricter than a call that failed.
    if (expectedRecipient.isEmpty()) {
        QVERIFY(rig.link.dispatches.isEmpty());
    } else {
        QCOMPARE(rig.link.dispatches.size(), 1);
        QCOMPARE(rig.link.dispatches.first().first, kneel());
        QCOMPARE(rig.link.dispatches.first().second.id, expectedRecipient);
        // The whole contact is compared, because a match on the id alone would not show that name
        // and code are those of this device.
        if (expectedRecipient == ScheduleContact::kSelfId)
            QCOMPARE(rig.link.dispatches.first().second, ScheduleContact::self());
    }
    QCOMPARE(rig.toasts.toasts, (QList<Toast>{{toastTitle, toastBody}}));
    // A dispatch assigns nothing here by itself and plays no sound; the link does that.
    QVERIFY(rig.engine().activeOrders().isEmpty());
    QCOMPARE(rig.engineRig.sound.completionAlarms, 0);
    QCOMPARE(rig.link.broadcasts, 0);
    QCOMPARE(*rig.service->rules().first().lastTriggeredAt, kStart);
}

void TestScheduleService::dispatchDrawsWhenNoOrderIsChosen() {
    ScheduleRig rig;
    // The rule still carries Kneel, but the flag is off, so that order must be ignored. Fitness
    // with tiers 1 to 5 can give nothing but Plank, so the title sent tells a draw from the stored
    // order.
    ScheduledOrderRule drawn = dispatchOf(kneel(), kAlex.id);
    drawn.isSpecificOrder = false;
    drawn.categoryFilter = QStringLiteral("Fitness");
    drawn.minTier = 1;
    drawn.maxTier = 5;
    rig.service->addRule(drawn);
    // Flagged specific but holding no order: drawn as well.
    ScheduledOrderRule flaggedOnly = dispatchOf(kneel(), kAlex.id);
    // Needs its own id because the helper gives both rules the same one.
    flaggedOnly.id = QStringLiteral("flagged");
    flaggedOnly.specificOrder.reset();
    flaggedOnly.categoryFilter = QStringLiteral("Fitness");
    rig.service->addRule(flaggedOnly);
    rig.service->checkDueRules();

    QCOMPARE(rig.link.dispatches.size(), 2);
    QCOMPARE(rig.link.dispatches.at(0).first.title, QStringLiteral("Plank"));
    QCOMPARE(rig.link.dispatches.at(1).first.title, QStringLiteral("Plank"));
    QCOMPARE(rig.link.dispatches.at(0).second, kAlex);
}

void TestScheduleService::dispatchWithoutLinkOrDirective() {
    ScheduleRig rig;
    // Nothing to draw for a dispatch without an engine.
    rig.service->setOrderEngine(nullptr);
    // The rule is not flagged as specific, so it depends on a draw, which needs an engine. The
    // Kneel order it still carries must not be sent in its place.
    ScheduledOrderRule drawn = dispatchOf(kneel(), kAlex.id);
    drawn.isSpecificOrder = false;
    rig.service->addRule(drawn);
    rig.service->checkDueRules();
    QVERIFY(rig.link.dispatches.isEmpty());
    QVERIFY(rig.toasts.toasts.isEmpty());

    // No link: nothing at all, and the rule still moves on.
    ScheduleRig unlinked;
    unlinked.service->setLink(nullptr);
    unlinked.service->addRule(dispatchOf(kneel(), kAlex.id));
    unlinked.service->checkDueRules();
    QVERIFY(unlinked.link.dispatches.isEmpty());
    QVERIFY(unlinked.toasts.toasts.isEmpty());
    QCOMPARE(*unlinked.service->rules().first().lastTriggeredAt, kStart);
}

// The dispatch throws inside the first rule's action. The second rule must still get its order,
// and both are marked as fired, so a failing rule is not tried again at each check.
void TestScheduleService::failingActionDoesNotStopTheCheck() {
    ScheduleRig rig;
    ThrowingLink link;
    rig.service->setLink(&link);
    rig.service->addRule(dispatchOf(kneel(), kAlex.id));
    rig.service->addRule(selfDraw("after", kStart));
    rig.store().writes.clear();
    rig.service->checkDueRules();
    QCOMPARE(link.calls, 1);
    QCOMPARE(rig.engine().activeOrders().size(), 1);
    for (const ScheduledOrderRule& entry : rig.service->rules())
        QCOMPARE(*entry.lastTriggeredAt, kStart);
    // The exception neither skips the save at the end of the pass nor causes an extra one.
    QCOMPARE(rig.ruleWrites(), 1);
}

void TestScheduleService::actionThatChangesTheList() {
    ScheduleRig rig;
    rig.service->addRule(selfDraw("first", kStart));
    rig.service->addRule(selfDraw("second", kStart));
    // The first toast deletes the first rule and starts another check from inside the action.
    bool reacted = false;
    // Takes over from the rig's recorder, so toasts run this lambda while the service is in the
    // middle of its pass.
    NotificationService::setBackend([&](const QString&, const QString&) {
        // The exchange returns the old value and sets the flag in one step. The first toast goes
        // on to change the list, and later ones return at once, so the reaction cannot repeat
        // itself.
        if (std::exchange(reacted, true))
            return;
        rig.service->deleteRule(QStringLiteral("first"));
        rig.service->checkDueRules();
    });
    rig.service->checkDueRules();
    // The lambda refers to local variables, so it is removed before they go out of scope. The
    // rig's recorder then puts back the backend that was there before the test.
    NotificationService::setBackend({});

    // The deleted rule stays deleted and nothing fired twice.
    QCOMPARE(titles(rig.service->rules()), QStringList{"second"});
    // The single order comes from the first rule, which had drawn before its toast was shown. The
    // second has no firing time, so neither the nested check nor the rest of the outer pass fired
    // it.
    QCOMPARE(rig.engine().activeOrders().size(), 1);
    QVERIFY(!rig.service->rules().first().lastTriggeredAt);
}

// No window is needed, but the event loop is: the ticker, the delayed change signal and the
// retrying comparisons depend on it. The moc include below has to stay because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestScheduleService)
#include "tst_schedule_service.moc"
