// The order-pack library driven through its widgets: the cards (only near
// the view, an opened pack remembered as it scrolls) and their painted
// directive lists, the enable and random-draw switches updating in
// place, delete with its question, dispatch straight from a pack (by mouse
// and by keyboard, in a pack of a thousand), and what the title bar and the
// card buttons open.

#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "order_packs_test_support.h"
#include "support/checked_widgets.h"
#include "views/director/accent_button.h"
#include "views/director/custom_directive_form.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_directive_list.h"
#include "views/director/packs/pack_directive_model.h"
#include "views/director/packs/pack_manager_view.h"
#include "views/director/packs/pack_studio_view.h"
#include "views/packs/order_pack_files.h"
#include "views/packs/pack_file_dialogs.h"
#include "views/packs/pack_files.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_header.h"
#include "widgets/switch.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

using namespace packstest;

namespace {

// Rows 0, 1 and 2 carry the ids a, b and c. The third argument comes back in the row texts as T1,
// T3 and T5, and the trailing false on Wall sit is what makes its row read Manual Only. Several
// tests compare stored or sent orders with a fresh posture(), so it has to return equal values on
// each call.
OrderPack posture() {
    return pack(QStringLiteral("p1"), QStringLiteral("Posture"),
                {directive(QStringLiteral("a"), QStringLiteral("Kneel"), 1),
                 directive(QStringLiteral("b"), QStringLiteral("Wall sit"), 3, false),
                 directive(QStringLiteral("c"), QStringLiteral("Plank"), 5)});
}

// The id and the display name come back in the dispatch test, as assignedByPartnerId and in the
// notice text. The relay host is left out here because it is known only once a desk exists; the
// test fills it in.
PartnerContact sam() {
    PartnerContact contact;
    contact.id = QStringLiteral("sam");
    contact.displayName = QStringLiteral("Sam");
    contact.pairingCode = QStringLiteral("SAMS-0001");
    contact.pairingSecret = QStringLiteral("secret-sam");
    contact.role = PartnerRole::submissive;
    return contact;
}

using Control = PackDirectiveList::Control;

// A pack of a thousand directives with ids of their own; the one at `bravoRow` is "Bravo".
OrderPack thousand(int bravoRow) {
    QList<OrderItem> orders;
    // Row number and id match, so a wrong row shows up in either: thousand(617) puts id d617 and
    // title Bravo in row 617, with Task 616 above it. With -1 no index matches, and row 999 is
    // plain Task 999.
    for (int i = 0; i < 1000; ++i)
        orders.append(directive(QStringLiteral("d%1").arg(i),
                                i == bravoRow ? QStringLiteral("Bravo") : QStringLiteral("Task %1").arg(i)));
    return pack(QStringLiteral("big"), QStringLiteral("Big"), orders);
}

// The lookup goes by object name, so the view's scroll area must keep the name packsScroll;
// findChild returns null for a name it can't find, and the tests use the result straight away.
QScrollArea* pageOf(QWidget* view) { return view->findChild<QScrollArea*>(QStringLiteral("packsScroll")); }

// Whether the control of a row is drawn inside what the page shows.
bool isShown(PackDirectiveList* list, QScrollArea* page, int row, Control control) {
    // The box is in the coordinates of the list's own viewport, which is as tall as its rows.
    // Lying inside the list therefore says nothing about being visible, and the box has to be
    // mapped to the page's viewport first.
    const QRect box = list->controlRect(row, control);
    const QRect onPage(list->viewport()->mapTo(page->viewport(), box.topLeft()), box.size());
    // The whole box must fit, so a control cut by the page's edge counts as not shown yet. An
    // empty box counts as not shown too.
    return !box.isEmpty() && page->viewport()->rect().contains(onPage);
}

// Scrolls the page a screen at a time, as a reader does, until the row's control is in view.
void scrollPageUntilShown(PackDirectiveList* list, QScrollArea* page, int row, Control control) {
    // The search starts from the present position and goes downwards, so a row above the view is
    // not found by it.
    QScrollBar* bar = page->verticalScrollBar();
    for (int turn = 0; turn < 500 && !isShown(list, page, row, control); ++turn) {
        const int before = bar->value();
        // Half a page per turn makes successive views overlap, so a control cut by the lower edge
        // on one turn can come in whole on the next. With a page step of 800 the bar moves by 400.
        bar->setValue(bar->value() + bar->pageStep() / 2);
        // Layout and card changes caused by the scroll have to run before the row's place is
        // measured again.
        QApplication::processEvents();
        // setValue clamps to the bar's maximum, so an unchanged value means the end of the page
        // was reached and further turns would find nothing new.
        if (bar->value() == before)
            break;
    }
}

// A click where the row's control is drawn, once the page shows it.
void clickControl(PackDirectiveList* list, int row, Control control) {
    QScrollArea* page = nullptr;
    // The walk begins at the list's parent and stops at the nearest scroll area around it, so
    // callers need to pass just the list.
    for (QWidget* up = list->parentWidget(); up && !page; up = up->parentWidget())
        page = qobject_cast<QScrollArea*>(up);
    // A failed QVERIFY in a helper returns from the helper alone: the test is marked as failed,
    // but the calling slot carries on with its next line.
    QVERIFY(page);
    scrollPageUntilShown(list, page, row, control);
    QVERIFY2(isShown(list, page, row, control), qPrintable(QString::number(row)));
    // The box is asked for again here because scrolling may have changed the layout since the last
    // check. The click goes to the viewport, since that is the widget of an item view that takes
    // mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->controlRect(row, control).center());
    // Updates that the click has queued run here, so callers can look at the cards and the notices
    // right after this returns.
    QApplication::processEvents();
}

// What a screen reader reads for a row.
QString cellText(PackDirectiveList* list, int row, QAccessible::Text kind) {
    // The row number serves as the index of the accessible child. If the interface or the child is
    // missing the result is an empty string, which fails the caller's comparison instead of
    // crashing the test.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    QAccessibleInterface* cell = face ? face->child(row) : nullptr;
    return cell ? cell->text(kind) : QString();
}

// The tooltip that resting the mouse on a row's control shows.
QString toolTipOf(PackDirectiveList* list, int row, Control control) {
    QToolTip::hideText();
    const QPoint at = list->controlRect(row, control).center();
    // A tooltip event carries the same point twice: in viewport coordinates, to find the control
    // under it, and in screen coordinates, to place the tip.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    // sendEvent delivers before it returns, so the tip can be read on the next line without
    // waiting for the hover delay.
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The menus share one object name, and one that was closed may still be a child of the view.
// Visibility tells the menu just opened from an earlier one; null means none is open.
QMenu* shownMenu(QWidget* within) {
    for (QMenu* menu : within->findChildren<QMenu*>(QStringLiteral("packDirectiveMenu")))
        if (menu->isVisible())
            return menu;
    return nullptr;
}

}  // namespace

// Qt Test runs init before and cleanup after each test slot, and for each data row of a slot.
// Every test therefore starts from its own desk holding Posture (p1) and the empty Evening (p2),
// and may delete or change packs without affecting the next one.
class TestPackManager : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void anEmptyLibraryStillOffersItsButtons();
    void cardsStartCollapsedAndBuildTheirRowsOnOpening();
    void aPackWithoutDirectives();
    void theEnableSwitchUpdatesInPlace();
    void theRandomDrawSwitchUpdatesTheRowInPlace();
    void deleteAsksFirst();
    void dispatchSendsTheDirectiveUnchanged_data();
    void dispatchSendsTheDirectiveUnchanged();
    void customizeAndEditOpenTheirScreens();
    void exportAndSendStartTheFileFlows();
    void engineChangesReuseTheCards();
    void aLongLibraryHasCardsOnlyNearTheView();
    void anOpenedPackStaysOpenAcrossScrolling();
    void aThousandDirectivesScrollWithThePage();
    void importedRepeatedIdsActOnTheirOwnDirective();
    void aClickInAThousandActsOnTheDirectiveClicked();
    void theKeyboardReachesEveryActionOfARow();
    void anOpenCardFitsTheNarrowestWindow();

private:
    PackManagerView* view() const { return _view; }
    PackCard* expanded(const QString& packId);

