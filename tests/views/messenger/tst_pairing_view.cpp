/*
 * Drives the pairing screen as a user would and compares what it shows with what the link service
 * behind it holds. init() makes a new fixture and services for every test; tests that need the
 * screen build it through open() or directly, find its widgets by object name, then click or type.
 * Connections go to a relay or a TCP server started inside the test, so results arrive through the
 * event loop and are polled for with the QTRY macros. cleanup() destroys the view before the
 * fixture its services came from.
 */
#include "link/local_network_link.h"
#include "link/sync_service.h"
#include "platform/secret_clipboard.h"
#include "support/checked_widgets.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/screen_fixture.h"
#include "support/test_relay.h"
#include "views/messenger/pairing_view.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

// The pairing screen on real services: the status card and the buttons per
// link state, copying the pairing details, the passphrase's commit, the local
// address from the interface list, and the connect buttons' checks.
class TestPairingView : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init() and cleanup() around each test function and also around each row of a
    // data table, so every row starts on a newly made fixture.
    void init();
    void cleanup();

    // QTest pairs a table with its test by name: the slot ending in _data fills the rows that the
    // slot without the suffix runs through. The two must be renamed together.
    void statusCardTable_data();
    void statusCardTable();
    void buttonsFollowTheLinkState_data();
    void buttonsFollowTheLinkState();
    void copyPutsFourLinesMarkedSecretAndClearsThem();
    void passphraseIsStoredOnCommitOnlyAndNeverEmpty();
    void localAddressFromTheInterfaces_data();
    void localAddressFromTheInterfaces();
    void generateNewCodeRefillsTheFields();
    void transportSegmentsSwitchPanelsOnly();
    void pingAndDisconnectSayWhatHappened();

private:
    PairingView* open(LocalAddresses::Lookup lookup = {});
    // Text of the notice now showing for the view, or an empty string when there is none, so a
    // test can poll it without a null check.
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_view.get());
        return shown ? shown->text() : QString();
    }
    // Searches the whole widget tree below the view. The result is null unless both the object
    // name and the type match, and callers dereference it at once, so the object names set in the
    // view are part of what these tests rely on.
    template <typename T>
    T* child(const char* name) const {
        return _view->findChild<T*>(QString::fromLatin1(name));
    }

    // Declared before the view: members are destroyed in reverse order, so the view would still go
    // first if cleanup() had not run.
    std::unique_ptr<ScreenFixture> _fixture;
    // Borrowed from the fixture, and replaced by init() for the next test or data row.
    AppServices* _services = nullptr;
    std::unique_ptr<PairingView> _view;
};

void TestPairingView::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    // Done before any test can start a connection, so the waits in the tests run against the short
    // timers.
    LinkStack::shortenTimers(*_services->sync());
}

void TestPairingView::cleanup() {
    // The view was given a pointer to the services, so it has to go before the fixture. A test may
    // already have reset it; resetting an empty pointer does nothing.
    _view.reset();
    _fixture.reset();
}

// Builds the view and shows it, because isVisible() is false for every child of a window that is
// not shown. The returned pointer is borrowed from _view and is dead after a reset or another
// open(). Without an argument the view gets an empty lookup.
PairingView* TestPairingView::open(LocalAddresses::Lookup lookup) {
    _view = std::make_unique<PairingView>(_services, std::move(lookup));
    ScreenFixture::showAt(_view.get(), 560, 900);
    return _view.get();
}

