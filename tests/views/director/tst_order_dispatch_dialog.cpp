// The order dispatch dialog: its two forms, the library's filters, the
// custom tab's fill, the dispatch and the notice, and how it follows the
// services while open.

#include "director_test_support.h"
#include "link/order_link.h"
#include "support/checked_widgets.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "views/director/custom_directive_form.h"
#include "views/director/library_browser.h"
#include "views/director/library_card_delegate.h"
#include "views/director/order_dispatch_dialog.h"
#include "widgets/chip.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace directortest;

namespace {

// Cooldown, mandatory flag and tag are fixed values that the dispatch test looks for again in the
// sent order. A false randomDraw is what brings up the "Manual Only" chip.
OrderItem item(const QString& id, const QString& title, qint64 tier, const QStringList& equipment = {},
               bool randomDraw = true) {
    return OrderItem{.id = id,
                     .title = title,
                     .description = QStringLiteral("Do it well."),
                     .category = QStringLiteral("Posture"),
                     .tier = tier,
                     .cooldownHours = 6,
                     .isMandatory = true,
                     .allowRandomDraw = randomDraw,
                     .tags = {QStringLiteral("t")},
                     .requiredEquipment = equipment};
}

// Joins title and pack, as in "Kneel@Basics", because the same directive can be listed from two
// packs and the title alone would not tell them apart.
QStringList titles(const QList<LibraryResult>& results) {
    QStringList list;
    for (const LibraryResult& r : results)
        list.append(r.order.title + QLatin1Char('@') + r.packTitle);
    return list;
}

}  // namespace

// Drives the real dialog with clicks and keys, then reads the outcome from the dialog, the engine
// or the order link. Every test gets its own services and window from init(), so packs, contacts
// and orders do not carry over.
class TestOrderDispatchDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formFollowsTheWindowWidth_data();
    void formFollowsTheWindowWidth();
    void searchTextAndItsClearButton();
    void tierChips();
    void filtersActTogether();
    void disabledPacksAndManualDirectivesAreListed();
    void noPacksShowsTheEmptyPage();
    void followsTheEngineAndThePartnersWhileOpen();
    void customizeFillsTheFormAndInitialOrderOpensIt();
    void dispatchNowSendsTheLibraryDirectiveToThePartner();
    void aCardsPaintedButtonsAreSpokenByTheirNames();
    void customDispatchSendsANewDirective();

private:
    OrderDispatchDialog* open(const std::optional<OrderItem>& initial = std::nullopt);
    void installPacks();

    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<ScreenFixture> _fixture;
    // Taken from the fixture's start() and not deleted here; use it only between init() and
    // cleanup().
    AppServices* _services = nullptr;
    std::unique_ptr<QWidget> _window;
};

// The effects and the fixture come before the window, since the dialog opened in that window needs
// running services.
void TestOrderDispatchDialog::init() {
    _effects = std::make_unique<LinkEffects>();
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    // Only the packs a test installs.
    const QList<OrderPack> builtIn = _services->engine()->packs();
    // Walks a copy of the list, because deletePack() changes the engine's packs during the loop.
    // With these gone, the tests can count on exact numbers of results.
    for (const OrderPack& pack : builtIn)
        _services->engine()->deletePack(pack.id);
    _window = std::make_unique<QWidget>();
    // A width of 1000 is above the limit of 700, so tests that do not resize the window get the
    // dialog form and not the sheet.
    ScreenFixture::showAt(_window.get(), 1000, 800);
}

// Taken down in the reverse order of init(): the window goes first, so that an open dialog does
// not outlive the services it listens to.
void TestOrderDispatchDialog::cleanup() {
    _window.reset();
    _fixture.reset();
    _effects.reset();
}

OrderDispatchDialog* TestOrderDispatchDialog::open(const std::optional<OrderItem>& initial) {
    OrderDispatchDialog* dialog = OrderDispatchDialog::show(_window.get(), _services, initial);
    // Lets waiting layout and show events run, so that visibility and button positions are settled
    // before a test reads them or clicks.
    QApplication::processEvents();
    return dialog;
}

