// The order engine's library side: packs, imports, the equipment checklist,
// the random draw with its cooldown and the reasons a draw finds nothing.
#include "core/utils/json_read.h"
#include "order_engine_fixture.h"
#include "support/record_time.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// The id is the lower-cased title, so an order titled "A" is expected back from a draw as "a".
// Titles within one rig therefore have to differ by more than case if their ids are to differ.
// Fields not set here keep what directive() gave them.
OrderItem drawable(const QString& title, qint64 tier, const QString& category = QStringLiteral("Focus"),
                   const QStringList& equipment = {}) {
    OrderItem order = directive(title);
    order.id = title.toLower();
    order.tier = tier;
    order.category = category;
    order.requiredEquipment = equipment;
    return order;
}

// Description, author and creation time are filled the same way on every call, so two packs built
// from equal arguments differ only if recordTime() does. Disabling a pack takes the last argument.
OrderPack pack(const QString& id, const QString& title, const QList<OrderItem>& orders, bool enabled = true) {
    return OrderPack{.id = id,
                     .title = title,
                     .description = QStringLiteral("Test pack"),
                     .author = QStringLiteral("Tester"),
                     .createdAt = recordTime(),
                     .isEnabled = enabled,
                     .orders = orders};
}

// An engine whose library holds only the given packs.
struct LibraryRig : EngineRig {
    // The empty list has to be stored before start(), because an engine started without it comes
    // up with starter packs, as installedMeansInstalled shows. Packs then go in through addPack(),
    // which appends, so the library keeps the order of the argument.
    explicit LibraryRig(const QList<OrderPack>& packs, const QStringList& owned = {}) {
        store.setString(StorageService::kOrderPacksKey, QStringLiteral("[]"));
        start();
        for (const OrderPack& p : packs)
            engine.addPack(p);
        // Owned names take the same route as user input and are stored as trimmed, lower-case
        // keys: "Rope" ends up as "rope".
        for (const QString& name : owned)
            engine.toggleEquipment(name, true);
        // Flush the saves the setup caused and then forget their counts. In the other order they
        // would be counted against the test, and checks for zero or one write would fail.
        runSaves();
        store.writes.clear();
    }
};

// Disabled packs are included and library order is kept, so comparing the result checks position
// as well as presence.
QStringList titlesOf(const QList<OrderPack>& packs) {
    QStringList titles;
    for (const OrderPack& p : packs)
        titles.append(p.title);
    return titles;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name without the suffix, which then runs once per row, so
// both names must change together. The tests build their own rigs and share no engine state.
class TestOrderEngineLibrary : public QObject {
    Q_OBJECT
private slots:
    void packEditing();
    void importReplacesByIdOrTitle_data();
    void importReplacesByIdOrTitle();
    void importRefusesBadText_data();
    void importRefusesBadText();
    void rewardPackEditingAndImport();
    void installedMeansInstalled_data();
    void installedMeansInstalled();

    void equipmentChecklist();
    void equipmentDisplayNames();
    void equipmentSummaryFollowsTheLibrary_data();
    void equipmentSummaryFollowsTheLibrary();

    void drawFilters_data();
    void drawFilters();
    void drawUsesTheInjectedSource();
    void failureReasonsInTheirFixedOrder_data();
    void failureReasonsInTheirFixedOrder();
    void missingEquipmentIsListedBySpelling();
    void cooldownAtItsBoundary_data();
    void cooldownAtItsBoundary();
    void dismissingEndsTheCooldown();
};

// Covers what happens when two packs share an id: adding does not merge them, updating and
// toggling reach the first one only, and deleting removes both.
void TestOrderEngineLibrary::packEditing() {
    LibraryRig rig({pack(QStringLiteral("p1"), QStringLiteral("One"), {drawable(QStringLiteral("A"), 1)})});
    // The spy is attached after the rig is built, so announcements from the setup are not counted.
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    rig.engine.addPack(pack(QStringLiteral("p1"), QStringLiteral("One again"), {}));  // appended even so
    QCOMPARE(titlesOf(rig.engine.packs()), (QStringList{"One", "One again"}));

    rig.engine.updatePack(pack(QStringLiteral("p1"), QStringLiteral("Renamed"), {}));  // the first with the id
    QCOMPARE(titlesOf(rig.engine.packs()), (QStringList{"Renamed", "One again"}));

    rig.engine.togglePackEnabled(QStringLiteral("p1"));
    QVERIFY(!rig.engine.packs().at(0).isEnabled);
    QVERIFY(rig.engine.packs().at(1).isEnabled);
    // One announcement each for the add, the update and the toggle.
    QCOMPARE(changed.count(), 3);

    // Unknown ids: nothing at all.
    rig.engine.updatePack(pack(QStringLiteral("nope"), QStringLiteral("X"), {}));
    rig.engine.togglePackEnabled(QStringLiteral("nope"));
    rig.engine.toggleOrderRandomDraw(QStringLiteral("nope"), QStringLiteral("a"));
    // This pack id exists, but the first "p1" was replaced by a version without orders, so the
    // order id is what fails to match.
    rig.engine.toggleOrderRandomDraw(QStringLiteral("p1"), QStringLiteral("nope"));
    QCOMPARE(changed.count(), 3);

    rig.engine.deletePack(QStringLiteral("p1"));  // every pack with the id
    QVERIFY(rig.engine.packs().isEmpty());
    rig.engine.deletePack(QStringLiteral("nope"));  // still saves and announces
    // The three from before plus one for each deletion, including the one that matched nothing.
    QCOMPARE(changed.count(), 5);
    runSaves();
    // Five announced changes end in a single write, because saving waits for runSaves(). The
    // emptied library must also load as empty instead of bringing the starter packs back.
    QCOMPARE(rig.store.writes.value(StorageService::kOrderPacksKey), 1);
    QVERIFY(rig.storage.loadPacks().isEmpty());
}

void TestOrderEngineLibrary::importReplacesByIdOrTitle_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("library");

    // The library column lists the expected titles in order. A replaced pack must stay second of
    // three, while an appended one becomes the fourth.
    QTest::newRow("same id replaces in place") << "p2"
                                               << "Fresh" << QStringList{"First", "Fresh", "Third"};
    QTest::newRow("title differing in case replaces in place")
        << "other-id"
        << "SECOND pack" << QStringList{"First", "SECOND pack", "Third"};
    QTest::newRow("new pack is appended") << "p9"
                                          << "Fourth" << QStringList{"First", "Second Pack", "Third", "Fourth"};
}

