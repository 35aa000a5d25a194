/*
 * Runs the order engine against a stored pack library that is kept from arriving until a case lets
 * it in, and checks what is shown, saved and postponed in between. SlowLibrary holds the loader
 * before init(); the case then changes packs through perform(), reads them as plain lines through
 * describe(), and calls release() to let the stored packs in. Results are taken from the engine
 * and often again from the store, because a change that shows on screen could still be lost at the
 * next start. The later cases add callers that have to wait: a draw, a dialog, a schedule rule and
 * the packs tab.
 */
#include "app/app_services.h"
#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "domain/schedule_service.h"
#include "order_engine_fixture.h"
#include "platform/background_loader.h"
#include "support/closed_port.h"
#include "support/failing_read_store.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_manager_view.h"
#include "views/player/draw_order_dialog.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// The rows below name stored-1 to stored-5 and index the list up to 4, so they have to change
// along with this number.
constexpr int kStoredPacks = 5;

// The id is built from both numbers, so a case can name a directive without looking it up: number
// 3 of pack 2 is directive-2-3.
OrderItem storedDirective(int pack, int number) {
    OrderItem item = directive(QStringLiteral("Stored directive %1.%2").arg(pack).arg(number));
    item.id = QStringLiteral("directive-%1-%2").arg(pack).arg(number);
    item.category = QStringLiteral("Fitness");
    item.tier = 3;
    return item;
}

// The packs differ by their day of creation: pack 1 is of 1 May 2025, pack 2 of 2 May. The
// damaged-library case relies on this to spoil one pack through its date.
OrderPack storedPack(int number) {
    OrderPack pack{
        .id = QStringLiteral("stored-%1").arg(number),
        .title = QStringLiteral("Stored pack %1").arg(number),
        .author = QStringLiteral("Director"),
        .createdAt = localTime(2025, 5, 1, 9, 0).addDays(number - 1),
    };
    for (int i = 1; i <= 3; ++i)
        pack.orders.append(storedDirective(number, i));
    return pack;
}

OrderPack newPack(const QString& id, const QString& title) {
    OrderPack pack{.id = id, .title = title, .createdAt = localTime(2025, 6, 1, 9, 0)};
    pack.orders.append(directive(title + QStringLiteral(" directive")));
    return pack;
}

QString storedLibraryText() {
    QList<OrderPack> packs;
    for (int i = 1; i <= kStoredPacks; ++i)
        packs.append(storedPack(i));
    return dumpJson(jsonwrite::records(packs));
}

QString onOff(bool enabled) { return enabled ? QStringLiteral("on") : QStringLiteral("off"); }

// "id|title|on" or "id|title|off" per pack, with the random-draw switch of
// each directive that has it off: what a case expects of the library.
QStringList describe(const QList<OrderPack>& packs) {
    QStringList lines;
    for (const OrderPack& pack : packs) {
        QString line = pack.id + u'|' + pack.title + u'|' + onOff(pack.isEnabled);
        for (const OrderItem& item : pack.orders)
            if (!item.allowRandomDraw)
                line += QStringLiteral("|no-draw:") + item.id;
        lines << line;
    }
    return lines;
}

// As describe, with the id left out ("*") where `expected` leaves it out:
// the built-in packs get new ids at every start.
QStringList describeLike(const QList<OrderPack>& packs, const QStringList& expected) {
    QStringList lines = describe(packs);
    // Stops at the shorter list, so a wrong number of packs shows in the caller's comparison and
    // not as an index out of range. Everything before the first bar is replaced: x|Title|on
    // becomes *|Title|on.
    for (qsizetype i = 0; i < lines.size() && i < expected.size(); ++i)
        if (expected.at(i).startsWith(QStringLiteral("*|")))
            lines[i] = QStringLiteral("*") + lines.at(i).mid(lines.at(i).indexOf(u'|'));
    return lines;
}