    std::unique_ptr<PacksDesk> _desk;
    // A plain pointer to the page handed to the desk's stack. It must not be used after cleanup
    // has reset the desk, and a test that sets another root page has to point it at the new view,
    // because expanded() goes through it.
    PackManagerView* _view = nullptr;
};

void TestPackManager::init() {
    _desk = std::make_unique<PacksDesk>(1000, 1400);
    // Both packs are installed before the view is built, so the tests start from cards made by its
    // first fill and not by a later change.
    _desk->services->engine()->addPack(posture());
    _desk->services->engine()->addPack(pack(QStringLiteral("p2"), QStringLiteral("Evening"), {}));
    _view = new PackManagerView(_desk->services);
    _desk->stack->setRootPage(_view);
    // The first layout and any queued card building run here, before a test looks for cards or
    // clicks on them.
    QApplication::processEvents();
}

void TestPackManager::cleanup() {
    // A test may have replaced a file chooser with a lambda that holds a reference to one of its
    // locals. Restoring the choosers keeps a later test from calling it after that local is gone.
    PackFileDialogs::restore();
    _desk.reset();
}

// Opens the card by a click on its title, as a user would. The same click folds an open card,
// hence the check first. The pack must have a card at this moment, so one far from the view has to
// be scrolled to beforehand. Null comes back if the title could not be clicked.
PackCard* TestPackManager::expanded(const QString& packId) {
    PackCard* card = _view->card(packId);
    if (!card->isExpanded())
        if (!checkedwidgets::click<QLabel>(card, QStringLiteral("packCardTitle")))
            return {};
    QApplication::processEvents();
    return card;
}

void TestPackManager::anEmptyLibraryStillOffersItsButtons() {
    // Removing both packs from init while the view is on screen also tests the change from a
    // filled page to the empty one, not just a view that starts out empty.
    for (const QString& id : {QStringLiteral("p1"), QStringLiteral("p2")})
        _desk->services->engine()->deletePack(id);
    QApplication::processEvents();
    QVERIFY(_view->findChild<QWidget*>(QStringLiteral("packsEmpty"))->isVisible());
    QVERIFY(!_view->findChild<QWidget*>(QStringLiteral("packsScroll"))->isVisible());
    QCOMPARE(_view->findChild<QLabel*>(QStringLiteral("packsEmptyText"))->text(),
             QStringLiteral("No Order Packs Installed"));
    QCOMPARE(_view->findChild<QLabel*>(QStringLiteral("packsTitle"))->text(), QStringLiteral("Order Packs & Library"));

    auto* hub = _view->findChild<QToolButton*>(QStringLiteral("packsDispatchHub"));
    QCOMPARE(hub->toolTip(), QStringLiteral("Dispatch Tasks Hub"));
    QTest::mouseClick(hub, Qt::LeftButton);
    auto* dispatch = qobject_cast<OrderDispatchDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(dispatch);
    // From the title bar the dialog opens on tab 0, with no directive chosen. Customize on a row
    // opens the same dialog on tab 1.
    QCOMPARE(dispatch->currentTab(), 0);
    dispatch->done();
    // A closing panel may need some turns of the event loop to go, and the next check must not
    // find it still on top, so the test waits for it.
    QTRY_VERIFY(!topPanel(_desk->stack.get()));

    QStringList asked;
    // The replacement keeps a real file dialog from blocking the test. It records which extensions
    // were asked for and answers with a default-made choice.
    PackFileDialogs::current().chooseOpenFiles = [&asked](QWidget*,
                                                          QStringList extensions) -> QCoro::Task<PackOpenChoice> {
        asked = extensions;
        co_return PackOpenChoice{};
    };
    auto* import = _view->findChild<QToolButton*>(QStringLiteral("packsImport"));
    QCOMPARE(import->toolTip(), QStringLiteral("Import from File (.orderpack)"));
    QTest::mouseClick(import, Qt::LeftButton);
    // The chooser is a coroutine and may be called some time after the click, so the test waits
    // until the lambda has filled the list.
    QTRY_VERIFY(!asked.isEmpty());
    QVERIFY(asked.contains(QStringLiteral("orderpack")));

    auto* create = _view->findChild<QToolButton*>(QStringLiteral("packsCreate"));
    QCOMPARE(create->toolTip(), QStringLiteral("Create Pack"));
    QTest::mouseClick(create, Qt::LeftButton);
    // The studio is a page pushed over the library, which makes two; the dialogs in these tests
    // are looked up through topPanel instead.
    QCOMPARE(_desk->stack->depth(), 2);
    auto* studio = qobject_cast<PackStudioView*>(_desk->stack->topPage());
    QVERIFY(studio && studio->isNewPack());
}

