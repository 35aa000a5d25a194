/*
 * Drives the inventory screen with simulated clicks and keys and compares what it shows with what
 * OrderEngine holds. Each test calls open(), which writes packs and owned names to the fixture's
 * store, then starts the services and builds the view on them. From there card() and openDialog()
 * look up widgets in the current view, so they may be called only after open(). The fixture,
 * services and view are made anew for every test function and data row, so no state passes between
 * them.
 */
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "support/checked_widgets.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "views/player/inventory/add_equipment_dialog.h"
#include "views/player/inventory/equipment_item_card.h"
#include "views/player/inventory/inventory_view.h"
#include "widgets/card.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// The equipment checklist on real services: what is listed and how many
// directives need it, switching items on and off, and the add dialog.
class TestInventoryView : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function, and around each data row of a
    // data-driven one.
    void init();
    void cleanup();

    void withoutEquipmentTheEmptyCardShows();
    void countsCoverEveryPackAndEachDirectiveOnce();
    void theSwitchMarksAnItemOwnedInPlace();
    void aCustomItemSwitchedOffLeavesTheList();
    void addDialogTrimsAndAddsOnlyANewName_data();
    void addDialogTrimsAndAddsOnlyANewName();
    void addDialogCancelAddsNothing();
    void aLongListHasCardsOnlyNearTheView();

private:
    InventoryView* open(const QList<OrderPack>& packs, const QStringList& owned = {});
    EquipmentItemCard* card(const QString& name) const;
    AddEquipmentDialog* openDialog(const QString& buttonName);
    static OrderItem directive(const QString& title, const QStringList& equipment);

    std::unique_ptr<ScreenFixture> _fixture;
    // Borrowed from the fixture and set by open(); null before that and after cleanup().
    AppServices* _services = nullptr;
    std::unique_ptr<InventoryView> _view;
};

void TestInventoryView::init() { _fixture = std::make_unique<ScreenFixture>(); }

void TestInventoryView::cleanup() {
    // The view works on the services that the fixture started, so it has to go before the fixture.
    _view.reset();
    _fixture.reset();
    _services = nullptr;
}

OrderItem TestInventoryView::directive(const QString& title, const QStringList& equipment) {
    return OrderItem{.title = title,
                     .description = QStringLiteral("Do it."),
                     .tier = 1,
                     .rewardTokens = 10,
                     .requiredEquipment = equipment};
}

InventoryView* TestInventoryView::open(const QList<OrderPack>& packs, const QStringList& owned) {
    // A temporary StorageService fills the store before the services start, so that they come up
    // with these packs and owned names.
    StorageService storage(_fixture->store.get(), &_fixture->clock);
    storage.savePacks(packs);
    storage.saveOwnedEquipment(owned);
    _services = _fixture->start();
    _view = std::make_unique<InventoryView>(_services);
    // The window must really be shown, as the isVisible() checks depend on it. Its height also
    // limits how many rows fit, which aLongListHasCardsOnlyNearTheView() relies on.
    ScreenFixture::showAt(_view.get(), 700, 700);
    return _view.get();
}

// Compares the name as displayed, letter case included: an item stored as "rope" is found as
// "Rope". Null means that the item has no card now, which in a long list can also mean that it is
// scrolled far away.
EquipmentItemCard* TestInventoryView::card(const QString& name) const {
    for (EquipmentItemCard* item : _view->cards())
        if (item->name() == name)
            return item;
    return nullptr;
}

AddEquipmentDialog* TestInventoryView::openDialog(const QString& buttonName) {
    // Searching for QAbstractButton finds push buttons and tool buttons alike, so one helper
    // serves both ways into the dialog.
    auto* button = _view->findChild<QAbstractButton*>(buttonName);
    if (!button)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    // Null if no panel opened or the top one is of another type, so callers check the result
    // before using it.
    return qobject_cast<AddEquipmentDialog*>(OverlayDialogHost::of(_view.get())->topPanel());
}

