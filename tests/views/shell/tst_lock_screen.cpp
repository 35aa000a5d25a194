/*
 * Types PINs into the lock screen by mouse and keyboard and checks the entry, the error, the
 * wrong-PIN count, the wait and the haptics. A LockRig stores a PIN, starts the services, gives
 * security the fixture's clock and only then builds the screen. PIN checks are answered later than
 * the key that completes an entry, so finishChecks() has to run before a result is read. Two kinds
 * of time are in play: delays in milliseconds set on the screen, and the wait after wrong PINs,
 * which follows the fixture's clock and is moved on by hand.
 */
#include "core/security/security_service.h"
#include "core/sound/sound_service.h"
#include "pin_fixture.h"
#include "support/screen_fixture.h"
#include "views/shell/lock_screen.h"

#include <QAbstractButton>
#include <QTest>

// The keypad on the real security state: entry sequences, the error and its
// reset, the keyboard, the haptic requests, and the waits after wrong PINs.
class TestLockScreen : public QObject {
    Q_OBJECT
private slots:
    void entrySequences_data();
    void entrySequences();
    void silentUntilTheFullLengthThenError();
    void errorClearsAfterTheReset();
    void keyboardDigitsAndBackspace();
    void hapticsOfAFullEntryAndTheNext();
    void waitAfterFiveWrongPinsIsShownAndHonoured();
    void digitsTypedDuringTheCheckStartTheNextEntry_data();
    void digitsTypedDuringTheCheckStartTheNextEntry();
    void shakeFollowsItsSegments_data();
    void shakeFollowsItsSegments();
};

namespace {

// Stands in for the sound output and keeps the haptic requests in order of arrival. The play
// functions report success, so the sound side has no failure to handle.
struct Haptics final : SoundOutput {
    QList<HapticFeedback> requests;
    bool playWav(const QByteArray&) override { return true; }
    bool playFile(const QString&) override { return true; }
    void stop() override {}
    void haptic(HapticFeedback feedback) override { requests.append(feedback); }
};

// As the members are destroyed in reverse order, the screen goes before the services it works on.
struct LockRig {
    ScreenFixture fixture;
    std::unique_ptr<PinLockScreen> lock;
    // 500 iterations keep a check quick, which matters when a test makes many of them; the typing
    // test passes the real count instead.
    explicit LockRig(const QString& pin, int iterations = 500) {
        // The PIN has to be in the store before the services start on it, and the clock has to be
        // set before the screen is built on the security service.
        storeCheapPin(fixture.store.get(), pin, iterations);
        fixture.start();
        security()->setClock(&fixture.clock);
        lock = std::make_unique<PinLockScreen>(security());
        ScreenFixture::showAt(lock.get(), 420, 760);
    }
    SecurityService* security() const { return fixture.services->security(); }
    // Clicks one key per character, 'b' being the backspace. Checks are finished after each key,
    // so in "13572468" the answer to 1357 is in before the 2 is pressed; typing during a check has
    // its own test. A missing key fails the test but returns from this helper alone.
    void tap(const QString& keys) {
        for (const QChar key : keys) {
            const QString name =
                key == QLatin1Char('b') ? QStringLiteral("lockBackspace") : QStringLiteral("lockKey") + key;
            auto* button = lock->findChild<QAbstractButton*>(name);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            finishChecks();
        }
    }
    // The dots are painted, not child widgets, so their number is read from a property.
    int dots() const { return lock->findChild<QWidget*>(QStringLiteral("lockDots"))->property("dotCount").toInt(); }
};

}  // namespace

