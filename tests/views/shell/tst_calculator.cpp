/*
 * Taps and types on the calculator that hides the app, then reads two things: the text on its
 * display and whether the security service is still in panic mode. DecoyRig starts the services,
 * triggers the panic and only then shows the view, so leaving the disguise shows up as that mode
 * ending. The number texts are checked directly on the view's static functions, without a rig.
 */
#include "core/security/security_service.h"
#include "pin_fixture.h"
#include "support/checked_widgets.h"
#include "support/nothing_happens.h"
#include "support/screen_fixture.h"
#include "views/shell/panic_decoy_view.h"
#include "widgets/elided_label.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QAbstractButton>
#include <QTest>

#include <cmath>
#include <limits>

// The calculator decoy driven by its keys: display texts for key sequences,
// the number texts, the ways out, the help dialog and the keyboard.
class TestCalculator : public QObject {
    Q_OBJECT
private slots:
    void keySequences_data();
    void keySequences();
    void numberTexts_data();
    void numberTexts();
    void exitCodeLeaves_data();
    void exitCodeLeaves();
    void longPressOnTheTitleLeavesAndLocks();
    void howToExitDialog();
    void keyboardWorksLikeADesktopCalculator();
};

namespace {

// The decoy is declared after the fixture and so destroyed first, while the security service it
// was given still exists.
struct DecoyRig {
    ScreenFixture fixture;
    std::unique_ptr<PanicDecoyView> decoy;
    explicit DecoyRig(bool withPin = false) {
        // The PIN has to be in the store before start(), so that the service comes up with the
        // lock on.
        if (withPin)
            storeCheapPin(fixture.store.get(), QStringLiteral("2468"));
        fixture.start();
        // Without this the mode would be off from the start, and the exit tests would pass without
        // anything having been left.
        security()->triggerPanic();
        decoy = std::make_unique<PanicDecoyView>(security());
        ScreenFixture::showAt(decoy.get(), 420, 760);
    }
    SecurityService* security() const { return fixture.services->security(); }
    // Keys separated by blanks, each tapped on screen.
    void tap(const QString& keys) {
        // Skipping empty parts makes an empty sequence tap nothing, which the "start" row relies
        // on. Multi-digit numbers are written digit by digit, so "1 0" is ten.
        for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            auto* button = decoy->findChild<QAbstractButton*>(PanicDecoyView::keyObjectName(key));
            // On a missing key this returns from tap() only; the failure is recorded, but the
            // calling test goes on.
            QVERIFY2(button, qPrintable(key));
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    // Reads the full text, since a label too narrow for 21 digits would draw a shortened one.
    QString shown() const { return decoy->findChild<ElidedLabel*>(QStringLiteral("calculatorDisplay"))->fullText(); }
};

}  // namespace

// The rows pin down a simple calculator with one pending operator and no precedence. Text that
// does not read as a number counts as 0, and so does a division by zero.
void TestCalculator::keySequences_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::newRow("start") << ""
                           << "0";
    QTest::newRow("7 ÷ 2") << "7 ÷ 2 ="
                           << "3.5";
    QTest::newRow("6 × 7") << "6 × 7 ="
                           << "42";
    QTest::newRow("division by zero") << "1 0 ÷ 0 ="
                                      << "0";
    QTest::newRow("0.1 + 0.2") << "0 . 1 + 0 . 2 ="
                               << "0.30000000000000004";
    // The second + takes the 3 as its first operand and forgets the 2, so the result is 3 + 4 = 7
    // and not 9.
    QTest::newRow("repeated operator drops the pending one") << "2 + 3 + 4 ="
                                                             << "7";
    QTest::newRow("result is the next first operand") << "2 + 3 = × 4 ="
                                                      << "20";
    // The second = has no operator left to apply and keeps 3.5; repeating the ÷ 2 would give 1.75.
    QTest::newRow("= twice") << "7 ÷ 2 = ="
                             << "3.5";
    // The second operator must keep the 9. Taking a still empty entry as the first operand would
    // give 0 - 4 = -4.
    QTest::newRow("operator twice in a row") << "9 - - 4 ="
                                             << "5";
    QTest::newRow("± is a character") << "5 ±"
                                      << "5±";
    QTest::newRow("5± is no number") << "5 ± ="
                                     << "0";
    QTest::newRow("% is a character") << "5 0 % ="
                                      << "0";
    QTest::newRow("leading zero replaced") << "0 0 7"
                                           << "7";
    // 1.2.3 reads as 0, so the sum is 0 + 1.
    QTest::newRow("two points is no number") << "1 . 2 . 3 + 1 ="
                                             << "1";
    QTest::newRow("lone point") << ". + 2 ="
                                << "2";
    QTest::newRow("1 ÷ 3") << "1 ÷ 3 ="
                           << "0.3333333333333333";
    QTest::newRow("negative") << "3 - 5 ="
                              << "-2";
    QTest::newRow("negative zero") << "0 × 0 - 0 ="
                                   << "0";
    // C drops the pending + along with the digits; otherwise the 3 would be added to 1 and show 4.
    QTest::newRow("C clears") << "1 + 2 C 3 ="
                              << "3";
    QTest::newRow("1e20") << "1 0 0 0 0 0 0 0 0 0 0 × 1 0 0 0 0 0 0 0 0 0 0 ="
                          << "100000000000000000000";
    // 1e11 × 1e10. From 1e21 on the display uses an exponent, while the 1e20 of the row above is
    // still written out.
    QTest::newRow("1e21") << "1 0 0 0 0 0 0 0 0 0 0 0 × 1 0 0 0 0 0 0 0 0 0 0 ="
                          << "1e+21";
    // The lower limit: 1e-7 takes an exponent, and 0.000001 below does not.
    QTest::newRow("1e-7") << "1 ÷ 1 0 0 0 0 0 0 0 ="
                          << "1e-7";
    QTest::newRow("0.000001") << "1 ÷ 1 0 0 0 0 0 0 ="
                              << "0.000001";
    // The 5 starts a new entry instead of being appended to the 4 as 45.
    QTest::newRow("digits after a result replace it") << "2 × 2 = 5"
                                                      << "5";
}