void TestOrderEngineLibrary::importReplacesByIdOrTitle() {
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QStringList, library);

    LibraryRig rig({pack(QStringLiteral("p1"), QStringLiteral("First"), {}),
                    pack(QStringLiteral("p2"), QStringLiteral("Second Pack"), {}),
                    pack(QStringLiteral("p3"), QStringLiteral("Third"), {})});
    // The incoming pack carries an order and the stored ones have none, so the import changes
    // content as well as the title.
    const OrderPack incoming = pack(id, title, {drawable(QStringLiteral("New order"), 2)});
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    // Leading blanks and a line break, as pasted text may have, must not stop the import.
    const OrderPack imported = rig.engine.importOrderPackFromJson(QStringLiteral("  \n") + dumpJson(incoming.toJson()));
    // The result equals the incoming pack in full. On a title match the incoming id is therefore
    // kept, "other-id" here, and the id of the replaced pack is not carried over.
    QCOMPARE(imported, incoming);
    QCOMPARE(titlesOf(rig.engine.packs()), library);
    QCOMPARE(changed.count(), 1);
    runSaves();
    QCOMPARE(rig.store.writes.value(StorageService::kOrderPacksKey), 1);
}

// The rows go from text that does not parse, through valid JSON that is not an object, to objects
// with a field of the wrong form.
void TestOrderEngineLibrary::importRefusesBadText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("not JSON") << "{ this is not json";
    QTest::newRow("a list") << "[{\"title\":\"Pack\"}]";
    QTest::newRow("a number") << "42";
    QTest::newRow("malformed date") << "{\"title\":\"Pack\",\"createdAt\":\"yesterday\"}";
    QTest::newRow("wrong kind") << "{\"title\":7}";
    // Both lists hold a bad entry because the same text is given to both importers: one meets it
    // under "orders", the other under "rewards".
    QTest::newRow("entry not an object") << "{\"title\":\"Pack\",\"orders\":[1],\"rewards\":[1]}";
}

void TestOrderEngineLibrary::importRefusesBadText() {
    QFETCH(QString, text);
    // The stored pack has the title used in the bad texts. An import that got as far as replacing
    // by title would change this pack and fail the comparison below.
    LibraryRig rig({pack(QStringLiteral("p1"), QStringLiteral("Pack"), {})});
    const QList<OrderPack> before = rig.engine.packs();
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    // Both importers must throw before they touch the engine: the packs stay equal, nothing is
    // announced and no save is left waiting.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, rig.engine.importOrderPackFromJson(text));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, rig.engine.importRewardPackFromJson(text));
    QCOMPARE(rig.engine.packs(), before);
    QCOMPARE(changed.count(), 0);
    runSaves();
    QCOMPARE(rig.store.totalWrites(), 0);
}

