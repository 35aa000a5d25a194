// The reward studio and the reward editor on real services: the editor's
// number field and fallbacks, its unsaved-changes test, the page's own test,
// reordering by the handle, the three-button leave guard, and a save that
// keeps what the page does not show and brings back a pack removed meanwhile.

#include "reward_packs_test_support.h"
#include "support/screen_fixture.h"
#include "views/director/rewards/reward_editor.h"
#include "views/director/rewards/reward_editor_values.h"
#include "views/director/rewards/reward_row.h"
#include "views/director/rewards/reward_studio_view.h"
#include "widgets/draggable_dialog.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_stack.h"
#include "widgets/switch.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

using namespace rewardtest;

// Pushes a RewardStudioView over an empty root page, so a stack depth of 2 means the studio is
// open and 1 that it has left. Three layers are kept apart: the editor dialog's fields, the
// studio's list of rewards, and the pack stored in the engine. Submitting the editor changes the
// second, and only a save changes the third.
class TestRewardStudio : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void costAndCategoryFallbacks_data();
    void costAndCategoryFallbacks();
    void editorUnsavedChanges_data();
    void editorUnsavedChanges();
    void editorAddsAndUpdatesThroughItsButton();
    void editorClosingAsksOnlyWithChanges();
    void pageUnsavedChanges();
    void reorderByTheHandle_data();
    void reorderByTheHandle();
    void leaveGuard_data();
    void leaveGuard();
    void saveKeepsWhatThePageDoesNotShow();
    void aPackRemovedMeanwhileIsSavedAgain();
    void newPackSavesWithDefaults();

private:
    QWidget* window() const { return _stack.get(); }
    RewardStudioView* open(const std::optional<RewardPack>& pack);
    RewardEditor* editorOf(DraggableDialog* dialog) const { return qobject_cast<RewardEditor*>(dialog->content()); }
    QStringList titles(const RewardStudioView* studio) const;

    // Stands before the stack so that the stack, with the pages using the services, is destroyed
    // first.
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    std::unique_ptr<PageStack> _stack;
    // The pack as init stored it. Tests change copies of it, so it stays the reference for what
    // was there before.
    RewardPack _pack;
};

// Four rewards, "A" to "D", costing 10 to 40; only "B" is claimed without approval, which the
// editor tests use as index 1. Packs already in the engine are left there, so this one is the
// last, not the only one.
void TestRewardStudio::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _pack = pack(QStringLiteral("pack-1"), QStringLiteral("Passes"),
                 {reward(QStringLiteral("A"), 10), reward(QStringLiteral("B"), 20, false),
                  reward(QStringLiteral("C"), 30), reward(QStringLiteral("D"), 40)});
    _services->engine()->addRewardPack(_pack);
    _stack = std::make_unique<PageStack>();
    _stack->setRootPage(new QWidget);
    ScreenFixture::showAt(_stack.get(), 700, 1200);
}

// Widgets first: the pages were given a pointer to the services, which the fixture started.
void TestRewardStudio::cleanup() {
    _stack.reset();
    _fixture.reset();
}

// Without a pack the studio starts a new one; with one it edits that pack. Events are processed so
// that its widgets are laid out before a test clicks or measures them.
RewardStudioView* TestRewardStudio::open(const std::optional<RewardPack>& pack) {
    RewardStudioView* studio = RewardStudioView::push(_stack->rootPage(), _services, pack);
    QApplication::processEvents();
    return studio;
}

QStringList TestRewardStudio::titles(const RewardStudioView* studio) const {
    QStringList out;
    for (const RewardItem& item : studio->rewards())
        out.append(item.title);
    return out;
}

