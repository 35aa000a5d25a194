/*
 * Drives the root widget on a real set of services and checks which of three screens it shows: the
 * decoy, the lock or the home screen. A fixture starts the services and the root is built on them;
 * the tests then change the security state through the keypad, the panic button or the security
 * service and look at the shown screen. The same state decides what notices, dialogs, pushed
 * pages, the store banner, toasts and alarms may do, which the later tests watch through recording
 * backends. Those backends are static settings, so a test that replaces one puts the previous one
 * back at its end.
 */
#include "core/notifications/notification_service.h"
#include "core/security/security_service.h"
#include "core/sound/sound_service.h"
#include "core/theme/theme_provider.h"
#include "link/order_link.h"
#include "link/sync_service.h"
#include "models/order_item.h"
#include "models/partner_contact.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/nothing_happens.h"
#include "support/screen_fixture.h"
#include "views/shell/home_screen.h"
#include "views/shell/lock_screen.h"
#include "views/shell/quenvix_root.h"
#include "views/shell/settings/pin_setup_dialog.h"
#include "views/shell/store_failure_banner.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_stack.h"
#include "widgets/theme_colors.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Lets the enum travel through the meta type system, which carries the "screen" column from
// addColumn to QFETCH.
Q_DECLARE_METATYPE(Quenvix::Screen)

// The root's choice between the decoy, the lock and the home screen, on the
// real security state, and the theme reaching what is on screen.
class TestRoot : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with choiceTable by the _data suffix and runs choiceTable once for each
    // row.
    void choiceTable_data();
    void choiceTable();
    void startsLockedWithAPinAndHomeWithout();
    void rightPinOpensTheHomeScreenAndPanicHidesIt();
    void leavingTheDisguiseLocksAgainWithAPin();
    void panicIsNeverStored();
    void themeChangeReachesTheOpenScreen();
    void windowTitleIsQuenvix();
    void nothingShowsOverTheDisguiseOrTheLock();
    void theBannerToastsAndAlarmsKeepOffTheDisguise();
    void toastsUnderTheLockTellNoContent();
    void anAlarmRingingStopsWhenTheDisguiseShows();
};

// Panic outranks the PIN, and the PIN outranks the default. Without a PIN the unlocked flag makes
// no difference, hence two rows that both end at home; under panic the decoy shows even when the
// PIN has been entered.
void TestRoot::choiceTable_data() {
    QTest::addColumn<bool>("panic");
    QTest::addColumn<bool>("pinEnabled");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<Quenvix::Screen>("screen");
    QTest::newRow("no pin") << false << false << false << Quenvix::Screen::home;
    QTest::newRow("no pin, unlocked") << false << false << true << Quenvix::Screen::home;
    QTest::newRow("pin, not entered") << false << true << false << Quenvix::Screen::lock;
    QTest::newRow("pin entered") << false << true << true << Quenvix::Screen::home;
    QTest::newRow("panic, no pin") << true << false << true << Quenvix::Screen::decoy;
    QTest::newRow("panic, pin locked") << true << true << false << Quenvix::Screen::decoy;
    QTest::newRow("panic, pin entered") << true << true << true << Quenvix::Screen::decoy;
}

void TestRoot::choiceTable() {
    QFETCH(bool, panic);
    QFETCH(bool, pinEnabled);
    QFETCH(bool, unlocked);
    QFETCH(Quenvix::Screen, screen);
    QCOMPARE(Quenvix::chooseScreen(panic, pinEnabled, unlocked), screen);
}

namespace {

// Types an entry on the keypad shown by the root.
void tapPin(Quenvix& root, const QString& pin) {
    // The keys are found by object name, so "2468" presses lockKey2, lockKey4, lockKey6 and
    // lockKey8 in turn.
    for (const QChar digit : pin)
        CLICK_AS(QAbstractButton, &root, QStringLiteral("lockKey") + digit);
}

// A profile whose PIN was set at an earlier run.
void setPinAtAnEarlierRun(ScreenFixture& fixture, const QString& pin) {
    // Waits until the PIN is set before the services are dropped. Afterwards fixture.services is
    // empty, so the caller must call start() again before it builds a root or asks for a service.
    fixture.start();
    QCoro::waitFor(fixture.services->security()->setPin(pin));
    fixture.services.reset();
}

}  // namespace

