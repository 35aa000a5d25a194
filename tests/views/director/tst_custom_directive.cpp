// The custom directive form: its number rules, its fill from a directive,
// the rows of each timing model and the directive it builds.

#include "support/checked_widgets.h"
#include "views/director/custom_directive_form.h"
#include "widgets/switch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using Unit = CustomDirectiveValues::TimeUnit;
// These types travel through QVariant in this test: Unit and std::optional<bool> as data table
// columns, OrderItem as the signal argument that QSignalSpy records and value<OrderItem>() takes
// back out.
Q_DECLARE_METATYPE(Unit)
Q_DECLARE_METATYPE(OrderItem)
Q_DECLARE_METATYPE(std::optional<bool>)

class TestCustomDirective : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: one ending in _data fills the table, and its partner then
    // runs once for each row.
    void wholeNumbersFallBack_data();
    void wholeNumbersFallBack();
    void deadlineMinutes_data();
    void deadlineMinutes();
    void actionSeconds_data();
    void actionSeconds();
    void equipmentIsSplitTrimmedAndCleaned();
    void fillShowsAmountsInTheirUnits_data();
    void fillShowsAmountsInTheirUnits();

    void rowsFollowTheTimingModel_data();
    void rowsFollowTheTimingModel();
    void defaultsBuildTheDocumentedDirective();
    void editedNumberFieldsUseTheirFallbacks();
    void negativeAndOversizedFiguresAreBounded();
    void blankTitleDispatchesNothing();
    void customisedLibraryDirectiveGoesOutAsANewOne();
    void unitChangeKeepsTheAmount();
    void randomDrawSwitchShowsWhatTheCaptionSays_data();
    void randomDrawSwitchShowsWhatTheCaptionSays();
};

// The expected 99 is the fallback handed in by the test, so such a row means the text was refused
// as a number; the other rows expect what was parsed.
void TestCustomDirective::wholeNumbersFallBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "45" << qint64(45);
    QTest::newRow("blanks around") << "  12 " << qint64(12);
    QTest::newRow("leading plus") << "+7" << qint64(7);
    QTest::newRow("negative") << "-5" << qint64(-5);
    QTest::newRow("empty") << "" << qint64(99);
    QTest::newRow("letters") << "abc" << qint64(99);
    // A fraction is refused outright, not cut down to 2.
    QTest::newRow("fraction") << "2.5" << qint64(99);
    // Blanks are tolerated around the number but not inside it, so this is neither 12 nor 1.
    QTest::newRow("inner blank") << "1 2" << qint64(99);
    // Too large for the field: the largest value it holds, not the fallback.
    QTest::newRow("overflow") << "99999999999999999999" << std::numeric_limits<qint64>::max();
    // The sign decides which end of the range an oversized figure lands on. The bounding test for
    // the form relies on this, since such a penalty must still count as negative there.
    QTest::newRow("negative overflow") << "-99999999999999999999" << std::numeric_limits<qint64>::min();
    QTest::newRow("sign alone") << "-" << qint64(99);
}

void TestCustomDirective::wholeNumbersFallBack() {
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(CustomDirectiveValues::parseWholeNumber(text, 99), value);
}

// Seconds are rounded up to whole minutes, so that a deadline never comes out shorter than asked:
// 60 gives 1, 61 gives 2. The result from seconds is also held between 1 and 999,999.
void TestCustomDirective::deadlineMinutes_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<qint64>("minutes");
    QTest::newRow("1 second") << qint64(1) << Unit::seconds << qint64(1);
    QTest::newRow("60 seconds") << qint64(60) << Unit::seconds << qint64(1);
    QTest::newRow("61 seconds") << qint64(61) << Unit::seconds << qint64(2);
    // Rounding up alone would give 0 here; the lower bound lifts it to 1, as it does for negative
    // seconds.
    QTest::newRow("0 seconds") << qint64(0) << Unit::seconds << qint64(1);
    QTest::newRow("negative seconds") << qint64(-300) << Unit::seconds << qint64(1);
    // 59,999,940 / 60 is exactly 999,999, the largest result reached without the cap. The next row
    // would be over 66 million minutes and is cut to the same figure.
    QTest::newRow("59,999,940 seconds") << qint64(59'999'940) << Unit::seconds << qint64(999'999);
    QTest::newRow("far beyond") << qint64(4'000'000'000) << Unit::seconds << qint64(999'999);
    QTest::newRow("90 minutes") << qint64(90) << Unit::minutes << qint64(90);
    // The bounds belong to the conversion from seconds only; an amount in minutes passes through
    // as it is. That the form still sends at least 1 minute is checked in
    // negativeAndOversizedFiguresAreBounded.
    QTest::newRow("0 minutes is not bounded") << qint64(0) << Unit::minutes << qint64(0);
    QTest::newRow("2 hours") << qint64(2) << Unit::hours << qint64(120);
}