// Lists five directives, and the tests rely on their positions: 0 Kneel, 1 Wall sit, 2 Plank, 3
// Hold, 4 Kneel again. The second pack is disabled, and its copy of "a" repeats the first pack's.
// Adding or moving an item shifts the rows used for clicks.
void TestOrderDispatchDialog::installPacks() {
    _services->engine()->addPack(
        OrderPack{.id = QStringLiteral("p1"),
                  .title = QStringLiteral("Basics"),
                  .createdAt = recordTime(),
                  .orders = {item("a", "Kneel", 1), item("b", "Wall sit", 3, {"Yoga MAT"}), item("c", "Plank", 3)}});
    _services->engine()->addPack(OrderPack{.id = QStringLiteral("p2"),
                                           .title = QStringLiteral("Extras"),
                                           .createdAt = recordTime(),
                                           .isEnabled = false,
                                           .orders = {item("d", "Hold", 5, {}, false), item("a", "Kneel", 1)}});
}

// The limit belongs to the sheet: 700 still gets it and 701 does not.
void TestOrderDispatchDialog::formFollowsTheWindowWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sheet");
    QTest::newRow("700 gets the sheet") << 700 << true;
    QTest::newRow("701 gets the dialog") << 701 << false;
    QTest::newRow("wide") << 1400 << false;
    QTest::newRow("narrow") << 380 << true;
}

void TestOrderDispatchDialog::formFollowsTheWindowWidth() {
    QFETCH(int, width);
    QFETCH(bool, sheet);
    _window->resize(width, 900);
    OrderDispatchDialog* dialog = open();
    // placement() is asked directly with the window's rectangle, so the geometry is checked apart
    // from the form that the dialog has really taken.
    const QRect placed = dialog->placement(QRect(0, 0, width, 900));
    if (sheet) {
        QCOMPARE(placed.width(), width);
        // At a height of 900 this is 765. QRect's bottom() is top plus height minus 1, so a sheet
        // resting on the lower edge ends at 899, not 900.
        QCOMPARE(placed.height(), int(900 * 0.85));
        QCOMPARE(placed.bottom(), 899);
    } else {
        QVERIFY(placed.width() >= 480 && placed.width() <= 700);
        QVERIFY(placed.height() <= 740);
        // One pixel of play for whole-number halves: a width of 701 gives 350 for the middle, and
        // the dialog's own centre is rounded too.
        QVERIFY(std::abs(placed.center().x() - width / 2) <= 1);
    }
    // Polled, because the dialog may change its form only after the resize has been handled.
    QTRY_COMPARE(dialog->isSheet(), sheet);
}

void TestOrderDispatchDialog::searchTextAndItsClearButton() {
    installPacks();
    LibraryBrowser* library = open()->library();
    QCOMPARE(library->results().size(), 5);
    QTest::keyClicks(library->searchField(), QStringLiteral("   "));
    // Three blanks count as no search: the text is reported empty, the clear button stays hidden
    // and all five results remain.
    QCOMPARE(library->searchText(), QString());
    QVERIFY(!library->clearAction()->isVisible());
    QCOMPARE(library->results().size(), 5);

    // The blanks are still in the field although searchText() reports nothing, so it is emptied
    // before the real search.
    library->searchField()->clear();
    QTest::keyClicks(library->searchField(), QStringLiteral("yoga mat"));  // only in an equipment name
    // Typed in lower case, it still finds "Yoga MAT", so equipment is matched without regard to
    // case.
    QCOMPARE(titles(library->results()), (QStringList{"Wall sit@Basics"}));
    QVERIFY(library->clearAction()->isVisible());
    // Triggering the action stands for a click on the button. It has to empty the field and bring
    // back the full list, not just hide itself.
    library->clearAction()->trigger();
    QCOMPARE(library->searchField()->text(), QString());
    QVERIFY(!library->clearAction()->isVisible());
    QCOMPARE(library->results().size(), 5);
}