// Cost and category are read by separate rules, so each row tests one of each. A text that is no
// whole number gives 50, a negative number 0, and one too big for 64 bits the largest that fits.
// The category is trimmed, and "Privilege" stands in for a blank one.
void TestRewardStudio::costAndCategoryFallbacks_data() {
    QTest::addColumn<QString>("costText");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<QString>("categoryText");
    QTest::addColumn<QString>("category");
    QTest::newRow("typed") << "25" << qint64(25) << "Break"
                           << "Break";
    QTest::newRow("blanks around") << "  25 " << qint64(25) << "  Break  "
                                   << "Break";
    QTest::newRow("plus sign") << "+7" << qint64(7) << "Treat"
                               << "Treat";
    // Zero is a price of its own and does not fall back to 50.
    QTest::newRow("zero") << "0" << qint64(0) << ""
                          << "Privilege";
    QTest::newRow("letters") << "abc" << qint64(50) << "   "
                             << "Privilege";
    QTest::newRow("empty") << "" << qint64(50) << "x"
                           << "x";
    // The whole text has to be a number: the leading 12 is not picked out.
    QTest::newRow("trailing letters") << "12abc" << qint64(50) << "x"
                                      << "x";
    QTest::newRow("fraction") << "2.5" << qint64(50) << "x"
                              << "x";
    // A negative price would raise the balance on redeeming.
    QTest::newRow("negative") << "-10" << qint64(0) << "x"
                              << "x";
    // More than 32 bits can hold, so a narrower integer on the way would change it.
    QTest::newRow("large") << "9000000000" << qint64(9'000'000'000) << "x"
                           << "x";
    // Twenty digits, above the limit of 9223372036854775807: the price is held at the limit
    // instead of falling back to 50 as letters do.
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << std::numeric_limits<qint64>::max() << "x"
                                    << "x";
}

void TestRewardStudio::costAndCategoryFallbacks() {
    QFETCH(QString, costText);
    QFETCH(qint64, cost);
    QFETCH(QString, categoryText);
    QFETCH(QString, category);
    RewardStudioView* studio = open(std::nullopt);
    DraggableDialog* dialog = studio->showAddEditRewardDialog();
    RewardEditor* editor = editorOf(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("New Privilege / Reward"));
    QCOMPARE(dialog->requestedWidth(), 600);
    editor->findChild<QLineEdit*>("rewardEditorTitle")->setText(QStringLiteral("  Rest  "));
    editor->findChild<QLineEdit*>("rewardEditorCost")->setText(costText);
    editor->findChild<QLineEdit*>("rewardEditorCategory")->setText(categoryText);
    click(editor, "rewardEditorSubmit");
    QTRY_VERIFY(!topPanel(window()));
    QCOMPARE(studio->rewards().size(), 1);
    const RewardItem made = studio->rewards().first();
    QCOMPARE(made.title, QStringLiteral("Rest"));
    QCOMPARE(made.cost, cost);
    QCOMPARE(made.category, category);
    QVERIFY(!made.requiresDirectorApproval);
    QVERIFY(made.isEnabled);
    // A new reward gets an id of its own; fromString gives a null QUuid for text that is not one.
    QVERIFY(!QUuid::fromString(made.id).isNull());
    // The same text goes through the reading function directly, so a difference between it and the
    // editor would show.
    QCOMPARE(RewardEditorValues::readCost(costText), cost);
}

// Each row changes at most one field. Values are compared as they would be stored, so blanks
// around a text or another spelling of the same number are no change. The switches count for an
// existing reward, but on an otherwise untouched new one they do not.
void TestRewardStudio::editorUnsavedChanges_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("changed");
    QTest::newRow("new untouched") << false << QString() << QString() << false;
    QTest::newRow("new title") << false << "rewardEditorTitle"
                               << "x" << true;
    QTest::newRow("new blank title") << false << "rewardEditorTitle"
                                     << "   " << false;
    QTest::newRow("new description") << false << "rewardEditorDescription"
                                     << "x" << true;
    QTest::newRow("new category default") << false << "rewardEditorCategory"
                                          << " Privilege " << false;
    // An emptied category would be stored as "Privilege", the value a new reward starts with.
    QTest::newRow("new category emptied") << false << "rewardEditorCategory"
                                          << "" << false;
    QTest::newRow("new category") << false << "rewardEditorCategory"
                                  << "Break" << true;
    QTest::newRow("new cost default") << false << "rewardEditorCost"
                                      << " 50 " << false;
    QTest::newRow("new cost") << false << "rewardEditorCost"
                              << "51" << true;
    QTest::newRow("new approval switch") << false << "rewardEditorApproval" << QString() << false;
    QTest::newRow("new shop switch") << false << "rewardEditorEnabled" << QString() << false;
    QTest::newRow("existing untouched") << true << QString() << QString() << false;
    QTest::newRow("existing title blanks") << true << "rewardEditorTitle"
                                           << " B " << false;
    QTest::newRow("existing title") << true << "rewardEditorTitle"
                                    << "Bee" << true;
    // " +20" reads as 20, the cost "B" already has.
    QTest::newRow("existing cost same number") << true << "rewardEditorCost"
                                               << " +20" << false;
    QTest::newRow("existing cost") << true << "rewardEditorCost"
                                   << "21" << true;
    QTest::newRow("existing category") << true << "rewardEditorCategory"
                                       << "Other" << true;
    QTest::newRow("existing approval switch") << true << "rewardEditorApproval" << QString() << true;
    QTest::newRow("existing shop switch") << true << "rewardEditorEnabled" << QString() << true;
}

