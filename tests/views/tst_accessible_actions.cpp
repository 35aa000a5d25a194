// What assistive technology and the keyboard can do on the real screens,
// asked in-process through QAccessible the way a screen reader asks over the
// accessibility bus: every action does what a click does, fields are named
// by their labels, facts are text and not buttons, and the painted cards'
// actions are reached by keys.

#include "domain/order_engine.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "support/screen_fixture.h"
#include "views/director/director_dashboard_view.h"
#include "views/director/director_link_card.h"
#include "views/director/library_browser.h"
#include "views/director/library_card_delegate.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_directive_list.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/messenger_inbox_view.h"
#include "views/messenger/messenger_test_helpers.h"
#include "views/messenger/pairing_view.h"
#include "views/messenger/partner_directory_view.h"
#include "views/player/order_card.h"
#include "views/shell/home_screen.h"
#include "widgets/chip.h"
#include "widgets/nav_bar.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_stack.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// Returns null after a warning that names the class, so a failed check further on can be traced to
// its widget. Qt keeps and frees the interface; callers must not delete it.
QAccessibleInterface* accessible(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (!face)
        qWarning("no accessible interface for %s", object ? object->metaObject()->className() : "null");
    return face;
}

// An empty list means either no interface or no actions. A test that an action is absent should
// therefore also look at the interface itself, as the chip test does with the role.
QStringList actionsOf(QObject* object) {
    QAccessibleInterface* face = accessible(object);
    return face && face->actionInterface() ? face->actionInterface()->actionNames() : QStringList();
}

// Checks that the action is offered before doing it, so a missing one fails here under its own
// name. A failure returns from this helper, not from the calling test. Events are processed at the
// end so that follow-up work is done when the caller looks.
void act(QObject* object, const QString& action) {
    QAccessibleInterface* face = accessible(object);
    QVERIFY(face && face->actionInterface());
    QVERIFY2(face->actionInterface()->actionNames().contains(action), qPrintable(action));
    face->actionInterface()->doAction(action);
    QApplication::processEvents();
}

// Asks for the relation and not just the name, since a field could carry the right name without
// being tied to a label. "Contains" lets the label hold more than the words asked for.
bool isLabelledBy(QWidget* field, const QString& label) {
    QAccessibleInterface* face = accessible(field);
    if (!face)
        return false;
    // The relation says what the other is to the field: its label.
    for (const auto& [other, relation] : face->relations(QAccessible::Label))
        if (other->text(QAccessible::Name).contains(label))
            return true;
    return false;
}

// Several menus of one name can hang below the same widget, among them closed ones, so visibility
// decides which is meant. Null means that none is open.
QMenu* shownMenu(QWidget* within, const QString& name) {
    for (QMenu* menu : within->findChildren<QMenu*>(name))
        if (menu->isVisible())
            return menu;
    return nullptr;
}

}  // namespace

class TestAccessibleActions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void navigationTabsArePageTabsThatSwitchTheScreen();
    void toggledSegmentsAndChipsSwitchLikeAClick();
    void dropDownsAreNamedByTheirLabelsAndTakeFocus();
    void chipsThatOnlyShowAFactAreText();
    void aPackCardsHeaderExpandsThroughItsAction();
    void libraryCardsActByKeyboard();
    void aPackCardsDirectivesActThroughTheirMenu();
    void aMessagesMenuOpensByKeyboard();

private:
    // Shows the widget and takes ownership of it. The widget shown before is destroyed by the
    // reset, so pointers into it are dead after the next call. Being a template, it hands back the
    // caller's own type.
    template <typename Widget>
    Widget* showOwned(Widget* widget, int width = 420, int height = 800) {
        _window.reset(widget);
        ScreenFixture::showAt(widget, width, height);
        return widget;
    }

    std::unique_ptr<ScreenFixture> _fixture;
    // Borrowed from the fixture and valid between init() and cleanup().
    AppServices* _services = nullptr;
    std::unique_ptr<QWidget> _window;
};

// Runs before each test function, so contacts, orders and messages added by one test are not seen
// by the next.
void TestAccessibleActions::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
}

// The window goes first, because the views in it use services that end with the fixture.
void TestAccessibleActions::cleanup() {
    _window.reset();
    _fixture.reset();
    _services = nullptr;
}