void TestOrderDispatchDialog::tierChips() {
    installPacks();
    LibraryBrowser* library = open()->library();
    // Chip 0 stands for no tier filter and gives up its check when another is chosen. Tier 3
    // leaves Wall sit and Plank, hence two results.
    QTest::mouseClick(library->tierChip(3), Qt::LeftButton);
    QCOMPARE(library->tierFilter(), std::optional<qint64>(3));
    QVERIFY(library->tierChip(3)->isChecked());
    QVERIFY(!library->tierChip(0)->isChecked());
    QCOMPARE(library->results().size(), 2);
    // A second click on the chosen chip removes the filter, and chip 0 takes the check again.
    QTest::mouseClick(library->tierChip(3), Qt::LeftButton);
    QCOMPARE(library->tierFilter(), std::nullopt);
    QCOMPARE(library->results().size(), 5);
    QVERIFY(library->tierChip(0)->isChecked());
    QTest::mouseClick(library->tierChip(0), Qt::LeftButton);  // selected: stays selected
    QVERIFY(library->tierChip(0)->isChecked());
    QVERIFY(!library->tierChip(3)->isChecked());
}

void TestOrderDispatchDialog::filtersActTogether() {
    installPacks();
    LibraryBrowser* library = open()->library();
    QComboBox* packs = library->packSelector();
    // "All Packs" plus the two installed ones; the disabled pack can be chosen too.
    QCOMPARE(packs->count(), 3);
    QCOMPARE(packs->itemText(0), QStringLiteral("All Packs"));
    packs->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the test
    // emits it to act as the user would.
    emit packs->activated(1);
    QCOMPARE(library->packFilter(), std::optional<QString>(QStringLiteral("p1")));
    QTest::mouseClick(library->tierChip(3), Qt::LeftButton);
    QTest::keyClicks(library->searchField(), QStringLiteral("PLANK"));
    // The pack and tier 3 leave Wall sit and Plank, and the text then leaves Plank. The search is
    // typed in capitals, so titles are matched without regard to case as well.
    QCOMPARE(titles(library->results()), (QStringList{"Plank@Basics"}));
    packs->setCurrentIndex(0);
    emit packs->activated(0);
    QCOMPARE(library->packFilter(), std::nullopt);
}

void TestOrderDispatchDialog::disabledPacksAndManualDirectivesAreListed() {
    installPacks();
    LibraryBrowser* library = open()->library();
    // A directive in two packs is listed twice, each with its own pack.
    QCOMPARE(titles(library->results()),
             (QStringList{"Kneel@Basics", "Wall sit@Basics", "Plank@Basics", "Hold@Extras", "Kneel@Extras"}));
    // Result 3 is Hold, the one item built with random draw off, and its chip comes after the
    // others.
    const QList<LibraryCardDelegate::ChipBox> chips = LibraryCardDelegate::chipsFor(library->results()[3].order);
    QCOMPARE(chips.last().text, QStringLiteral("Manual Only"));
    QStringList wallSit;
    for (const auto& chip : LibraryCardDelegate::chipsFor(library->results()[1].order))
        wallSit.append(chip.text);
    // item() sets no token amounts, so these figures do not come from the test's data. The
    // equipment keeps its own spelling, and there is no "Manual Only" because Wall sit may be
    // drawn at random.
    QCOMPARE(wallSit, (QStringList{"Instant", "+10 Tok", "-20 Tok", "Yoga MAT"}));
}

void TestOrderDispatchDialog::noPacksShowsTheEmptyPage() {
    LibraryBrowser* library = open()->library();
    // init() removed the packs, so "All Packs" is the only entry left, and the empty page takes
    // the place of the list.
    QCOMPARE(library->packSelector()->count(), 1);
    QVERIFY(library->findChild<QWidget*>("libraryEmpty")->isVisible());
    QVERIFY(!library->list()->isVisible());
}