void TestPairingView::statusCardTable_data() {
    QTest::addColumn<ConnectionStatus>("status");
    QTest::addColumn<ConnectionRole>("role");
    QTest::addColumn<ConnectionTransport>("transport");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("buttons");
    // Stands for the link's status message. The rows that are not connected expect it back
    // unchanged, while the connected rows expect a sentence built from role and transport.
    // statusCardTable() repeats the same literal, so both must change together.
    const QString message = QStringLiteral("the link's own words");
    QTest::newRow("connected over the relay")
        << ConnectionStatus::connected << ConnectionRole::director << ConnectionTransport::cloudRelay
        << "LINK ACTIVE \u2022 ENCRYPTED AFTER PAIRING"
        << "Connected as DIRECTOR (Internet Relay)" << true;
    // localWifi and directIp share the wording "Direct Link"; only cloudRelay reads "Internet
    // Relay".
    QTest::newRow("connected as the local host")
        << ConnectionStatus::connected << ConnectionRole::player << ConnectionTransport::localWifi
        << "LINK ACTIVE \u2022 ENCRYPTED AFTER PAIRING"
        << "Connected as PLAYER (Direct Link)" << true;
    QTest::newRow("connected directly") << ConnectionStatus::connected << ConnectionRole::director
                                        << ConnectionTransport::directIp << "LINK ACTIVE \u2022 ENCRYPTED AFTER PAIRING"
                                        << "Connected as DIRECTOR (Direct Link)" << true;
    QTest::newRow("connecting") << ConnectionStatus::connecting << ConnectionRole::player
                                << ConnectionTransport::cloudRelay << "ESTABLISHING SECURE CONNECTION..." << message
                                << false;
    // Listening has no heading of its own: it reads DISCONNECTED like the idle state, and only the
    // line below tells the two apart.
    QTest::newRow("listening") << ConnectionStatus::listening << ConnectionRole::player
                               << ConnectionTransport::localWifi << "DISCONNECTED" << message << false;
    QTest::newRow("disconnected") << ConnectionStatus::disconnected << ConnectionRole::none
                                  << ConnectionTransport::cloudRelay << "DISCONNECTED" << message << false;
}

// Calls the static statusCard() with plain values, so every combination is checked without a view
// or a real connection.
void TestPairingView::statusCardTable() {
    QFETCH(ConnectionStatus, status);
    QFETCH(ConnectionRole, role);
    QFETCH(ConnectionTransport, transport);
    QFETCH(QString, heading);
    QFETCH(QString, line);
    QFETCH(bool, buttons);
    const PairingView::StatusCard card =
        PairingView::statusCard(status, role, transport, QStringLiteral("the link's own words"));
    QCOMPARE(card.heading, heading);
    QCOMPARE(card.line, line);
    QCOMPARE(card.showsButtons, buttons);
}

void TestPairingView::buttonsFollowTheLinkState_data() {
    QTest::addColumn<ConnectionStatus>("status");
    QTest::addColumn<bool>("relayButtons");
    QTest::addColumn<QString>("hostText");
    QTest::addColumn<bool>("hostEnabled");
    // The relay buttons are off only while connected, and the host button is off only while
    // listening, when its text changes too. Connecting therefore looks the same as disconnected in
    // these columns.
    QTest::newRow("disconnected") << ConnectionStatus::disconnected << true << "Host as Player" << true;
    QTest::newRow("listening") << ConnectionStatus::listening << true << "Listening for Director..." << false;
    QTest::newRow("connecting") << ConnectionStatus::connecting << true << "Host as Player" << true;
    QTest::newRow("connected") << ConnectionStatus::connected << false << "Host as Player" << true;
}