void TestAccessibleActions::navigationTabsArePageTabsThatSwitchTheScreen() {
    HomeScreen* home = showOwned(new HomeScreen(_services));
    NavBar* nav = home->navBar();
    QVERIFY(nav->count() > 2);
    // Counting down makes the press on tab 0 a real change, coming from tab 1. Going up, a first
    // press on a tab that is already open would prove nothing.
    for (int index = nav->count() - 1; index >= 0; --index) {
        QAbstractButton* tab = nav->button(index);
        QAccessibleInterface* face = accessible(tab);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::PageTab);
        QCOMPARE(face->text(QAccessible::Name), nav->destinations().at(index).label);
        act(tab, QAccessibleActionInterface::pressAction());
        QCOMPARE(home->currentTabIndex(), index);
        // The interface was fetched before the press, so it has to report the current state and
        // not one remembered from then.
        QVERIFY(face->state().selected);
        QCOMPARE(home->currentTabScreen()->property(HomeScreen::tabLabelProperty).toString(),
                 nav->destinations().at(index).label);
    }
}

void TestAccessibleActions::toggledSegmentsAndChipsSwitchLikeAClick() {
    PairingView* pairing = showOwned(new PairingView(_services));
    // "toggle" is the action Qt offers for a checkable button, where a plain one offers "press".
    // Both panels are checked, because showing the local one without hiding the relay one would be
    // half a switch.
    act(pairing->findChild<QAbstractButton*>(QStringLiteral("transportLocal")),
        QAccessibleActionInterface::toggleAction());
    QCOMPARE(pairing->transportChoice(), ConnectionTransport::localWifi);
    QVERIFY(pairing->findChild<QWidget*>(QStringLiteral("pairingLocalPanel"))->isVisible());
    QVERIFY(!pairing->findChild<QWidget*>(QStringLiteral("pairingRelayPanel"))->isVisible());

    _services->partners()->addContact(
        MessengerTest::contact(QStringLiteral("jo"), QStringLiteral("Jo"), QStringLiteral("AB12-CD34")));
    // Replaces the pairing view, which is destroyed here; nothing below may use it.
    auto* stack = showOwned(new PageStack);
    auto* inbox = new MessengerInboxView(_services);
    stack->setRootPage(inbox);
    QApplication::processEvents();
    act(inbox->findChild<Chip*>(QStringLiteral("inboxFilterBlocked")), QAccessibleActionInterface::toggleAction());
    QCOMPARE(inbox->filter(), MessengerInboxView::Filter::blocked);
    // Back to the first filter, so switching is shown in both directions and not just away from
    // the start.
    act(inbox->findChild<Chip*>(QStringLiteral("inboxFilterAll")), QAccessibleActionInterface::toggleAction());
    QCOMPARE(inbox->filter(), MessengerInboxView::Filter::all);
}

void TestAccessibleActions::dropDownsAreNamedByTheirLabelsAndTakeFocus() {
    auto* stack = showOwned(new PageStack);
    auto* directory = new PartnerDirectoryView(_services);
    stack->setRootPage(directory);
    QApplication::processEvents();
    OverlayDialog* dialog = directory->_showAddEditPartnerDialog();
    QVERIFY(dialog);
    QApplication::processEvents();
    auto* role = dialog->findChild<QComboBox*>(QStringLiteral("partnerRoleField"));
    QVERIFY(role);

    auto* dashboard = new DirectorDashboardView(_services);
    // Held by its own pointer and not through showOwned, which would destroy the page stack and
    // with it the dialog whose role field is still needed below.
    std::unique_ptr<QWidget> dashboardWindow(dashboard);
    ScreenFixture::showAt(dashboard, 420, 800);
    QComboBox* active = dashboard->findChild<QComboBox*>(QStringLiteral("activeSubmissiveSelector"));
    QVERIFY(active);

    for (const auto& [box, label] :
         {std::pair{role, QStringLiteral("Partner Role")}, std::pair{active, QStringLiteral("Active Submissive")}}) {
        QAccessibleInterface* face = accessible(box);
        QVERIFY(face);
        // Named by the label, not by the entry shown (that is the value).
        QCOMPARE(face->text(QAccessible::Name), label);
        // The chosen entry belongs in the value, so a screen reader can say what the field is and
        // what it holds.
        QCOMPARE(face->text(QAccessible::Value), box->currentText());
        QVERIFY2(isLabelledBy(box, label), qPrintable(label));
        act(box, QAccessibleActionInterface::setFocusAction());
        // Two windows are open and at most one of them is active, so hasFocus() could be false for
        // a correct field. focusWidget() tells which child has the focus within its own window.
        QVERIFY2(box->window()->focusWidget() == box, qPrintable(label));
    }
}