QStringList storedDescribed() {
    QStringList lines;
    for (int i = 1; i <= kStoredPacks; ++i)
        lines << QStringLiteral("stored-%1|Stored pack %1|on").arg(i);
    return lines;
}

// The engine started with a loader that holds what it read until release():
// a library that arrives later than whatever is done meanwhile.
struct SlowLibrary {
    // Without a text the key stays missing, as at a first start. The limit of 0 bytes sends even
    // this short library through the loader, and a random source of 0 makes a draw take the first
    // directive.
    explicit SlowLibrary(const std::optional<QString>& storedText = storedLibraryText()) {
        if (storedText)
            rig.store.setString(StorageService::kOrderPacksKey, *storedText);
        rig.store.writes.clear();
        rig.storage.packsReadAtOnceBytes = 0;
        rig.engine.randomSource = [](quint32) { return 0u; };
    }
    void start() {
        // Has to come before init(), or the library could arrive before the case has made its
        // changes.
        loader.hold();
        rig.engine.init(&loader);
        runSaves();
    }
    void release() {
        // Waits until the loader has taken up the read before letting the result go. QTRY_VERIFY
        // keeps the event loop running until the engine has it, and only then is there a merged
        // library for runSaves() to write.
        loader.waitForWork();
        loader.release();
        QTRY_VERIFY(rig.engine.isPacksLoaded());
        runSaves();
    }
    // The raw text, for checks that the store was not touched: comparing parsed packs would miss a
    // rewrite with the same content.
    std::optional<QString> storedText() const { return rig.store.getString(StorageService::kOrderPacksKey); }
    // What the next start reads.
    QList<OrderPack> reread() {
        // A storage service of its own, so that the packs come from the store and not from
        // anything the engine's storage may remember.
        StorageService storage(&rig.store, &rig.clock);
        return storage.loadPacks();
    }

    EngineRig rig{localTime(2025, 6, 10, 12, 0)};
    // Last, so it is gone before the store it reads.
    BackgroundLoader loader;
};