void TestInventoryView::withoutEquipmentTheEmptyCardShows() {
    // There is a pack here, but its directive needs no equipment: the empty card depends on the
    // items, not on whether packs exist.
    InventoryView* view = open({OrderPack{.title = QStringLiteral("Plain"),
                                          .createdAt = recordTime(),
                                          .orders = {directive(QStringLiteral("Sit"), {})}}});
    QCOMPARE(view->findChild<QLabel*>(QStringLiteral("inventoryHeader"))->text(),
             QStringLiteral("YOUR GEAR (0 ACTIVE)"));
    QVERIFY(view->cards().isEmpty());
    QVERIFY(view->findChild<Card*>(QStringLiteral("inventoryEmpty"))->isVisible());
    QCOMPARE(view->findChild<QLabel*>(QStringLiteral("inventoryEmptyTitle"))->text(),
             QStringLiteral("No equipment defined yet"));
    QCOMPARE(view->findChild<QToolButton*>(QStringLiteral("inventoryAddTool"))->toolTip(),
             QStringLiteral("Add Equipment"));
}

void TestInventoryView::countsCoverEveryPackAndEachDirectiveOnce() {
    // "Blind walk" names the blindfold twice, differing in case and blanks, and counts once; "Dark
    // room" adds one more although its pack is disabled. That makes 2 for Blindfold, 1 for Rope
    // and 1 for Timer.
    const QList<OrderPack> packs = {
        OrderPack{.title = QStringLiteral("On"),
                  .createdAt = recordTime(),
                  .orders = {directive(QStringLiteral("Blind walk"),
                                       {QStringLiteral("Blindfold"), QStringLiteral(" blindfold  ")}),
                             directive(QStringLiteral("Tie"), {QStringLiteral("rope")})}},
        OrderPack{
            .title = QStringLiteral("Off"),
            .createdAt = recordTime(),
            .isEnabled = false,
            .orders = {directive(QStringLiteral("Dark room"), {QStringLiteral("blindfold"), QStringLiteral("Timer")})}},
    };
    // The owned name is "timer" while the directive says "Timer"; both must meet in one row that
    // is switched on.
    InventoryView* view = open(packs, {QStringLiteral("timer")});
    QStringList names;
    for (EquipmentItemCard* item : view->cards())
        names << item->name();
    // Comparing the whole list fixes the order as well as the names, and shows that each appears
    // once with a capital first letter.
    QCOMPARE(names, (QStringList{"Blindfold", "Rope", "Timer"}));
    QCOMPARE(card("Blindfold")->subtitle(), QStringLiteral("Required by 2 directives"));
    QCOMPARE(card("Rope")->subtitle(), QStringLiteral("Required by 1 directive"));
    QCOMPARE(card("Timer")->subtitle(), QStringLiteral("Required by 1 directive"));
    QVERIFY(!card("Blindfold")->switchButton()->isChecked());
    QVERIFY(card("Timer")->switchButton()->isChecked());
    QVERIFY(!view->findChild<Card*>(QStringLiteral("inventoryEmpty"))->isVisible());
    QCOMPARE(view->findChild<QLabel*>(QStringLiteral("inventoryHeader"))->text(),
             QStringLiteral("YOUR GEAR (1 ACTIVE)"));
    // Owned names in the text colour, the others quieter, in the secondary text's readable shade.
    const auto colour = [](EquipmentItemCard* item) {
        return item->findChild<QLabel*>(QStringLiteral("equipmentName"))->palette().color(QPalette::WindowText);
    };
    const AppThemeConfig& theme = ThemeColors::current();
    QCOMPARE(colour(card("Timer")), theme.textPrimary);
    QCOMPARE(colour(card("Rope")), theme.readable(theme.textSecondary));
}