void TestOrderEngineLibrary::rewardPackEditingAndImport() {
    // A plain EngineRig is used because LibraryRig empties only the order packs, and this test
    // wants the reward packs that start() provides. The indexes and titles below depend on those
    // three.
    EngineRig rig;
    rig.start();
    QCOMPARE(rig.engine.rewardPacks().size(), 3);
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    rig.engine.toggleRewardPackEnabled(QStringLiteral("pack-leisure-media"));
    QVERIFY(!rig.engine.rewardPacks().at(2).isEnabled);

    RewardPack edited = rig.engine.rewardPacks().at(0);
    edited.title = QStringLiteral("Core, edited");
    rig.engine.updateRewardPack(edited);
    QCOMPARE(rig.engine.rewardPacks().at(0).title, QStringLiteral("Core, edited"));

    // The id is new, but the title matches the second reward pack apart from case. The import
    // therefore replaces index 1 and the size stays 3.
    RewardPack incoming{.id = QStringLiteral("another-id"),
                        .title = QStringLiteral("sensory & INTIMACY passes"),
                        .author = QStringLiteral("Partner")};
    rig.engine.importRewardPackFromJson(dumpJson(incoming.toJson()));
    QCOMPARE(rig.engine.rewardPacks().size(), 3);
    QCOMPARE(rig.engine.rewardPacks().at(1).id, QStringLiteral("another-id"));

    // Adding the same pack again gives two with this id, so the size is 4. Deleting by id removes
    // both and leaves 2.
    rig.engine.addRewardPack(incoming);
    QCOMPARE(rig.engine.rewardPacks().size(), 4);
    rig.engine.deleteRewardPack(QStringLiteral("another-id"));
    QCOMPARE(rig.engine.rewardPacks().size(), 2);
    // Toggle, update, import, add and delete announce once each. The two calls with an unknown id
    // below must leave the count at 5.
    QCOMPARE(changed.count(), 5);

    rig.engine.updateRewardPack(RewardPack{.id = QStringLiteral("nope"), .title = QStringLiteral("X")});
    rig.engine.toggleRewardPackEnabled(QStringLiteral("nope"));
    QCOMPARE(changed.count(), 5);
    runSaves();
    QCOMPARE(rig.store.writes.value(StorageService::kRewardPacksKey), 1);
    QCOMPARE(rig.storage.loadRewardPacks(), rig.engine.rewardPacks());
}

// A title match or an id match is enough on its own. The last row has a title that matches nothing
// and still counts as installed through its id.
void TestOrderEngineLibrary::installedMeansInstalled_data() {
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("installed");
    QTest::newRow("title ignoring case") << std::optional(QStringLiteral("focus & DAILY discipline")) << QString()
                                         << true;
    QTest::newRow("other title") << std::optional(QStringLiteral("Something else")) << QString() << false;
    // A pack without an id is installed; that must not make every pack count as installed.
    QTest::newRow("other title, empty id") << std::optional(QStringLiteral("Something else")) << QString("") << false;
    QTest::newRow("no title") << std::optional<QString>() << QString() << false;
    QTest::newRow("installed id") << std::optional(QStringLiteral("Renamed")) << QString("starter-discipline") << true;
}

void TestOrderEngineLibrary::installedMeansInstalled() {
    QFETCH(std::optional<QString>, title);
    QFETCH(QString, id);
    QFETCH(bool, installed);

    EngineRig rig;
    rig.start();
    // Put a pack with an empty id into both libraries. If an empty id were compared like any
    // other, the rows with an empty id and an unmatched title would wrongly come out as installed.
    rig.engine.addPack(pack(QString(), QStringLiteral("Pack without id"), {}));
    RewardPack withoutId{.id = QString(), .title = QStringLiteral("Rewards without id")};
    rig.engine.addRewardPack(withoutId);
    QCOMPARE(rig.engine.isOrderPackInstalled(title, id), installed);

    // This holds for each row's id, also for "starter-discipline": that id belongs to an order
    // pack, and the two libraries are looked up separately.
    QVERIFY(!rig.engine.isRewardPackInstalled(QStringLiteral("Something else"), id));
    QVERIFY(rig.engine.isRewardPackInstalled(QStringLiteral("CORE privileges & passes")));
    QVERIFY(rig.engine.isRewardPackInstalled(std::nullopt, QStringLiteral("pack-core-privileges")));
}