// A small script of library changes: "add:ID:TITLE", "import:ID:TITLE",
// "update:ID:TITLE", "delete:ID", "toggle:ID", "nodraw:ID:DIRECTIVE".
void perform(OrderEngine& engine, const QString& script) {
    // Empty parts are skipped, so an empty script does nothing. Parts are taken by position: a
    // title must not contain a colon or a semicolon, and a step must bring all its parts.
    for (const QString& step : script.split(u';', Qt::SkipEmptyParts)) {
        const QStringList part = step.split(u':');
        const QString& what = part.at(0);
        if (what == u"add")
            engine.addPack(newPack(part.at(1), part.at(2)));
        else if (what == u"import")
            engine.importOrderPackFromJson(dumpJson(newPack(part.at(1), part.at(2)).toJson()));
        else if (what == u"update")
            engine.updatePack(newPack(part.at(1), part.at(2)));
        else if (what == u"delete")
            engine.deletePack(part.at(1));
        else if (what == u"toggle")
            engine.togglePackEnabled(part.at(1));
        else if (what == u"nodraw")
            engine.toggleOrderRandomDraw(part.at(1), part.at(2));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

}  // namespace

// A long pack library is read off the main thread: the window does not wait
// for it, what is changed meanwhile joins it, nothing saves over it before it
// is in, and what needs the whole library waits for it.
class TestPacksBackgroundLoad : public QObject {
    Q_OBJECT
private slots:
    void changesMadeMeanwhileJoinTheStoredLibrary_data();
    void changesMadeMeanwhileJoinTheStoredLibrary();
    void aDamagedLibraryIsKeptAsideBeforeTheFirstSave_data();
    void aDamagedLibraryIsKeptAsideBeforeTheFirstSave();
    void aLibraryThatFailsToLoadIsNotSavedOver();
    void whatIsSmallOrMissingIsReadAtOnce_data();
    void whatIsSmallOrMissingIsReadAtOnce();
    void quittingBeforeArrivalKeepsBoth_data();
    void quittingBeforeArrivalKeepsBoth();
    void aDrawAskedMeanwhileDrawsFromTheStoredLibrary();
    void theDrawDialogWaitsForTheLibrary();
    void aDueSelfDrawRuleWaitsForTheLibrary();
    void thePacksTabShowsTheLibraryWhenItArrives();
};

void TestPacksBackgroundLoad::changesMadeMeanwhileJoinTheStoredLibrary_data() {
    QTest::addColumn<QString>("script");
    // What the library shows before the stored packs are in.
    QTest::addColumn<QStringList>("meanwhile");
    QTest::addColumn<QStringList>("after");

    const QStringList stored = storedDescribed();
    // These two helpers give the five stored lines with one changed or one removed. Indexes count
    // from 0, so with(1, ...) is about stored-2 and without(3) drops stored-4.
    auto with = [&stored](qsizetype index, const QString& line) {
        QStringList changed = stored;
        changed[index] = line;
        return changed;
    };
    auto without = [&stored](qsizetype index) {
        QStringList changed = stored;
        changed.removeAt(index);
        return changed;
    };

    // Not even the built-in packs are shown while the library is away: the list is empty.
    QTest::newRow("nothing") << QString() << QStringList{} << stored;
    QTest::newRow("a new pack comes after the stored ones")
        << QStringLiteral("add:new-1:New pack") << QStringList{QStringLiteral("new-1|New pack|on")}
        << stored + QStringList{QStringLiteral("new-1|New pack|on")};
    // The new pack stands alone at first, as the stored one of the same id is not known yet. On
    // arrival it takes over index 1 and is not appended.
    QTest::newRow("a pack with a stored id replaces it in place")
        << QStringLiteral("add:stored-2:Second, received again")
        << QStringList{QStringLiteral("stored-2|Second, received again|on")}
        << with(1, QStringLiteral("stored-2|Second, received again|on"));
    QTest::newRow("the same pack received twice is there once")
        << QStringLiteral("add:new-1:First copy;add:new-1:Second copy")
        << QStringList{QStringLiteral("new-1|Second copy|on")}
        << stored + QStringList{QStringLiteral("new-1|Second copy|on")};
    // An import is matched by title without regard to case. It takes the place of the stored pack
    // but brings its own id, so stored-3 is gone afterwards.
    QTest::newRow("an import replaces a stored pack of its title")
        << QStringLiteral("import:other-id:STORED PACK 3") << QStringList{QStringLiteral("other-id|STORED PACK 3|on")}
        << with(2, QStringLiteral("other-id|STORED PACK 3|on"));
    // There is nothing in the list to remove yet. The deletion has to be remembered, or the pack
    // would come back with the library.
    QTest::newRow("a stored pack deleted stays deleted")
        << QStringLiteral("delete:stored-4") << QStringList{} << without(3);
    // The outcome equals the stored library, yet one save is expected: what counts is that changes
    // were made, not that they left a difference.
    QTest::newRow("a pack added and deleted meanwhile is gone")
        << QStringLiteral("add:new-1:New pack;delete:new-1") << QStringList{} << stored;
    QTest::newRow("an edit of a stored pack is applied to it")
        << QStringLiteral("update:stored-5:Renamed") << QStringList{} << with(4, QStringLiteral("stored-5|Renamed|on"));
    QTest::newRow("a stored pack disabled stays disabled")
        << QStringLiteral("toggle:stored-1") << QStringList{} << with(0, QStringLiteral("stored-1|Stored pack 1|off"));
    QTest::newRow("a directive taken out of the draw stays out")
        << QStringLiteral("nodraw:stored-2:directive-2-3") << QStringList{}
        << with(1, QStringLiteral("stored-2|Stored pack 2|on|no-draw:directive-2-3"));
    // Traced on the stored five: number 3 is replaced, then switched off, number 1 goes, and new-2
    // joins at the end. With the toggle made before the replacement, stored-3 would end up on.
    QTest::newRow("changes are made again in their order")
        << QStringLiteral("add:stored-3:Replaced;toggle:stored-3;delete:stored-1;import:new-2:New two")
        << QStringList{QStringLiteral("stored-3|Replaced|off"), QStringLiteral("new-2|New two|on")}
        << QStringList{QStringLiteral("stored-2|Stored pack 2|on"), QStringLiteral("stored-3|Replaced|off"),
                       QStringLiteral("stored-4|Stored pack 4|on"), QStringLiteral("stored-5|Stored pack 5|on"),
                       QStringLiteral("new-2|New two|on")};
}

void TestPacksBackgroundLoad::changesMadeMeanwhileJoinTheStoredLibrary() {
    QFETCH(QString, script);
    QFETCH(QStringList, meanwhile);
    QFETCH(QStringList, after);
    SlowLibrary slow;
    const std::optional<QString> before = slow.storedText();
    slow.start();
    OrderEngine& engine = slow.rig.engine;
    QVERIFY(!engine.isPacksLoaded());
    QSignalSpy loaded(&engine, &OrderEngine::packsLoaded);
    QSignalSpy changed(&engine, &OrderEngine::changed);

    perform(engine, script);
    QCOMPARE(describe(engine.packs()), meanwhile);
    // Save turns pass: nothing reaches the stored library before it is in.
    runSaves();
    runSaves();
    QCOMPARE(slow.rig.store.writes.value(StorageService::kOrderPacksKey), 0);
    QCOMPARE(slow.storedText(), before);

    // The script has already caused signals of its own, so only those on top of this count speak
    // for the arrival.
    const qsizetype changesBefore = changed.size();
    slow.release();
    QCOMPARE(loaded.size(), 1);
    QVERIFY(changed.size() > changesBefore);  // the screens hear of it
    QCOMPARE(describe(engine.packs()), after);
    // Saved once it is in, when there was something to save; and the next start reads the same.
    QCOMPARE(slow.rig.store.writes.value(StorageService::kOrderPacksKey), script.isEmpty() ? 0 : 1);
    QCOMPARE(describe(slow.reread()), after);
}

void TestPacksBackgroundLoad::aDamagedLibraryIsKeptAsideBeforeTheFirstSave_data() {
    QTest::addColumn<QString>("storedText");
    QTest::addColumn<QStringList>("after");
    QString oneDamaged = storedLibraryText();
    // The second pack's createdAt is no date: that entry cannot be read.
    oneDamaged.replace(QStringLiteral("2025-05-02"), QStringLiteral("not a date"));
    // Makes sure the replacement found its date. Otherwise the row would go on with an undamaged
    // library.
    QVERIFY(oneDamaged != storedLibraryText());
    QStringList readable = storedDescribed();
    readable.removeAt(1);
    QTest::newRow("one entry damaged") << oneDamaged << readable + QStringList{QStringLiteral("new-1|New pack|on")};

    QStringList builtIn;
    for (const OrderPack& pack : StorageService::builtInOrderPacks(QDateTime::currentDateTime()))
        builtIn << QStringLiteral("*|") + pack.title + u'|' + onOff(pack.isEnabled);
    // Half the text is not valid JSON, so not even the packs that stand whole in it are recovered.
    // The built-in ones take their place, and the new pack follows them.
    const QString cutOff = storedLibraryText().left(storedLibraryText().size() / 2);
    QTest::newRow("no list at all") << cutOff << builtIn + QStringList{QStringLiteral("new-1|New pack|on")};
}

// The original text has to reach a second key before the readable rest is saved over it, or what
// could not be read would be lost for good.
void TestPacksBackgroundLoad::aDamagedLibraryIsKeptAsideBeforeTheFirstSave() {
    QFETCH(QString, storedText);
    QFETCH(QStringList, after);
    SlowLibrary slow(storedText);
    const QString copyKey = storedlist::unreadableKey(StorageService::kOrderPacksKey);
    slow.start();
    slow.rig.engine.addPack(newPack(QStringLiteral("new-1"), QStringLiteral("New pack")));
    runSaves();
    QCOMPARE(slow.storedText(), std::optional<QString>(storedText));
    // No copy exists yet: that the text is damaged is known only once it has been read.
    QVERIFY(!slow.rig.store.contains(copyKey));

    slow.release();
    QCOMPARE(describeLike(slow.rig.engine.packs(), after), after);
    QCOMPARE(slow.rig.store.getString(copyKey), std::optional<QString>(storedText));
    QCOMPARE(slow.rig.store.writes.value(copyKey), 1);
    // With the text kept aside, the library is saved as it now is.
    QCOMPARE(describeLike(slow.reread(), after), after);
}

// A failed read differs from a damaged text: the engine has not seen what is stored and so has
// nothing to keep aside. The key must be left alone, whatever is changed afterwards.
void TestPacksBackgroundLoad::aLibraryThatFailsToLoadIsNotSavedOver() {
    const std::unique_ptr<SqlitePreferencesStore> memory = SqlitePreferencesStore::openInMemory();
    FailingReadStore store{memory.get()};
    // Makes the load of this one key fail. The text is still stored, which the comparison at the
    // end depends on.
    store.failingKey = StorageService::kOrderPacksKey;
    const QString text = storedLibraryText();
    QVERIFY(store.setString(StorageService::kOrderPacksKey, text));
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    StorageService storage(&store, &clock);
    storage.packsReadAtOnceBytes = 0;
    OrderEngine engine(&storage, &clock);
    BackgroundLoader loader;
    loader.hold();
    engine.init(&loader);
    engine.addPack(newPack(QStringLiteral("new-1"), QStringLiteral("New pack")));
    loader.waitForWork();
    loader.release();
    QTRY_VERIFY(engine.isPacksLoaded());

    // The built-in packs are shown with the change; neither is saved, then or later.
    const qsizetype builtIn = StorageService::builtInOrderPacks(clock.now()).size();
    QCOMPARE(engine.packs().size(), builtIn + 1);
    QCOMPARE(engine.packs().last().id, QStringLiteral("new-1"));
    // A change made after loading would ordinarily be saved, at the latest by dispose(). Together
    // the two put the stored text to the test once more.
    engine.togglePackEnabled(QStringLiteral("new-1"));
    engine.dispose();
    // Writes may still be queued. Looking at the store sooner could miss one that is about to
    // replace the text.
    store.waitForQueuedWrites();
    QCOMPARE(store.getString(StorageService::kOrderPacksKey), std::optional<QString>(text));
    QVERIFY(storage.protectedKeys().contains(StorageService::kOrderPacksKey));
    loader.stop();
}

void TestPacksBackgroundLoad::whatIsSmallOrMissingIsReadAtOnce_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("packs");
    QTest::newRow("a short library") << true << kStoredPacks;
    QTest::newRow("no library: the built-in packs, written") << false << 2;
}