void TestPackManager::cardsStartCollapsedAndBuildTheirRowsOnOpening() {
    QCOMPARE(_view->cards().size(), 2);
    PackCard* card = _view->card(QStringLiteral("p1"));
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("packCardTitle"))->text(), QStringLiteral("Posture"));
    QCOMPARE(card->subtitleText(), QStringLiteral("By Morgan • 3 Directives"));
    QVERIFY(card->findChild<QLabel*>(QStringLiteral("packCardDescription"))->isVisible());
    QVERIFY(!card->isExpanded());
    QVERIFY(!card->directiveList());  // made on first opening only
    QVERIFY(card->enabledSwitch()->isVisible());
    QVERIFY(!card->enabledSwitch()->isChecked());

    // The returned card is ignored on purpose: the checks below use the pointer taken while the
    // card was closed, which shows that the same widget opened.
    expanded(QStringLiteral("p1"));
    QVERIFY(card->isExpanded());
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("packDirectivesCaption"))->text(),
             QStringLiteral("DIRECTIVES IN THIS PACK (3)"));
    QStringList tips;
    for (const char* name : {"packSend", "packExport", "packEdit", "packDelete"})
        tips.append(card->actionButton(QLatin1String(name))->toolTip());
    // The expected texts follow the order of the names in the loop above, so an added or moved
    // button has to change both lists together.
    QCOMPARE(tips,
             (QStringList{"Send Pack via Chat", "Export to File (.orderpack)", "Edit Pack in Studio", "Delete Pack"}));
    PackDirectiveList* list = card->directiveList();
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->model()->rowCount(), 3);
    // The list is as tall as its rows: the page scrolls, the list never does.
    QCOMPARE(list->verticalScrollBar()->maximum(), 0);
    QCOMPARE(cellText(list, 0, QAccessible::Name), QStringLiteral("Kneel"));
    // Kneel was made with 1 and the default draw setting, which gives T1 and Random Pool. Wall sit
    // in row 1 was made with 3 and false, which gives T3 and Manual Only.
    QCOMPARE(cellText(list, 0, QAccessible::Description), QStringLiteral("T1, 5m Action • +15 / -5 Tok, Random Pool"));
    QCOMPARE(toolTipOf(list, 0, Control::randomDraw),
             QStringLiteral("Random Draw: Enabled (Tap to exclude from random draws)"));
    QCOMPARE(toolTipOf(list, 0, Control::customize), QStringLiteral("Customize & Dispatch"));
    QCOMPARE(cellText(list, 1, QAccessible::Description), QStringLiteral("T3, 5m Action • +15 / -5 Tok, Manual Only"));
    QCOMPARE(toolTipOf(list, 1, Control::randomDraw),
             QStringLiteral("Random Draw: Disabled (Tap to include in random draws)"));
    // Every row's controls lie inside the card.
    for (int row = 0; row < 3; ++row)
        for (Control control : {Control::randomDraw, Control::customize, Control::dispatch})
            QVERIFY(list->viewport()->rect().contains(list->controlRect(row, control)));

    // Closing keeps the list for the next opening.
    CLICK_AS(QLabel, card, QStringLiteral("packCardSubtitle"));
    // The click before this one was on the subtitle, so the header folds the card from there as
    // well as from the title.
    QVERIFY(!card->isExpanded());
    QVERIFY(!card->body()->isVisible());
    expanded(QStringLiteral("p1"));
    // The same address as before the card was closed shows that the list was hidden and shown
    // again, not rebuilt.
    QCOMPARE(card->directiveList(), list);
}

// An empty pack still opens. Its caption counts 0 and its buttons are there, while the list exists
// with no rows and stays hidden.
void TestPackManager::aPackWithoutDirectives() {
    PackCard* card = expanded(QStringLiteral("p2"));
    QCOMPARE(card->subtitleText(), QStringLiteral("By Morgan • 0 Directives"));
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("packDirectivesCaption"))->text(),
             QStringLiteral("DIRECTIVES IN THIS PACK (0)"));
    QCOMPARE(card->directiveList()->model()->rowCount(), 0);
    QVERIFY(!card->directiveList()->isVisible());
    QVERIFY(card->actionButton(QStringLiteral("packDelete"))->isVisible());
}

void TestPackManager::theEnableSwitchUpdatesInPlace() {
    PackCard* card = expanded(QStringLiteral("p1"));
    PackDirectiveList* list = card->directiveList();
    // The count proves that the view did react to the switch. Without it, the unchanged card and
    // list pointers below could just mean that nothing had been refreshed.
    const int before = _view->refreshCount();
    QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
    QVERIFY(installed(_desk->services, QStringLiteral("p1"))->isEnabled);
    QVERIFY(_view->refreshCount() > before);
    QCOMPARE(_view->card(QStringLiteral("p1")), card);
    QCOMPARE(card->directiveList(), list);
    QVERIFY(card->enabledSwitch()->isChecked());
    QVERIFY(card->isExpanded());  // the click on the switch did not fold the card
    // Off again: its directives stay listed and dispatchable.
    QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
    QVERIFY(!installed(_desk->services, QStringLiteral("p1"))->isEnabled);
    QCOMPARE(list->model()->rowCount(), 3);
    clickControl(list, 0, Control::dispatch);
    QCOMPARE(_desk->services->engine()->activeOrders().size(), 1);
    // Row 0 is Kneel with id a. Its pack is disabled at this point, so isEnabled does not hold
    // back a dispatch made by hand.
    QCOMPARE(_desk->services->engine()->activeOrders().first().order.id, QStringLiteral("a"));
}

