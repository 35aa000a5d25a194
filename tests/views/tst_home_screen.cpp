/*
 * Drives a real HomeScreen through clicks, service signals and stored settings, then reads the
 * outcome back from its widgets, the services and the store. Each test works on a fresh
 * ScreenFixture; makeHome() starts its services if that has not happened yet and puts a shown
 * screen into _window, where the two dialog helpers look for open panels. The role is read when
 * the screen is built, so a test that needs a stored role writes it before calling makeHome(). A
 * test that needs a relay or an early request starts the services itself, and _services then holds
 * them for the rest of the test.
 */
#include "core/security/security_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/partner_contact.h"
#include "support/checked_widgets.h"
#include "support/event_watcher.h"
#include "support/screen_fixture.h"
#include "support/test_relay.h"
#include "views/messenger/partner_directory_view.h"
#include "views/shell/home_screen.h"
#include "views/shell/home_tabs.h"
#include "views/shell/home_title_bar.h"
#include "views/shell/incoming_order_dialog.h"
#include "views/shell/incoming_pairing_dialog.h"
#include "widgets/count_badge.h"
#include "widgets/elided_label.h"
#include "widgets/first_paint.h"
#include "widgets/floating_notice.h"
#include "widgets/nav_bar.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The home screen on real services: the role and its tabs, the navigation's
// two forms, the title bar, the badges and the two incoming dialogs.
class TestHomeScreen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each test function, and around each row of a
    // data-driven one, so no role, contact or request is carried from one to the next.
    void init();
    void cleanup();

    void firstStartShowsThePlayerAndStoresNothing();
    void storedRoleIsRestoredAndUnknownNamesReadAsPlayer_data();
    void storedRoleIsRestoredAndUnknownNamesReadAsPlayer();
    void tapOnTheRoleBadgeSwapsSavesAndStartsOnTheFirstTab();
    void eachRoleHasItsTabs_data();
    void eachRoleHasItsTabs();
    void tabChoiceBuildsAFreshScreenAndIndexBeyondLastShowsFirst();
    void railAboveSevenHundredPixels_data();
    void railAboveSevenHundredPixels();
    void crossingTheWidthKeepsTheScreenAndWhatIsTyped();
    void theTitleGoesBelowTheBadgeWhereTheBarIsNarrow_data();
    void theTitleGoesBelowTheBadgeWhereTheBarIsNarrow();
    void badgesFollowThePartnerService();
    void linkIconFollowsTheStatus_data();
    void linkIconFollowsTheStatus();
    void linkButtonOpensThePairingPageAndBackReturns();
    void incomingDirectiveOpensADialogUnlessTheOrdersTabIsShown();
    void viewInOrdersShowsThePlayerOrdersWithoutStoringTheRole();
    void incomingDirectiveDialogShowsTheFigures();
    void pairingRequestsAreAskedOneAtATime();
    void aRequestFoundAtStartIsAskedOverThePaintedWindow();
    void acceptThatCouldNotBeSentSaysSo();
    void declineAnswersAndClosesTheRequestDialog();
    void aRequestAnsweredInTheDirectoryClosesItsDialog();

private:
    HomeScreen* makeHome(int width = 1000, int height = 700);
    QList<IncomingOrderDialog*> openOrderDialogs() const;
    IncomingPairingDialog* openPairingDialog() const;
    static ActiveOrder directive(const QString& title);
    // Reads the label from the screen that is really shown, so a test notices when the index moved
    // but the page did not. Without a current screen it yields an empty string.
    static QString tabLabelOf(HomeScreen* home) {
        QWidget* screen = home->currentTabScreen();
        return screen ? screen->property(HomeScreen::tabLabelProperty).toString() : QString();
    }

    // Owns the store and the services; it has to outlive _window, whose screen works on those
    // services.
    std::unique_ptr<ScreenFixture> _fixture;
    // Borrowed from _fixture. Null means the services have not been started in this test, which is
    // what makeHome() goes by.
    AppServices* _services = nullptr;
    // Owns the home screen under test. It is declared after the fixture, so it is also destroyed
    // before it.
    std::unique_ptr<QWidget> _window;
};

void TestHomeScreen::init() { _fixture = std::make_unique<ScreenFixture>(); }