void TestPacksBackgroundLoad::whatIsSmallOrMissingIsReadAtOnce() {
    QFETCH(bool, stored);
    QFETCH(int, packs);
    SlowLibrary slow(stored ? std::optional<QString>(storedLibraryText()) : std::nullopt);
    // Overrides the 0 set by the constructor. The five packs stay under 65536 bytes, so init()
    // reads them itself.
    slow.rig.storage.packsReadAtOnceBytes = 64 * 1024;
    slow.start();
    // The loader is held and never released in this case, so a library that is already in cannot
    // have come through it.
    QVERIFY(slow.rig.engine.isPacksLoaded());
    QCOMPARE(slow.rig.engine.packs().size(), packs);
    QCOMPARE(slow.reread().size(), packs);
    bool ran = false;
    // With the library in, the callback runs inside the call: the check follows without a turn of
    // the event loop.
    slow.rig.engine.afterPacksLoaded(this, [&ran] { ran = true; });
    QVERIFY(ran);
}

void TestPacksBackgroundLoad::quittingBeforeArrivalKeepsBoth_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("stored");
    QStringList withoutThird = storedDescribed();
    withoutThird.removeAt(2);
    QTest::newRow("an added pack and a delete") << QStringLiteral("add:new-1:New pack;delete:stored-3")
                                                << withoutThird + QStringList{QStringLiteral("new-1|New pack|on")};
    QStringList renamed = storedDescribed();
    renamed[0] = QStringLiteral("stored-1|Renamed|on");
    // Such an edit does not show in the list before arrival, so saving just what is visible would
    // lose it, and the stored packs with it.
    QTest::newRow("only an edit of a stored pack") << QStringLiteral("update:stored-1:Renamed") << renamed;
    QTest::newRow("nothing") << QString() << storedDescribed();
}