void TestInventoryView::theSwitchMarksAnItemOwnedInPlace() {
    InventoryView* view = open({OrderPack{.title = QStringLiteral("On"),
                                          .createdAt = recordTime(),
                                          .orders = {directive(QStringLiteral("Tie"), {QStringLiteral("Rope")})}}});
    EquipmentItemCard* rope = card("Rope");
    // The spy is set up after open(), so signals sent while the services started are not counted.
    QSignalSpy announced(_services->engine(), &OrderEngine::changed);
    QTest::mouseClick(rope->switchButton(), Qt::LeftButton);
    QVERIFY(_services->engine()->isEquipmentOwned(QStringLiteral("rope")));
    QCOMPARE(announced.count(), 1);
    // This compares pointers: the same widget must still stand in the list, so the click updated
    // the row and did not rebuild it.
    QCOMPARE(card("Rope"), rope);
    QVERIFY(rope->switchButton()->isChecked());
    QCOMPARE(view->findChild<QLabel*>(QStringLiteral("inventoryHeader"))->text(),
             QStringLiteral("YOUR GEAR (1 ACTIVE)"));

    QTest::mouseClick(rope->switchButton(), Qt::LeftButton);
    QVERIFY(!_services->engine()->isEquipmentOwned(QStringLiteral("rope")));
    // Still required, so still listed.
    QCOMPARE(card("Rope"), rope);
    QVERIFY(!rope->switchButton()->isChecked());
}

void TestInventoryView::aCustomItemSwitchedOffLeavesTheList() {
    InventoryView* view = open({});
    AddEquipmentDialog* dialog = openDialog(QStringLiteral("inventoryAddItem"));
    QVERIFY(dialog);
    // The capital inside the name is deliberate. The item is stored in lower case and only its
    // first letter is raised for display, so "Desk Timer" is looked up below as "Desk timer".
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Desk Timer"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EquipmentItemCard* timer = card("Desk timer");
    QVERIFY(timer);
    QVERIFY(timer->switchButton()->isChecked());
    QCOMPARE(timer->subtitle(), QStringLiteral("Custom equipment item"));
    QCOMPARE(view->findChild<QLabel*>(QStringLiteral("inventoryHeader"))->text(),
             QStringLiteral("YOUR GEAR (1 ACTIVE)"));

    // The click may delete the card, so from here on it is reached only through the QPointer,
    // which turns null when that happens.
    QPointer<EquipmentItemCard> guard(timer);
    QTest::mouseClick(timer->switchButton(), Qt::LeftButton);
    // No pack requires the timer, so being owned was its only reason to be listed. A required item
    // stays, as theSwitchMarksAnItemOwnedInPlace() shows.
    QVERIFY(_services->engine()->ownedEquipment().isEmpty());
    QVERIFY(view->cards().isEmpty());
    // Gone from the list: deleted, or hidden and kept aside for a row to come.
    QTRY_VERIFY(!guard || (!guard->isVisible() && !view->cards().contains(guard.data())));
    QVERIFY(view->findChild<Card*>(QStringLiteral("inventoryEmpty"))->isVisible());
}

void TestInventoryView::addDialogTrimsAndAddsOnlyANewName_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("ownedAfter");
    // The number of OrderEngine::changed signals expected from confirming the dialog.
    QTest::addColumn<int>("announcements");
    // The name is empty once trimmed, so the engine announces nothing, though the dialog still
    // closes.
    QTest::newRow("blanks only") << "inventoryAddItem"
                                 << "    " << QStringList{"cage"} << 0;
    QTest::newRow("trimmed") << "inventoryAddTool"
                             << "  Blindfold  " << QStringList{"cage", "blindfold"} << 1;
    // " CAGE " becomes "cage", which is owned already: the list keeps one entry, yet one change is
    // still announced.
    QTest::newRow("owned in other case") << "inventoryAddItem"
                                         << " CAGE " << QStringList{"cage"} << 1;
}