// Brings a real link into the wanted state and then checks the widgets. The relay and the TCP
// server are locals declared ahead of the switch, so they stay alive through all the comparisons.
void TestPairingView::buttonsFollowTheLinkState() {
    QFETCH(ConnectionStatus, status);
    QFETCH(bool, relayButtons);
    QFETCH(QString, hostText);
    QFETCH(bool, hostEnabled);
    SyncService* sync = _services->sync();
    TestRelay relay;
    QTcpServer silent;  // accepts and never answers: a direct connection stays "connecting"
    open();
    switch (status) {
    case ConnectionStatus::listening:
        // Each case only starts the work; the wait after the switch lets the event loop carry it
        // to the wanted state.
        sync->startPlayerHost(0);
        break;
    case ConnectionStatus::connecting:
        // listen() without a port takes a free one from the system, so serverPort() has a value to
        // pass on only after this succeeds.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        sync->connectAsDirector(QStringLiteral("127.0.0.1"), silent.serverPort());
        break;
    case ConnectionStatus::connected:
        QVERIFY(relay.start());
        // The host names are set before connecting, so that the connection goes to the relay
        // started in this test.
        sync->setRelayHostNames(relay.host(), LinkStack::kClosedHost);
        sync->connectViaCloudRelay(ConnectionRole::player, sync->pairingCode(), sync->pairingSecret());
        break;
    default:
        break;
    }
    // Polls while running the event loop. The widgets are compared only after the link has reached
    // the row's status.
    QTRY_COMPARE(sync->status(), status);

    // The expected card is computed from the live link, so this checks that the view shows what
    // statusCard() returns. The wording itself is pinned in statusCardTable().
    const PairingView::StatusCard card =
        PairingView::statusCard(sync->status(), sync->role(), sync->transport(), sync->statusMessage());
    QCOMPARE(child<QLabel>("pairingStatusHeading")->text(), card.heading);
    QCOMPARE(child<QLabel>("pairingStatusLine")->text(), card.line);
    // Ping and Disconnect are hidden rather than disabled, unlike the connect buttons below, which
    // stay in place and change only their enabled state.
    QCOMPARE(child<QPushButton>("pairingTestPing")->isVisible(), status == ConnectionStatus::connected);
    QCOMPARE(child<QPushButton>("pairingDisconnect")->isVisible(), status == ConnectionStatus::connected);
    if (status == ConnectionStatus::listening)
        QCOMPARE(card.line, QStringLiteral("Listening for Director on local network..."));
    QCOMPARE(child<QPushButton>("pairingConnectDirector")->isEnabled(), relayButtons);
    QCOMPARE(child<QPushButton>("pairingConnectPlayer")->isEnabled(), relayButtons);
    QCOMPARE(child<QPushButton>("pairingHostPlayer")->text(), hostText);
    QCOMPARE(child<QPushButton>("pairingHostPlayer")->isEnabled(), hostEnabled);
    QVERIFY(child<QPushButton>("pairingConnectDirect")->isEnabled());
    // The page opens on the relay whatever the link's own transport.
    QCOMPARE(_view->transportChoice(), ConnectionTransport::cloudRelay);
}

// Follows the copied text through its three endings: cleared by the timer, replaced by the user,
// and cleared after the page closes.
void TestPairingView::copyPutsFourLinesMarkedSecretAndClearsThem() {
    open();
    // Set before the first click so that the copy is cleared after 80 ms and the test need not
    // wait for the normal delay.
    _view->secretClipboard()->clearAfterMs = 80;
    SyncService* sync = _services->sync();
    // The copied password is the field's text without the outer spaces: "  hunter22 " becomes
    // "hunter22". No Return is pressed here, so a copy does not depend on that commit.
    child<QLineEdit>("pairingSecretField")->setText(QStringLiteral("  hunter22 "));
    QTest::mouseClick(child<QToolButton>("pairingCopy"), Qt::LeftButton);
    QClipboard* clipboard = QGuiApplication::clipboard();
    QCOMPARE(clipboard->text(), QStringLiteral("QUENVIX PAIRING\nCode: ") + sync->pairingCode() +
                                    QStringLiteral("\nPassword: hunter22\nRelay: Internet Cloud Link"));
    // The extra clipboard format tells KDE's clipboard manager that the content is a password; its
    // value has to be exactly "secret".
    QCOMPARE(clipboard->mimeData()->data(SecretClipboard::kdePasswordHint), QByteArray("secret"));
    QCOMPARE(notice(), QStringLiteral("Pairing details copied to clipboard!"));
    QTRY_VERIFY(clipboard->text().isEmpty());

    // Something the user copied meanwhile stays.
    QTest::mouseClick(child<QToolButton>("pairingCopy"), Qt::LeftButton);
    clipboard->setText(QStringLiteral("my own note"));
    // 150 ms is longer than the 80 ms delay, so the clearing is due within this wait and must
    // leave the foreign text alone.
    waitToShowNothingHappens(150);
    QCOMPARE(clipboard->text(), QStringLiteral("my own note"));

    // Closing the page does not keep the secret on the clipboard.
    QTest::mouseClick(child<QToolButton>("pairingCopy"), Qt::LeftButton);
    // From here on child() and notice() must not be used, since _view is null. The clipboard
    // belongs to the application and outlives the view.
    _view.reset();
    QTRY_VERIFY(clipboard->text().isEmpty());
}