void TestLockScreen::entrySequences_data() {
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("keys");  // digits, and b for backspace
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<int>("wrongPins");
    // A four-digit entry on a four-digit PIN is a guess: it is counted and the digits stay on
    // screen with the error until the reset.
    QTest::newRow("4 of 4, wrong") << "2468"
                                   << "1111"
                                   << "1111" << true << false << 1;
    QTest::newRow("4 of 4, right") << "2468"
                                   << "2468"
                                   << "2468" << false << true << 0;
    QTest::newRow("6: wrong 4 is silent") << "246810"
                                          << "1111"
                                          << "1111" << false << false << 0;
    QTest::newRow("6: wrong 5 is silent") << "246810"
                                          << "11111"
                                          << "11111" << false << false << 0;
    QTest::newRow("6: wrong 6 errs") << "246810"
                                     << "111111"
                                     << "111111" << true << false << 1;
    QTest::newRow("6: right") << "246810"
                              << "246810"
                              << "246810" << false << true << 0;
    // 12345678 fills the entry and is counted as one wrong PIN; the 9 then drops those eight
    // digits and the error, and is the whole of the next entry.
    QTest::newRow("8: a ninth digit starts anew") << "24681357"
                                                  << "123456789"
                                                  << "9" << false << false << 1;
    QTest::newRow("digit during the reset starts anew") << "2468"
                                                        << "11113"
                                                        << "3" << false << false << 1;
    // Eight digits typed on a 4-digit PIN are two entries, not five guesses.
    QTest::newRow("eight digits, two entries") << "2468"
                                               << "11111111"
                                               << "1111" << true << false << 2;
    // 1357 is counted as wrong, then 2468 unlocks, and unlocking sets the count back from 1 to 0.
    QTest::newRow("wrong, then right during the reset") << "2468"
                                                        << "13572468"
                                                        << "2468" << false << true << 0;
    // Backspace keeps the failed digits and takes off the last: 1111 becomes 111, the error goes,
    // and the wrong PIN stays counted.
    QTest::newRow("backspace during the reset") << "2468"
                                                << "1111b"
                                                << "111" << false << false << 1;
    // Completing the entry again is a second guess even though the digits are the same, hence two
    // wrong PINs.
    QTest::newRow("backspace, then the digit again") << "2468"
                                                     << "1111b1"
                                                     << "1111" << true << false << 2;
    QTest::newRow("backspace on empty") << "2468"
                                        << "b"
                                        << "" << false << false << 0;
    // 247 loses its 7 and continues as 24, 246, 2468, so a correction before the full length costs
    // no attempt.
    QTest::newRow("backspace then right") << "2468"
                                          << "247b68"
                                          << "2468" << false << true << 0;
}

void TestLockScreen::entrySequences() {
    QFETCH(QString, pin);
    QFETCH(QString, keys);
    QFETCH(QString, entered);
    QFETCH(bool, error);
    QFETCH(bool, unlocked);
    QFETCH(int, wrongPins);
    LockRig rig(pin);
    rig.lock->resetDelayMs = 60000;  // every key lands "within" the reset
    rig.tap(keys);
    QCOMPARE(rig.lock->enteredPin(), entered);
    QCOMPARE(rig.lock->hasError(), error);
    QCOMPARE(rig.security()->isUnlocked(), unlocked);
    QCOMPARE(rig.security()->failedAttempts(), wrongPins);
    // The dots follow what was typed, with a minimum of four: "11111" on a six-digit PIN gives
    // five, a lone 9 gives four. The number shown doesn't give away how long the PIN is.
    QCOMPARE(rig.dots(), std::max<int>(4, entered.size()));
    QCOMPARE(rig.lock->message(), error ? QStringLiteral("Incorrect PIN, please try again")
                                        : QStringLiteral("Enter your PIN to access directives"));
}

void TestLockScreen::silentUntilTheFullLengthThenError() {
    LockRig rig(QStringLiteral("246810"));
    rig.lock->resetDelayMs = 60000;
    rig.tap(QStringLiteral("13579"));
    QVERIFY(!rig.lock->hasError());
    QCOMPARE(rig.security()->failedAttempts(), 0);  // shorter entries are no guesses
    // Completes 135791, the first entry of full length and so the first one counted.
    rig.tap(QStringLiteral("1"));
    QVERIFY(rig.lock->hasError());
    QCOMPARE(rig.security()->failedAttempts(), 1);
}

void TestLockScreen::errorClearsAfterTheReset() {
    LockRig rig(QStringLiteral("2468"));
    // Long enough that a loaded machine still sees the error before the reset.
    rig.lock->resetDelayMs = 1500;
    rig.tap(QStringLiteral("9999"));
    QVERIFY(rig.lock->hasError());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.lock->hasError(), 10000);
    QCOMPARE(rig.lock->enteredPin(), QString());
    QCOMPARE(rig.dots(), 4);
}

