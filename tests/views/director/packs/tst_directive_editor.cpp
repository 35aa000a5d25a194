// The directive editor: number fields' fallbacks and bounds, unit
// conversions both ways, the defaults, the unsaved-changes test, what an edit
// keeps, and the dialog around it.

#include "order_packs_test_support.h"
#include "support/checked_widgets.h"
#include "views/director/packs/directive_editor.h"
#include "widgets/draggable_dialog.h"
#include "widgets/overlay_dialog.h"
#include "widgets/switch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <limits>

using namespace packstest;

namespace {

// The directive that the edit rows are written against: "reward= 15" is no change and
// "deadline=31" is one only because of the values set here and in directive().
OrderItem edited() {
    OrderItem item = directive(QStringLiteral("d1"), QStringLiteral("Wall sit"), 3);
    item.durationType = DurationType::actionWithDeadline;
    item.actionDurationSeconds = 300;  // 5 Minutes
    item.durationMinutes = 30;         // 30 Minutes
    return item;
}

// Looks a widget up by type and object name. A miss aborts the whole test program and names the
// widget, so callers use the result without a null check.
template <typename T>
T* child(QWidget* editor, const char* name) {
    T* widget = editor->findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// Acts as a user's pick. QComboBox emits activated only for user interaction, not for
// setCurrentIndex(), so it is emitted by hand to reach whatever listens to it. Data that is not in
// the list gives index -1, which clears the selection.
void choose(QComboBox* box, const QVariant& data) {
    const int index = box->findData(data);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Any text other than Seconds or Hours, a misspelling included, comes out as minutes.
int unitData(const QString& unit) {
    if (unit == QLatin1String("Seconds"))
        return int(CustomDirectiveValues::TimeUnit::seconds);
    if (unit == QLatin1String("Hours"))
        return int(CustomDirectiveValues::TimeUnit::hours);
    return int(CustomDirectiveValues::TimeUnit::minutes);
}

// One change a user makes, written "what=value".
void apply(DirectiveEditor* editor, const QString& change) {
    if (change.isEmpty())
        return;
    // Line edits below are filled with setText(), which emits textChanged but not textEdited.
    const QString what = change.section(QLatin1Char('='), 0, 0);
    // Takes everything after the first '=', blanks included, so "title= Wall sit " tests trimming.
    // "random=" leaves the value empty, and that branch toggles the switch without looking at it.
    const QString value = change.section(QLatin1Char('='), 1);
    if (what == QLatin1String("title"))
        child<QLineEdit>(editor, "directiveTitle")->setText(value);
    else if (what == QLatin1String("description"))
        child<QPlainTextEdit>(editor, "directiveDescription")->setPlainText(value);
    else if (what == QLatin1String("category"))
        child<QLineEdit>(editor, "directiveCategory")->setText(value);
    else if (what == QLatin1String("equipment"))
        child<QLineEdit>(editor, "directiveEquipment")->setText(value);
    else if (what == QLatin1String("tier"))
        choose(child<QComboBox>(editor, "directiveTier"), value.toInt());
    else if (what == QLatin1String("timing"))
        choose(child<QComboBox>(editor, "directiveTiming"), int(durationTypeFromName(value).value()));
    else if (what == QLatin1String("verification"))
        choose(child<QComboBox>(editor, "directiveVerification"), int(verificationTypeFromName(value).value()));
    else if (what == QLatin1String("reward"))
        child<QLineEdit>(editor, "directiveReward")->setText(value);
    else if (what == QLatin1String("penalty"))
        child<QLineEdit>(editor, "directivePenalty")->setText(value);
    else if (what == QLatin1String("action"))
        child<QLineEdit>(editor, "directiveActionAmount")->setText(value);
    else if (what == QLatin1String("actionUnit"))
        choose(child<QComboBox>(editor, "directiveActionUnit"), unitData(value));
    else if (what == QLatin1String("deadline"))
        child<QLineEdit>(editor, "directiveDeadlineAmount")->setText(value);
    else if (what == QLatin1String("deadlineUnit"))
        choose(child<QComboBox>(editor, "directiveDeadlineUnit"), unitData(value));
    else if (what == QLatin1String("random"))
        QTest::mouseClick(child<Switch>(editor, "directiveRandomDraw"), Qt::LeftButton);
    else
        qFatal("unknown change %s", qPrintable(change));
}

}  // namespace

// Qt Test runs init() and cleanup() around each data row as well as each plain test, so no edit
// carries over. A test calls make() for an editor, changes it with apply(), and reads the result
// from confirm() or hasUnsavedChanges().
class TestDirectiveEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void numberFieldsFallBackAndAreBounded_data();
    void numberFieldsFallBackAndAreBounded();
    void openingShowsDurationsInTheirLargestWholeUnit_data();
    void openingShowsDurationsInTheirLargestWholeUnit();
    void aNewDirectiveWithOnlyATitleTakesTheDefaults();
    void zeroDurationsSaveTheDefaultsAndCountAsAChange();
    void unsavedChanges_data();
    void unsavedChanges();
    void anEditKeepsItsIdCooldownAndWhatTheEditorDoesNotShow();
    void aRedrawRefillsAmountsThatDidNotRead();
    void equipmentIsSplitTrimmedAndKeptInOrder();
    void aTierOutsideTheListIsKeptUntilOneIsChosen();
    void theDialogAsksBeforeClosingAndConfirmsOnlyWithATitle();

private:
    DirectiveEditor* make(const std::optional<OrderItem>& order);
    OrderItem confirm(DirectiveEditor* editor);

    std::unique_ptr<PacksDesk> _desk;
    std::unique_ptr<DirectiveEditor> _editor;
};

void TestDirectiveEditor::init() { _desk = std::make_unique<PacksDesk>(); }

// The editor goes before the desk, so it never outlives the services and the window.
void TestDirectiveEditor::cleanup() {
    _editor.reset();
    _desk.reset();
}

// No order opens the editor for a new directive, an order opens it for an edit. The pointer stays
// owned by _editor and is valid until the next make() or cleanup().
DirectiveEditor* TestDirectiveEditor::make(const std::optional<OrderItem>& order) {
    _editor = std::make_unique<DirectiveEditor>(order);
    _editor->resize(640, 900);
    _editor->show();
    // Lets the pending show and layout events run, since the tests click on child widgets and ask
    // whether rows are visible.
    QApplication::processEvents();
    return _editor.get();
}

// Clicks the real button and returns the item carried by the signal. The spy is new for each call,
// so one editor can be confirmed repeatedly. Anything but exactly one signal aborts the program,
// so a case where nothing may be confirmed has to click the button itself.
OrderItem TestDirectiveEditor::confirm(DirectiveEditor* editor) {
    QSignalSpy spy(editor, &DirectiveEditor::confirmed);
    QTest::mouseClick(child<QPushButton>(editor, "directiveConfirm"), Qt::LeftButton);
    if (spy.size() != 1)
        qFatal("not confirmed");
    return spy.first().first().value<OrderItem>();
}

void TestDirectiveEditor::numberFieldsFallBackAndAreBounded_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("stored");
    // field: the amount or token field; stored: actionDurationSeconds,
    // durationMinutes, rewardTokens or penaltyTokens.
    QTest::newRow("action empty -> 1") << "action"
                                       << "Minutes"
                                       << "" << qint64(60);
    // The fallback of 1 is counted in the chosen unit: unreadable text under Minutes stores 1 x 60
    // = 60 s.
    QTest::newRow("action letters -> 1") << "action"
                                         << "Minutes"
                                         << "abc" << qint64(60);
    QTest::newRow("action fraction -> 1") << "action"
                                          << "Minutes"
                                          << "1.5" << qint64(60);
    // Surrounding blanks and a plus sign still read as a number: 3 x 60 = 180 s.
    QTest::newRow("action blanks and sign") << "action"
                                            << "Minutes"
                                            << " +3 " << qint64(180);
    QTest::newRow("action hours") << "action"
                                  << "Hours"
                                  << "2" << qint64(7200);
    // An action of 0 s or less would never run out: the shortest is 1 s.
    QTest::newRow("action negative seconds -> 1 s") << "action"
                                                    << "Seconds"
                                                    << "-2" << qint64(1);
    // The lower bound applies to the stored seconds and not to the amount. 0 reads as a number, so
    // it becomes 1 s and not the fallback minute of 60 s.
    QTest::newRow("action 0 minutes -> 1 s") << "action"
                                             << "Minutes"
                                             << "0" << qint64(1);
    // Deadlines are stored in minutes, so the fallback of 1 under Minutes is stored as 1.
    QTest::newRow("deadline empty -> 1") << "deadline"
                                         << "Minutes"
                                         << "" << qint64(1);
    QTest::newRow("deadline minutes") << "deadline"
                                      << "Minutes"
                                      << "45" << qint64(45);
    QTest::newRow("deadline 0 minutes -> 1") << "deadline"
                                             << "Minutes"
                                             << "0" << qint64(1);
    // Twenty digits exceed the largest qint64, which has nineteen. Such a number is capped and
    // does not fall back to 10 as letters do.
    QTest::newRow("reward too large -> largest") << "reward"
                                                 << ""
                                                 << "99999999999999999999" << std::numeric_limits<qint64>::max();
    QTest::newRow("deadline hours") << "deadline"
                                    << "Hours"
                                    << "3" << qint64(180);
    // Seconds are rounded up to whole minutes: 90 / 60 = 1.5 gives 2, 60 gives exactly 1, and 61
    // already gives 2.
    QTest::newRow("deadline 90 s -> 2 min") << "deadline"
                                            << "Seconds"
                                            << "90" << qint64(2);
    QTest::newRow("deadline 30 s -> 1 min") << "deadline"
                                            << "Seconds"
                                            << "30" << qint64(1);
    QTest::newRow("deadline 60 s -> 1 min") << "deadline"
                                            << "Seconds"
                                            << "60" << qint64(1);
    QTest::newRow("deadline 61 s -> 2 min") << "deadline"
                                            << "Seconds"
                                            << "61" << qint64(2);
    // Rounding up leaves 0 at 0, so this row needs the lower bound of one minute.
    QTest::newRow("deadline 0 s -> 1 min") << "deadline"
                                           << "Seconds"
                                           << "0" << qint64(1);
    QTest::newRow("deadline negative s -> 1 min") << "deadline"
                                                  << "Seconds"
                                                  << "-500" << qint64(1);
    // 999999 minutes are 59999940 s. One second more rounds up to 1000000, and the upper bound
    // brings that back to 999999.
    QTest::newRow("deadline huge s -> 999999") << "deadline"
                                               << "Seconds"
                                               << "59999941" << qint64(999999);
    // The token fields have fallbacks of their own, 10 for the reward and 20 for the penalty.
    QTest::newRow("reward empty -> 10") << "reward"
                                        << ""
                                        << "" << qint64(10);
    QTest::newRow("reward letters -> 10") << "reward"
                                          << ""
                                          << "ten" << qint64(10);
    QTest::newRow("reward blanks") << "reward"
                                   << ""
                                   << " 25 " << qint64(25);
    // A negative number does read, so it is raised to 0 and not replaced by the fallback.
    QTest::newRow("reward negative -> 0") << "reward"
                                          << ""
                                          << "-4" << qint64(0);
    QTest::newRow("penalty empty -> 20") << "penalty"
                                         << ""
                                         << "" << qint64(20);
    // A typed 0 is kept, unlike an empty field, which gives 20.
    QTest::newRow("penalty zero") << "penalty"
                                  << ""
                                  << "0" << qint64(0);
    QTest::newRow("penalty negative -> 0") << "penalty"
                                           << ""
                                           << "-1" << qint64(0);
    QTest::newRow("penalty") << "penalty"
                             << ""
                             << "7" << qint64(7);
}