void TestRoot::startsLockedWithAPinAndHomeWithout() {
    {
        // The block ends the first root and its fixture before the second profile starts. Within
        // it the root is declared after the fixture and so is destroyed first, while the services
        // it was given still exist; the other tests keep the same order.
        ScreenFixture fixture;
        Quenvix root(fixture.start());
        QCOMPARE(root.shownScreen(), Quenvix::Screen::home);
        QVERIFY(qobject_cast<HomeScreen*>(root.shownWidget()));
    }
    ScreenFixture fixture;
    setPinAtAnEarlierRun(fixture, QStringLiteral("2468"));
    Quenvix root(fixture.start());
    QCOMPARE(root.shownScreen(), Quenvix::Screen::lock);
    QCOMPARE(root.shownWidget()->objectName(), QStringLiteral("lockScreen"));
}

void TestRoot::rightPinOpensTheHomeScreenAndPanicHidesIt() {
    ScreenFixture fixture;
    setPinAtAnEarlierRun(fixture, QStringLiteral("2468"));
    Quenvix root(fixture.start());
    ScreenFixture::showAt(&root, 900, 700);
    auto* lock = qobject_cast<PinLockScreen*>(root.shownWidget());
    QVERIFY(lock);
    tapPin(root, QStringLiteral("1111"));
    QTRY_VERIFY(lock->hasError());
    QCOMPARE(root.shownScreen(), Quenvix::Screen::lock);
    // The wrong digits are cleared some time after the error appears. Without this wait 2468 would
    // be typed while 1111 still stands in the entry.
    QTRY_VERIFY(lock->enteredPin().isEmpty());
    tapPin(root, QStringLiteral("2468"));
    QTRY_COMPARE(root.shownScreen(), Quenvix::Screen::home);

    // A QPointer turns null when its widget is destroyed, which is how the check below sees that
    // the home screen is really gone and not just hidden. The deletion may need the event loop, so
    // that check waits.
    QPointer<QWidget> home = root.shownWidget();
    CLICK_AS(QAbstractButton, &root, QStringLiteral("panicButton"));
    QCOMPARE(root.shownScreen(), Quenvix::Screen::decoy);
    QTRY_VERIFY(!home);  // the home screen is discarded with its state
}

void TestRoot::leavingTheDisguiseLocksAgainWithAPin() {
    ScreenFixture fixture;
    setPinAtAnEarlierRun(fixture, QStringLiteral("2468"));
    Quenvix root(fixture.start());
    SecurityService* security = fixture.services->security();
    // Unlocks without the keypad, so that the state before the panic is "pin entered". By the
    // choice table that state alone would lead back to home; the lock screen after exitPanic()
    // therefore shows that the panic also took the unlocking back.
    QVERIFY(security->verifyPinSync(QStringLiteral("2468")));
    security->triggerPanic();
    // Compared without waiting: the root has to change its screen inside the call to
    // triggerPanic().
    QCOMPARE(root.shownScreen(), Quenvix::Screen::decoy);
    security->exitPanic();
    QCOMPARE(root.shownScreen(), Quenvix::Screen::lock);

    ScreenFixture open;
    Quenvix unlocked(open.start());
    QPointer<QWidget> firstHome = unlocked.shownWidget();
    open.services->security()->triggerPanic();
    open.services->security()->exitPanic();
    QCOMPARE(unlocked.shownScreen(), Quenvix::Screen::home);
    // If the first home screen is already deleted, firstHome is null and the new widget still
    // differs from it. The check fails if the same widget comes back.
    QVERIFY(unlocked.shownWidget() != firstHome.data());  // a fresh home screen
}

void TestRoot::panicIsNeverStored() {
    ScreenFixture fixture;
    fixture.start();
    fixture.services->security()->triggerPanic();
    // Ends the run with the panic still on. The next start on the same fixture has no PIN, so
    // anything but home would mean that the panic had outlived the run.
    fixture.services.reset();
    Quenvix root(fixture.start());
    QCOMPARE(root.shownScreen(), Quenvix::Screen::home);
}