// The screen goes first because it holds a pointer to the services that the fixture takes down
// with it. The borrowed pointer is cleared last, so that the next test starts its own services
// instead of using the old address.
void TestHomeScreen::cleanup() {
    _window.reset();
    _fixture.reset();
    _services = nullptr;
}

// Builds, shows and waits for a home screen, and may be called again within a test to get a second
// one on the same services and store. A screen that is not painted within five seconds only gives
// a warning here, so the test goes on and fails at its own checks.
HomeScreen* TestHomeScreen::makeHome(int width, int height) {
    // Services a test has already started, with a relay host for instance, are kept as they are.
    if (!_services)
        _services = _fixture->start();
    // The earlier screen is deleted before the new one is built, so two of them never react to the
    // same services at once. Pointers into the earlier screen are invalid from here on.
    _window.reset();
    auto* home = new HomeScreen(_services);
    // Ownership is taken before the screen is shown, so cleanup() deletes it however the test
    // ends.
    _window.reset(home);
    ScreenFixture::showAt(home, width, height);
    // The first frame: the directive subscription and the request check follow it.
    if (!QTest::qWaitFor([home] { return firstpaint::windowPainted(home); }, 5000))
        qWarning("the home screen was never painted");
    // Lets the work that was queued by the first paint run before the test acts on the screen.
    QApplication::processEvents();
    return home;
}

// Returns a copy of the list, holding only dialogs that report themselves open. A caller can
// therefore close them while looping over the result.
QList<IncomingOrderDialog*> TestHomeScreen::openOrderDialogs() const {
    QList<IncomingOrderDialog*> dialogs;
    for (OverlayPanel* panel : OverlayDialogHost::of(_window.get())->panels())
        if (auto* dialog = qobject_cast<IncomingOrderDialog*>(panel); dialog && dialog->isOpen())
            dialogs << dialog;
    return dialogs;
}

// Gives the first open request dialog in the host's panel order, or null if there is none. It
// cannot tell whether a second one is open; a test that cares has to count the panels itself.
IncomingPairingDialog* TestHomeScreen::openPairingDialog() const {
    for (OverlayPanel* panel : OverlayDialogHost::of(_window.get())->panels())
        if (auto* dialog = qobject_cast<IncomingPairingDialog*>(panel); dialog && dialog->isOpen())
            return dialog;
    return nullptr;
}

// Builds an active directive whose figures are all above zero, so that each one has something to
// show: 300 seconds of action, a 90 minute deadline and 25 tokens. The expected chip texts further
// down depend on these numbers.
ActiveOrder TestHomeScreen::directive(const QString& title) {
    return ActiveOrder{.order = OrderItem{.title = title,
                                          .description = QStringLiteral("Kneel and wait."),
                                          .tier = 2,
                                          .actionDurationSeconds = 300,
                                          .durationMinutes = 90,
                                          .rewardTokens = 25},
                       .status = OrderStatus::active,
                       .assignedByDirector = true,
                       .assignedByPartnerName = QStringLiteral("Mistress Vale")};
}

void TestHomeScreen::firstStartShowsThePlayerAndStoresNothing() {
    HomeScreen* home = makeHome();
    QCOMPARE(home->currentRole(), AppRole::player);
    QCOMPARE(home->currentTabIndex(), 0);
    QCOMPARE(_services->sync()->role(), ConnectionRole::player);
    // Falling back to the default role must not write it: the key stays absent until a role is
    // chosen.
    QVERIFY(!_fixture->store->contains(QStringLiteral("app_active_role")));
    QCOMPARE(tabLabelOf(home), QStringLiteral("Orders"));
}

// The row "admin" stands for a stored name that matches no role; it must read as the Player on the
// screen and on the link alike.
void TestHomeScreen::storedRoleIsRestoredAndUnknownNamesReadAsPlayer_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<AppRole>("role");
    QTest::addColumn<ConnectionRole>("linkRole");
    QTest::newRow("director") << "director" << AppRole::director << ConnectionRole::director;
    QTest::newRow("player") << "player" << AppRole::player << ConnectionRole::player;
    QTest::newRow("unknown") << "admin" << AppRole::player << ConnectionRole::player;
}