void TestDirectiveEditor::numberFieldsFallBackAndAreBounded() {
    QFETCH(QString, field);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    QFETCH(qint64, stored);
    DirectiveEditor* editor = make(edited());
    // The unit has to be chosen before the amount is typed: choosing from a list redraws the
    // editor and refills an amount that does not read, so "abc" would be gone before it was
    // confirmed. Token fields have no unit and skip this.
    if (!unit.isEmpty())
        apply(editor, field + QStringLiteral("Unit=") + unit);
    apply(editor, field + QLatin1Char('=') + text);
    const OrderItem item = confirm(editor);
    // The last branch takes any other field name as the penalty.
    const qint64 value = field == QLatin1String("action")     ? item.actionDurationSeconds
                         : field == QLatin1String("deadline") ? item.durationMinutes
                         : field == QLatin1String("reward")   ? item.rewardTokens
                                                              : item.penaltyTokens;
    QCOMPARE(value, stored);
}

void TestDirectiveEditor::openingShowsDurationsInTheirLargestWholeUnit_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("deadline");
    // Neither value divides evenly into the next larger unit, so both stay in their own.
    QTest::newRow("90 s, 90 min") << qint64(90) << qint64(90) << "90 Seconds"
                                  << "90 Minutes";
    // 7200 / 3600 and 120 / 60 both come to 2 without a remainder.
    QTest::newRow("7200 s, 120 min") << qint64(7200) << qint64(120) << "2 Hours"
                                     << "2 Hours";
    // Zero is replaced by the defaults. The default action shows as 120 Seconds, although a stored
    // 120 s shows as 2 Minutes in the next row, so the default brings its unit with it.
    QTest::newRow("0 s, 0 min") << qint64(0) << qint64(0) << "120 Seconds"
                                << "15 Minutes";
    QTest::newRow("120 s, 59 min") << qint64(120) << qint64(59) << "2 Minutes"
                                   << "59 Minutes";
    // 5400 s are one and a half hours, so the largest unit that divides them is the minute: 5400 /
    // 60 = 90.
    QTest::newRow("5400 s, 61 min") << qint64(5400) << qint64(61) << "90 Minutes"
                                    << "61 Minutes";
    // One second past the hour leaves only seconds. A negative deadline takes the default just as
    // zero does.
    QTest::newRow("3601 s, -3 min") << qint64(3601) << qint64(-3) << "3601 Seconds"
                                    << "15 Minutes";
}