void TestRoot::themeChangeReachesTheOpenScreen() {
    ScreenFixture fixture;
    Quenvix root(fixture.start());
    ScreenFixture::showAt(&root, 900, 700);
    QWidget* home = root.shownWidget();
    const QColor darkBackground = AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).background;
    QCOMPARE(home->palette().color(QPalette::Window), darkBackground);

    QCoro::waitFor(fixture.services->theme()->setPreset(AppThemePreset::discreetLight));
    const QColor light = AppThemes::getByPreset(AppThemePreset::discreetLight).background;
    QCOMPARE(ThemeColors::current().preset, AppThemePreset::discreetLight);
    // The colours in force change with the preset, but the widget's palette may follow only after
    // events are handled, so this comparison waits where the one above does not.
    QTRY_COMPARE(home->palette().color(QPalette::Window), light);
    QCOMPARE(root.shownWidget(), home);  // restyled in place, not rebuilt
}

// The PIN saved and the panic button pressed at once: the notice that the
// save brings, a dialog, a notice or a page asked for meanwhile never show
// over the calculator or the lock screen; the calculator's own dialog does.
void TestRoot::nothingShowsOverTheDisguiseOrTheLock() {
    ScreenFixture fixture;
    Quenvix root(fixture.start());
    ScreenFixture::showAt(&root, 900, 700);
    SecurityService* security = fixture.services->security();
    // A page stack that belongs to the window but not to the screen the root shows, so a push on
    // it stands for a page asked for from elsewhere. Declared after the root, it is destroyed
    // before its parent is.
    PageStack outside(&root);
    outside.setRootPage(new QLabel(QStringLiteral("root page")));

    FloatingNotice::show(root.shownWidget(), QStringLiteral("shown before"));
    QVERIFY(FloatingNotice::current(&root));
    PinSetupDialog::open(root.shownWidget(), security);
    QApplication::processEvents();
    QTest::keyClicks(root.findChild<QLineEdit*>(QStringLiteral("pinSetupField")), QStringLiteral("2468"));
    // The panic follows the click with no wait in between, so the save may still be running when
    // the calculator comes up.
    CLICK_AS(QPushButton, &root, QStringLiteral("pinSetupSave"));
    security->triggerPanic();
    QCOMPARE(root.shownScreen(), Quenvix::Screen::decoy);
    QVERIFY(!FloatingNotice::current(&root));
    // The save goes on under the disguise. The checks for a notice or a panel mean something only
    // after it has finished, and the short wait that follows gives its notice time to appear.
    QTRY_VERIFY(security->isPinEnabled());
    waitToShowNothingHappens(20);
    QVERIFY(!FloatingNotice::current(&root));
    QVERIFY(!OverlayDialogHost::hasOpenPanel(&root));

    // Asks for a notice, a dialog and a page while a covering screen shows. The notice is refused
    // at once with a null result; the dialog is returned but ends by itself; the page is deleted
    // and the stack stays at its root page, depth 1. A failed check in here leaves the lambda, not
    // the test function.
    const auto askEverything = [&] {
        QVERIFY(!FloatingNotice::show(&root, QStringLiteral("due meanwhile")));
        OverlayDialog* dialog = OverlayDialog::open(&root, QStringLiteral("A question"), QStringLiteral("Now?"));
        // The spy is attached after open() has returned, so the dialog has to finish later, from
        // the event loop, to be counted.
        QSignalSpy finished(dialog, &OverlayPanel::finished);
        QPointer<QWidget> page = new QLabel(QStringLiteral("pushed meanwhile"));
        outside.push(page);
        QCOMPARE(outside.depth(), 1);
        QTRY_COMPARE(finished.count(), 1);
        // The first argument of the signal is the dialog's result; an invalid one means that no
        // answer was given.
        QVERIFY(!finished.constFirst().constFirst().isValid());
        QTRY_VERIFY(!page);
        QVERIFY(!OverlayDialogHost::hasOpenPanel(&root));
        QVERIFY(!FloatingNotice::current(&root));
    };
    askEverything();

    // What the calculator opens itself shows.
    CLICK_AS(QAbstractButton, &root, QStringLiteral("calculatorHelp"));
    QTRY_VERIFY(OverlayDialogHost::hasOpenPanel(&root));
    // The host is looked up from the shown widget, and its top panel must be the help dialog
    // itself, not one of those asked for earlier.
    QCOMPARE(OverlayDialogHost::of(root.shownWidget())->topPanel()->objectName(),
             QStringLiteral("calculatorHelpDialog"));

    // Leaving the disguise locks again: the lock screen is covered the same way.
    security->exitPanic();
    QCOMPARE(root.shownScreen(), Quenvix::Screen::lock);
    // The help dialog has to go with the calculator. askEverything() expects no open panel, so it
    // can run only after this.
    QTRY_VERIFY(!OverlayDialogHost::hasOpenPanel(&root));
    askEverything();

    // The PIN is the one typed into the setup dialog above, which shows that the interrupted save
    // kept it.
    tapPin(root, QStringLiteral("2468"));
    QTRY_COMPARE(root.shownScreen(), Quenvix::Screen::home);
    QVERIFY(FloatingNotice::show(&root, QStringLiteral("after unlocking")));
    outside.push(new QLabel(QStringLiteral("pushed after")));
    // The root page and this one: the two pages pushed under cover were dropped, not held back
    // until now.
    QCOMPARE(outside.depth(), 2);
}