void TestOrderEngineLibrary::equipmentChecklist() {
    LibraryRig rig({});
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    // A name that is blank after trimming is ignored whichever way it is toggled, with no
    // announcement and no save.
    rig.engine.toggleEquipment(QStringLiteral("   "), true);
    rig.engine.toggleEquipment(QString(), false);
    QCOMPARE(changed.count(), 0);
    runSaves();
    QCOMPARE(rig.store.totalWrites(), 0);

    rig.engine.toggleEquipment(QStringLiteral("  Rope "), true);
    rig.engine.addCustomEquipment(QStringLiteral("Blindfold"));
    rig.engine.toggleEquipment(QStringLiteral("ROPE"), true);  // already there: no second entry
    // The list holds trimmed, lower-case keys in the order they were added. The custom entry goes
    // into the same list as the toggled ones.
    QCOMPARE(rig.engine.ownedEquipment(), (QStringList{"rope", "blindfold"}));
    QVERIFY(rig.engine.isEquipmentOwned(QStringLiteral(" rOpE")));
    rig.engine.toggleEquipment(QStringLiteral("Rope"), false);
    QCOMPARE(rig.engine.ownedEquipment(), QStringList{"blindfold"});
    QVERIFY(!rig.engine.isEquipmentOwned(QStringLiteral("rope")));
    // Four calls with a usable name, four announcements. Toggling "ROPE" on again is among them
    // although the list did not change.
    QCOMPARE(changed.count(), 4);

    runSaves();
    QCOMPARE(rig.store.writes.value(StorageService::kOwnedEquipmentKey), 1);
    QCOMPARE(rig.store.getStringList(StorageService::kOwnedEquipmentKey), QStringList{"blindfold"});
}

void TestOrderEngineLibrary::equipmentDisplayNames() {
    // "USB cable", "Usb Cable" and the owned "usb cable" share one key and must give one entry.
    // The blank name in the second pack must give none, and "rope" is shown with a capital
    // although the pack writes it in lower case.
    LibraryRig rig({pack(QStringLiteral("a"), QStringLiteral("A"),
                         {drawable(QStringLiteral("One"), 1, QStringLiteral("X"),
                                   {QStringLiteral("USB cable"), QStringLiteral("rope")})}),
                    pack(QStringLiteral("b"), QStringLiteral("B"),
                         {drawable(QStringLiteral("Two"), 1, QStringLiteral("X"),
                                   {QStringLiteral("Usb Cable"), QStringLiteral(" ")})},
                         false)},
                   {QStringLiteral("usb cable"), QStringLiteral("ankle cuffs"), QStringLiteral("Rope")});

    // Each name once in its best spelling; an owned name no pack mentions gets
    // a capital first letter; sorted ignoring case.
    QCOMPARE(rig.engine.allRequiredEquipmentAcrossPacks(), (QStringList{"Ankle cuffs", "Rope", "USB cable"}));
}

namespace {
using LibraryChange = std::function<void(OrderEngine& engine)>;

// The summary as a fresh reading of the packs and the gear gives it.
QHash<QString, int> countsByReading(const OrderEngine& engine) {
    // Works the counts out from the packs without using the engine's summary, so the two can be
    // compared. Disabled packs are read too.
    QHash<QString, int> counts;
    for (const OrderPack& p : engine.packs())
        for (const OrderItem& order : p.orders) {
            // The set starts anew for each order, so a name repeated within one order counts once.
            // In the rig below, "One" needs Rope, rope and Cuffs and "Two" needs cuffs, which
            // gives rope 1 and cuffs 2.
            QSet<QString> keys;
            for (const QString& name : order.requiredEquipment)
                if (!StorageService::equipmentKey(name).isEmpty())
                    keys.insert(StorageService::equipmentKey(name));
            // as_const keeps the range loop from detaching the Qt container.
            for (const QString& key : std::as_const(keys))
                ++counts[key];
        }
    return counts;
}
}  // namespace
// QVariant needs the declaration to carry this type through a test data column. The macro
// specialises a Qt template and has to stand at global scope, hence outside the unnamed namespace.
Q_DECLARE_METATYPE(LibraryChange)