void TestAccessibleActions::chipsThatOnlyShowAFactAreText() {
    // Category, tier and a timed duration of 600 seconds are given so that the three chips looked
    // up below each have something to show.
    const ActiveOrder order = _services->engine()->assignOrder(OrderItem{.title = QStringLiteral("Stand"),
                                                                         .description = {},
                                                                         .category = QStringLiteral("Posture"),
                                                                         .tier = 2,
                                                                         .durationType = DurationType::actionTimer,
                                                                         .actionDurationSeconds = 600});
    auto* card = showOwned(new OrderCard(_services->engine(), _services->clock(), order));
    for (const char* name : {"orderCategoryChip", "orderTierChip", "orderDurationChip"}) {
        auto* chip = card->findChild<Chip*>(QString::fromLatin1(name));
        QVERIFY2(chip && chip->isVisible(), name);
        QAccessibleInterface* face = accessible(chip);
        QCOMPARE(face->role(), QAccessible::StaticText);
        QCOMPARE(face->text(QAccessible::Name), chip->text());
        // Role and actions are checked separately: a chip announced as text that still offered a
        // press would mislead its user. Without tab focus it is no stop for the keyboard either.
        QVERIFY2(!actionsOf(chip).contains(QAccessibleActionInterface::pressAction()), name);
        QCOMPARE(chip->focusPolicy(), Qt::NoFocus);
    }

    // A chip that is a choice stays a control.
    auto* stack = showOwned(new PageStack);
    // The counterpart to the order card: the same Chip class used as a filter must keep its role
    // as a control and its place in the tab order.
    auto* inbox = new MessengerInboxView(_services);
    stack->setRootPage(inbox);
    QApplication::processEvents();
    auto* filter = inbox->findChild<Chip*>(QStringLiteral("inboxFilterActive"));
    QVERIFY(filter->isInteractive());
    QVERIFY(accessible(filter)->role() != QAccessible::StaticText);
    QVERIFY(filter->focusPolicy() & Qt::TabFocus);
}

void TestAccessibleActions::aPackCardsHeaderExpandsThroughItsAction() {
    QVERIFY(!_services->engine()->packs().isEmpty());
    auto* card = showOwned(new PackCard(_services->engine()->packs().constFirst()));
    QAccessibleInterface* face = accessible(card->header());
    QVERIFY(face);
    QVERIFY(!face->text(QAccessible::Name).isEmpty());
    // "Expandable" says that the header can open, "expanded" whether it is open now. Both are
    // needed, and on failure the role is printed to show what the header was taken for.
    QVERIFY2(face->state().expandable, qPrintable(QString::number(face->role())));
    QVERIFY(!face->state().expanded);
    act(card->header(), QAccessibleActionInterface::pressAction());
    QVERIFY(card->isExpanded());
    QVERIFY(face->state().expanded);
    // The same action closes the card again, so it works as a toggle and not just as a way to
    // open.
    act(card->header(), QAccessibleActionInterface::pressAction());
    QVERIFY(!card->isExpanded());
}