namespace {
// Counts the alarms asked for instead of playing them.
struct Alarms final : SoundBackend {
    int count = 0;
    void playCompletionAlarm() override { ++count; }
};
}  // namespace

// A store that cannot write and a directive that comes in: the banner stands
// above the application's own screens only, and while the calculator shows no
// toast appears and no alarm rings; both come back when it goes.
void TestRoot::theBannerToastsAndAlarmsKeepOffTheDisguise() {
    ScreenFixture fixture;
    // The fixture's pointer does not offer the calls that make a write fail and queue one, hence
    // the cast to the concrete store.
    auto* store = static_cast<SqlitePreferencesStore*>(fixture.store.get());
    setPinAtAnEarlierRun(fixture, QStringLiteral("2468"));
    Quenvix root(fixture.start());
    ScreenFixture::showAt(&root, 900, 700);
    SecurityService* security = fixture.services->security();
    QStringList toasts;
    NotificationService::Backend previousToasts =
        NotificationService::setBackend([&toasts](const QString& title, const QString&) { toasts.append(title); });
    Alarms alarms;
    SoundBackend* previousAlarms = SoundService::setBackend(&alarms);
    OrderItem order;
    order.title = QStringLiteral("Water the plants");
    // A directive dispatched to this device, and what it raised so far.
    const auto dispatchAndExpect = [&](qsizetype toastsSoFar, int alarmsSoFar) {
        QVERIFY(fixture.services->sync()->orderLink()->dispatchOrderToPlayer(
            order, PartnerContact::self(fixture.clock.now())));
        QCOMPARE(toasts.size(), toastsSoFar);
        QCOMPARE(alarms.count, alarmsSoFar);
    };
    auto* banner = root.findChild<StoreFailureBanner*>();
    QVERIFY(banner);
    // The shown screen starts at the window's top left corner and has its full height, so the
    // banner takes no strip from it.
    const auto coversTheWindow = [&root] {
        return root.shownWidget()->isVisible() && root.shownWidget()->mapTo(&root, QPoint(0, 0)) == QPoint(0, 0) &&
               root.shownWidget()->height() == root.height();
    };

    // The failure is set up first, so that the write queued next runs into it and gives the banner
    // its message.
    store->simulateWriteFailure(QStringLiteral("database or disk is full"));
    store->queueString(QStringLiteral("k"), [] { return QByteArrayLiteral("v"); });
    QTRY_VERIFY(!banner->isHidden());  // it has something to tell
    QCOMPARE(root.shownScreen(), Quenvix::Screen::lock);
    // Not hidden and yet not visible: the banner itself is switched on, but something that
    // contains it is not shown. That is why both properties are checked.
    QVERIFY(!banner->isVisible());
    QVERIFY(coversTheWindow());

    tapPin(root, QStringLiteral("2468"));
    QTRY_COMPARE(root.shownScreen(), Quenvix::Screen::home);
    QVERIFY(banner->isVisible());
    dispatchAndExpect(1, 1);

    security->triggerPanic();
    QCOMPARE(root.shownScreen(), Quenvix::Screen::decoy);
    // Lets the layout settle before the geometry is measured.
    QApplication::processEvents();
    QVERIFY(!banner->isVisible());
    QVERIFY(coversTheWindow());
    dispatchAndExpect(1, 1);  // nothing while the calculator shows

    security->exitPanic();
    tapPin(root, QStringLiteral("2468"));
    QTRY_COMPARE(root.shownScreen(), Quenvix::Screen::home);
    QVERIFY(banner->isVisible());
    // Three directives, two toasts and two alarms: the one that came in under the calculator is
    // not made up for afterwards, or the totals would be 3.
    dispatchAndExpect(2, 2);

    // The toast backend refers to a local list and the alarm backend is a local object, so both
    // are replaced before they go out of scope.
    NotificationService::setBackend(previousToasts);
    SoundService::setBackend(previousAlarms);
}