void TestLockScreen::keyboardDigitsAndBackspace() {
    LockRig rig(QStringLiteral("2468"));
    // Sent to the screen itself and not to a key button. Three digits are short of the PIN, so no
    // check starts before the correction.
    QTest::keyClicks(rig.lock.get(), QStringLiteral("245"));
    QTest::keyClick(rig.lock.get(), Qt::Key_Backspace);
    QCOMPARE(rig.lock->enteredPin(), QStringLiteral("24"));
    QTest::keyClicks(rig.lock.get(), QStringLiteral("68"));
    finishChecks();
    QVERIFY(rig.security()->isUnlocked());
}

void TestLockScreen::hapticsOfAFullEntryAndTheNext() {
    LockRig rig(QStringLiteral("24681357"));
    rig.lock->resetDelayMs = 60000;
    Haptics haptics;
    // The output is shared by the process and the recorder lives on this test's stack, so the
    // previous output is kept and put back before the recorder is destroyed.
    SoundOutput* previous = SoundService::setOutput(&haptics);
    rig.tap(QStringLiteral("1234567"));
    // Drops the requests of the first seven digits, so that the list compared next belongs to the
    // eighth alone.
    haptics.requests.clear();
    rig.tap(QStringLiteral("8"));  // the eighth: touch, digit, then the error's heavy impact
    QCOMPARE(haptics.requests, (QList<HapticFeedback>{HapticFeedback::lightImpact, HapticFeedback::lightImpact,
                                                      HapticFeedback::heavyImpact}));
    haptics.requests.clear();
    rig.tap(QStringLiteral("9"));  // the first digit of the next entry
    QCOMPARE(haptics.requests, (QList<HapticFeedback>{HapticFeedback::lightImpact, HapticFeedback::lightImpact}));
    QCOMPARE(rig.lock->enteredPin(), QStringLiteral("9"));
    rig.tap(QStringLiteral("b"));
    QCOMPARE(haptics.requests.last(), HapticFeedback::selectionClick);
    SoundService::setOutput(previous);
}

void TestLockScreen::waitAfterFiveWrongPinsIsShownAndHonoured() {
    LockRig rig(QStringLiteral("2468"));
    rig.lock->resetDelayMs = 10;
    rig.lock->waitRefreshMs = 10;
    for (int i = 0; i < 5; ++i) {
        // The loop waits for the entry to be emptied before it goes on, so each round is one
        // complete wrong entry and five rounds make five wrong PINs.
        rig.tap(QStringLiteral("1357"));
        QTRY_VERIFY(rig.lock->enteredPin().isEmpty());
    }
    QCOMPARE(rig.lock->message(), QStringLiteral("Too many wrong PINs. Try again in 0:30"));
    auto* key = rig.lock->findChild<QAbstractButton*>(QStringLiteral("lockKey2"));
    QVERIFY(!key->isEnabled());
    QTest::keyClicks(rig.lock.get(), QStringLiteral("2468"));  // the keyboard is held back too
    finishChecks();
    QCOMPARE(rig.lock->enteredPin(), QString());
    QVERIFY(!rig.security()->isUnlocked());

    // 25 of the 30 seconds leave 0:05, and 5 more end the wait. The text is polled because the
    // screen catches up at its next refresh, set to 10 ms above.
    rig.fixture.clock.advanceSeconds(25);
    QTRY_COMPARE(rig.lock->message(), QStringLiteral("Too many wrong PINs. Try again in 0:05"));
    rig.fixture.clock.advanceSeconds(5);
    QTRY_VERIFY(key->isEnabled());
    QCOMPARE(rig.lock->message(), QStringLiteral("Enter your PIN to access directives"));
    rig.tap(QStringLiteral("2468"));
    QVERIFY(rig.security()->isUnlocked());
}