void TestHomeScreen::storedRoleIsRestoredAndUnknownNamesReadAsPlayer() {
    QFETCH(QString, stored);
    QFETCH(AppRole, role);
    QFETCH(ConnectionRole, linkRole);
    // Written before makeHome(), because the screen takes its role from the store while it is
    // being built.
    _fixture->store->setString(QStringLiteral("app_active_role"), stored);
    HomeScreen* home = makeHome();
    QCOMPARE(home->currentRole(), role);
    QCOMPARE(_services->sync()->role(), linkRole);
    QCOMPARE(home->titleBar()->findChild<QLabel*>(QStringLiteral("roleBadgeText"))->text(),
             role == AppRole::director ? QStringLiteral("DIRECTOR") : QStringLiteral("PLAYER"));
}

// Leaves the first tab before each of the first two taps, as a return to index 0 would otherwise
// prove nothing.
void TestHomeScreen::tapOnTheRoleBadgeSwapsSavesAndStartsOnTheFirstTab() {
    HomeScreen* home = makeHome();
    home->selectTab(2);
    // The same badge is clicked three times, so this also relies on the button surviving a change
    // of role.
    auto* badge = home->findChild<QPushButton*>(QStringLiteral("roleBadge"));
    QTest::mouseClick(badge, Qt::LeftButton);
    QCOMPARE(home->currentRole(), AppRole::director);
    QCOMPARE(home->currentTabIndex(), 0);
    QCOMPARE(_services->sync()->role(), ConnectionRole::director);
    QCOMPARE(_fixture->store->getString(QStringLiteral("app_active_role")), QStringLiteral("director"));

    // Index 3 exists for both roles. After the tap back, 0 rules out both keeping this tab and
    // returning to the Player's earlier tab 2.
    home->selectTab(3);
    QTest::mouseClick(badge, Qt::LeftButton);
    QCOMPARE(home->currentRole(), AppRole::player);
    QCOMPARE(home->currentTabIndex(), 0);  // switching back does not restore the earlier tab

    // A new home screen (after the lock, say) opens the role last chosen.
    QTest::mouseClick(badge, Qt::LeftButton);
    // This deletes the first screen, so home and badge must not be used after it. The third tap
    // has left "director" in the store, and the new screen has to pick that up.
    HomeScreen* again = makeHome();
    QCOMPARE(again->currentRole(), AppRole::director);
}

// The labels are listed in tab order, since the test compares them index by index.
void TestHomeScreen::eachRoleHasItsTabs_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("player") << "player"
                            << QStringList{"Orders", "Quests", "Gear", "Rewards", "Chat", "Stats", "Settings"};
    QTest::newRow("director") << "director"
                              << QStringList{"Control", "Quests", "Packs", "Partners", "Chat", "Settings"};
}

void TestHomeScreen::eachRoleHasItsTabs() {
    QFETCH(QString, role);
    QFETCH(QStringList, labels);
    _fixture->store->setString(QStringLiteral("app_active_role"), role);
    HomeScreen* home = makeHome();
    // Asks for the tabs of the role the screen really took, so a role that was not restored shows
    // up as a wrong count or label.
    const QList<HomeTab> tabs = HomeTabs::of(home->currentRole());
    QCOMPARE(tabs.size(), labels.size());
    for (int index = 0; index < labels.size(); ++index) {
        QCOMPARE(tabs.at(index).label, labels.at(index));
        // Ties three things to one index: the tab description, the navigation button with its
        // object name, and the page that a click on the button brings up.
        QAbstractButton* button = home->navBar()->button(index);
        QVERIFY(button);
        QCOMPARE(button->objectName(), tabs.at(index).objectName);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(home->currentTabIndex(), index);
        QCOMPARE(tabLabelOf(home), labels.at(index));
        // One title: the page carries its own heading, the title bar the role's.
        QCOMPARE(home->findChild<ElidedLabel*>(QStringLiteral("homeTitle"))->fullText(),
                 HomeTitleBar::titleFor(home->currentRole()));
    }
    // One past the last index must give no button, for example button(7) with the Player's seven
    // tabs. This catches a navigation that holds more buttons than there are tabs.
    QVERIFY(!home->navBar()->button(int(labels.size())));
}

void TestHomeScreen::tabChoiceBuildsAFreshScreenAndIndexBeyondLastShowsFirst() {
    HomeScreen* home = makeHome();
    home->selectTab(1);
    // A QPointer turns null once its widget is destroyed, which is how the test sees that the old
    // page is really deleted and not merely hidden.
    QPointer<QWidget> quests = home->currentTabScreen();
    home->selectTab(2);
    QTRY_VERIFY(!quests);  // the screen left behind is gone
    home->selectTab(1);
    QVERIFY(home->currentTabScreen() != nullptr);
    // The call comes from tab 1, so landing on 0 shows that the index was replaced and not just
    // ignored.
    home->selectTab(42);
    QCOMPARE(home->currentTabIndex(), 0);
    QCOMPARE(tabLabelOf(home), QStringLiteral("Orders"));
}