void TestRewardStudio::editorUnsavedChanges() {
    QFETCH(bool, existing);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, changed);
    RewardStudioView* studio = open(_pack);
    // Index 1 is "B", with a cost of 20 and no approval needed; without an index the editor starts
    // a new reward.
    DraggableDialog* dialog = studio->showAddEditRewardDialog(existing ? std::optional<int>(1) : std::nullopt);
    RewardEditor* editor = editorOf(dialog);
    if (!field.isEmpty()) {
        QWidget* widget = editor->findChild<QWidget*>(field);
        QVERIFY(widget);
        // Text goes into the two kinds of text field; what remains is a switch, which has no value
        // in the table and is flipped by a click.
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->setText(value);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
            text->setPlainText(value);
        else
            click(editor, field.toLatin1().constData());
    }
    QCOMPARE(editor->hasUnsavedChanges(), changed);
}

// Follows an edit, an addition and a removal through the studio's list and rows, and checks at the
// end that the engine still has the pack as it was.
void TestRewardStudio::editorAddsAndUpdatesThroughItsButton() {
    RewardStudioView* studio = open(_pack);
    DraggableDialog* dialog = studio->showAddEditRewardDialog(1);
    QCOMPARE(dialog->title(), QStringLiteral("Edit Privilege / Reward"));
    RewardEditor* editor = editorOf(dialog);
    auto* submit = editor->findChild<QPushButton*>("rewardEditorSubmit");
    QCOMPARE(submit->text(), QStringLiteral("Update Reward"));
    QCOMPARE(editor->findChild<QLineEdit*>("rewardEditorCost")->text(), QStringLiteral("20"));
    QCOMPARE(editor->findChild<QLabel*>("rewardEditorApprovalHint")->text(),
             QStringLiteral("Instant unlock: tokens deducted immediately upon claim."));
    // "B" starts as instant and shown in the shop, so each click turns its switch to the opposite
    // and the hint must follow at once.
    click(editor, "rewardEditorApproval");
    QCOMPARE(editor->findChild<QLabel*>("rewardEditorApprovalHint")->text(),
             QStringLiteral("Player must request permission before redeeming."));
    click(editor, "rewardEditorEnabled");
    QCOMPARE(editor->findChild<QLabel*>("rewardEditorEnabledHint")->text(), QStringLiteral("Hidden from shop."));

    // A blank title: the button does nothing, without a word.
    editor->findChild<QLineEdit*>("rewardEditorTitle")->setText(QStringLiteral("   "));
    QTest::mouseClick(submit, Qt::LeftButton);
    QCOMPARE(topPanel(window()), dialog);
    QCOMPARE(noticeText(window()), QString());

    editor->findChild<QLineEdit*>("rewardEditorTitle")->setText(QStringLiteral("Bee"));
    QTest::mouseClick(submit, Qt::LeftButton);
    QTRY_VERIFY(!topPanel(window()));
    const RewardItem updated = studio->rewards().at(1);
    // An update keeps the id, so the reward stays the same one under its new title.
    QCOMPARE(updated.id, _pack.rewards.at(1).id);
    QCOMPARE(updated.title, QStringLiteral("Bee"));
    QVERIFY(updated.requiresDirectorApproval);
    QVERIFY(!updated.isEnabled);
    QCOMPARE(studio->rows().at(1)->findChild<QLabel*>("rewardRowDetail")->text(),
             QStringLiteral("Break • 20 Tokens • Needs Approval"));
    QCOMPARE(studio->rows().at(1)->findChild<QLabel*>("rewardRowTitle")->text(), QStringLiteral("Bee"));

    // Add appends a new row; delete removes at once, without a question.
    DraggableDialog* adding = studio->showAddEditRewardDialog();
    QCOMPARE(editorOf(adding)->findChild<QPushButton*>("rewardEditorSubmit")->text(), QStringLiteral("Add Reward"));
    editorOf(adding)->findChild<QLineEdit*>("rewardEditorTitle")->setText(QStringLiteral("E"));
    click(editorOf(adding), "rewardEditorSubmit");
    QTRY_VERIFY(!topPanel(window()));
    QCOMPARE(titles(studio), (QStringList{"A", "Bee", "C", "D", "E"}));
    QCOMPARE(studio->findChild<QLabel*>("rewardStudioCount")->text(), QStringLiteral("PRIVILEGES & REWARDS (5)"));
    click(studio->rows().at(0), "rewardRowDelete");
    QVERIFY(!topPanel(window()));
    QCOMPARE(titles(studio), (QStringList{"Bee", "C", "D", "E"}));
    // Nothing is stored until the save.
    QCOMPARE(installed(_services, _pack.id)->rewards, _pack.rewards);
}