void TestPackManager::theRandomDrawSwitchUpdatesTheRowInPlace() {
    PackCard* card = expanded(QStringLiteral("p1"));
    PackDirectiveList* list = card->directiveList();
    // A model reset would clear the current index. Setting it to row 2 beforehand lets the check
    // after the click tell an update in place from a refill.
    list->setCurrentIndex(list->model()->index(2, 0));
    clickControl(list, 2, Control::randomDraw);
    // Plank starts in the random pool, so the first click must take it out and the second must put
    // it back.
    const OrderItem stored = installed(_desk->services, QStringLiteral("p1"))->orders[2];
    QVERIFY(!stored.allowRandomDraw);
    QCOMPARE(stored.id, QStringLiteral("c"));
    QCOMPARE(card->directiveList(), list);
    QCOMPARE(list->currentIndex().row(), 2);  // updated in place
    QCOMPARE(cellText(list, 2, QAccessible::Description), QStringLiteral("T5, 5m Action • +15 / -5 Tok, Manual Only"));
    QCOMPARE(toolTipOf(list, 2, Control::randomDraw),
             QStringLiteral("Random Draw: Disabled (Tap to include in random draws)"));
    clickControl(list, 2, Control::randomDraw);
    QVERIFY(installed(_desk->services, QStringLiteral("p1"))->orders[2].allowRandomDraw);
    QCOMPARE(toolTipOf(list, 2, Control::randomDraw),
             QStringLiteral("Random Draw: Enabled (Tap to exclude from random draws)"));
    // A press that leaves the switch before it is let go does nothing, as with a real switch.
    const QRect knob = list->controlRect(2, Control::randomDraw);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, knob.center());
    // The centre is half a width from the edge, so moving a full width left ends outside the
    // switch: for a switch 40 wide, the release lands 20 beyond its left edge.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, knob.center() - QPoint(knob.width(), 0));
    QVERIFY(installed(_desk->services, QStringLiteral("p1"))->orders[2].allowRandomDraw);
}

void TestPackManager::deleteAsksFirst() {
    PackCard* card = expanded(QStringLiteral("p1"));
    QTest::mouseClick(card->actionButton(QStringLiteral("packDelete")), Qt::LeftButton);
    // The cast gives null both for no panel and for a panel of another type, so the next line
    // covers the two cases.
    auto* question = qobject_cast<OverlayDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(question);
    QCOMPARE(question->objectName(), QStringLiteral("packDeleteQuestion"));
    QCOMPARE(question->title(), QStringLiteral("Delete \"Posture\"?"));
    CLICK_AS(QPushButton, question, QStringLiteral("packDeleteCancel"));
    QTRY_VERIFY(!topPanel(_desk->stack.get()));
    // Cancelling must leave the pack installed; the same button is then used again for the
    // confirmed delete.
    QVERIFY(installed(_desk->services, QStringLiteral("p1")));

    QTest::mouseClick(card->actionButton(QStringLiteral("packDelete")), Qt::LeftButton);
    // The first question has closed, so the pointer has to be fetched again before its buttons are
    // used.
    question = qobject_cast<OverlayDialog*>(topPanel(_desk->stack.get()));
    CLICK_AS(QPushButton, question, QStringLiteral("packDeleteConfirm"));
    QTRY_VERIFY(!topPanel(_desk->stack.get()));
    QVERIFY(!installed(_desk->services, QStringLiteral("p1")));
    QCOMPARE(_view->cards().size(), 1);
    // Asking for the card of a deleted pack yields null, and Evening is the single card left.
    QVERIFY(!_view->card(QStringLiteral("p1")));
}

void TestPackManager::dispatchSendsTheDirectiveUnchanged_data() {
    // Each row below runs the test once, with a desk of its own, so the contact added for the
    // partner row is not there in the other.
    QTest::addColumn<bool>("toPartner");
    QTest::newRow("this device") << false;
    QTest::newRow("a partner") << true;
}

void TestPackManager::dispatchSendsTheDirectiveUnchanged() {
    QFETCH(bool, toPartner);
    if (toPartner) {
        PartnerContact contact = sam();
        // Sam gets the host the desk's own sync service reports, and gets it before being added,
        // so the stored contact is already complete.
        contact.customRelayHost = _desk->services->sync()->relayHost();
        _desk->services->partners()->addContact(contact);
        // The active partner decides where a dispatch goes. In the other row none is set, and the
        // order stays on this device.
        _desk->services->partners()->setActivePartner(contact.id);
    }
    PackCard* card = expanded(QStringLiteral("p1"));
    // Switched off and out of the random pool, it is still dispatched as it is.
    clickControl(card->directiveList(), 1, Control::dispatch);
    // For a partner the notice comes after the relay's answer, so it can arrive well after the
    // click. Waiting for any text first lets both rows share the code.
    QTRY_VERIFY(!noticeText(_desk->stack.get()).isEmpty());
    const QString notice = noticeText(_desk->stack.get());
    if (toPartner) {
        const QList<ActiveOrder> mirror = _desk->services->sync()->orderLink()->remoteActiveOrders();
        QCOMPARE(mirror.size(), 1);
        // The comparison covers the whole order: Wall sit has to arrive with its draw setting
        // still false and its other values as they are in the pack.
        QCOMPARE(mirror.first().order, posture().orders[1]);
        // A missing partner id becomes an empty string here, so it fails the comparison instead of
        // being read from an empty optional.
        QCOMPARE(mirror.first().assignedByPartnerId.value_or(QString()), QStringLiteral("sam"));
        // The send waits for the relay's answer and says what it was.
        QVERIFY2(notice == QStringLiteral("Dispatched \"Wall sit\" to Sam!") ||
                     notice == QStringLiteral("\"Wall sit\" was not delivered to Sam: the relay did not take it. "
                                              "Send it again from the directives in progress."),
                 qPrintable(notice));
    } else {
        // An order for this device lands in the engine's own active orders, while one for a
        // partner was looked up above in the link's list of remote orders.
        const QList<ActiveOrder>& own = _desk->services->engine()->activeOrders();
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().order, posture().orders[1]);
        QCOMPARE(notice, QStringLiteral("Dispatched \"Wall sit\" to Myself (This Device)!"));
    }
}