void TestDirectiveEditor::openingShowsDurationsInTheirLargestWholeUnit() {
    QFETCH(qint64, seconds);
    QFETCH(qint64, minutes);
    QFETCH(QString, action);
    QFETCH(QString, deadline);
    OrderItem item = edited();
    item.actionDurationSeconds = seconds;
    item.durationMinutes = minutes;
    DirectiveEditor* editor = make(item);
    // Amount and unit are compared as one text, so a right number beside a wrong unit fails too.
    QCOMPARE(child<QLineEdit>(editor, "directiveActionAmount")->text() + QLatin1Char(' ') +
                 child<QComboBox>(editor, "directiveActionUnit")->currentText(),
             action);
    QCOMPARE(child<QLineEdit>(editor, "directiveDeadlineAmount")->text() + QLatin1Char(' ') +
                 child<QComboBox>(editor, "directiveDeadlineUnit")->currentText(),
             deadline);
}

void TestDirectiveEditor::aNewDirectiveWithOnlyATitleTakesTheDefaults() {
    DirectiveEditor* editor = make(std::nullopt);
    QCOMPARE(child<QPushButton>(editor, "directiveConfirm")->text(), QStringLiteral("Add Directive"));
    // Children of a window that is not shown are never visible, so these two checks mean something
    // only because make() shows the editor.
    QVERIFY(!editor->actionRow()->isVisible());
    QVERIFY(!editor->deadlineRow()->isVisible());
    QVERIFY(!editor->hasUnsavedChanges());
    // Typed key by key, with blanks at both ends that the saved title must not have.
    QTest::keyClicks(child<QLineEdit>(editor, "directiveTitle"), QStringLiteral("  Posture check "));
    const OrderItem item = confirm(editor);
    QCOMPARE(item.title, QStringLiteral("Posture check"));
    QCOMPARE(item.tier, qint64(1));
    QCOMPARE(item.durationType, DurationType::instant);
    // Both durations get their defaults even though the timing is instant and their rows are
    // hidden.
    QCOMPARE(item.actionDurationSeconds, qint64(120));
    QCOMPARE(item.durationMinutes, qint64(15));
    QCOMPARE(item.cooldownHours, qint64(0));
    QCOMPARE(item.verificationType, VerificationType::honorCheck);
    QCOMPARE(item.rewardTokens, qint64(10));
    QCOMPARE(item.penaltyTokens, qint64(20));
    QCOMPARE(item.category, QStringLiteral("General"));
    QVERIFY(item.allowRandomDraw);
    QVERIFY(item.requiredEquipment.isEmpty());
    QVERIFY(!item.isMandatory);
    // fromString() gives a null id for text that is not a UUID, so the new directive must have
    // been given a real one.
    QVERIFY(!QUuid::fromString(item.id).isNull());
}