void TestPacksBackgroundLoad::quittingBeforeArrivalKeepsBoth() {
    QFETCH(QString, script);
    QFETCH(QStringList, stored);
    SlowLibrary slow;
    slow.start();
    perform(slow.rig.engine, script);
    // Neither release() nor runSaves() follows, so dispose() itself has to join the changes to the
    // stored packs and write the result before it returns.
    slow.rig.engine.dispose();  // the held load never arrives
    QCOMPARE(describe(slow.reread()), stored);
}

void TestPacksBackgroundLoad::aDrawAskedMeanwhileDrawsFromTheStoredLibrary() {
    SlowLibrary slow;
    slow.start();
    OrderEngine& engine = slow.rig.engine;
    // The outer optional says whether the callback has run, the inner one whether the draw found a
    // directive. A single one could not tell a draw still waiting from one that came back empty.
    std::optional<std::optional<OrderItem>> drawn;
    engine.afterPacksLoaded(this, [&engine, &drawn] { drawn = engine.drawRandomOrder(std::nullopt, 1, 5); });
    bool dropped = false;
    {
        QObject gone;
        engine.afterPacksLoaded(&gone, [&dropped] { dropped = true; });
    }
    QVERIFY(!drawn);

    slow.release();
    QVERIFY(drawn && *drawn);
    QCOMPARE((*drawn)->id, storedDirective(1, 1).id);
    QVERIFY(!dropped);  // its context went before the library came
}