void TestOrderEngineLibrary::equipmentSummaryFollowsTheLibrary_data() {
    // Each row is one change to the engine plus whether the summary's revision and the packs'
    // revision should move. Gear changes move only the first; assigning an order or adjusting
    // tokens moves neither.
    QTest::addColumn<LibraryChange>("change");
    QTest::addColumn<bool>("changesTheSummary");
    QTest::addColumn<bool>("changesThePacks");
    const OrderPack gag = pack(QStringLiteral("g"), QStringLiteral("G"),
                               {drawable(QStringLiteral("Gag"), 1, QStringLiteral("X"), {QStringLiteral("Ball gag")})});
    // The pack is captured by value because the row is run after this function has returned.
    QTest::newRow("a pack added") << LibraryChange([gag](OrderEngine& e) { e.addPack(gag); }) << true << true;
    QTest::newRow("a pack edited") << LibraryChange([](OrderEngine& e) {
        OrderPack edited = e.packs().first();
        // Both spellings have the key "candle", so the edited order must count it once. Its rope
        // is gone from the packs but stays among the names, because it is still owned.
        edited.orders.first().requiredEquipment = {QStringLiteral("Candle"), QStringLiteral("candle ")};
        e.updatePack(edited);
    }) << true << true;
    QTest::newRow("a pack deleted") << LibraryChange([](OrderEngine& e) { e.deletePack(e.packs().first().id); }) << true
                                    << true;
    // Neither the id nor the title matches the pack in the rig, so this import appends.
    QTest::newRow("a pack imported") << LibraryChange([gag](OrderEngine& e) {
        e.importOrderPackFromJson(QString::fromStdString(gag.toJson().dump()));
    }) << true << true;
    QTest::newRow("gear owned") << LibraryChange([](OrderEngine& e) {
        e.toggleEquipment(QStringLiteral("Whip"), true);
    }) << true << false;
    // The pack still requires rope, so the list of names comes out the same as before. The
    // revision has to move all the same, because ownership changed.
    QTest::newRow("gear given up") << LibraryChange([](OrderEngine& e) {
        e.toggleEquipment(QStringLiteral("rope"), false);
    }) << true << false;
    QTest::newRow("an order assigned") << LibraryChange([](OrderEngine& e) {
        e.assignOrder(directive(QStringLiteral("Kneel")));
    }) << false << false;
    QTest::newRow("tokens adjusted") << LibraryChange([](OrderEngine& e) {
        e.adjustTokens(5, QStringLiteral("Bonus"));
    }) << false << false;
}

void TestOrderEngineLibrary::equipmentSummaryFollowsTheLibrary() {
    QFETCH(LibraryChange, change);
    QFETCH(bool, changesTheSummary);
    QFETCH(bool, changesThePacks);
    LibraryRig rig({pack(QStringLiteral("a"), QStringLiteral("A"),
                         {drawable(QStringLiteral("One"), 1, QStringLiteral("X"),
                                   {QStringLiteral("Rope"), QStringLiteral("rope"), QStringLiteral("Cuffs")}),
                          drawable(QStringLiteral("Two"), 1, QStringLiteral("X"), {QStringLiteral("cuffs")})})},
                   {QStringLiteral("rope")});
    // Keep only the numbers from before the change and read the summary again afterwards, so that
    // old and new revisions can really differ.
    const quint64 before = rig.engine.equipmentSummary().revision;
    const quint64 packsBefore = rig.engine.packsRevision();
    change(rig.engine);
    const OrderEngine::EquipmentSummary& summary = rig.engine.equipmentSummary();
    QCOMPARE(summary.revision != before, changesTheSummary);
    QCOMPARE(rig.engine.packsRevision() != packsBefore, changesThePacks);
    QCOMPARE(summary.requiredCounts, countsByReading(rig.engine));
    // The expected names are the union of what the packs require and what is owned, as keys,
    // without repeats and sorted.
    QStringList names;
    for (const OrderPack& p : rig.engine.packs())
        for (const OrderItem& order : p.orders)
            for (const QString& name : order.requiredEquipment)
                names.append(StorageService::equipmentKey(name));
    for (const QString& name : rig.engine.ownedEquipment())
        names.append(name);
    names.removeDuplicates();
    names.sort();
    // The summary holds display names, so they are turned back into keys. They are not sorted
    // here, which means the comparison also checks the summary's own order.
    QStringList shown;
    for (const QString& name : summary.names)
        shown.append(StorageService::equipmentKey(name));
    QCOMPARE(shown, names);
}