void TestAccessibleActions::libraryCardsActByKeyboard() {
    auto* library = showOwned(new LibraryBrowser(_services->engine()), 420, 700);
    // The test works on the second card, row 1, so that an action wrongly bound to the first card
    // would be noticed.
    QVERIFY(library->list()->model()->rowCount() > 1);
    QSignalSpy dispatched(library, &LibraryBrowser::dispatchRequested);
    QSignalSpy customized(library, &LibraryBrowser::customizeRequested);
    // Arriving by Tab puts the current row on 0, and Down then moves it to 1. The buttons reached
    // next belong to that row.
    library->list()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QCOMPARE(library->list()->currentIndex().row(), 0);
    QTest::keyClick(library->list(), Qt::Key_Down);
    // Tab goes on to the card's own buttons and Enter presses the one focused.
    QTest::keyClick(library->list(), Qt::Key_Tab);
    // The buttons are painted by the delegate and can't hold real focus, so the delegate keeps
    // which one is focused. The order is Customize, then Dispatch.
    QCOMPARE(library->delegate()->focusedButton(), std::optional(LibraryCardDelegate::Button::customize));
    QTest::keyClick(library->list(), Qt::Key_Tab);
    QCOMPARE(library->delegate()->focusedButton(), std::optional(LibraryCardDelegate::Button::dispatch));
    QTest::keyClick(library->list(), Qt::Key_Return);
    QCOMPARE(dispatched.size(), 1);
    QCOMPARE(dispatched.at(0).at(0).value<OrderItem>().title, library->results().at(1).order.title);
    // Two steps back undo the two steps forward: from Dispatch to Customize, then to the card
    // itself with no button focused. The list keeps the focus throughout and doesn't pass it to
    // the widget before it.
    QTest::keyClick(library->list(), Qt::Key_Backtab);
    QTest::keyClick(library->list(), Qt::Key_Backtab);
    QCOMPARE(library->delegate()->focusedButton(), std::nullopt);
    QVERIFY(library->list()->hasFocus());

    // Enter on the card itself sends nothing: it offers both actions, as the menu key does.
    QTest::keyClick(library->list(), Qt::Key_Return);
    // Still the one dispatch from the button, so Enter on the card hasn't added a second.
    QCOMPARE(dispatched.size(), 1);
    QMenu* offered = shownMenu(library, QStringLiteral("libraryCardMenu"));
    QVERIFY(offered);
    // Closed so that the lookup after Shift+F10 finds the menu opened by that key and not this
    // one.
    offered->close();

    QTest::keyClick(library->list(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = shownMenu(library, QStringLiteral("libraryCardMenu"));
    QVERIFY(menu);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    QCOMPARE(entries, (QStringList{QStringLiteral("Customize"), QStringLiteral("Dispatch Now")}));
    // The first entry is Customize, as just compared. The signal has to carry the order of row 1,
    // the card the menu was opened on.
    menu->actions().first()->trigger();
    QCOMPARE(customized.size(), 1);
    QCOMPARE(customized.at(0).at(0).value<OrderItem>().title, library->results().at(1).order.title);
    menu->close();
}

void TestAccessibleActions::aPackCardsDirectivesActThroughTheirMenu() {
    const OrderPack pack = _services->engine()->packs().constFirst();
    // A second directive is needed, since row 1 is the one acted on.
    QVERIFY(pack.orders.size() > 1);
    auto* card = showOwned(new PackCard(pack), 360, 700);
    // The directives are used only once the card is open, and the events processed next let the
    // list take its place before it gets focus and keys.
    card->setExpanded(true);
    QApplication::processEvents();
    PackDirectiveList* list = card->directiveList();
    QSignalSpy dispatched(card, &PackCard::dispatchRequested);
    QVERIFY(list->focusPolicy() & Qt::TabFocus);
    // Each painted row is a cell named by its directive.
    QAccessibleInterface* face = accessible(list);
    QVERIFY(face);
    // The children count from 0 like the rows, so child 1 is the second directive. This name is
    // what a screen reader has to go by, as the row is painted and has no widget.
    QCOMPARE(face->child(1)->text(QAccessible::Name), pack.orders[1].title);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Menu);
    QMenu* menu = shownMenu(card, QStringLiteral("packDirectiveMenu"));
    QVERIFY(menu);
    QAccessibleInterface* entries = accessible(menu);
    QVERIFY(entries);
    QAccessibleInterface* dispatch = nullptr;
    // Finds the entry by its accessible name, the way a screen reader would, and not through the
    // QAction. Dispatch stays null if no entry has that name, and the check below catches it.
    for (int i = 0; i < entries->childCount(); ++i)
        if (entries->child(i)->text(QAccessible::Name) == QStringLiteral("Dispatch"))
            dispatch = entries->child(i);
    QVERIFY(dispatch && dispatch->actionInterface());
    dispatch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    QCOMPARE(dispatched.size(), 1);
    // The signal carries two ids, the pack's first and the directive's second. Comparing both
    // shows that the menu acted on the row reached by key.
    QCOMPARE(dispatched.at(0).at(0).toString(), pack.id);
    QCOMPARE(dispatched.at(0).at(1).toString(), pack.orders[1].id);
}

void TestAccessibleActions::aMessagesMenuOpensByKeyboard() {
    const PartnerContact kim =
        MessengerTest::contact(QStringLiteral("kim"), QStringLiteral("Kim"), QStringLiteral("AB12-CD34"));
    _services->partners()->addContact(kim);
    // Two messages 120 seconds apart give the list a clear order, so row 1 can only be the later
    // one.
    _services->chat()->addMessage(
        MessengerTest::message(kim.id, QStringLiteral("older"), _fixture->clock.now().addSecs(-120), false));
    _services->chat()->addMessage(MessengerTest::message(kim.id, QStringLiteral("mine"), _fixture->clock.now(), true));
    auto* chat = showOwned(new ChatConversationView(_services, kim), 420, 700);
    QListView* list = chat->messageList();
    QVERIFY(list->focusPolicy() & Qt::TabFocus);
    list->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QCOMPARE(list->currentIndex().row(), 1);  // the newest
    // The key acts on the current row, which is the message "mine". The entries expected below,
    // with Edit Message among them, are therefore those for that message.
    QTest::keyClick(list, Qt::Key_Menu);
    QMenu* menu = shownMenu(chat, QStringLiteral("chatMessageMenu"));
    QVERIFY(menu);
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->text().isEmpty())
            entries << action->text();
    QCOMPARE(entries, (QStringList{QStringLiteral("Edit Message"), QStringLiteral("Copy Text"),
                                   QStringLiteral("Delete Message")}));
    menu->close();
}

QTEST_MAIN(TestAccessibleActions)
#include "tst_accessible_actions.moc"