void TestDirectiveEditor::zeroDurationsSaveTheDefaultsAndCountAsAChange() {
    OrderItem item = edited();
    item.durationType = DurationType::instant;
    // The editor opens with 120 s and 15 min in place of the zeros, and instant timing does not
    // exempt them from the comparison.
    item.actionDurationSeconds = 0;
    item.durationMinutes = 0;
    DirectiveEditor* editor = make(item);
    // Nothing typed, yet what would be saved differs from the directive.
    QVERIFY(editor->hasUnsavedChanges());
    const OrderItem saved = confirm(editor);
    QCOMPARE(saved.actionDurationSeconds, qint64(120));
    QCOMPARE(saved.durationMinutes, qint64(15));
}

void TestDirectiveEditor::unsavedChanges_data() {
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("new, untouched") << true << QStringList{} << false;
    QTest::newRow("new, title") << true << QStringList{"title=A"} << true;
    // The title is compared after trimming, so blanks alone count as nothing entered.
    QTest::newRow("new, blank title") << true << QStringList{"title=   "} << false;
    QTest::newRow("new, description") << true << QStringList{"description=x"} << true;
    QTest::newRow("new, equipment") << true << QStringList{"equipment=Rope"} << true;
    // General is what a new directive gets anyway, and an emptied category counts as the same.
    QTest::newRow("new, category General") << true << QStringList{"category= General "} << false;
    QTest::newRow("new, category empty") << true << QStringList{"category="} << false;
    QTest::newRow("new, category Focus") << true << QStringList{"category=Focus"} << true;
    // Picking a tier, timing, reward or random draw without entering any text does not make a new
    // directive worth asking about.
    QTest::newRow("new, figures only") << true << QStringList{"tier=4", "timing=actionTimer", "reward=99", "random="}
                                       << false;
    // For an edit the measure is the item that would be saved: a field typed differently but
    // stored the same is no change.
    QTest::newRow("edit, untouched") << false << QStringList{} << false;
    QTest::newRow("edit, title with blanks") << false << QStringList{"title= Wall sit "} << false;
    QTest::newRow("edit, equipment re-spaced") << false << QStringList{"equipment= Mat "} << false;
    QTest::newRow("edit, reward same number") << false << QStringList{"reward= 15"} << false;
    // 300 s are the 5 minutes already stored, so only the way of writing them differs.
    QTest::newRow("edit, 5 min as 300 s") << false << QStringList{"actionUnit=Seconds", "action=300"} << false;
    QTest::newRow("edit, 30 min as 1800 s") << false << QStringList{"deadlineUnit=Seconds", "deadline=1800"} << false;
    QTest::newRow("edit, title") << false << QStringList{"title=Wall squat"} << true;
    QTest::newRow("edit, category") << false << QStringList{"category=Focus"} << true;
    QTest::newRow("edit, tier") << false << QStringList{"tier=5"} << true;
    QTest::newRow("edit, timing") << false << QStringList{"timing=dailyWindow"} << true;
    QTest::newRow("edit, verification") << false << QStringList{"verification=photoProof"} << true;
    QTest::newRow("edit, penalty") << false << QStringList{"penalty=6"} << true;
    // The amount stays 5 while the unit changes, so 300 s would become 5 x 3600 = 18000 s.
    QTest::newRow("edit, unit keeps the amount") << false << QStringList{"actionUnit=Hours"} << true;
    QTest::newRow("edit, deadline") << false << QStringList{"deadline=31"} << true;
    QTest::newRow("edit, random draw") << false << QStringList{"random="} << true;
    // The second click restores the switch, so the comparison goes by its state and not by whether
    // it was touched.
    QTest::newRow("edit, random draw twice") << false << QStringList{"random=", "random="} << false;
}