void TestOrderEngineLibrary::drawFilters_data() {
    QTest::addColumn<std::optional<QString>>("category");
    QTest::addColumn<qint64>("minTier");
    QTest::addColumn<qint64>("maxTier");
    QTest::addColumn<QStringList>("candidates");

    const auto any = std::optional<QString>();
    // Candidates are order ids in library order. Left out are "d" (not drawable), "e" (its Rope is
    // not owned) and "g" (in a disabled pack).
    QTest::newRow("everything drawable") << any << qint64(1) << qint64(5) << QStringList{"a", "b", "c", "f"};
    QTest::newRow("empty category is any")
        << std::optional(QString()) << qint64(1) << qint64(5) << QStringList{"a", "b", "c", "f"};
    QTest::newRow("category matches exactly")
        << std::optional(QStringLiteral("Focus")) << qint64(1) << qint64(5) << QStringList{"a", "c", "f"};
    QTest::newRow("category case matters")
        << std::optional(QStringLiteral("focus")) << qint64(1) << qint64(5) << QStringList{};
    // "b" has tier 2 and "c" has tier 3, so each sits exactly on one bound.
    QTest::newRow("tier bounds inclusive") << any << qint64(2) << qint64(3) << QStringList{"b", "c"};
}

void TestOrderEngineLibrary::drawFilters() {
    QFETCH(std::optional<QString>, category);
    QFETCH(qint64, minTier);
    QFETCH(qint64, maxTier);
    QFETCH(QStringList, candidates);

    OrderItem notDrawable = drawable(QStringLiteral("D"), 1);
    notDrawable.allowRandomDraw = false;
    // Only "Gag" is owned. The last order asks for " gag " and an empty name: the first matches by
    // key and the second demands nothing, so "f" can be drawn.
    LibraryRig rig(
        {pack(QStringLiteral("p1"), QStringLiteral("One"),
              {drawable(QStringLiteral("A"), 1), drawable(QStringLiteral("B"), 2, QStringLiteral("Posture")),
               notDrawable, drawable(QStringLiteral("E"), 1, QStringLiteral("Focus"), {QStringLiteral("Rope")})}),
         pack(QStringLiteral("off"), QStringLiteral("Disabled"), {drawable(QStringLiteral("G"), 1)}, false),
         pack(QStringLiteral("p2"), QStringLiteral("Two"),
              {drawable(QStringLiteral("C"), 3),
               drawable(QStringLiteral("F"), 5, QStringLiteral("Focus"), {QStringLiteral(" gag "), QString()})})},
        {QStringLiteral("Gag")});

    // The source is asked once per draw with the number of candidates; walk every index.
    QStringList drawn;
    quint32 next = 0;
    quint32 lastBound = 0;
    // Returning 0, 1, 2 and so on makes successive draws take successive candidates: with four of
    // them the result is a, b, c, f. A draw that asked the source twice would skip one and break
    // the comparison.
    rig.engine.randomSource = [&](quint32 bound) {
        lastBound = bound;
        return next++;
    };
    for (qsizetype i = 0; i < candidates.size(); ++i)
        drawn.append(rig.engine.drawRandomOrder(category, minTier, maxTier)->id);
    QCOMPARE(drawn, candidates);
    QCOMPARE(lastBound, quint32(candidates.size()));
    // The draw and the failure reason must agree: a reason exists exactly when nothing can be
    // drawn.
    if (candidates.isEmpty()) {
        QVERIFY(!rig.engine.drawRandomOrder(category, minTier, maxTier));
        QVERIFY(rig.engine.getDrawRandomOrderFailureReason(category, minTier, maxTier));
    } else {
        QVERIFY(!rig.engine.getDrawRandomOrderFailureReason(category, minTier, maxTier));
    }
}

void TestOrderEngineLibrary::drawUsesTheInjectedSource() {
    LibraryRig rig({pack(QStringLiteral("p"), QStringLiteral("P"),
                         {drawable(QStringLiteral("A"), 1), drawable(QStringLiteral("B"), 1)})});
    // With two candidates the bound is 2 and the source answers 9. The draw must still return an
    // order.
    rig.engine.randomSource = [](quint32 bound) { return bound + 7; };  // misbehaving: past the end
    QVERIFY(rig.engine.drawRandomOrder(std::nullopt, 1, 1));

    // The default source picks every candidate sooner or later.
    rig.engine.randomSource = OrderEngine(&rig.storage).randomSource;
    QSet<QString> seen;
    // The loop ends as soon as both orders have been seen. With even odds, 200 draws that all give
    // the same order are practically impossible, so the test does not fail by chance.
    for (int i = 0; i < 200 && seen.size() < 2; ++i)
        seen.insert(rig.engine.drawRandomOrder(std::nullopt, 1, 1)->id);
    QCOMPARE(seen.size(), 2);
    QVERIFY(rig.engine.activeOrders().isEmpty());  // a draw assigns nothing
}