// Walks the passphrase through typing, commit with Return, an empty commit and a connect attempt,
// comparing the field with the stored secret at each stage.
void TestPairingView::passphraseIsStoredOnCommitOnlyAndNeverEmpty() {
    open();
    SyncService* sync = _services->sync();
    const QString before = sync->pairingSecret();
    QLineEdit* field = child<QLineEdit>("pairingSecretField");
    QCOMPARE(field->text(), before);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QTest::mouseClick(child<QToolButton>("pairingSecretReveal"), Qt::LeftButton);
    QVERIFY(!_view->isPassphraseHidden());

    const ConnectionStatus statusBefore = sync->status();
    // Selecting everything first makes the typed text replace the old passphrase. Real key events
    // are sent because setText() would not act like a user's edit.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral(" typed-new "));
    QCOMPARE(sync->pairingSecret(), before);  // not per keystroke
    // Return is the commit: the stored value becomes "typed-new", without the spaces typed around
    // it.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(sync->pairingSecret(), QStringLiteral("typed-new"));

    field->clear();
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(sync->pairingSecret(), QStringLiteral("typed-new"));  // an empty field saves nothing

    // Connecting with an empty passphrase asks for both and starts nothing.
    QTest::mouseClick(child<QPushButton>("pairingConnectPlayer"), Qt::LeftButton);
    QCOMPARE(notice(), QStringLiteral("Please enter both pairing code and password."));
    QCOMPARE(sync->status(), statusBefore);
    QCOMPARE(sync->role(), ConnectionRole::none);
}

void TestPairingView::localAddressFromTheInterfaces_data() {
    QTest::addColumn<QList<LocalInterfaceAddresses>>("interfaces");
    QTest::addColumn<QString>("shown");
    // Builds one interface entry from text, parsing each address and keeping the given order,
    // which decides the winner in the rows below.
    const auto iface = [](const QString& name, const QStringList& addresses) {
        LocalInterfaceAddresses entry{.name = name};
        for (const QString& address : addresses)
            entry.addresses.append(QHostAddress(address));
        return entry;
    };
    QTest::newRow("first usable interface, first usable address")
        << QList{iface("lo", {"127.0.0.1", "::1"}),
                 iface("eth0", {"fe80::1", "169.254.3.4", "192.168.1.20", "192.168.1.21"}),
                 iface("wlan0", {"10.0.0.5"})}
        << "192.168.1.20";
    QTest::newRow("an IPv6-only interface is skipped")
        << QList{iface("tun0", {"2001:db8::5"}), iface("wlan0", {"10.0.0.5"})} << "10.0.0.5";
    // This row and the two after it leave no usable address, and the view falls back to 127.0.0.1.
    QTest::newRow("only loopback") << QList{iface("lo", {"127.0.0.1"})} << "127.0.0.1";
    QTest::newRow("only link-local") << QList{iface("eth0", {"169.254.10.10"})} << "127.0.0.1";
    QTest::newRow("no interfaces") << QList<LocalInterfaceAddresses>{} << "127.0.0.1";
}

void TestPairingView::localAddressFromTheInterfaces() {
    QFETCH(QList<LocalInterfaceAddresses>, interfaces);
    QFETCH(QString, shown);
    // Built without open(), so the placeholder can be read before this test has run the event
    // loop. The lambda holds its own copy of the list and can be called at any later moment.
    _view = std::make_unique<PairingView>(_services, [interfaces] { return interfaces; });
    QCOMPARE(_view->localAddressText(), QStringLiteral("Fetching..."));
    QTRY_COMPARE(_view->localAddressText(), shown);
    QCOMPARE(child<QLabel>("pairingLocalAddress")->text(),
             QStringLiteral("Your Device IP: ") + shown + QStringLiteral(" (Port 8899)"));
}

void TestPairingView::generateNewCodeRefillsTheFields() {
    open([]() -> QList<LocalInterfaceAddresses> { throw std::runtime_error("no interfaces today"); });
    QTRY_COMPARE(_view->localAddressText(), QStringLiteral("127.0.0.1"));
    SyncService* sync = _services->sync();
    const QString oldCode = sync->pairingCode();
    QTest::mouseClick(child<QToolButton>("pairingGenerate"), Qt::LeftButton);
    // It asks first, as the settings page does.
    OverlayDialog* ask = nullptr;
    // The assignment sits inside the polled condition, so the search is repeated until the dialog
    // exists, and isOpen() is not reached while the pointer is null.
    QTRY_VERIFY((ask = _view->window()->findChild<OverlayDialog*>("pairingRegenerateDialog")) && ask->isOpen());
    QCOMPARE(ask->title(), QStringLiteral("Generate New Unique Identity?"));
    // Opening the question alone must not change the code; only the confirm button does.
    QCOMPARE(sync->pairingCode(), oldCode);
    CLICK_AS(QPushButton, ask, "pairingConfirmRegenerate");
    QTRY_VERIFY(sync->pairingCode() != oldCode);
    QTRY_COMPARE(child<QLineEdit>("pairingCodeField")->text(), sync->pairingCode());
    QCOMPARE(child<QLineEdit>("pairingSecretField")->text(), sync->pairingSecret());
    QCOMPARE(sync->pairingSecret().size(), 10);
    // Copying after the change proves that the clipboard text carries the new secret and not the
    // one the page opened with.
    QTest::mouseClick(child<QToolButton>("pairingCopy"), Qt::LeftButton);
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("Password: ") + sync->pairingSecret()));
}