void TestPackManager::customizeAndEditOpenTheirScreens() {
    PackCard* card = expanded(QStringLiteral("p1"));
    clickControl(card->directiveList(), 2, Control::customize);
    auto* dispatch = qobject_cast<OrderDispatchDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(dispatch);
    // Tab 1 holds the form for a custom directive, and its title field shows that it was filled
    // from row 2 of the pack.
    QCOMPARE(dispatch->currentTab(), 1);
    QCOMPARE(dispatch->findChild<QLineEdit*>(QStringLiteral("customTitle"))->text(), QStringLiteral("Plank"));
    dispatch->done();
    QTRY_VERIFY(!topPanel(_desk->stack.get()));

    QTest::mouseClick(card->actionButton(QStringLiteral("packEdit")), Qt::LeftButton);
    auto* studio = qobject_cast<PackStudioView*>(_desk->stack->topPage());
    QVERIFY(studio);
    QVERIFY(!studio->isNewPack());
    QCOMPARE(studio->header()->title(), QStringLiteral("Edit Pack"));
    QCOMPARE(studio->draft().title, QStringLiteral("Posture"));
    // The studio must start from every directive of the pack in its order, since its draft is what
    // the user goes on to edit.
    QCOMPARE(studio->orders(), posture().orders);
}

void TestPackManager::exportAndSendStartTheFileFlows() {
    PackCard* card = expanded(QStringLiteral("p1"));
    QTest::mouseClick(card->actionButton(QStringLiteral("packExport")), Qt::LeftButton);
    auto* exportDialog = qobject_cast<OverlayDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(exportDialog);
    QCOMPARE(exportDialog->title(), QStringLiteral("Export \"Posture\""));
    // The button shows the arrow its dialog shows.
    QCOMPARE(card->actionButton(QStringLiteral("packExport"))->icon().name(), exportDialog->titleIconName());
    // The export goes no further than its dialog, so no file chooser is needed in this test.
    exportDialog->done();
    QTRY_VERIFY(!topPanel(_desk->stack.get()));

    // Nobody to send to.
    QTest::mouseClick(card->actionButton(QStringLiteral("packSend")), Qt::LeftButton);
    // The desk has no contacts unless a test adds one, so sending stops with this notice and opens
    // no panel.
    QTRY_COMPARE(noticeText(_desk->stack.get()), QStringLiteral("No paired partners found to send pack."));
    QVERIFY(!topPanel(_desk->stack.get()));
}

void TestPackManager::engineChangesReuseTheCards() {
    PackCard* first = _view->card(QStringLiteral("p1"));
    PackCard* second = _view->card(QStringLiteral("p2"));
    // The copy keeps the id p1, which ties the update to the existing card. Each changed field has
    // its own check below: title, description, switch and number of directives.
    OrderPack changed = posture();
    changed.title = QStringLiteral("Posture <b>II</b>");
    changed.description.clear();
    changed.isEnabled = true;
    changed.orders.removeLast();
    _desk->services->engine()->updatePack(changed);
    _desk->services->engine()->addPack(pack(QStringLiteral("p3"), QStringLiteral("Third"), {}));
    QApplication::processEvents();
    QCOMPARE(_view->card(QStringLiteral("p1")), first);
    QCOMPARE(_view->card(QStringLiteral("p2")), second);
    QCOMPARE(_view->cards().size(), 3);
    auto* title = first->findChild<QLabel*>(QStringLiteral("packCardTitle"));
    QCOMPARE(title->text(), QStringLiteral("Posture <b>II</b>"));
    // A label left to detect the format by itself would render the tags in the title as bold text.
    // Plain text shows a pack's title letter for letter.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(first->subtitleText(), QStringLiteral("By Morgan • 2 Directives"));
    // With the description cleared, its label must hide instead of leaving an empty line in the
    // card.
    QVERIFY(!first->findChild<QLabel*>(QStringLiteral("packCardDescription"))->isVisible());
    QVERIFY(first->enabledSwitch()->isChecked());
    // The checked state changes at once but the knob slides there, so its position is waited for
    // until it reaches the end.
    QTRY_COMPARE(first->enabledSwitch()->knobPosition(), 1.0);
    // Opened afterwards, it shows the directives as they are now.
    expanded(QStringLiteral("p1"));
    QCOMPARE(first->directiveList()->model()->rowCount(), 2);
}