void TestRewardStudio::editorClosingAsksOnlyWithChanges() {
    RewardStudioView* studio = open(std::nullopt);
    DraggableDialog* dialog = studio->showAddEditRewardDialog();
    dialog->attemptClose();
    QTRY_VERIFY(!topPanel(window()));

    dialog = studio->showAddEditRewardDialog();
    editorOf(dialog)->findChild<QLineEdit*>("rewardEditorTitle")->setText(QStringLiteral("Nap"));
    dialog->attemptClose();
    // With changes, attemptClose leaves the dialog open and puts a question over it, so topPanel
    // does not give the dialog again until the question is answered.
    OverlayDialog* question = dialog->unsavedChangesQuestion();
    QVERIFY(question);
    QCOMPARE(question->title(), QStringLiteral("Unsaved Changes"));
    click(question, "unsavedKeepEditing");
    QTRY_COMPARE(topPanel(window()), dialog);
    // The first answer is not remembered: closing again asks again.
    dialog->attemptClose();
    click(dialog->unsavedChangesQuestion(), "unsavedCloseWithoutSaving");
    QTRY_VERIFY(!topPanel(window()));
    // Neither the untouched nor the discarded editor left a reward.
    QVERIFY(studio->rewards().isEmpty());
}

// For a new pack a changed author alone is no change; for an existing one it is. Texts are
// compared without the blanks around them, and the rewards with their order, against the state the
// page started from, so undoing a change clears it again.
void TestRewardStudio::pageUnsavedChanges() {
    RewardStudioView* fresh = open(std::nullopt);
    QCOMPARE(fresh->findChild<QLineEdit*>("rewardStudioAuthor")->text(), QStringLiteral("Director"));
    QVERIFY(fresh->findChild<QWidget*>("rewardStudioEmpty")->isVisible());
    fresh->findChild<QLineEdit*>("rewardStudioAuthor")->setText(QStringLiteral("Someone"));
    QVERIFY(!fresh->hasUnsavedChanges());
    fresh->findChild<QPlainTextEdit*>("rewardStudioDescription")->setPlainText(QStringLiteral("x"));
    QVERIFY(fresh->hasUnsavedChanges());
    fresh->findChild<QPlainTextEdit*>("rewardStudioDescription")->setPlainText(QStringLiteral("  "));
    QVERIFY(!fresh->hasUnsavedChanges());
    // Only the author changed: back leaves without a question.
    QVERIFY(_stack->back());
    QTRY_COMPARE(_stack->depth(), 1);

    RewardStudioView* studio = open(_pack);
    QVERIFY(!studio->hasUnsavedChanges());
    studio->findChild<QLineEdit*>("rewardStudioAuthor")->setText(QStringLiteral(" Mira "));
    QVERIFY(!studio->hasUnsavedChanges());
    studio->findChild<QLineEdit*>("rewardStudioAuthor")->setText(QStringLiteral("Other"));
    QVERIFY(studio->hasUnsavedChanges());
    studio->findChild<QLineEdit*>("rewardStudioAuthor")->setText(QStringLiteral("Mira"));
    // Down and back up to its place: no change; moved: a change.
    studio->moveReward(0, 3);
    QVERIFY(studio->hasUnsavedChanges());
    studio->moveReward(2, 0);
    QCOMPARE(titles(studio), (QStringList{"A", "B", "C", "D"}));
    QVERIFY(!studio->hasUnsavedChanges());
    studio->removeReward(3);
    QVERIFY(studio->hasUnsavedChanges());
}