void TestCustomDirective::deadlineMinutes() {
    QFETCH(qint64, amount);
    QFETCH(Unit, unit);
    QFETCH(qint64, minutes);
    QCOMPARE(CustomDirectiveValues::deadlineMinutes(amount, unit), minutes);
}

// The action time is kept in seconds, unlike the deadline, so the conversion is a plain
// multiplication and needs no rounding: 3 hours are 3 * 3,600 = 10,800.
void TestCustomDirective::actionSeconds_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("45 seconds") << qint64(45) << Unit::seconds << qint64(45);
    QTest::newRow("2 minutes") << qint64(2) << Unit::minutes << qint64(120);
    QTest::newRow("3 hours") << qint64(3) << Unit::hours << qint64(10'800);
}

void TestCustomDirective::actionSeconds() {
    QFETCH(qint64, amount);
    QFETCH(Unit, unit);
    QFETCH(qint64, seconds);
    QCOMPARE(CustomDirectiveValues::actionSeconds(amount, unit), seconds);
}

// The text is split at commas, each name is trimmed and the empty ones are dropped, while the
// order stays. " Cuffs,,Blindfold ," has four pieces, of which two remain.
void TestCustomDirective::equipmentIsSplitTrimmedAndCleaned() {
    QCOMPARE(CustomDirectiveValues::equipmentNames(QStringLiteral(" Cuffs,,Blindfold ,")),
             (QStringList{QStringLiteral("Cuffs"), QStringLiteral("Blindfold")}));
    // Nothing but separators and blanks yields an empty list, not a list of empty names.
    QVERIFY(CustomDirectiveValues::equipmentNames(QStringLiteral(" , ")).isEmpty());
}

// An amount is shown in a larger unit only when it comes out whole there, so that no fraction is
// needed in the field. Zero counts as not set and is replaced by a default amount.
void TestCustomDirective::fillShowsAmountsInTheirUnits_data() {
    QTest::addColumn<qint64>("actionSeconds");
    QTest::addColumn<qint64>("deadlineMinutes");
    QTest::addColumn<QString>("actionText");
    QTest::addColumn<QString>("actionUnit");
    QTest::addColumn<QString>("deadlineText");
    QTest::addColumn<QString>("deadlineUnit");
    // The default for an unset action time appears as 120 Seconds, not as 2 Minutes; the unset
    // deadline becomes 15 Minutes.
    QTest::newRow("0 s, 0 min") << qint64(0) << qint64(0) << "120"
                                << "Seconds"
                                << "15"
                                << "Minutes";
    // 90 is no whole number of the next larger unit in either field, so both keep their smallest
    // unit.
    QTest::newRow("90 s, 90 min") << qint64(90) << qint64(90) << "90"
                                  << "Seconds"
                                  << "90"
                                  << "Minutes";
    // 5,400 s are 90 whole minutes but one and a half hours, so the action stops at Minutes; 120
    // min are exactly 2 hours.
    QTest::newRow("5,400 s, 120 min") << qint64(5400) << qint64(120) << "90"
                                      << "Minutes"
                                      << "2"
                                      << "Hours";
    QTest::newRow("7,200 s, 45 min") << qint64(7200) << qint64(45) << "2"
                                     << "Hours"
                                     << "45"
                                     << "Minutes";
    QTest::newRow("59 s") << qint64(59) << qint64(15) << "59"
                          << "Seconds"
                          << "15"
                          << "Minutes";
}