void TestLockScreen::digitsTypedDuringTheCheckStartTheNextEntry_data() {
    QTest::addColumn<int>("keyDelayMs");  // the typist's pace; 0: every key before any answer
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<int>("wrongPins");
    QTest::addColumn<QString>("entered");
    // 1357 fails and raises the count to 1, then 2468 opens and resets it to 0. The three paces
    // put the later digits before, around or after the first answer, and the result has to be the
    // same.
    QTest::newRow("wrong then right, at once") << 0 << "13572468" << true << 0 << "2468";
    QTest::newRow("wrong then right, 60 ms a key") << 60 << "13572468" << true << 0 << "2468";
    QTest::newRow("wrong then right, 120 ms a key") << 120 << "13572468" << true << 0 << "2468";
    // Two full entries, two wrong PINs; the second stays visible because the reset is a minute
    // away.
    QTest::newRow("two wrong, at once") << 0 << "13579753" << false << 2 << "9753";
    // 1357 is counted, while 24 is too short to be checked and waits as the start of an entry.
    QTest::newRow("wrong then a part, at once") << 0 << "135724" << false << 1 << "24";
}

// One check of a real PIN's cost takes a good part of a second: what is typed
// meanwhile is the next entry, digit for digit, whatever the pace. A right
// PIN resets the count of wrong ones.
void TestLockScreen::digitsTypedDuringTheCheckStartTheNextEntry() {
    QFETCH(int, keyDelayMs);
    QFETCH(QString, keys);
    QFETCH(bool, unlocked);
    QFETCH(int, wrongPins);
    QFETCH(QString, entered);
    LockRig rig(QStringLiteral("2468"), SecurityService::pbkdf2Iterations);
    rig.lock->resetDelayMs = 60000;
    rig.lock->setFocus();
    // The final count is 0 after a right PIN, so it can't show that the wrong one was counted. The
    // highest value seen on the way can.
    int failuresSeen = 0;
    connect(rig.security(), &SecurityService::changed, rig.lock.get(),
            [&] { failuresSeen = std::max(failuresSeen, rig.security()->failedAttempts()); });
    for (const QChar key : keys)
        QTest::keyClick(rig.lock.get(), key.toLatin1(), Qt::NoModifier, keyDelayMs);
    // The comma runs the pending checks at each poll and then yields the comparison; the inner
    // parentheses keep the macro from reading it as two arguments.
    QTRY_VERIFY_WITH_TIMEOUT((finishChecks(), rig.lock->enteredPin() == entered), 20000);
    // The entry can match while its own check is still open, as 2468 does as soon as it is typed,
    // so the checks are finished once more before the state is read.
    finishChecks();
    QCOMPARE(rig.security()->isUnlocked(), unlocked);
    QCOMPARE(rig.security()->failedAttempts(), wrongPins);
    if (unlocked)
        QCOMPARE(failuresSeen, 1);  // the wrong entry was counted once before the right one opened
}

// The rows fix five straight segments: 0 to -10 by 1/8, to 10 by 3/8, to -8 by 5/8, to 8 by 7/8,
// and back to 0. Halfway through the first gives -5, and halfway through the second, from -10 to
// 10, gives 0.
void TestLockScreen::shakeFollowsItsSegments_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("offset");
    QTest::newRow("start") << 0.0 << 0.0;
    QTest::newRow("half of the first") << 0.0625 << -5.0;
    QTest::newRow("end of 1") << 0.125 << -10.0;
    QTest::newRow("middle of 2") << 0.25 << 0.0;
    QTest::newRow("end of 2") << 0.375 << 10.0;
    QTest::newRow("end of 3") << 0.625 << -8.0;
    QTest::newRow("end of 4") << 0.875 << 8.0;
    QTest::newRow("end") << 1.0 << 0.0;
}

void TestLockScreen::shakeFollowsItsSegments() {
    QFETCH(double, progress);
    QFETCH(double, offset);
    // An absolute tolerance is used because Qt's comparison of doubles is relative and of little
    // use where the expected value is 0.
    QVERIFY(qAbs(PinLockScreen::shakeOffsetAt(progress) - offset) < 1e-9);
}

QTEST_MAIN(TestLockScreen)
#include "tst_lock_screen.moc"