void TestOrderDispatchDialog::followsTheEngineAndThePartnersWhileOpen() {
    OrderDispatchDialog* dialog = open();
    // No contact exists when the dialog opens, so it addresses this device.
    QCOMPARE(dialog->recipientLine(), QStringLiteral("Dispatching directive directly to yourself (This Device)"));
    // Installed with the dialog already open: results and pack selector have to follow the engine
    // without a new dialog.
    installPacks();
    QCOMPARE(dialog->library()->results().size(), 5);
    QCOMPARE(dialog->library()->packSelector()->count(), 3);
    // A partner added meanwhile is not the one it was opened for.
    addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    // The recipient is settled at opening. If it followed the contacts, a directive could go to
    // someone other than the person it was written for.
    QCOMPARE(dialog->recipientLine(), QStringLiteral("Dispatching directive directly to yourself (This Device)"));
    QTest::keyClicks(dialog->library()->searchField(), QStringLiteral("kneel"));
    // Makes the engine run an update while text is in the field; a list rebuilt from it must not
    // reset the search.
    _services->engine()->tick();
    QCOMPARE(dialog->library()->searchField()->text(), QStringLiteral("kneel"));  // typed text survives updates
}

void TestOrderDispatchDialog::customizeFillsTheFormAndInitialOrderOpensIt() {
    installPacks();
    OrderDispatchDialog* dialog = open();
    QCOMPARE(dialog->currentTab(), 0);
    LibraryBrowser* library = dialog->library();
    // The buttons are painted by the delegate and are not widgets, so the test asks for the
    // rectangle in row 1, Wall sit, and clicks its centre on the viewport.
    const QRect customize = library->delegate()->buttonRect(1, LibraryCardDelegate::Button::customize);
    QTest::mouseClick(library->list()->viewport(), Qt::LeftButton, {}, customize.center());
    QCOMPARE(dialog->currentTab(), 1);
    QCOMPARE(dialog->form()->values().title, QStringLiteral("Wall sit"));
    QCOMPARE(dialog->form()->values().tier, qint64(3));
    // The form holds equipment as one text, not as a list; with a single item it is just that
    // name.
    QCOMPARE(dialog->form()->values().equipment, QStringLiteral("Yoga MAT"));
    // The first dialog is closed before a second one is opened in the same window.
    dialog->done();

    // This item is in no installed pack, so the form must be filled from the order passed in and
    // not from a library lookup.
    OrderDispatchDialog* initial = open(item("z", "Prepared", 4));
    QCOMPARE(initial->currentTab(), 1);
    QCOMPARE(initial->form()->values().title, QStringLiteral("Prepared"));
    CLICK(initial, "dispatchTabLibrary");
    QCOMPARE(initial->currentTab(), 0);
}

void TestOrderDispatchDialog::dispatchNowSendsTheLibraryDirectiveToThePartner() {
    installPacks();
    // Added before open(), since the recipient is settled there; a contact added later would leave
    // the directive addressed to this device.
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    OrderDispatchDialog* dialog = open();
    // Row 3 is Hold, from the disabled pack and with random draw off. Neither of these keeps it
    // from being dispatched by hand.
    const QRect dispatchNow = dialog->library()->delegate()->buttonRect(3, LibraryCardDelegate::Button::dispatch);
    QTest::mouseClick(dialog->library()->list()->viewport(), Qt::LeftButton, {}, dispatchNow.center());
    // The dialog closes by itself after the dispatch, so the test waits until the window has no
    // panel left.
    QTRY_VERIFY(!topPanel(_window.get()));
    // The mirror lists the order although the relay cannot be reached, which is what makes it
    // possible to send it again later.
    const QList<ActiveOrder> mirror = _services->sync()->orderLink()->remoteActiveOrders();
    QCOMPARE(mirror.size(), 1);
    const OrderItem sent = mirror.first().order;
    QCOMPARE(sent.id, QStringLiteral("d"));  // the library directive itself, with its own fields
    QCOMPARE(sent.cooldownHours, qint64(6));
    QVERIFY(sent.isMandatory);
    QCOMPARE(sent.tags, QStringList{QStringLiteral("t")});
    // value_or() turns a missing id into an empty one, so the comparison fails with a readable
    // message instead of reading an empty optional.
    QCOMPARE(mirror.first().assignedByPartnerId.value_or(QString()), sam.id);
    // The relay is unreachable in this fixture: once it failed to answer, the notice says so.
    QTRY_COMPARE(noticeText(_window.get()),
                 QStringLiteral("\"Hold\" was not delivered to Sam: the relay did not take it. Send it again from the "
                                "directives in progress."));
}