// 700 and 701 pin the exact edge: the bar is still used at 700 pixels, and the rail begins one
// pixel later.
void TestHomeScreen::railAboveSevenHundredPixels_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rail");
    QTest::newRow("360") << 360 << false;
    QTest::newRow("700") << 700 << false;
    QTest::newRow("701") << 701 << true;
    QTest::newRow("1400") << 1400 << true;
}

void TestHomeScreen::railAboveSevenHundredPixels() {
    QFETCH(int, width);
    QFETCH(bool, rail);
    HomeScreen* home = makeHome(width, 640);
    QCOMPARE(home->usesRail(), rail);
    QCOMPARE(home->navBar()->mode(), rail ? NavBar::Mode::rail : NavBar::Mode::bar);
    const QRect nav = home->navBar()->geometry();
    // The page's container is measured, not the page. geometry() is relative to the parent widget,
    // so the comparison holds only while this container and the navigation share a parent.
    const QRect screen = home->currentTabScreen()->parentWidget()->geometry();
    if (rail)
        QVERIFY2(nav.right() < screen.left(), "the rail stands left of the screen");
    else
        QVERIFY2(nav.top() > screen.bottom(), "the bar stands below the screen");
}

void TestHomeScreen::crossingTheWidthKeepsTheScreenAndWhatIsTyped() {
    HomeScreen* home = makeHome(1000, 700);
    home->selectTab(2);
    QPointer<QWidget> screen = home->currentTabScreen();
    // The field is a child of the current page, so it would vanish with its text if crossing the
    // width rebuilt that page.
    auto* field = new QLineEdit(screen);
    field->setObjectName(QStringLiteral("typed"));
    field->show();
    QTest::keyClicks(field, QStringLiteral("half a note"));
    // 600 lies below the 700 pixel edge and 1200 above it, so the window crosses from rail to bar
    // and back.
    _window->resize(600, 700);
    QApplication::processEvents();
    QVERIFY(!home->usesRail());
    // If the page had been deleted, the QPointer would be null here and differ from whatever page
    // took its place.
    QCOMPARE(home->currentTabScreen(), screen.data());
    QCOMPARE(screen->findChild<QLineEdit*>(QStringLiteral("typed"))->text(), QStringLiteral("half a note"));
    _window->resize(1200, 700);
    QApplication::processEvents();
    QVERIFY(home->usesRail());
    QCOMPARE(home->currentTabScreen(), screen.data());
    QCOMPARE(home->currentTabIndex(), 2);
}

void TestHomeScreen::theTitleGoesBelowTheBadgeWhereTheBarIsNarrow_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("below");
    QTest::newRow("phone width") << 360 << true;
    QTest::newRow("desktop width") << 1180 << false;
}

void TestHomeScreen::theTitleGoesBelowTheBadgeWhereTheBarIsNarrow() {
    QFETCH(int, width);
    QFETCH(bool, below);
    HomeScreen* home = makeHome(width, 820);
    auto* title = home->findChild<ElidedLabel*>(QStringLiteral("homeTitle"));
    auto* badge = home->findChild<QWidget*>(QStringLiteral("roleBadge"));
    // The layout may settle only after the window is shown, so the comparison is retried. The
    // title counts as below only when its top edge lies under the badge's bottom edge.
    QTRY_COMPARE(title->geometry().top() > badge->geometry().bottom(), below);
    // Wherever it stands, the whole title shows.
    QCOMPARE(title->text(), title->fullText());
}