void TestDirectiveEditor::unsavedChanges() {
    QFETCH(bool, isNew);
    QFETCH(QStringList, changes);
    QFETCH(bool, unsaved);
    // The explicit optional gives both branches a common type, which nullopt and a plain OrderItem
    // lack.
    DirectiveEditor* editor = make(isNew ? std::nullopt : std::optional<OrderItem>(edited()));
    for (const QString& change : changes)
        apply(editor, change);
    QCOMPARE(editor->hasUnsavedChanges(), unsaved);
}

void TestDirectiveEditor::anEditKeepsItsIdCooldownAndWhatTheEditorDoesNotShow() {
    DirectiveEditor* editor = make(edited());
    QCOMPARE(child<QPushButton>(editor, "directiveConfirm")->text(), QStringLiteral("Update Directive"));
    apply(editor, QStringLiteral("title=Wall squat"));
    apply(editor, QStringLiteral("actionUnit=Hours"));  // 5 minutes become 5 hours
    const OrderItem saved = confirm(editor);
    QCOMPARE(saved.id, QStringLiteral("d1"));
    QCOMPARE(saved.title, QStringLiteral("Wall squat"));
    QCOMPARE(saved.actionDurationSeconds, qint64(5 * 3600));
    // A new directive gets a cooldown of 0 and is not mandatory, so 6 and true can only come from
    // the directive that was opened.
    QCOMPARE(saved.cooldownHours, qint64(6));
    QVERIFY(saved.isMandatory);
    QCOMPARE(saved.tags, QStringList{QStringLiteral("core")});
    QCOMPARE(saved.requiredEquipment, QStringList{QStringLiteral("Mat")});
    QCOMPARE(saved.verificationType, VerificationType::noteProof);
}