// The card the keyboard is on, as a reader has it: its name follows the
// painted button Tab put the keyboard on, and goes back to the title.
QString spokenEntry(QListView* list) {
    // The focus child of the list's accessible interface is the entry a screen reader would
    // announce, so the test reads what is spoken and not what is painted.
    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(list)->focusChild();
    // With no focused entry this gives "(none)", so the caller's comparison fails in plain sight
    // instead of following a null pointer.
    return entry ? entry->text(QAccessible::Name) : QStringLiteral("(none)");
}

void TestOrderDispatchDialog::aCardsPaintedButtonsAreSpokenByTheirNames() {
    installPacks();
    QListView* list = open()->library()->list();
    list->setFocus(Qt::TabFocusReason);
    // Taking the focus has to make a card current by itself; the test selects none, and waits for
    // it.
    QTRY_VERIFY(list->currentIndex().isValid());
    const QString title = list->currentIndex().data().toString();
    QCOMPARE(spokenEntry(list), title);
    // Tab moves through the painted buttons inside the card, Customize and then Dispatch Now,
    // before it would leave the list. Backtab goes the same way back.
    QTest::keyClick(list, Qt::Key_Tab);
    QCOMPARE(spokenEntry(list), QStringLiteral("Customize"));
    QTest::keyClick(list, Qt::Key_Tab);
    QCOMPARE(spokenEntry(list), QStringLiteral("Dispatch Now"));
    QTest::keyClick(list, Qt::Key_Backtab);
    QCOMPARE(spokenEntry(list), QStringLiteral("Customize"));
    // Moving to another card gives up the button: the new card is spoken by its title, although
    // Customize was reached on the card before.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(spokenEntry(list), list->currentIndex().data().toString());
    QTest::keyClick(list, Qt::Key_Up);
    // Back on the first card the title is spoken again, so the earlier place on Customize is not
    // remembered.
    QCOMPARE(spokenEntry(list), title);
}

// Only the title is typed, and there is no contact, so the order goes to this device with the
// form's own values for the rest.
void TestOrderDispatchDialog::customDispatchSendsANewDirective() {
    OrderDispatchDialog* dialog = open();
    CLICK(dialog, "dispatchTabCustom");
    QTest::keyClicks(dialog->findChild<QLineEdit*>("customTitle"), QStringLiteral("Evening check-in"));
    CLICK(dialog, "customDispatch");
    QTRY_VERIFY(!topPanel(_window.get()));
    // Compared at once and not polled, unlike the partner's notice: an order to oneself does not
    // wait for the relay's answer.
    QCOMPARE(noticeText(_window.get()), QStringLiteral("Dispatched \"Evening check-in\" to yourself!"));
    QCOMPARE(_services->engine()->activeOrders().size(), 1);
    // The test chose no category, so this is the one a custom directive gets by itself.
    QCOMPARE(_services->engine()->activeOrders().first().order.category, QStringLiteral("Director Directive"));
}

// The tests create widgets, so they need the full application object that QTEST_MAIN sets up, not
// the guiless one.
QTEST_MAIN(TestOrderDispatchDialog)
#include "tst_order_dispatch_dialog.moc"