// One click closes the dialog, which is destroyed before the library comes, and still the order
// has to be drawn and announced. The wait therefore cannot be tied to the dialog's lifetime or use
// the dialog afterwards.
void TestPacksBackgroundLoad::theDrawDialogWaitsForTheLibrary() {
    SlowLibrary slow;
    slow.start();
    OrderEngine& engine = slow.rig.engine;
    // Declared outside the block because the notice is delivered when the dialog is already gone.
    QString notice;
    bool closed = false;
    {
        DrawOrderDialog dialog(&engine);
        dialog.onClose = [&closed] { closed = true; };
        dialog.onNotice = [&notice](const QString& text) { notice = text; };
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("drawRandomButton"));
        QVERIFY(button);
        button->click();
    }
    QVERIFY(closed);
    QVERIFY(engine.activeOrders().isEmpty());
    QVERIFY(notice.isEmpty());  // no "no packs" verdict on a library not in yet

    slow.release();
    QCOMPARE(engine.activeOrders().size(), 1);
    QCOMPARE(engine.activeOrders().first().order.id, storedDirective(1, 1).id);
    QVERIFY2(notice.startsWith(QStringLiteral("Assigned: ")), qPrintable(notice));
}

void TestPacksBackgroundLoad::aDueSelfDrawRuleWaitsForTheLibrary() {
    SlowLibrary slow;
    slow.start();
    OrderEngine& engine = slow.rig.engine;
    const QDateTime now = slow.rig.clock.now();
    ScheduleService schedule(nullptr, &engine, &slow.rig.clock);
    schedule.addRule(ScheduledOrderRule{.id = QStringLiteral("rule"),
                                        .title = QStringLiteral("Morning"),
                                        .targetType = ScheduleTargetType::playerSelfDraw,
                                        .frequency = RepeatFrequency::daily,
                                        .specificScheduledTime = now.addSecs(-60),
                                        .nextTriggerTime = now.addSecs(-60),
                                        .createdAt = now.addDays(-1)});
    // The rule is due, but there is nothing to draw from yet. Moving it on to its next time now
    // would lose the draw that is due.
    schedule.checkDueRules();
    QVERIFY(engine.activeOrders().isEmpty());
    QCOMPARE(schedule.playerRules().first().nextTriggerTime, now.addSecs(-60));  // still due
    schedule.checkDueRules();  // checked again meanwhile: still one draw to come

    slow.release();
    // Two checks were made while waiting, yet one order results. Only with the draw done does the
    // rule move on to a time after now.
    QCOMPARE(engine.activeOrders().size(), 1);
    QCOMPARE(engine.activeOrders().first().order.id, storedDirective(1, 1).id);
    QVERIFY(schedule.playerRules().first().nextTriggerTime > now);
}