// The chosen segment belongs to the view. Clicking through the panels must leave the status and
// transport of the link as they were.
void TestPairingView::transportSegmentsSwitchPanelsOnly() {
    open();
    SyncService* sync = _services->sync();
    const ConnectionStatus statusBefore = sync->status();
    QVERIFY(child<QWidget>("pairingRelayPanel")->isVisible());
    QTest::mouseClick(child<QPushButton>("transportLocal"), Qt::LeftButton);
    QCOMPARE(_view->transportChoice(), ConnectionTransport::localWifi);
    QVERIFY(child<QWidget>("pairingLocalPanel")->isVisible());
    QVERIFY(!child<QWidget>("pairingRelayPanel")->isVisible());
    QTest::mouseClick(child<QPushButton>("transportDirect"), Qt::LeftButton);
    QVERIFY(child<QWidget>("pairingDirectPanel")->isVisible());
    QCOMPARE(sync->status(), statusBefore);
    QCOMPARE(sync->transport(), ConnectionTransport::cloudRelay);
    // An empty host does nothing.
    child<QLineEdit>("pairingHostField")->setText("   ");
    QTest::mouseClick(child<QPushButton>("pairingConnectDirect"), Qt::LeftButton);
    QCOMPARE(sync->transport(), ConnectionTransport::cloudRelay);
}

// Runs one relay session through the buttons alone: connect, a ping that works, a ping that fails,
// disconnect.
void TestPairingView::pingAndDisconnectSayWhatHappened() {
    TestRelay relay;
    QVERIFY(relay.start());
    SyncService* sync = _services->sync();
    sync->setRelayHostNames(relay.host(), LinkStack::kClosedHost);
    open();
    QTest::mouseClick(child<QPushButton>("pairingConnectDirector"), Qt::LeftButton);
    QTRY_COMPARE(sync->status(), ConnectionStatus::connected);
    // Polled separately from the status, because the notice may appear a little after the link
    // counts as connected.
    QTRY_COMPARE(notice(), QStringLiteral("Connected via Internet Cloud Relay!"));
    QCOMPARE(child<QLabel>("pairingStatusLine")->text(), QStringLiteral("Connected as DIRECTOR (Internet Relay)"));
    QTest::mouseClick(child<QPushButton>("pairingTestPing"), Qt::LeftButton);
    QTRY_COMPARE(notice(), QStringLiteral("Ping packet sent to peer."));

    // Makes the relay answer publishing with HTTP 500, so the next ping fails while the link is
    // still up. The two ping notices differ in wording, so the old one cannot satisfy the next
    // wait.
    relay.setPublishStatus(500);
    QTest::mouseClick(child<QPushButton>("pairingTestPing"), Qt::LeftButton);
    QTRY_COMPARE(notice(), QStringLiteral("Ping could not be sent."));

    QTest::mouseClick(child<QPushButton>("pairingDisconnect"), Qt::LeftButton);
    QTRY_COMPARE(sync->status(), ConnectionStatus::disconnected);
    QCOMPARE(sync->role(), ConnectionRole::none);
    QCOMPARE(child<QLabel>("pairingStatusHeading")->text(), QStringLiteral("DISCONNECTED"));
    // With the link down the line is the link's own status message again, as in the disconnected
    // row of statusCardTable().
    QCOMPARE(child<QLabel>("pairingStatusLine")->text(), QStringLiteral("Disconnected"));
}

// Generates main() with a QApplication. The .moc include after it is needed because a Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestPairingView)
#include "tst_pairing_view.moc"