// `to` names the gap above the row with that index, counted before the dragged row is taken out; 4
// is the gap below the last row. Dragging "A" from 0 to gap 2 thus puts it at index 1, between "B"
// and "C".
void TestRewardStudio::reorderByTheHandle_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("down one") << 0 << 2 << QStringList{"B", "A", "C", "D"};
    QTest::newRow("down to the end") << 1 << 4 << QStringList{"A", "C", "D", "B"};
    QTest::newRow("up to the top") << 3 << 0 << QStringList{"D", "A", "B", "C"};
    QTest::newRow("up one") << 2 << 1 << QStringList{"A", "C", "B", "D"};
    // Row 2 has gap 2 above and gap 3 below it; a drop in either leaves the order as it was.
    QTest::newRow("onto itself") << 2 << 2 << QStringList{"A", "B", "C", "D"};
    QTest::newRow("just below itself") << 2 << 3 << QStringList{"A", "B", "C", "D"};
}

// Performs the drag by hand: press on the handle, one move, release. All three events go to the
// handle, as Qt sends them to the widget that took the press, even when the pointer has left it.
void TestRewardStudio::reorderByTheHandle() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, order);
    RewardStudioView* studio = open(_pack);
    QApplication::processEvents();
    const QList<RewardRow*> rows = studio->rows();
    QLabel* handle = rows.at(from)->handle();
    QWidget* box = rows.first()->parentWidget();
    // The pointer drops just above the row at `to`, or below the last row.
    const int y = to < rows.size() ? rows.at(to)->geometry().top() + 2 : rows.last()->geometry().bottom() + 4;
    const QPointF start(handle->width() / 2.0, handle->height() / 2.0);
    // Event positions are relative to the handle, so the drop point is mapped from the rows'
    // parent; when dragging up to a higher row its y is negative.
    const QPointF drop = QPointF(handle->mapFrom(box, QPoint(10, y)));
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // A move is caused by no button; the one held down is given in the separate buttons argument.
    QMouseEvent move(QEvent::MouseMove, drop, handle->mapToGlobal(drop), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QVERIFY(studio->findChild<QWidget*>("rewardStudioDropIndicator")->isVisible());
    QMouseEvent release(QEvent::MouseButtonRelease, drop, handle->mapToGlobal(drop), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    QVERIFY(!studio->findChild<QWidget*>("rewardStudioDropIndicator")->isVisible());
    QCOMPARE(titles(studio), order);
    // The rows show the new order; they were kept, not made again.
    QCOMPARE(studio->rows(), rows);
    // With the widgets kept in place, each one has to take over the title now at its position.
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(rows.at(i)->findChild<QLabel*>("rewardRowTitle")->text(), order.at(i));

    // A press elsewhere on the row starts no drag.
    QMouseEvent other(QEvent::MouseButtonPress, QPointF(5, 5), rows.at(0)->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rows.at(0)->findChild<QLabel*>("rewardRowTitle"), &other);
    QCOMPARE(titles(studio), order);
}

// Each row answers the question in its own way. `leaves` tells whether the page goes and `stored`
// whether the engine gets the new title; the two differ when leaving without saving.
void TestRewardStudio::leaveGuard_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("notice");
    QTest::newRow("cancel") << "rewardLeaveCancel"
                            << "Renamed" << false << false << QString();
    QTest::newRow("dismissed") << QString() << "Renamed" << false << false << QString();
    QTest::newRow("exit without saving") << "rewardLeaveExit"
                                         << "Renamed" << true << false << QString();
    QTest::newRow("save") << "rewardLeaveSave"
                          << "Renamed" << true << true << "Reward Pack \"Renamed\" saved successfully!";
    // Choosing to save with a blank title does neither: the save is refused with a notice and the
    // page stays open.
    QTest::newRow("save with a blank title") << "rewardLeaveSave"
                                             << "   " << false << false << "Please enter a Reward Pack title.";
}