void TestOrderEngineLibrary::failureReasonsInTheirFixedOrder_data() {
    QTest::addColumn<QList<OrderPack>>("packs");
    QTest::addColumn<std::optional<QString>>("category");
    QTest::addColumn<qint64>("minTier");
    QTest::addColumn<qint64>("maxTier");
    QTest::addColumn<QString>("reason");

    const auto any = std::optional<QString>();
    OrderItem notDrawable = drawable(QStringLiteral("Hidden"), 2);
    notDrawable.allowRandomDraw = false;
    OrderItem cooling = drawable(QStringLiteral("Cooling"), 2);
    cooling.cooldownHours = 1;

    // The rows follow the order of the checks. Each setup satisfies the checks of the rows above
    // that have a different reason and fails at its own.
    QTest::newRow("no pack at all")
        << QList<OrderPack>{} << any << qint64(1) << qint64(5)
        << "No task packs are currently enabled. Enable at least one pack in the Pack Manager.";
    QTest::newRow("no pack enabled")
        << QList<OrderPack>{pack("p", "P", {drawable("A", 2)}, false)} << any << qint64(1) << qint64(5)
        << "No task packs are currently enabled. Enable at least one pack in the Pack Manager.";
    // The order in the disabled pack must not count, otherwise this row would get past the check
    // for empty packs.
    QTest::newRow("enabled packs are empty")
        << QList<OrderPack>{pack("p", "P", {}), pack("q", "Q", {drawable("A", 2)}, false)} << any << qint64(1)
        << qint64(5) << "Enabled task packs do not contain any directives.";
    QTest::newRow("none drawable") << QList<OrderPack>{pack("p", "P", {notDrawable})} << any << qint64(1) << qint64(5)
                                   << "All directives in enabled packs have \"Include in Random Draws\" disabled.";
    // The category is checked before the tiers, which this draw would fail as well.
    QTest::newRow("no category match") << QList<OrderPack>{pack("p", "P", {drawable("A", 2, "Focus")})}
                                       << std::optional(QStringLiteral("focus")) << qint64(3) << qint64(5)
                                       << "No random-draw directives match category \"focus\".";
    QTest::newRow("tier range") << QList<OrderPack>{pack("p", "P", {drawable("A", 2)})} << any << qint64(3) << qint64(5)
                                << QString::fromUtf8(
                                       "No directives match the selected difficulty (Tier 3\u2013Tier 5).");
    // When both bounds are equal the tier is named once, not as a range.
    QTest::newRow("single tier") << QList<OrderPack>{pack("p", "P", {drawable("A", 2)})} << any << qint64(3)
                                 << qint64(3) << "No directives match the selected difficulty (Tier 3).";
    QTest::newRow("equipment")
        << QList<OrderPack>{pack("p", "P", {drawable("A", 2, "Focus", {"Rope"})})} << any << qint64(1) << qint64(5)
        << "Directives require equipment (Rope) that is not enabled in your Equipment Checklist.";
    // The row only sets the cooldown length. The test itself completes the order, which is what
    // starts the cooldown.
    QTest::newRow("cooldown") << QList<OrderPack>{pack("p", "P", {cooling})} << any << qint64(1) << qint64(5)
                              << "All matching directives are currently in cooldown.";
}

void TestOrderEngineLibrary::failureReasonsInTheirFixedOrder() {
    QFETCH(QList<OrderPack>, packs);
    QFETCH(std::optional<QString>, category);
    QFETCH(qint64, minTier);
    QFETCH(qint64, maxTier);
    QFETCH(QString, reason);

    LibraryRig rig(packs);
    // Only orders with a cooldown are assigned and completed, so the other rows run without any
    // order history. The clock is not moved afterwards, which leaves the cooldown fully in force.
    for (const OrderPack& p : packs)
        for (const OrderItem& order : p.orders)
            if (order.cooldownHours > 0)
                rig.engine.completeOrder(rig.engine.assignOrder(order).id);

    QCOMPARE(rig.engine.getDrawRandomOrderFailureReason(category, minTier, maxTier), reason);
    QVERIFY(!rig.engine.drawRandomOrder(category, minTier, maxTier));
}