// A directive that comes in while the lock screen shows still raises a
// toast, but one that tells neither who sent it nor what it says; after the
// PIN the toasts are whole again.
void TestRoot::toastsUnderTheLockTellNoContent() {
    ScreenFixture fixture;
    setPinAtAnEarlierRun(fixture, QStringLiteral("2468"));
    Quenvix root(fixture.start());
    ScreenFixture::showAt(&root, 900, 700);
    QList<std::pair<QString, QString>> toasts;
    NotificationService::Backend previousToasts =
        NotificationService::setBackend([&toasts](const QString& title, const QString& body) {
            toasts.append({title, body});
        });
    OrderItem order;
    order.title = QStringLiteral("Water the plants");
    order.description = QStringLiteral("Every pot on the balcony.");
    const auto dispatch = [&] {
        QVERIFY(fixture.services->sync()->orderLink()->dispatchOrderToPlayer(
            order, PartnerContact::self(fixture.clock.now())));
    };

    QCOMPARE(root.shownScreen(), Quenvix::Screen::lock);
    dispatch();
    QCOMPARE(toasts.size(), 1);
    // The title is the fixed one for a locked screen and the body is empty, so neither the order's
    // title nor its description gets through.
    QCOMPARE(toasts.first(), std::make_pair(QString::fromUtf8(NotificationService::kLockedTitle), QString()));

    tapPin(root, QStringLiteral("2468"));
    QTRY_COMPARE(root.shownScreen(), Quenvix::Screen::home);
    dispatch();
    QCOMPARE(toasts.size(), 2);
    QVERIFY(toasts.last().first.contains(QStringLiteral("New Directive")));
    QVERIFY(toasts.last().second.contains(order.title));

    NotificationService::setBackend(previousToasts);
}

namespace {
// What reaches the speakers: a sound is ringing from its start to a stop.
struct Speaker final : SoundOutput {
    bool ringing = false;
    // The assignment is also the return value: it marks the sound as ringing and reports that
    // playing succeeded.
    bool playWav(const QByteArray&) override { return ringing = true; }
    bool playFile(const QString&) override { return ringing = true; }
    void stop() override { ringing = false; }
    void haptic(HapticFeedback) override {}
};
}  // namespace

// The alarm of a directive that came in just before the panic button is
// still ringing when the calculator comes up: it stops there and then.
void TestRoot::anAlarmRingingStopsWhenTheDisguiseShows() {
    ScreenFixture fixture;
    Quenvix root(fixture.start());
    ScreenFixture::showAt(&root, 900, 700);
    Speaker speaker;
    SoundOutput* previousOutput = SoundService::setOutput(&speaker);
    // With no backend set, the alarm takes the way to the output, where the speaker above records
    // it.
    SoundBackend* previousBackend = SoundService::setBackend(nullptr);
    // The setting is static as well, so its value is kept and put back at the end.
    const bool alertsWereOn = SoundService::audioAlertsEnabled();
    SoundService::setAudioAlertsEnabled(true);
    OrderItem order;
    order.title = QStringLiteral("Water the plants");
    QVERIFY(
        fixture.services->sync()->orderLink()->dispatchOrderToPlayer(order, PartnerContact::self(fixture.clock.now())));
    // Without a sound ringing at this point, the silence checked after the panic would prove
    // nothing.
    QVERIFY(speaker.ringing);

    fixture.services->security()->triggerPanic();
    QCOMPARE(root.shownScreen(), Quenvix::Screen::decoy);
    // Checked without waiting: the sound has to stop within triggerPanic(), not at some later
    // event.
    QVERIFY(!speaker.ringing);

    SoundService::setAudioAlertsEnabled(alertsWereOn);
    SoundService::setBackend(previousBackend);
    SoundService::setOutput(previousOutput);
}

// The title is there as soon as the root is built; the window is not shown here.
void TestRoot::windowTitleIsQuenvix() {
    ScreenFixture fixture;
    Quenvix root(fixture.start());
    QCOMPARE(root.windowTitle(), QStringLiteral("Quenvix"));
}

QTEST_MAIN(TestRoot)
#include "tst_root.moc"