void TestCustomDirective::fillShowsAmountsInTheirUnits() {
    QFETCH(qint64, actionSeconds);
    QFETCH(qint64, deadlineMinutes);
    QFETCH(QString, actionText);
    QFETCH(QString, actionUnit);
    QFETCH(QString, deadlineText);
    QFETCH(QString, deadlineUnit);
    CustomDirectiveForm form;
    // The combined timing model is used because it is the one that needs both amounts. The form is
    // not shown, as only the contents of its fields are read.
    form.fill(OrderItem{.title = QStringLiteral("T"),
                        .durationType = DurationType::actionWithDeadline,
                        .actionDurationSeconds = actionSeconds,
                        .durationMinutes = deadlineMinutes});
    QCOMPARE(form.findChild<QLineEdit*>("customActionAmount")->text(), actionText);
    QCOMPARE(form.findChild<QComboBox*>("customActionUnit")->currentText(), actionUnit);
    QCOMPARE(form.findChild<QLineEdit*>("customDeadlineAmount")->text(), deadlineText);
    QCOMPARE(form.findChild<QComboBox*>("customDeadlineUnit")->currentText(), deadlineUnit);
}

// The entries are the exact captions in the timing box, since the test looks them up by text. Only
// the combined model shows both rows; the end of day window, though a time limit, needs no amount
// and shows neither.
void TestCustomDirective::rowsFollowTheTimingModel_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("actionRow");
    QTest::addColumn<bool>("deadlineRow");
    QTest::newRow("instant") << "Instant / Untimed" << false << false;
    QTest::newRow("action timer") << "Action Routine Timer (Alarms on end)" << true << false;
    QTest::newRow("deadline") << "Completion Deadline Countdown" << false << true;
    QTest::newRow("both") << "Action Timer + Completion Deadline" << true << true;
    QTest::newRow("end of day") << "End of Day Window" << false << false;
}

void TestCustomDirective::rowsFollowTheTimingModel() {
    QFETCH(QString, entry);
    QFETCH(bool, actionRow);
    QFETCH(bool, deadlineRow);
    CustomDirectiveForm form;
    // isVisible() is false for every child of a window that is not shown, so without this the rows
    // expected to be visible would fail.
    form.show();
    auto* timing = form.findChild<QComboBox*>("customTiming");
    const int index = timing->findText(entry);
    // findText() gives -1 for a caption that is not in the box, so a renamed entry fails here and
    // not later at the rows.
    QVERIFY(index >= 0);
    timing->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user.
    // It is emitted by hand so that the form reacts as it would to a real choice.
    emit timing->activated(index);
    QCOMPARE(form.actionRow()->isVisible(), actionRow);
    QCOMPARE(form.deadlineRow()->isVisible(), deadlineRow);
    // Five entries match the five rows of the table; a timing model added to the box fails here
    // until it gets a row of its own.
    QCOMPARE(timing->count(), 5);
}