// Uses the application's services in place of the rig, so the size limit is their own and not 0.
// Forty packs of three directives make 120 directives to store.
void TestPacksBackgroundLoad::thePacksTabShowsTheLibraryWhenItArrives() {
    // Both variables are set before the services are built, so that these start against a closed
    // local address and the case needs no network.
    qputenv("QUENVIX_DEFAULT_RELAY", closedLocalHost().toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", closedLocalHost().toUtf8());
    // Long enough that the application reads it in the background.
    QList<OrderPack> library;
    for (int i = 1; i <= 40; ++i)
        library.append(storedPack(i));
    const std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    QVERIFY(store->setString(StorageService::kOrderPacksKey, dumpJson(jsonwrite::records(library))));
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    BackgroundLoader loader;
    loader.hold();
    // Declared after the store, the clock and the loader, and so destroyed before them. The view
    // comes later still and goes before the services it shows.
    AppServices services(store.get(), &clock);
    services.setBackgroundLoader(&loader);
    // Runs the event loop until the start coroutine has finished. It finishes while the load is
    // still held, so start-up does not wait for the library.
    QCoro::waitFor(services.start());
    QVERIFY(!services.engine()->isPacksLoaded());

    PackManagerView view(&services);
    view.resize(900, 700);
    // A widget in a window that is not shown is never visible, so without this the check on the
    // empty state would pass whatever the view does.
    view.show();
    QCoreApplication::processEvents();
    auto* emptyState = view.findChild<QWidget*>(QStringLiteral("packsEmpty"));
    QVERIFY(emptyState);
    QVERIFY(!emptyState->isVisible());  // nothing says "none installed" yet
    QVERIFY(view.cards().isEmpty());

    loader.waitForWork();
    loader.release();
    QTRY_VERIFY(services.engine()->isPacksLoaded());
    // The engine having the packs is not enough: the view may need further turns of the event loop
    // before it has taken them all in.
    QTRY_VERIFY(view.isComplete());
    // All 40 ids must be known, but of the cards only some are asked for, and that of the last
    // pack only after scrolling to it. A view that builds cards as they are needed meets this too.
    QCOMPARE(view.packIds().size(), library.size());
    QVERIFY(!view.cards().isEmpty());
    view.scrollToPack(QStringLiteral("stored-40"));
    QVERIFY(view.card(QStringLiteral("stored-40")));
    QVERIFY(!emptyState->isVisible());
    services.stop();
}

// The dialog and the view are widgets and need a full application object, which QTEST_GUILESS_MAIN
// would not create.
QTEST_MAIN(TestPacksBackgroundLoad)
#include "tst_packs_background_load.moc"