void TestPackManager::aLongLibraryHasCardsOnlyNearTheView() {
    OrderEngine* engine = _desk->services->engine();
    // Together with p1 and p2 from init, the loop from 3 up to 60 makes sixty packs.
    const int total = 60;
    for (int i = 3; i <= total; ++i)
        engine->addPack(pack(QStringLiteral("p%1").arg(i), QStringLiteral("Pack %1").arg(i), {}));
    // A new view is built over the long library, so this covers the first fill; the scrolling test
    // lets the view from init grow instead.
    auto* fresh = new PackManagerView(_desk->services);
    _desk->stack->setRootPage(fresh);
    _view = fresh;
    QTRY_VERIFY(fresh->isComplete());
    // A change lands on the cards there are and on the rows still without one.
    engine->deletePack(QStringLiteral("p2"));
    // Deleting p2 changes a pack near the top, which has a card. Toggling p60 changes one at the
    // far end, whose new state can be seen only once a card is made for it.
    engine->togglePackEnabled(QStringLiteral("p%1").arg(total));
    QApplication::processEvents();
    QTRY_VERIFY(fresh->isComplete());
    const QList<OrderPack> packs = engine->packs();
    QStringList ids;
    for (const OrderPack& each : packs)
        ids.append(each.id);
    QCOMPARE(fresh->packIds(), ids);
    const QList<PackCard*> cards = fresh->cards();
    QVERIFY(!cards.isEmpty());
    // After the delete 59 packs are left and 59 / 2 is 29, so at most 28 cards may exist.
    QVERIFY2(cards.size() < packs.size() / 2, qPrintable(QString::number(cards.size())));
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // The view stands at the top, so the cards there are must belong to the first packs,
        // without a gap: card i goes with pack i.
        QCOMPARE(cards[i]->pack().id, packs[i].id);
        QCOMPARE(cards[i]->enabledSwitch()->isChecked(), packs[i].isEnabled);
        QCOMPARE(fresh->card(packs[i].id), cards[i]);
        // The order of the column is the engine's.
        if (i > 0)
            QVERIFY(cards[i - 1]->geometry().bottom() < cards[i]->y());
    }
    QVERIFY(!fresh->card(QStringLiteral("p2")));
    const QString last = QStringLiteral("p%1").arg(total);
    QVERIFY(!fresh->card(last));
    // The checks follow without running events, so scrollToPack itself has to provide the card,
    // and that card has to show the switch as toggled earlier.
    fresh->scrollToPack(last);
    QVERIFY(fresh->card(last)->isVisible());
    QVERIFY(fresh->card(last)->enabledSwitch()->isChecked());
}

// A pack opened stays open when its card scrolls away and back, the card
// that served it meanwhile shows its other packs closed, and the rows below
// an opened card move down to make room for it.
void TestPackManager::anOpenedPackStaysOpenAcrossScrolling() {
    OrderEngine* engine = _desk->services->engine();
    for (int i = 3; i <= 60; ++i)
        engine->addPack(pack(QStringLiteral("p%1").arg(i), QStringLiteral("Pack %1").arg(i),
                             {directive(QStringLiteral("d%1").arg(i), QStringLiteral("Task %1").arg(i))}));
    QApplication::processEvents();
    QTRY_VERIFY(_view->isComplete());
    // The place of p2 is noted while p1 is still closed, to be compared once p1 has opened above
    // it.
    const int belowTop = _view->card(QStringLiteral("p2"))->y();
    PackCard* opened = expanded(QStringLiteral("p1"));
    QVERIFY(opened && opened->isExpanded());
    QVERIFY(_view->isExpanded(QStringLiteral("p1")));
    // This rough bound waits for the column to make room; the exact distance is checked on the
    // next line, once the cards have moved.
    QTRY_VERIFY(_view->card(QStringLiteral("p2"))->y() > belowTop + opened->body()->height() / 2);
    // QRect's bottom is the last row of pixels inside, so 1 more is the first one below, and 12 is
    // the gap between cards. A card at 0 with height 200 has bottom 199, and the next one starts
    // at 212.
    QCOMPARE(_view->card(QStringLiteral("p2"))->y(), opened->geometry().bottom() + 1 + 12);

    _view->scrollToPack(QStringLiteral("p60"));
    QApplication::processEvents();
    // Without a card for p1, the view's answer below can't come from a widget: the open state is
    // kept by pack id.
    QVERIFY(!_view->card(QStringLiteral("p1")));
    for (PackCard* card : _view->cards())
        QVERIFY2(!card->isExpanded(), qPrintable(card->pack().id));
    QVERIFY(_view->isExpanded(QStringLiteral("p1")));
    // Changed while it has no card, it comes back as it is now.
    OrderPack shorter = posture();
    shorter.orders.removeLast();
    engine->updatePack(shorter);
    QApplication::processEvents();

    _view->scrollToPack(QStringLiteral("p1"));
    QApplication::processEvents();
    // The card is looked up afresh because the widget that now serves p1 need not be the one
    // opened earlier.
    PackCard* back = _view->card(QStringLiteral("p1"));
    QVERIFY(back);
    QVERIFY(back->isExpanded());
    QVERIFY(back->body()->isVisible());
    QCOMPARE(back->findChild<QLabel*>(QStringLiteral("packDirectivesCaption"))->text(),
             QStringLiteral("DIRECTIVES IN THIS PACK (2)"));
    QCOMPARE(back->directiveList()->model()->rowCount(), 2);
    // Reopening p1 must not spill over to its neighbour, although cards are handed from pack to
    // pack while scrolling.
    QVERIFY(!_view->card(QStringLiteral("p2"))->isExpanded());

    // Closed again by its header, it is remembered closed; changed while
    // closed, it shows the change when opened.
    QVERIFY(checkedwidgets::click<QLabel>(back, QStringLiteral("packCardTitle")));
    QVERIFY(!_view->isExpanded(QStringLiteral("p1")));
    // This brings the third directive back while the card is closed, so a list left over from the
    // last opening would still show two rows.
    engine->updatePack(posture());
    QApplication::processEvents();
    PackCard* again = expanded(QStringLiteral("p1"));
    QCOMPARE(again->directiveList()->model()->rowCount(), 3);
    QCOMPARE(again->findChild<QLabel*>(QStringLiteral("packDirectivesCaption"))->text(),
             QStringLiteral("DIRECTIVES IN THIS PACK (3)"));
}