void TestHomeScreen::badgesFollowThePartnerService() {
    // The request badge belongs to the Director's Partners tab, so the test has to start in that
    // role.
    _fixture->store->setString(QStringLiteral("app_active_role"), QStringLiteral("director"));
    HomeScreen* home = makeHome();
    PartnerService* partners = _services->partners();
    CountBadge* chat = home->navBar()->badge(HomeTabs::chatIndex);
    CountBadge* requests = home->navBar()->badge(HomeTabs::partnersIndex);
    // A count of zero hides the badge instead of showing a 0.
    QCOMPARE(chat->count(), 0);
    QVERIFY(!chat->isVisible());

    PartnerContact sam{.id = QStringLiteral("c-sam"),
                       .displayName = QStringLiteral("Sam"),
                       .pairingCode = QStringLiteral("ABCD-2345"),
                       .pairingSecret = QStringLiteral("s3cret")};
    partners->addContact(sam);
    // Two increments for the same contact must add up to 2, and one reset must clear both.
    partners->incrementUnread(sam.id);
    partners->incrementUnread(sam.id);
    QCOMPARE(chat->count(), 2);
    QVERIFY(chat->isVisible());
    partners->resetUnread(sam.id);
    QCOMPARE(chat->count(), 0);

    partners->addIncomingRequest(IncomingPairingRequest{.senderId = QStringLiteral("d1"),
                                                        .senderCode = QStringLiteral("WXYZ-2345"),
                                                        .senderName = QStringLiteral("Kai")});
    QCOMPARE(requests->count(), 1);
    // The Player's fourth tab is the shop: it counts no requests.
    CLICK_AS(QPushButton, home, QStringLiteral("roleBadge"));
    // The badge is looked up again after the tap, because the same index now belongs to another
    // role's tab.
    QCOMPARE(home->navBar()->badge(HomeTabs::partnersIndex)->count(), 0);
}

// Disconnected and listening share one icon and one colour, so only the message tells them apart.
void TestHomeScreen::linkIconFollowsTheStatus_data() {
    QTest::addColumn<ConnectionStatus>("status");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("connected") << ConnectionStatus::connected << "cloud_done" << QColor(0x00, 0xE6, 0x76);
    QTest::newRow("connecting") << ConnectionStatus::connecting << "cloud_sync" << HomeTitleBar::linkConnectingAmber;
    QTest::newRow("disconnected") << ConnectionStatus::disconnected << "cloud_off" << HomeTitleBar::linkIdleGrey;
    QTest::newRow("listening") << ConnectionStatus::listening << "cloud_off" << HomeTitleBar::linkIdleGrey;
}

// Checks the mapping first on a title bar that stands alone without services, where any status can
// be set, and then that the home screen feeds the bar from the sync service.
void TestHomeScreen::linkIconFollowsTheStatus() {
    QFETCH(ConnectionStatus, status);
    QFETCH(QString, icon);
    QFETCH(QColor, colour);
    HomeTitleBar bar;
    bar.setLinkStatus(status, QStringLiteral("Relay: status text"));
    QCOMPARE(bar.linkIconShown(), icon);
    QCOMPARE(HomeTitleBar::linkIconColour(status), colour);
    QCOMPARE(bar.findChild<QAbstractButton*>(QStringLiteral("linkButton"))->toolTip(),
             QStringLiteral("Relay: status text"));

    // On the home screen the button shows the link's own state and message.
    HomeScreen* home = makeHome();
    SyncService* sync = _services->sync();
    // The expected icon is derived from whatever state the service is in at this moment, so the
    // check does not depend on how far a connection attempt has got.
    QCOMPARE(home->titleBar()->linkIconShown(), HomeTitleBar::linkIconName(sync->status()));
    QCOMPARE(home->findChild<QAbstractButton*>(QStringLiteral("linkButton"))->toolTip(), sync->statusMessage());
}

void TestHomeScreen::linkButtonOpensThePairingPageAndBackReturns() {
    HomeScreen* home = makeHome();
    CLICK_AS(QAbstractButton, home, QStringLiteral("linkButton"));
    // The home page itself counts as the first level of the stack, so one opened page makes a
    // depth of 2.
    QCOMPARE(home->pages()->depth(), 2);
    QCOMPARE(home->pages()->topPage()->objectName(), QStringLiteral("pairingPage"));
    CLICK_AS(QAbstractButton, home->pages()->topPage(), QStringLiteral("pageBack"));
    QCOMPARE(home->pages()->depth(), 1);
}