// Checks what a fresh form shows, then types only the texts and reads the directive from the
// signal. The values checked further down that were never typed are therefore the form's own
// defaults.
void TestCustomDirective::defaultsBuildTheDocumentedDirective() {
    CustomDirectiveForm form;
    auto* timing = form.findChild<QComboBox*>("customTiming");
    QCOMPARE(timing->currentText(), QStringLiteral("Action Routine Timer (Alarms on end)"));
    QCOMPARE(form.findChild<QComboBox*>("customVerification")->currentText(), QStringLiteral("Note"));
    QCOMPARE(form.findChild<QLineEdit*>("customReward")->text(), QStringLiteral("20"));
    QCOMPARE(form.findChild<QLineEdit*>("customPenalty")->text(), QStringLiteral("30"));

    // An instant directive from the defaults still carries the hidden rows' values.
    const int instant = timing->findText(QStringLiteral("Instant / Untimed"));
    // Moves away from the action timer, the default model, so that both amount rows are hidden
    // when the directive is built.
    timing->setCurrentIndex(instant);
    emit timing->activated(instant);
    // The texts are typed with blanks around them, and the equipment with an empty name in it, to
    // show that they are cleaned on the way out.
    QTest::keyClicks(form.findChild<QLineEdit*>("customTitle"), QStringLiteral("  Evening kneel "));
    QTest::keyClicks(form.findChild<QPlainTextEdit*>("customDescription"), QStringLiteral(" Ten minutes. "));
    QTest::keyClicks(form.findChild<QLineEdit*>("customEquipment"), QStringLiteral(" Cushion,, Timer ,"));
    QSignalSpy dispatched(&form, &CustomDirectiveForm::dispatchRequested);
    CLICK_AS(QPushButton, &form, "customDispatch");
    QCOMPARE(dispatched.size(), 1);
    const OrderItem built = dispatched.at(0).at(0).value<OrderItem>();
    QCOMPARE(built.title, QStringLiteral("Evening kneel"));
    QCOMPARE(built.description, QStringLiteral("Ten minutes."));
    QCOMPARE(built.requiredEquipment, (QStringList{QStringLiteral("Cushion"), QStringLiteral("Timer")}));
    QCOMPARE(built.durationType, DurationType::instant);
    // Both amounts are filled although an instant directive uses neither: 2 minutes as 120
    // seconds, and 15 minutes.
    QCOMPARE(built.actionDurationSeconds, qint64(120));
    QCOMPARE(built.durationMinutes, qint64(15));
    QCOMPARE(built.tier, qint64(2));
    QCOMPARE(built.category, QStringLiteral("Director Directive"));
    QCOMPARE(built.verificationType, VerificationType::noteProof);
    QCOMPARE(built.rewardTokens, qint64(20));
    QCOMPARE(built.penaltyTokens, qint64(30));
    QVERIFY(built.allowRandomDraw);
    QCOMPARE(built.cooldownHours, qint64(0));
    QVERIFY(!built.isMandatory);
    QVERIFY(built.tags.isEmpty());
}