void TestInventoryView::addDialogTrimsAndAddsOnlyANewName() {
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QStringList, ownedAfter);
    QFETCH(int, announcements);
    InventoryView* view = open({}, {QStringLiteral("cage")});
    AddEquipmentDialog* dialog = openDialog(button);
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Add Equipment / Gear Item"));
    QCOMPARE(dialog->nameField()->placeholderText(), QStringLiteral("e.g. Vibrator, Cage, Blindfold, Desk Timer"));
    // Focus arrives only once the window is active, hence the wait. The field must have it without
    // a click, so that a user can type at once.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->nameField());
    QPointer<AddEquipmentDialog> guard(dialog);
    QSignalSpy announced(_services->engine(), &OrderEngine::changed);
    QTest::keyClicks(dialog->nameField(), typed);
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);  // Enter is "Add Item"
    QVERIFY(!dialog->isOpen());
    // The dialog counts as closed right after the key press but is deleted later by the event
    // loop, so its deletion is polled through the guard.
    QTRY_VERIFY(!guard);
    QCOMPARE(_services->engine()->ownedEquipment(), ownedAfter);
    QCOMPARE(announced.count(), announcements);
    // Without packs the owned items are the only rows, so the "trimmed" row of the data must end
    // with two cards and the others with one.
    QCOMPARE(view->cards().size(), ownedAfter.size());
}

void TestInventoryView::addDialogCancelAddsNothing() {
    open({});
    AddEquipmentDialog* dialog = openDialog(QStringLiteral("inventoryAddTool"));
    QVERIFY(dialog);
    // Something is typed first, so that Cancel has a name to discard; an empty field would add
    // nothing in any case.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Rope"));
    CLICK_AS(QPushButton, dialog, QStringLiteral("addEquipmentCancel"));
    QVERIFY(!dialog->isOpen());
    QVERIFY(_services->engine()->ownedEquipment().isEmpty());
    QVERIFY(_view->cards().isEmpty());
}

// Hundreds of items: only those in and near the view have a card, and
// scrolling to the end brings the last one, with its own switch state.
void TestInventoryView::aLongListHasCardsOnlyNearTheView() {
    QStringList owned;
    // The numbers are padded to three digits, as in "item 007", so sorting by text gives the same
    // order as by number and "Item 399" is the last row.
    for (int i = 0; i < 400; ++i)
        owned.append(QStringLiteral("item %1").arg(i, 3, 10, QLatin1Char('0')));
    InventoryView* view = open({}, owned);
    QTRY_VERIFY(!view->cards().isEmpty());
    // findChildren() also counts cards that are hidden and kept for reuse, so the limit holds for
    // all existing widgets and not just for those on show.
    QVERIFY2(view->findChildren<EquipmentItemCard*>().size() < 60,
             qPrintable(QString::number(view->findChildren<EquipmentItemCard*>().size())));
    QCOMPARE(view->findChild<QLabel*>(QStringLiteral("inventoryHeader"))->text(),
             QStringLiteral("YOUR GEAR (400 ACTIVE)"));
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    // The rows measured on the way may lengthen the column: scroll until the end stays the end.
    const auto atTheEnd = [&] {
        bar->setValue(bar->maximum());
        return card(QStringLiteral("Item 399")) != nullptr;
    };
    // QTRY_VERIFY evaluates its expression again on each poll, so every try also scrolls to the
    // current maximum.
    QTRY_VERIFY(atTheEnd());
    QVERIFY(card(QStringLiteral("Item 399"))->isVisible());
    // The first row's card may be gone or merely hidden; either is fine.
    QVERIFY(!card(QStringLiteral("Item 000")) || !card(QStringLiteral("Item 000"))->isVisible());
    // Checked again after the scroll, as cards of passed rows must not pile up.
    QVERIFY(view->findChildren<EquipmentItemCard*>().size() < 60);
}

QTEST_MAIN(TestInventoryView)
#include "tst_inventory_view.moc"