// A card of 1,000 directives opens as one list the page scrolls through to
// its last row; an edit lands on the row in place.
void TestPackManager::aThousandDirectivesScrollWithThePage() {
    _desk->services->engine()->addPack(thousand(-1));
    QApplication::processEvents();
    PackCard* card = expanded(QStringLiteral("big"));
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("packDirectivesCaption"))->text(),
             QStringLiteral("DIRECTIVES IN THIS PACK (1000)"));
    PackDirectiveList* list = card->directiveList();
    QCOMPARE(list->model()->rowCount(), 1000);
    QCOMPARE(list->verticalScrollBar()->maximum(), 0);
    QScrollArea* page = pageOf(_view);
    // The last row starts outside the page, which gives the same check at the bottom of the page
    // its meaning.
    QVERIFY(!isShown(list, page, 999, Control::dispatch));
    // The list declines the wheel over its rows, so it goes on to the page around it.
    const QPointF over = list->controlRect(2, Control::dispatch).center();
    // An angle of -120 is one notch of an ordinary wheel turned towards the user; the pixel
    // distance is left empty, as for a mouse without fine scrolling.
    QWheelEvent wheel(over, list->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    QVERIFY(!wheel.isAccepted());
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QVERIFY(isShown(list, page, 999, Control::dispatch));
    QCOMPARE(cellText(list, 999, QAccessible::Name), QStringLiteral("Task 999"));

    // The second call builds the same ids and titles again, so the update differs from the
    // installed pack in the title of row 999 alone.
    OrderPack edited = thousand(-1);
    edited.orders[999].title = QStringLiteral("Last one");
    _desk->services->engine()->updatePack(edited);
    QApplication::processEvents();
    QCOMPARE(card->directiveList(), list);
    QCOMPARE(cellText(list, 999, QAccessible::Name), QStringLiteral("Last one"));
    clickControl(list, 999, Control::dispatch);
    QCOMPARE(_desk->services->engine()->activeOrders().size(), 1);
    // The dispatched order carries the new title, so the row acts on the pack as updated and not
    // as it was when the list was made.
    QCOMPARE(_desk->services->engine()->activeOrders().first().order.title, QStringLiteral("Last one"));
}

// A file whose directives repeat an id, or have none, installs each with an id
// of its own: a switch or a dispatch acts on the directive it belongs to.
void TestPackManager::importedRepeatedIdsActOnTheirOwnDirective() {
    OrderPack file = pack(
        QStringLiteral("dup"), QStringLiteral("Twins"),
        {directive(QStringLiteral("same"), QStringLiteral("Alpha")),
         directive(QStringLiteral("same"), QStringLiteral("Bravo")), directive(QString(), QStringLiteral("Charlie"))});
    // The pack goes through text and the import code, because addPack would skip the step under
    // test. The import may finish later, hence the wait on the next line.
    OrderPackFiles::processImportData(_view, _desk->services, PackFiles::plainText(file));
    QTRY_VERIFY(installed(_desk->services, QStringLiteral("dup")).has_value());
    const OrderPack stored = *installed(_desk->services, QStringLiteral("dup"));
    QCOMPARE(stored.orders.size(), 3);
    // The first directive to use an id keeps it; the later ones, and the one with no id, are given
    // new ids.
    QCOMPARE(stored.orders[0].id, QStringLiteral("same"));
    QVERIFY(!stored.orders[1].id.isEmpty() && stored.orders[1].id != QStringLiteral("same"));
    QVERIFY(!stored.orders[2].id.isEmpty() && stored.orders[2].id != stored.orders[1].id);
    QApplication::processEvents();

    PackCard* card = expanded(QStringLiteral("dup"));
    PackDirectiveList* list = card->directiveList();
    QCOMPARE(list->model()->rowCount(), 3);
    // In the file, row 1 had the same id as row 0. A lookup by that old id would have switched
    // Alpha, so the draw setting of each row is checked afterwards.
    clickControl(list, 1, Control::randomDraw);
    const OrderPack toggled = *installed(_desk->services, QStringLiteral("dup"));
    QVERIFY(toggled.orders[0].allowRandomDraw);
    QVERIFY(!toggled.orders[1].allowRandomDraw);
    QVERIFY(toggled.orders[2].allowRandomDraw);

    clickControl(list, 1, Control::dispatch);
    const QList<ActiveOrder>& own = _desk->services->engine()->activeOrders();
    QCOMPARE(own.size(), 1);
    // Bravo's id was made during the import and can't be known in advance, so the title identifies
    // the order.
    QCOMPARE(own.first().order.title, QStringLiteral("Bravo"));
}

// Far down a pack of a thousand, the switch and the button clicked are those
// of the row they are drawn on: only Bravo changes, and Bravo is sent.
void TestPackManager::aClickInAThousandActsOnTheDirectiveClicked() {
    constexpr int bravo = 617;
    _desk->services->engine()->addPack(thousand(bravo));
    QApplication::processEvents();
    PackDirectiveList* list = expanded(QStringLiteral("big"))->directiveList();
    const OrderPack before = *installed(_desk->services, QStringLiteral("big"));

    clickControl(list, bravo, Control::randomDraw);
    const OrderPack after = *installed(_desk->services, QStringLiteral("big"));
    QCOMPARE(after.orders.size(), before.orders.size());
    // Every other row is compared as a whole order, which catches a change to a neighbour as well
    // as a shift of rows.
    for (int row = 0; row < after.orders.size(); ++row)
        if (row != bravo)
            QCOMPARE(after.orders[row], before.orders[row]);
    QCOMPARE(after.orders[bravo].title, QStringLiteral("Bravo"));
    QVERIFY(!after.orders[bravo].allowRandomDraw);
    // The rows of thousand() are made without a third argument, and such a directive reads T2; the
    // click has turned Random Pool into Manual Only.
    QCOMPARE(cellText(list, bravo, QAccessible::Description),
             QStringLiteral("T2, 5m Action • +15 / -5 Tok, Manual Only"));

    clickControl(list, bravo, Control::dispatch);
    const QList<ActiveOrder>& own = _desk->services->engine()->activeOrders();
    QCOMPARE(own.size(), 1);
    // The id is d617, built from the row number, so it confirms the row independently of the
    // title.
    QCOMPARE(own.first().order.id, QStringLiteral("d%1").arg(bravo));
    QCOMPARE(own.first().order.title, QStringLiteral("Bravo"));
    QCOMPARE(noticeText(_desk->stack.get()), QStringLiteral("Dispatched \"Bravo\" to Myself (This Device)!"));
}