// A number field that holds no number falls back to a value of its own, which need not be the
// default it started with: the amounts fall back to 1, not to 2 and 15, while reward and penalty
// return to 20 and 30.
void TestCustomDirective::editedNumberFieldsUseTheirFallbacks() {
    CustomDirectiveForm form;
    QTest::keyClicks(form.findChild<QLineEdit*>("customTitle"), QStringLiteral("Wall sit"));
    for (const char* name : {"customActionAmount", "customDeadlineAmount", "customReward", "customPenalty"}) {
        auto* field = form.findChild<QLineEdit*>(name);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    // Letters are refused just as an empty field is, so this covers the second way into the
    // fallback.
    QTest::keyClicks(form.findChild<QLineEdit*>("customDeadlineAmount"), QStringLiteral("x"));
    // The switch starts on, so one click turns random draws off.
    form.findChild<Switch*>("customRandomDraw")->click();
    QSignalSpy dispatched(&form, &CustomDirectiveForm::dispatchRequested);
    form.dispatch();
    const OrderItem built = dispatched.at(0).at(0).value<OrderItem>();
    // The fallback is 1 in the unit selected, here minutes, hence 60 seconds.
    QCOMPARE(built.actionDurationSeconds, qint64(60));  // 1 minute
    QCOMPARE(built.durationMinutes, qint64(1));
    QCOMPARE(built.rewardTokens, qint64(20));
    QCOMPARE(built.penaltyTokens, qint64(30));
    QVERIFY(!built.allowRandomDraw);
}

// Typed as the Director typed them, the figures go out bounded: a negative
// penalty would pay on failure, a negative reward take on success.
void TestCustomDirective::negativeAndOversizedFiguresAreBounded() {
    CustomDirectiveForm form;
    QTest::keyClicks(form.findChild<QLineEdit*>("customTitle"), QStringLiteral("Bounded"));
    auto* timing = form.findChild<QComboBox*>("customTiming");
    const int both = timing->findText(QStringLiteral("Action Timer + Completion Deadline"));
    // The combined model is chosen so that both amount rows are in use while their bounds are
    // tested.
    timing->setCurrentIndex(both);
    emit timing->activated(both);
    // Replaces the content of a field by key presses, as a user would; without the clearing, the
    // text would be added to the figure already there.
    const auto type = [&form](const char* name, const QString& text) {
        auto* field = form.findChild<QLineEdit*>(name);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    };
    // One figure too large, one negative, one zero and one negative amount: together they reach
    // the upper limit of the reward and the lower limits of 0 for tokens and 1 for times.
    type("customReward", QStringLiteral("99999999999999999999"));
    type("customPenalty", QStringLiteral("-50"));
    type("customActionAmount", QStringLiteral("0"));
    type("customDeadlineAmount", QStringLiteral("-3"));
    QSignalSpy dispatched(&form, &CustomDirectiveForm::dispatchRequested);
    form.dispatch();
    QCOMPARE(dispatched.size(), 1);
    OrderItem built = dispatched.at(0).at(0).value<OrderItem>();
    QCOMPARE(built.rewardTokens, std::numeric_limits<qint64>::max());
    QCOMPARE(built.penaltyTokens, qint64(0));
    // 0 minutes become 1 second, not 1 minute: the lower bound applies to the converted seconds.
    // An empty field, by contrast, falls back to a whole minute.
    QCOMPARE(built.actionDurationSeconds, qint64(1));
    QCOMPARE(built.durationMinutes, qint64(1));

    // The second round turns the reward negative and gives the penalty a figure below the range of
    // qint64, with blanks around it. It is parsed as the smallest value and then raised to 0.
    type("customReward", QStringLiteral("-50"));
    type("customPenalty", QStringLiteral("  -99999999999999999999 "));
    form.dispatch();
    // Index 1 is the second dispatch. It exists only because the title is still in the form after
    // the first one, as a blank title sends nothing.
    built = dispatched.at(1).at(0).value<OrderItem>();
    QCOMPARE(built.rewardTokens, qint64(0));
    QCOMPARE(built.penaltyTokens, qint64(0));
}

// A title of blanks counts as empty. The refusal leaves the typed text alone, so the user finds
// the form as it was.
void TestCustomDirective::blankTitleDispatchesNothing() {
    CustomDirectiveForm form;
    QTest::keyClicks(form.findChild<QLineEdit*>("customTitle"), QStringLiteral("   "));
    QSignalSpy dispatched(&form, &CustomDirectiveForm::dispatchRequested);
    CLICK_AS(QPushButton, &form, "customDispatch");
    QCOMPARE(dispatched.size(), 0);
    QCOMPARE(form.findChild<QLineEdit*>("customTitle")->text(), QStringLiteral("   "));
}

// Each value of the library directive differs from the form's default, so a value that arrives was
// really carried over. Tier, category, timing, proof, tokens and the draw setting are kept; the
// id, cooldown, mandatory flag and tags are not.
void TestCustomDirective::customisedLibraryDirectiveGoesOutAsANewOne() {
    const OrderItem library{.id = QStringLiteral("lib-7"),
                            .title = QStringLiteral("Plank"),
                            .category = QStringLiteral("Fitness"),
                            .tier = 4,
                            .durationType = DurationType::deadlineCountdown,
                            .durationMinutes = 90,
                            .cooldownHours = 12,
                            .verificationType = VerificationType::photoProof,
                            .rewardTokens = 55,
                            .penaltyTokens = 11,
                            .isMandatory = true,
                            .allowRandomDraw = false,
                            .tags = {QStringLiteral("core")},
                            .requiredEquipment = {QStringLiteral("Mat")}};
    CustomDirectiveForm form;
    form.fill(library);
    // isVisibleTo() asks whether the row would be visible if the form were shown, so this test can
    // do without showing it.
    QVERIFY(!form.actionRow()->isVisibleTo(&form));
    QVERIFY(form.deadlineRow()->isVisibleTo(&form));
    QCOMPARE(form.findChild<QLineEdit*>("customEquipment")->text(), QStringLiteral("Mat"));
    QSignalSpy dispatched(&form, &CustomDirectiveForm::dispatchRequested);
    form.dispatch();
    const OrderItem built = dispatched.at(0).at(0).value<OrderItem>();
    // The id must differ, or the customised copy would share the identity of the library entry.
    QVERIFY(built.id != library.id);
    QCOMPARE(built.tier, qint64(4));
    QCOMPARE(built.category, QStringLiteral("Fitness"));
    QCOMPARE(built.durationMinutes, qint64(90));
    QCOMPARE(built.verificationType, VerificationType::photoProof);
    QCOMPARE(built.rewardTokens, qint64(55));
    QVERIFY(!built.allowRandomDraw);
    // The cooldown of 12, the mandatory flag and the tag "core" stay behind with the library
    // entry.
    QCOMPARE(built.cooldownHours, qint64(0));
    QVERIFY(!built.isMandatory);
    QVERIFY(built.tags.isEmpty());
}

// Changing the unit reinterprets the figure and does not convert it: the default 2 minutes become
// 2 hours, and so 2 * 3,600 = 7,200 seconds are sent.
void TestCustomDirective::unitChangeKeepsTheAmount() {
    CustomDirectiveForm form;
    QTest::keyClicks(form.findChild<QLineEdit*>("customTitle"), QStringLiteral("Hold"));
    auto* unit = form.findChild<QComboBox*>("customActionUnit");
    const int hours = unit->findText(QStringLiteral("Hours"));
    unit->setCurrentIndex(hours);
    emit unit->activated(hours);
    QCOMPARE(form.findChild<QLineEdit*>("customActionAmount")->text(), QStringLiteral("2"));
    QSignalSpy dispatched(&form, &CustomDirectiveForm::dispatchRequested);
    form.dispatch();
    QCOMPARE(dispatched.at(0).at(0).value<OrderItem>().actionDurationSeconds, qint64(7200));
}

// An empty optional stands for a form that is never filled, which is a different case from one
// filled with false.
void TestCustomDirective::randomDrawSwitchShowsWhatTheCaptionSays_data() {
    QTest::addColumn<std::optional<bool>>("filledWith");
    QTest::newRow("fresh form") << std::optional<bool>();
    QTest::newRow("customised, excluded from draws") << std::optional<bool>(false);
    QTest::newRow("customised, in draws") << std::optional<bool>(true);
}

// The form fills its switch with the signals held back; the knob must still
// stand where the caption says, and a click moves both.
void TestCustomDirective::randomDrawSwitchShowsWhatTheCaptionSays() {
    QFETCH(std::optional<bool>, filledWith);
    CustomDirectiveForm form;
    auto* draws = form.findChild<Switch*>("customRandomDraw");
    // Without an animation the knob reaches its end position at once, so its place can be compared
    // right after a change.
    draws->setAnimationDuration(0);
    form.resize(480, 900);
    form.show();
    // The mouse click further down needs a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (filledWith) {
        // Filling with the opposite value first makes the second fill a real change. With true
        // alone the switch would already stand right from its default, and the check would prove
        // nothing.
        form.fill(OrderItem{.title = QStringLiteral("Kneel"), .allowRandomDraw = !*filledWith});
        form.fill(OrderItem{.title = QStringLiteral("Kneel"), .allowRandomDraw = *filledWith});
    }
    auto* caption = form.findChild<QLabel*>("customRandomDrawText");
    // The caption is taken as the reference, and the checked state, the drawn knob and the value
    // the form would send must all match it. It runs before and after the click, so it reads
    // everything afresh.
    const auto agree = [&] {
        const bool on = caption->text().startsWith(QStringLiteral("Enabled:"));
        QCOMPARE(draws->isChecked(), on);
        QCOMPARE(draws->knobPosition(), on ? 1.0 : 0.0);
        QCOMPARE(form.values().allowRandomDraw, on);
    };
    agree();
    // A fresh form takes part in random draws. This also pins the actual state, as agree() would
    // accept a form that is consistently wrong.
    QCOMPARE(draws->isChecked(), filledWith.value_or(true));
    const bool before = draws->isChecked();
    QTest::mouseClick(draws, Qt::LeftButton);
    QCOMPARE(draws->isChecked(), !before);
    agree();
}

QTEST_MAIN(TestCustomDirective)
#include "tst_custom_directive.moc"