void TestHomeScreen::incomingDirectiveOpensADialogUnlessTheOrdersTabIsShown() {
    HomeScreen* home = makeHome();
    SyncService* sync = _services->sync();
    // Emitting the service's signal directly stands in for a directive arriving over the link, so
    // no relay is needed.
    emit sync->orderReceived(directive(QStringLiteral("Stand in the corner")));
    QApplication::processEvents();
    QCOMPARE(openOrderDialogs().size(), 0);  // the Player's orders are in view

    // Away from the Orders tab, directives are no longer in view and have to be announced.
    home->selectTab(2);
    emit sync->orderReceived(directive(QStringLiteral("First")));
    emit sync->orderReceived(directive(QStringLiteral("Second")));
    QApplication::processEvents();
    QCOMPARE(openOrderDialogs().size(), 2);  // each directive its own dialog, stacked

    for (IncomingOrderDialog* dialog : openOrderDialogs())
        CLICK_AS(QPushButton, dialog, QStringLiteral("incomingOrderDismiss"));
    // Closing may take a few turns of the event loop, so the count is retried until it is down to
    // zero.
    QTRY_COMPARE(openOrderDialogs().size(), 0);

    // The tap puts the Director on index 0, the same index at which the Player got no dialog. The
    // decision must therefore look at the role as well as the tab.
    CLICK_AS(QPushButton, home, QStringLiteral("roleBadge"));
    emit sync->orderReceived(directive(QStringLiteral("Director's own tab")));
    QApplication::processEvents();
    QCOMPARE(openOrderDialogs().size(), 1);  // on the Director's first tab too
}

// Viewing the order switches the screen and the link to the Player for now, but the stored choice
// stays "director", so a home screen built later opens as the Director again.
void TestHomeScreen::viewInOrdersShowsThePlayerOrdersWithoutStoringTheRole() {
    _fixture->store->setString(QStringLiteral("app_active_role"), QStringLiteral("director"));
    HomeScreen* home = makeHome();
    emit _services->sync()->orderReceived(directive(QStringLiteral("Report in")));
    QApplication::processEvents();
    QCOMPARE(openOrderDialogs().size(), 1);
    CLICK_AS(QPushButton, openOrderDialogs().first(), QStringLiteral("incomingOrderView"));
    QCOMPARE(home->currentRole(), AppRole::player);
    QCOMPARE(home->currentTabIndex(), 0);
    QCOMPARE(_services->sync()->role(), ConnectionRole::player);
    QTRY_COMPARE(openOrderDialogs().size(), 0);
    QCOMPARE(_fixture->store->getString(QStringLiteral("app_active_role")), QStringLiteral("director"));
}

void TestHomeScreen::incomingDirectiveDialogShowsTheFigures() {
    ActiveOrder full = directive(QStringLiteral("Title"));
    // 300 seconds read as 5m and 90 minutes as 1h 30m; the reward carries a plus sign.
    QCOMPARE(IncomingOrderDialog::chipTexts(full.order), (QStringList{"+25 Tokens", "Action: 5m", "Deadline: 1h 30m"}));
    QCOMPARE(IncomingOrderDialog::assignedByText(full), QStringLiteral("Assigned by Mistress Vale"));

    // A figure of zero gets no chip at all, and an empty partner name falls back to the word
    // Director.
    ActiveOrder bare = full;
    bare.order.rewardTokens = 0;
    bare.order.actionDurationSeconds = 0;
    bare.order.durationMinutes = 0;
    bare.assignedByPartnerName = QString();
    QCOMPARE(IncomingOrderDialog::chipTexts(bare.order), QStringList());
    QCOMPARE(IncomingOrderDialog::assignedByText(bare), QStringLiteral("Assigned by Director"));

    // Titles from partners are plain text, never markup.
    ActiveOrder markup = full;
    markup.order.title = QStringLiteral("<b>bold</b>");
    IncomingOrderDialog dialog(markup);
    auto* title = dialog.findChild<QLabel*>(QStringLiteral("incomingOrderTitle"));
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(title->text(), QStringLiteral("<b>bold</b>"));
}