void TestRewardStudio::leaveGuard() {
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(bool, leaves);
    QFETCH(bool, stored);
    QFETCH(QString, notice);
    RewardStudioView* studio = open(_pack);
    studio->findChild<QLineEdit*>("rewardStudioTitle")->setText(title);
    click(studio, "pageBack");
    // The page must not go before the question is answered.
    QCOMPARE(_stack->topPage(), studio);
    OverlayDialog* question = studio->leaveQuestion();
    QVERIFY(question);
    QCOMPARE(question->title(), QStringLiteral("Unsaved Changes"));
    QCOMPARE(question->text(), RewardStudioView::kLeaveText);
    QStringList buttons;
    for (QPushButton* button : question->buttons())
        buttons.append(button->accessibleName().isEmpty() ? button->text() : button->accessibleName());
    QCOMPARE(buttons.size(), 3);
    if (answer.isEmpty())
        question->attemptClose();
    else
        click(question, answer.toLatin1().constData());
    QTRY_VERIFY(!topPanel(window()));
    QTRY_COMPARE(_stack->depth(), leaves ? 1 : 2);
    QCOMPARE(installed(_services, _pack.id)->title, stored ? QStringLiteral("Renamed") : QStringLiteral("Passes"));
    QCOMPARE(noticeText(window()), notice);
}

// The version, tags, creation time and enabled state are not edited here, so the save has to carry
// them over from the pack it opened. Each is set to something a new pack would not have, and a
// loss would show as a default.
void TestRewardStudio::saveKeepsWhatThePageDoesNotShow() {
    RewardPack fromFile = _pack;
    fromFile.version = QStringLiteral("2.3.1");
    fromFile.tags = {QStringLiteral("imported"), QStringLiteral("evening")};
    fromFile.createdAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7));
    fromFile.isEnabled = false;
    _services->engine()->updateRewardPack(fromFile);
    RewardStudioView* studio = open(fromFile);
    studio->findChild<QLineEdit*>("rewardStudioTitle")->setText(QStringLiteral("  New Name "));
    studio->findChild<QLineEdit*>("rewardStudioAuthor")->setText(QStringLiteral("   "));
    // Moves "D" to the front; its id is checked below to prove that the whole reward moved, not
    // only its title.
    studio->moveReward(3, 0);
    // An hour passes before the save, and createdAt must still be the old date.
    _fixture->clock.advanceSeconds(3600);
    click(studio, "rewardStudioSave");
    QTRY_COMPARE(_stack->depth(), 1);
    QCOMPARE(noticeText(window()), QStringLiteral("Reward Pack \"New Name\" saved successfully!"));

    const RewardPack saved = *installed(_services, _pack.id);
    QCOMPARE(saved.title, QStringLiteral("New Name"));
    QCOMPARE(saved.author, QStringLiteral("Director"));
    QCOMPARE(saved.version, fromFile.version);
    QCOMPARE(saved.tags, fromFile.tags);
    QCOMPARE(saved.createdAt, fromFile.createdAt);
    QVERIFY(!saved.isEnabled);
    QCOMPARE(saved.rewards.first().title, QStringLiteral("D"));
    QCOMPARE(saved.rewards.first().id, _pack.rewards.last().id);
    // init added this pack last, and saving leaves it there.
    QCOMPARE(_services->engine()->rewardPacks().last().id, _pack.id);
}