// The list is one Tab stop after the card's buttons; its keys move to a row
// (the page following), switch its draw, dispatch it, and its menu offers
// every action of the row, also to assistive technology.
void TestPackManager::theKeyboardReachesEveryActionOfARow() {
    constexpr int bravo = 3;
    _desk->services->engine()->addPack(thousand(bravo));
    QApplication::processEvents();
    PackCard* card = expanded(QStringLiteral("big"));
    PackDirectiveList* list = card->directiveList();
    QScrollArea* page = pageOf(_view);
    QToolButton* remove = card->actionButton(QStringLiteral("packDelete"));
    // Delete is the last of the card's buttons, so one Tab from here has to leave them and reach
    // the list.
    remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(remove, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    // Arriving by Tab puts the current row at the first one, so the keys have a row to act on
    // straight away.
    QCOMPARE(list->currentIndex().row(), 0);

    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), 999);
    QApplication::processEvents();
    QVERIFY(isShown(list, page, 999, Control::dispatch));
    QTest::keyClick(list, Qt::Key_PageUp);
    // The list is as tall as its thousand rows, so a page measured by its own height would jump
    // far up. The step has to follow what the page shows: at least 1 row and at most 30, which
    // means landing between 969 and 998.
    QVERIFY2(list->currentIndex().row() < 999 && list->currentIndex().row() >= 999 - 30,
             qPrintable(QString::number(list->currentIndex().row())));
    QApplication::processEvents();
    QVERIFY(isShown(list, page, list->currentIndex().row(), Control::dispatch));
    QTest::keyClick(list, Qt::Key_Home);
    // Three steps down from row 0 reach row 3, which is Bravo.
    for (int step = 0; step < bravo; ++step)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), bravo);
    QApplication::processEvents();
    QVERIFY(isShown(list, page, bravo, Control::randomDraw));

    QTest::keyClick(list, Qt::Key_Space);
    OrderPack stored = *installed(_desk->services, QStringLiteral("big"));
    QVERIFY(!stored.orders[bravo].allowRandomDraw);
    // The rows on either side still draw at random, so Space has acted on the current row and not
    // on one beside it.
    QVERIFY(stored.orders[bravo - 1].allowRandomDraw && stored.orders[bravo + 1].allowRandomDraw);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(_desk->services->engine()->activeOrders().size(), 1);
    QCOMPARE(_desk->services->engine()->activeOrders().first().order.title, QStringLiteral("Bravo"));

    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = shownMenu(_view);
    QVERIFY(menu);
    // The first entry mirrors the row's state: it can be checked, and it is unchecked because
    // Space has just switched the draw off.
    QVERIFY(menu->actions().first()->isCheckable() && !menu->actions().first()->isChecked());
    // What a screen reader reads of the menu, and its press on an entry.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(face);
    QStringList entries;
    QAccessibleInterface* customize = nullptr;
    for (int i = 0; i < face->childCount(); ++i) {
        entries << face->child(i)->text(QAccessible::Name);
        // The entry is picked by its text, so the press further down does not depend on its place
        // in the menu.
        if (entries.last() == QStringLiteral("Customize & Dispatch"))
            customize = face->child(i);
    }
    QCOMPARE(entries, (QStringList{QStringLiteral("Random Draw"), QStringLiteral("Customize & Dispatch"),
                                   QStringLiteral("Dispatch")}));
    QVERIFY(customize && customize->actionInterface());
    // The press goes through the accessibility interface, without mouse or key events, so the
    // entry must work for a caller that has nothing else.
    customize->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    auto* dispatch = qobject_cast<OrderDispatchDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(dispatch);
    QCOMPARE(dispatch->findChild<QLineEdit*>(QStringLiteral("customTitle"))->text(), QStringLiteral("Bravo"));
    dispatch->done();
    QTRY_VERIFY(!topPanel(_desk->stack.get()));

    // The menu's switch entry switches the draw back on.
    QTest::keyClick(list, Qt::Key_Menu);
    // The menu is looked up again because the pointer from the first opening may belong to a menu
    // that has closed.
    menu = shownMenu(_view);
    QVERIFY(menu);
    menu->actions().first()->trigger();
    // The draw was off since Space was pressed, so a true value here comes from the menu entry.
    QVERIFY(installed(_desk->services, QStringLiteral("big"))->orders[bravo].allowRandomDraw);
}

// At 360 px the caption wraps beside its buttons and each row's controls go
// under its texts: nothing of an open card reaches past the page.
void TestPackManager::anOpenCardFitsTheNarrowestWindow() {
    // The window is narrowed before the card opens, so its rows are laid out for this width from
    // the start.
    _desk->stack->resize(360, 800);
    QApplication::processEvents();
    PackCard* card = expanded(QStringLiteral("p1"));
    // The home screen leaves a card 326 px of a 360 px window.
    QVERIFY2(card->minimumSizeHint().width() <= 326, qPrintable(QString::number(card->minimumSizeHint().width())));
    QScrollArea* page = pageOf(_view);
    const QRect shown = page->viewport()->rect();
    for (QWidget* part : card->findChildren<QWidget*>()) {
        // Hidden parts have no place worth measuring, and the direct children of the list, such as
        // its viewport, are left out because the row checks below deal with the list's content.
        if (!part->isVisible() || part->parentWidget() == card->directiveList())
            continue;
        const QPoint at = part->mapTo(page->viewport(), QPoint(0, 0));
        // Just the sides are checked, since the page may scroll up and down but must not need to
        // scroll sideways. The message names the part and its x, so a failure shows which widget
        // sticks out.
        QVERIFY2(at.x() >= 0 && at.x() + part->width() <= shown.width(),
                 qPrintable(part->objectName() + QStringLiteral(" at x ") + QString::number(at.x())));
    }
    PackDirectiveList* list = card->directiveList();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        // visualRect and controlRect both use the coordinates of the list's viewport, so the two
        // boxes can be compared without mapping.
        const QRect item = list->visualRect(list->model()->index(row, 0));
        for (Control control : {Control::randomDraw, Control::customize, Control::dispatch}) {
            const QRect box = list->controlRect(row, control);
            QVERIFY(item.contains(box));
            // A control that stayed beside the texts would start near the top of its row; at this
            // width each has to begin at least 50 px further down.
            QVERIFY(box.top() >= item.top() + 50);  // below the texts
        }
    }
}

// The macro supplies main() and runs the slots of the class. The moc output included after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPackManager)
#include "tst_pack_manager.moc"