void TestOrderEngineLibrary::missingEquipmentIsListedBySpelling() {
    // Rope is owned and so is not listed, and Gag is outside tiers 1 to 3. Of the three orders
    // left, two write "Blindfold" and one "blindfold": each spelling appears once, although both
    // mean the same checklist entry.
    LibraryRig rig(
        {pack(QStringLiteral("p"), QStringLiteral("P"),
              {drawable(QStringLiteral("A"), 2, QStringLiteral("X"),
                        {QStringLiteral("Rope"), QStringLiteral("Blindfold")}),
               drawable(QStringLiteral("B"), 2, QStringLiteral("X"), {QStringLiteral("blindfold")}),
               drawable(QStringLiteral("C"), 2, QStringLiteral("X"), {QStringLiteral("Blindfold")}),
               drawable(QStringLiteral("Outside the tiers"), 4, QStringLiteral("X"), {QStringLiteral("Gag")})})},
        {QStringLiteral("rope")});
    QCOMPARE(rig.engine.getDrawRandomOrderFailureReason(std::nullopt, 1, 3),
             QStringLiteral("Directives require equipment (Blindfold, blindfold) that is not enabled in your "
                            "Equipment Checklist."));
    // Order "A" needs two things and only the rope is owned. Having part of the equipment is not
    // enough.
    QVERIFY(!rig.engine.hasRequiredEquipment(rig.engine.packs().first().orders.at(0)));

    // One entry in any spelling covers both listed spellings, because ownership is compared by
    // key.
    rig.engine.toggleEquipment(QStringLiteral("BLINDFOLD"), true);
    QCOMPARE(rig.engine.drawRandomOrder(std::nullopt, 1, 3).has_value(), true);
}

void TestOrderEngineLibrary::cooldownAtItsBoundary_data() {
    QTest::addColumn<bool>("failed");
    QTest::addColumn<qint64>("msecsLater");
    QTest::addColumn<bool>("drawable");
    // In milliseconds: 7,200,000. The rows try 7,140,000, then 7,199,999, then the full value. An
    // order is free again at the exact end of its cooldown, not one step later.
    const qint64 twoHours = 2 * 3600 * 1000;
    QTest::newRow("completed 119 minutes ago") << false << twoHours - 60'000 << false;
    QTest::newRow("completed a millisecond short") << false << twoHours - 1 << false;
    QTest::newRow("completed exactly 2 hours ago") << false << twoHours << true;
    QTest::newRow("failed 119 minutes ago") << true << twoHours - 60'000 << false;
    QTest::newRow("failed exactly 2 hours ago") << true << twoHours << true;
}

void TestOrderEngineLibrary::cooldownAtItsBoundary() {
    QFETCH(bool, failed);
    QFETCH(qint64, msecsLater);
    QFETCH(bool, drawable);

    // The fetched column above is a local variable also called drawable and hides the helper, so
    // the helper needs the leading "::".
    OrderItem cooling = ::drawable(QStringLiteral("Cooling"), 1);
    cooling.cooldownHours = 2;
    LibraryRig rig({pack(QStringLiteral("p"), QStringLiteral("P"), {cooling})});
    const QString id = rig.engine.assignOrder(cooling).id;
    // Running (no completion time yet) does not cool down.
    QVERIFY(rig.engine.drawRandomOrder(std::nullopt, 1, 1));
    // Failing an order must start the same cooldown as completing it, with the same boundary.
    if (failed)
        rig.engine.failOrder(id, QStringLiteral("Voluntarily forfeited"));
    else
        rig.engine.completeOrder(id);

    // The rig's clock is moved by hand, so the two hours pass without waiting and the boundary can
    // be hit to the millisecond.
    rig.clock.advanceMSecs(msecsLater);
    QCOMPARE(rig.engine.drawRandomOrder(std::nullopt, 1, 1).has_value(), drawable);
}

void TestOrderEngineLibrary::dismissingEndsTheCooldown() {
    OrderItem cooling = drawable(QStringLiteral("Cooling"), 1);
    cooling.cooldownHours = 24;
    LibraryRig rig({pack(QStringLiteral("p"), QStringLiteral("P"), {cooling})});
    const QString id = rig.engine.assignOrder(cooling).id;
    rig.engine.completeOrder(id);
    // Show first that the cooldown blocks the draw. The clock stands still in this test, so only
    // the dismissal can explain why the later draw succeeds.
    QVERIFY(!rig.engine.drawRandomOrder(std::nullopt, 1, 1));

    // Dismissing the finished card ends its cooldown at once.
    rig.engine.dismissOrDeleteOrder(id);
    QVERIFY(rig.engine.drawRandomOrder(std::nullopt, 1, 1));
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestOrderEngineLibrary)
#include "tst_order_engine_library.moc"