// The save finds no stored pack to update, so it has to add it again under the same id and
// creation time. The edited title and the rewards come from the page, which held them all along.
void TestRewardStudio::aPackRemovedMeanwhileIsSavedAgain() {
    RewardStudioView* studio = open(_pack);
    studio->findChild<QLineEdit*>("rewardStudioTitle")->setText(QStringLiteral("Kept"));
    _services->engine()->deleteRewardPack(_pack.id);
    QVERIFY(!installed(_services, _pack.id));
    // True asks the page to close after a successful save.
    QVERIFY(studio->savePack(true));
    QTRY_COMPARE(_stack->depth(), 1);
    const std::optional<RewardPack> back = installed(_services, _pack.id);
    QVERIFY(back);
    QCOMPARE(back->title, QStringLiteral("Kept"));
    QCOMPARE(back->rewards, _pack.rewards);
    QCOMPARE(back->createdAt, _pack.createdAt);
    QCOMPARE(noticeText(window()), QStringLiteral("Reward Pack \"Kept\" saved successfully!"));
}

// The first save makes a pack and the page then edits that pack: the page title changes,
// hasUnsavedChanges starts again from the saved state, and a second save updates the same pack. If
// the page forgot the new pack's id, the second save would add another.
void TestRewardStudio::newPackSavesWithDefaults() {
    // Other packs are already stored, so the test counts from here instead of expecting a fixed
    // number.
    const qsizetype before = _services->engine()->rewardPacks().size();
    RewardStudioView* studio = open(std::nullopt);
    QCOMPARE(studio->findChild<QLineEdit*>("rewardStudioTitle")->placeholderText(),
             QStringLiteral("e.g. Sensory & Pampering Passes"));
    // A blank title is refused from the check mark too.
    studio->findChild<QLineEdit*>("rewardStudioTitle")->setText(QStringLiteral("  "));
    click(studio, "rewardStudioSave");
    QCOMPARE(noticeText(window()), QStringLiteral("Please enter a Reward Pack title."));
    // The refused save neither closes the page nor stores anything.
    QCOMPARE(_stack->depth(), 2);
    QCOMPARE(_services->engine()->rewardPacks().size(), before);

    studio->findChild<QLineEdit*>("rewardStudioTitle")->setText(QStringLiteral("Fresh"));
    DraggableDialog* dialog = studio->showAddEditRewardDialog();
    editorOf(dialog)->findChild<QLineEdit*>("rewardEditorTitle")->setText(QStringLiteral("Walk"));
    click(editorOf(dialog), "rewardEditorSubmit");
    QVERIFY(studio->savePack(false));
    QCOMPARE(_stack->depth(), 2);  // stays: no pop asked
    QVERIFY(!studio->hasUnsavedChanges());
    QCOMPARE(studio->pageTitle(), QStringLiteral("Edit Reward Pack"));
    const RewardPack saved = _services->engine()->rewardPacks().last();
    QCOMPARE(_services->engine()->rewardPacks().size(), before + 1);
    QCOMPARE(saved.title, QStringLiteral("Fresh"));
    QCOMPARE(saved.author, QStringLiteral("Director"));
    QCOMPARE(saved.version, QStringLiteral("1.0.0"));
    QVERIFY(saved.tags.isEmpty());
    QVERIFY(saved.isEnabled);
    QCOMPARE(saved.createdAt, _fixture->clock.now());
    QCOMPARE(saved.rewards.size(), 1);
    // Cost and category were not touched in the editor, so both hold its defaults.
    QCOMPARE(saved.rewards.first().cost, 50);
    QCOMPARE(saved.rewards.first().category, QStringLiteral("Privilege"));
    // Saved again from the same page: the same pack, not a second one.
    studio->findChild<QLineEdit*>("rewardStudioTitle")->setText(QStringLiteral("Fresher"));
    QVERIFY(studio->savePack(true));
    QTRY_COMPARE(_stack->depth(), 1);
    QCOMPARE(_services->engine()->rewardPacks().size(), before + 1);
    QCOMPARE(_services->engine()->rewardPacks().last().title, QStringLiteral("Fresher"));
}

// The class is declared in a .cpp file, so the code moc makes for its Q_OBJECT must be included
// right here; without it the program would not link.
QTEST_MAIN(TestRewardStudio)
#include "tst_reward_studio.moc"