void TestDirectiveEditor::aRedrawRefillsAmountsThatDidNotRead() {
    DirectiveEditor* editor = make(edited());
    auto* action = child<QLineEdit>(editor, "directiveActionAmount");
    auto* reward = child<QLineEdit>(editor, "directiveReward");
    // Selects the old amount, so that the typed word replaces it and is not added to it.
    QTest::keyClick(action, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(action, QStringLiteral("soon"));
    reward->clear();
    // The field takes letters and keeps them while typing; only the redraw below puts a number
    // there.
    QCOMPARE(action->text(), QStringLiteral("soon"));
    apply(editor, QStringLiteral("verification=photoProof"));  // any list redraws
    QCOMPARE(action->text(), QStringLiteral("1"));
    QCOMPARE(reward->text(), QString());  // token fields keep their text
    // Hidden amounts are saved whatever the timing model.
    apply(editor, QStringLiteral("timing=instant"));
    QVERIFY(!editor->actionRow()->isVisible());
    const OrderItem saved = confirm(editor);
    // The refilled 1 still counts in Minutes, hence 60 s. The reward was left empty and gets its
    // 10 only on saving.
    QCOMPARE(saved.actionDurationSeconds, qint64(60));
    QCOMPARE(saved.rewardTokens, qint64(10));
    QCOMPARE(saved.durationType, DurationType::instant);
}

void TestDirectiveEditor::equipmentIsSplitTrimmedAndKeptInOrder() {
    DirectiveEditor* editor = make(std::nullopt);
    // A title is needed first, since confirm() aborts when the button confirms nothing.
    apply(editor, QStringLiteral("title=Tie up"));
    // The text is split at the commas, each piece is trimmed and empty pieces are dropped. Rope
    // and rope both stay, as they differ in case.
    apply(editor, QStringLiteral("equipment= Rope , , Blindfold,,rope ,"));
    QCOMPARE(confirm(editor).requiredEquipment,
             (QStringList{QStringLiteral("Rope"), QStringLiteral("Blindfold"), QStringLiteral("rope")}));
}

void TestDirectiveEditor::aTierOutsideTheListIsKeptUntilOneIsChosen() {
    OrderItem item = edited();
    item.tier = 7;
    DirectiveEditor* editor = make(item);
    QCOMPARE(child<QComboBox>(editor, "directiveTier")->currentIndex(), -1);
    // Having nothing selected must not overwrite the tier, so 7 is saved as it came. Confirming
    // leaves the editor usable, and the same one then saves the chosen 3.
    QCOMPARE(confirm(editor).tier, qint64(7));
    apply(editor, QStringLiteral("tier=3"));
    QCOMPARE(confirm(editor).tier, qint64(3));
}

void TestDirectiveEditor::theDialogAsksBeforeClosingAndConfirmsOnlyWithATitle() {
    QWidget* window = _desk->stack.get();
    // Stays empty until the callback runs, which tells a confirmation from none. The callback
    // holds a reference to it, so it has to outlive the dialog.
    std::optional<OrderItem> received;
    DraggableDialog* dialog =
        DirectiveEditor::open(window, std::nullopt, [&received](const OrderItem& item) { received = item; });
    QApplication::processEvents();
    QCOMPARE(dialog->title(), QStringLiteral("New Directive"));
    QCOMPARE(dialog->requestedWidth(), 640);
    auto* editor = qobject_cast<DirectiveEditor*>(dialog->content());
    QVERIFY(editor);

    // A blank title: the button does nothing and the dialog stays.
    apply(editor, QStringLiteral("title=   "));
    // Clicked directly because confirm() would abort the program when no signal comes.
    QTest::mouseClick(child<QPushButton>(editor, "directiveConfirm"), Qt::LeftButton);
    QVERIFY(dialog->isOpen());
    QVERIFY(!received);
    QVERIFY(noticeText(window).isEmpty());

    apply(editor, QStringLiteral("title=Kneel"));
    // The title now counts as an unsaved change, so the attempt raises the question and leaves the
    // dialog open.
    dialog->attemptClose();
    OverlayDialog* question = dialog->unsavedChangesQuestion();
    QVERIFY(question);
    CLICK_AS(QPushButton, question, QStringLiteral("unsavedKeepEditing"));
    // Retried while events are processed, so the question need not be gone the moment the button
    // is clicked.
    QTRY_VERIFY(!dialog->unsavedChangesQuestion());
    QVERIFY(dialog->isOpen());

    QTest::mouseClick(child<QPushButton>(editor, "directiveConfirm"), Qt::LeftButton);
    QVERIFY(received);
    QCOMPARE(received->title, QStringLiteral("Kneel"));
    // Confirming closes the dialog, although an entered title would hold up an ordinary close.
    QTRY_VERIFY(!topPanel(window));

    // Untouched, a close attempt closes at once.
    DraggableDialog* second = DirectiveEditor::open(window, edited(), {});
    QApplication::processEvents();
    QCOMPARE(second->title(), QStringLiteral("Edit Directive"));
    // This closes unasked because edited() has durations above zero. With a zero the defaults
    // would be filled in and count as a change.
    second->attemptClose();
    QVERIFY(!second->unsavedChangesQuestion());
    QTRY_VERIFY(!topPanel(window));
}

QTEST_MAIN(TestDirectiveEditor)
#include "tst_directive_editor.moc"