// Two requests arrive together, and the second must wait until the first is answered. The second
// has no sender name, which covers the generic texts as well.
void TestHomeScreen::pairingRequestsAreAskedOneAtATime() {
    TestRelay relay;
    QVERIFY(relay.start());
    // Started here with the relay's address, before makeHome(), which then keeps these services.
    // With a relay to reach, the answer can be sent and the notice reads "Connected with".
    _services = _fixture->start(relay.host());
    HomeScreen* home = makeHome();
    PartnerService* partners = _services->partners();
    partners->addIncomingRequest(IncomingPairingRequest{.senderId = QStringLiteral("d1"),
                                                        .senderCode = QStringLiteral("WXYZ-2345"),
                                                        .senderName = QStringLiteral("Kai"),
                                                        .role = PartnerRole::dominant,
                                                        .sharedSecret = QStringLiteral("secret-one")});
    partners->addIncomingRequest(IncomingPairingRequest{.senderId = QStringLiteral("d2"),
                                                        .senderCode = QStringLiteral("MNPQ-6789"),
                                                        .senderName = QString(),
                                                        .sharedSecret = QStringLiteral("secret-two")});
    QTRY_VERIFY(openPairingDialog());
    IncomingPairingDialog* first = openPairingDialog();
    // The request that came first is asked first.
    QCOMPARE(first->request().senderId, QStringLiteral("d1"));
    QVERIFY(home->isRequestDialogOpen());
    QCOMPARE(first->findChild<QLineEdit*>(QStringLiteral("incomingPairingAlias"))->text(), QStringLiteral("Kai"));

    // A click outside does not dismiss a request.
    OverlayDialogHost* host = OverlayDialogHost::of(home);
    // The point lies in the corner of the overlay, away from the dialog.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(first->isOpen());

    // An alias of blanks passes no custom name; the notice names the sender.
    auto* alias = first->findChild<QLineEdit*>(QStringLiteral("incomingPairingAlias"));
    // Blanks must count as no alias, so that the contact is saved as Kai and not under an
    // empty-looking name.
    alias->setText(QStringLiteral("   "));
    CLICK_AS(QPushButton, first, QStringLiteral("incomingPairingAccept"));
    QTRY_VERIFY(FloatingNotice::current(home));
    QCOMPARE(FloatingNotice::current(home)->text(), QStringLiteral("Connected with Kai!"));
    QVERIFY(partners->findContactByCode(QStringLiteral("WXYZ-2345")).has_value());
    QCOMPARE(partners->findContactByCode(QStringLiteral("WXYZ-2345"))->displayName, QStringLiteral("Kai"));

    // Then the other request gets its own dialog, with the generic texts.
    QTRY_VERIFY(openPairingDialog() && openPairingDialog()->request().senderId == QStringLiteral("d2"));
    IncomingPairingDialog* second = openPairingDialog();
    // Without a sender name the alias field is filled with "Partner" and the sentence speaks of "A
    // partner".
    QCOMPARE(second->findChild<QLineEdit*>(QStringLiteral("incomingPairingAlias"))->text(), QStringLiteral("Partner"));
    QCOMPARE(IncomingPairingDialog::requestText(second->request()),
             QStringLiteral("A partner wants to connect and sync with you."));
}

// Making the request dialog is not part of the first frame: a request stored
// before start is asked about once the window has been painted.
void TestHomeScreen::aRequestFoundAtStartIsAskedOverThePaintedWindow() {
    // The request has to be waiting before the screen exists, so the services are started by hand.
    _services = _fixture->start();
    _services->partners()->addIncomingRequest(IncomingPairingRequest{.senderId = QStringLiteral("d1"),
                                                                     .senderCode = QStringLiteral("WXYZ-2345"),
                                                                     .senderName = QStringLiteral("Kai"),
                                                                     .role = PartnerRole::dominant,
                                                                     .sharedSecret = QStringLiteral("secret-one")});
    // Built without makeHome(), which would show and paint the screen before the watcher could be
    // attached.
    auto* home = new HomeScreen(_services);
    _window.reset(home);
    int paints = 0;
    // Starts as true, so the test also fails if no paint is ever seen.
    bool dialogAtFirstPaint = true;
    auto* watcher = new EventWatcher(home, [&](QEvent* event) {
        // The counter rises with each paint event, but the dialog is looked for only at the first.
        if (event->type() == QEvent::Paint && paints++ == 0)
            dialogAtFirstPaint = openPairingDialog() != nullptr;
    });
    Q_UNUSED(watcher);
    QApplication::processEvents();
    QVERIFY(!openPairingDialog());  // not shown, so not asked
    ScreenFixture::showAt(home, 1000, 700);
    QTRY_VERIFY(openPairingDialog());
    QVERIFY(paints > 0);
    QVERIFY(!dialogAtFirstPaint);
    QCOMPARE(openPairingDialog()->request().senderId, QStringLiteral("d1"));
}