void TestCalculator::keySequences() {
    QFETCH(QString, keys);
    QFETCH(QString, display);
    DecoyRig rig;
    rig.tap(keys);
    QCOMPARE(rig.shown(), display);
    // No row enters the exit code, so ordinary sums must never end the disguise.
    QVERIFY(rig.security()->isPanicMode());
}

void TestCalculator::numberTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("-0") << -0.0 << "0";
    QTest::newRow("42") << 42.0 << "42";
    QTest::newRow("-2.5") << -2.5 << "-2.5";
    QTest::newRow("1e20") << 1e20 << "100000000000000000000";
    // A double cannot hold this integer. The nearest one is 123456789012345683968, and its digits
    // are shown as they are, not rounded and filled with zeros.
    QTest::newRow("exact integer, not padded") << 123456789012345678901.0 << "123456789012345683968";
    QTest::newRow("1e21") << 1e21 << "1e+21";
    QTest::newRow("1.5e-7") << 1.5e-7 << "1.5e-7";
    QTest::newRow("1e-6") << 1e-6 << "0.000001";
    QTest::newRow("-1.25e300") << -1.25e300 << "-1.25e+300";
    QTest::newRow("Infinity") << inf << "Infinity";
    QTest::newRow("-Infinity") << -inf << "-Infinity";
    QTest::newRow("NaN") << std::nan("") << "NaN";
}

void TestCalculator::numberTexts() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(PanicDecoyView::formatResult(value), text);
    // Both zeros show as "0", so the sign of -0.0 cannot come back, and they are left out together
    // with NaN. The infinities do have to read back from their words.
    if (!std::isnan(value) && text != QStringLiteral("0"))
        QCOMPARE(PanicDecoyView::readNumber(text), value);  // what is shown reads back
}

void TestCalculator::exitCodeLeaves_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("8686 =") << "8 6 8 6 =" << true;
    // The code is looked for before the sum is worked out; 1 + 8686 would give 8687 and stay.
    QTest::newRow("with an operator pending") << "1 + 8 6 8 6 =" << true;
    QTest::newRow("leading zero replaced") << "0 8 6 8 6 =" << true;
    // 8685 + 1 is 8686, so a computed 8686 counts as well as a typed one.
    QTest::newRow("as a result") << "8 6 8 5 + 1 = =" << true;
    // An extra digit or a trailing point spoils the code, and without = nothing is looked at.
    QTest::newRow("86860") << "8 6 8 6 0 =" << false;
    QTest::newRow("8686 without =") << "8 6 8 6" << false;
    QTest::newRow("8686.") << "8 6 8 6 . =" << false;
}

void TestCalculator::exitCodeLeaves() {
    QFETCH(QString, keys);
    QFETCH(bool, leaves);
    DecoyRig rig;
    rig.tap(keys);
    QCOMPARE(!rig.security()->isPanicMode(), leaves);
}

void TestCalculator::longPressOnTheTitleLeavesAndLocks() {
    DecoyRig rig(true);
    // Unlocks first, so that the locked state at the end can only come from leaving the disguise.
    QVERIFY(rig.security()->verifyPinSync(QStringLiteral("2468")));
    // Shortens the press to keep the test quick. The wait of 60 ms after the short click is twice
    // this, so a timer still running after the release would have fired by then.
    rig.decoy->longPressMs = 30;
    rig.tap(QStringLiteral("4 ×"));
    auto* title = rig.decoy->findChild<QWidget*>(QStringLiteral("calculatorTitle"));
    QTest::mouseClick(title, Qt::LeftButton);  // a short press does nothing
    waitToShowNothingHappens(60);
    QVERIFY(rig.security()->isPanicMode());
    // The button is never released: the exit comes while it is still held down.
    QTest::mousePress(title, Qt::LeftButton);
    QTRY_VERIFY(!rig.security()->isPanicMode());
    QVERIFY(!rig.security()->isUnlocked());  // leaving the disguise asks for the PIN again
}

// The help names the same code as the exit rows, and closing it must leave the disguise on.
void TestCalculator::howToExitDialog() {
    DecoyRig rig;
    CLICK_AS(QAbstractButton, rig.decoy, QStringLiteral("calculatorHelp"));
    auto* dialog = qobject_cast<OverlayDialog*>(OverlayDialogHost::of(rig.decoy.get())->topPanel());
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Calculator Decoy"));
    QCOMPARE(dialog->text(), QStringLiteral("Enter 8686 = to exit and return to the main application."));
    QCOMPARE(dialog->buttons().size(), 1);
    QCOMPARE(dialog->buttons().first()->text(), QStringLiteral("OK"));
    QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
    // Closing may take a few turns of the event loop, so it is waited for.
    QTRY_VERIFY(!OverlayDialogHost::hasOpenPanel(rig.decoy.get()));
    QVERIFY(rig.security()->isPanicMode());
}

// The keys go to the view itself, not to a button. Typed * and / stand for × and ÷, Escape for C,
// and Return, the keypad's Enter and = all finish a sum.
void TestCalculator::keyboardWorksLikeADesktopCalculator() {
    DecoyRig rig;
    QTest::keyClicks(rig.decoy.get(), QStringLiteral("12*3"));
    QTest::keyClick(rig.decoy.get(), Qt::Key_Return);
    QCOMPARE(rig.shown(), QStringLiteral("36"));
    // Carries on from the result: 36 / 8 is 4.5.
    QTest::keyClicks(rig.decoy.get(), QStringLiteral("/8="));
    QCOMPARE(rig.shown(), QStringLiteral("4.5"));
    QTest::keyClick(rig.decoy.get(), Qt::Key_Escape);
    QCOMPARE(rig.shown(), QStringLiteral("0"));
    QTest::keyClicks(rig.decoy.get(), QStringLiteral("8686"));
    QTest::keyClick(rig.decoy.get(), Qt::Key_Enter);
    QVERIFY(!rig.security()->isPanicMode());
}

QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