void TestHomeScreen::acceptThatCouldNotBeSentSaysSo() {
    HomeScreen* home = makeHome();  // the relay is unreachable
    // Added after the first paint: a request that arrives while the screen is up opens its dialog
    // too.
    _services->partners()->addIncomingRequest(IncomingPairingRequest{.senderId = QStringLiteral("d1"),
                                                                     .senderCode = QStringLiteral("WXYZ-2345"),
                                                                     .senderName = QStringLiteral("Kai"),
                                                                     .sharedSecret = QStringLiteral("secret-one")});
    QTRY_VERIFY(openPairingDialog());
    CLICK_AS(QPushButton, openPairingDialog(), QStringLiteral("incomingPairingAccept"));
    // The notice comes only after the attempt to send has failed, so the wait is far longer than
    // the usual one.
    QTRY_VERIFY_WITH_TIMEOUT(FloatingNotice::current(home), 15000);
    QCOMPARE(FloatingNotice::current(home)->text(),
             QStringLiteral("Saved Kai as a partner, but the answer could not be sent."));
    // The dialog closes even though the answer did not get out: the partner is saved and the
    // request counts as answered.
    QVERIFY(!openPairingDialog());
}

void TestHomeScreen::declineAnswersAndClosesTheRequestDialog() {
    HomeScreen* home = makeHome();
    _services->partners()->addIncomingRequest(IncomingPairingRequest{.senderId = QStringLiteral("d1"),
                                                                     .senderCode = QStringLiteral("WXYZ-2345"),
                                                                     .senderName = QStringLiteral("Kai")});
    QTRY_VERIFY(openPairingDialog());
    CLICK_AS(QPushButton, openPairingDialog(), QStringLiteral("incomingPairingDecline"));
    QTRY_VERIFY(!openPairingDialog());
    // Declining takes the request off the pending list, so that it is not asked again, and must
    // leave no contact behind.
    QTRY_VERIFY(_services->partners()->pendingRequests().isEmpty());
    QVERIFY(!home->isRequestDialogOpen());
    QVERIFY(!_services->partners()->findContactByCode(QStringLiteral("WXYZ-2345")).has_value());
}

// The directory's row and the dialog show the same request: answered in one,
// it is gone from both, and the next request gets its dialog.
void TestHomeScreen::aRequestAnsweredInTheDirectoryClosesItsDialog() {
    makeHome();
    PartnerService* partners = _services->partners();
    partners->addIncomingRequest(IncomingPairingRequest{.senderId = QStringLiteral("d1"),
                                                        .senderCode = QStringLiteral("WXYZ-2345"),
                                                        .senderName = QStringLiteral("Kai"),
                                                        .sharedSecret = QStringLiteral("secret-one")});
    partners->addIncomingRequest(IncomingPairingRequest{.senderId = QStringLiteral("d2"),
                                                        .senderCode = QStringLiteral("MNPQ-6789"),
                                                        .senderName = QStringLiteral("Noor"),
                                                        .sharedSecret = QStringLiteral("secret-two")});
    QTRY_VERIFY(openPairingDialog());
    QCOMPARE(openPairingDialog()->request().senderId, QStringLiteral("d1"));

    // A second view on the same services, in a window of its own; the two can only learn of each
    // other's answers through the services.
    PartnerDirectoryView directory(_services, PartnerDirectoryView::Form::tab);
    ScreenFixture::showAt(&directory, 480, 800);
    QWidget* row = directory.requestRowFor(QStringLiteral("d1"));
    QVERIFY(row);
    CLICK_AS(QPushButton, row, QStringLiteral("requestAccept"));
    QTRY_VERIFY(partners->findContactByCode(QStringLiteral("WXYZ-2345")).has_value());
    // There may be a moment with no dialog between the two requests, so the pointer is tested
    // before its request is read.
    QTRY_VERIFY(openPairingDialog() && openPairingDialog()->request().senderId == QStringLiteral("d2"));
    // openPairingDialog() stops at the first match and would miss a leftover dialog, so all open
    // ones are counted here.
    int open = 0;
    for (OverlayPanel* panel : OverlayDialogHost::of(_window.get())->panels())
        if (auto* dialog = qobject_cast<IncomingPairingDialog*>(panel); dialog && dialog->isOpen())
            ++open;
    QCOMPARE(open, 1);
}

// Supplies main() with an application object and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
