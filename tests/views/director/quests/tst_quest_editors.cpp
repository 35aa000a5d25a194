// The quest editor, its step list and picker, the step editor and the
// quest-pack editor, driven through their widgets on real services.

#include "app/app_services.h"
#include "core/theme/app_theme.h"
#include "domain/quest_service.h"
#include "support/checked_widgets.h"
#include "support/layout_audit.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "views/director/quests/quest_directive_picker.h"
#include "views/director/quests/quest_editor.h"
#include "views/director/quests/quest_import_dialog.h"
#include "views/director/quests/quest_pack_editor.h"
#include "views/director/quests/quest_step_editor.h"
#include "views/director/quests/quest_step_list.h"
#include "views/director/quests/quest_step_row.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Tests the quest editor, step editor, directive picker and pack editor by working their widgets
// and then reading the editor's steps, the quest service or the notice on screen. init() supplies
// new services and a new window for each run; openEditor() and topContent() reach an editor as the
// content of the dialog on top. The step editor and the picker are also built on their own,
// without a dialog, where their results come from onDone, build() or chosen(). The sample quests
// and packs are built anew on each call, so a test can change its copy freely.
QuestStep step(const QString& id, qint64 index, const QString& title) {
    return QuestStep{.id = id,
                     .orderIndex = index,
                     .title = title,
                     .description = {},
                     .durationType = DurationType::actionTimer,
                     .durationMinutes = 2,
                     .actionDurationSeconds = 120};
}

// Not stored anywhere by itself: tests hand it to the editor, and saving there adds it to the
// custom quests, which is why they look for it with constLast(). The ids a, b and c name the rows.
Quest threeStepQuest() {
    return Quest{.id = QStringLiteral("q-three"),
                 .title = QStringLiteral("Three Steps"),
                 .description = QStringLiteral("For moving"),
                 .steps = {step("a", 1, "Alpha"), step("b", 2, "Bravo"), step("c", 3, "Charlie")},
                 .createdAt = recordTime()};
}

OrderItem directive(const QString& id, const QString& title, const QString& category, const QString& description = {}) {
    OrderItem item;
    item.id = id;
    item.title = title;
    item.description = description;
    item.category = category;
    item.durationType = DurationType::actionTimer;
    // 90 seconds and 5 minutes do not follow from each other; QuestStepEditor::durationsFor()
    // would make 2 minutes of 90 seconds. The picker test can thus tell that both values are
    // copied to the step and not worked out again. Reward, equipment and verification are filled
    // for the same check.
    item.actionDurationSeconds = 90;
    item.durationMinutes = 5;
    item.rewardTokens = 12;
    item.verificationType = VerificationType::photoProof;
    item.requiredEquipment = {QStringLiteral("Timer")};
    item.tags = {QStringLiteral("tag")};
    item.tier = 4;
    return item;
}

QList<OrderPack> twoPacks() {
    // The two titles lie on either side of the picker's limit of 18 characters. The word RED
    // stands in just one description and the category Dry on two directives of the second pack,
    // which gives the search test a match by description and one by category.
    OrderPack first;
    first.title = QStringLiteral("Nineteen Characters");  // 19 characters
    first.createdAt = recordTime();
    first.orders = {directive("A", "Apple", "Fruit"), directive("B", "Banana", "Fruit"),
                    directive("C", "Cherry", "Fruit", "Sour and RED")};
    OrderPack second;
    second.title = QStringLiteral("Eighteen Chars Ok!");  // exactly 18
    second.createdAt = recordTime();
    second.orders = {directive("D", "Dates", "Dry"), directive("E", "Elder", "Flower"), directive("F", "Fig", "Dry")};
    return {first, second};
}

QStringList titlesOf(const QList<QuestStep>& steps) {
    QStringList titles;
    for (const QuestStep& s : steps)
        titles << s.title;
    return titles;
}

void sendMouse(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons) {
    // Delivers the event straight to the target, and it is handled before the call returns. A move
    // names no button as the cause and reports the left one as held in buttons; the release names
    // the left button and reports none held. Code that follows a drag by buttons() needs this
    // difference.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

// init() and cleanup() run around each test function and around each data row. The quest service
// therefore starts anew every time, and customQuests().constLast() after a save means the quest
// the test itself saved.
class TestQuestEditors : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dragReorderRenumbers_data();
    void dragReorderRenumbers();
    void dragReorderInALongChain_data();
    void dragReorderInALongChain();
    void deleteRenumbersAndNewStepFollows();
    void importedStepsOfOneIdAreEditedApart();
    void editorFitsANarrowWindow_data();
    void editorFitsANarrowWindow();
    void stepRowsWrapNarrowAndStayOneLineWide_data();
    void stepRowsWrapNarrowAndStayOneLineWide();
    void packEditorQuestLinesWrapInANarrowWindow_data();
    void packEditorQuestLinesWrapInANarrowWindow();
    void pickerAddsInTheOrderChosen();
    void pickerSelectAllSearchAndPackFilter();
    void pickerPackTitlesAreShortened();
    void questEditorSaveRules();
    void questEditorKeepsWhatItDoesNotShow();
    void stepAmountAndUnitDerivation_data();
    void stepAmountAndUnitDerivation();
    void stepDurationsFromAmountAndUnit_data();
    void stepDurationsFromAmountAndUnit();
    void stepEditorWidgets();
    void stepEditorKeepsWhatItDoesNotShow();
    void packEditorBuildsInLibraryOrder();
    void packEditorKeepsWhatItDoesNotShow();
    void editorsAskBeforeThrowingAnEditAway_data();
    void editorsAskBeforeThrowingAnEditAway();

private:
    QuestEditor* openEditor(const std::optional<Quest>& quest);
    // The window this wide under the real theme (its style sheet sizes the
    // controls), until the returned guard goes.
    [[nodiscard]] auto themedWindow(int width) {
        ThemeColors::apply(AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).toThemeData());
        _window->resize(width, 1400);
        QApplication::processEvents();
        // The style sheet belongs to the whole application, so it is cleared again or the tests
        // that follow would be laid out under it. The caller has to keep the guard in a named
        // variable: a discarded one would clear the style sheet before the editor opens.
        return qScopeGuard([] { qApp->setStyleSheet(QString()); });
    }
    // A phone's window and a wide one, as the column "windowWidth".
    static void narrowAndWide() {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("phone") << 360;
        QTest::newRow("wide") << 900;
    }
    template <typename T>
    T* topContent() const {
        // qobject_cast passes null through, so no open panel, a panel that is no DraggableDialog
        // and content of another type all give null. Comparing the result with a known editor
        // therefore shows two things at once: it is still open and it is the panel on top.
        auto* dialog = qobject_cast<DraggableDialog*>(OverlayDialogHost::of(_window.get())->topPanel());
        return dialog ? qobject_cast<T*>(dialog->content()) : nullptr;
    }

    std::unique_ptr<ScreenFixture> _fixture;
    std::unique_ptr<QWidget> _window;
    AppServices* _services = nullptr;
};

void TestQuestEditors::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _window = std::make_unique<QWidget>();
    ScreenFixture::showAt(_window.get(), 900, 1400);
}

void TestQuestEditors::cleanup() {
    // The window goes before the fixture, because the editors inside it were given a pointer to
    // the fixture's services.
    _window.reset();
    _fixture.reset();
}

QuestEditor* TestQuestEditors::openEditor(const std::optional<Quest>& quest) {
    // Passing no quest opens the form for a new one. The event pass comes before the lookup so
    // that the dialog has been shown and laid out as far as pending events allow.
    QuestEditor::open(_window.get(), _services, quest);
    QApplication::processEvents();
    return topContent<QuestEditor>();
}

void TestQuestEditors::dragReorderRenumbers_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("order");
    // to is the row whose middle the pointer is released on and also the index the step ends at,
    // counted after the move. From 0 to 1, Alpha is taken out and put back behind Bravo, which
    // gives Bravo, Alpha, Charlie; from 1 to 1 nothing changes.
    QTest::newRow("third to top") << 2 << 0 << QStringList{"Charlie", "Alpha", "Bravo"};
    QTest::newRow("first to bottom") << 0 << 2 << QStringList{"Bravo", "Charlie", "Alpha"};
    QTest::newRow("first one down") << 0 << 1 << QStringList{"Bravo", "Alpha", "Charlie"};
    QTest::newRow("back where it was") << 1 << 1 << QStringList{"Alpha", "Bravo", "Charlie"};
}

void TestQuestEditors::dragReorderRenumbers() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, order);
    QuestEditor* editor = openEditor(threeStepQuest());
    QVERIFY(editor);
    QuestStepList* list = editor->stepList();
    // The drag is computed from row geometry, so the rows must have been laid out first; without
    // heights, the pointer's start and target would coincide.
    QTRY_VERIFY(list->rows().constFirst()->height() > 0);
    const QList<QuestStepRow*> rows = list->rows();
    QWidget* handle = rows[from]->dragHandle();
    const QPoint start = handle->rect().center();
    const int targetY = rows[to]->geometry().center().y();
    const QString movedId = rows[from]->stepId();

    sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
    QVERIFY(list->isDragging());
    // The pointer travels in a few steps, as a hand would move it.
    const int startY = handle->mapTo(list, start).y();
    for (int i = 1; i <= 3; ++i) {
        // Integer steps that end exactly on the target: from 20 to 140 the pointer passes 60, 100
        // and 140. The point is mapped from the list to the handle anew each time, so it stays
        // right if the handle moves with its row.
        const int y = startY + (targetY - startY) * i / 3;
        sendMouse(handle, QEvent::MouseMove, handle->mapFrom(list, QPoint(start.x(), y)), Qt::LeftButton);
    }
    sendMouse(handle, QEvent::MouseButtonRelease, handle->mapFrom(list, QPoint(start.x(), targetY)), Qt::NoButton);
    QVERIFY(!list->isDragging());

    QCOMPARE(titlesOf(editor->steps()), order);
    for (qsizetype i = 0; i < editor->steps().size(); ++i)
        QCOMPARE(editor->steps()[i].orderIndex, i + 1);
    // The id has to travel with the step; matching titles alone would not show that.
    QCOMPARE(editor->steps()[to].id, movedId);
    // The rows follow the list, each showing its new number.
    const QList<QuestStepRow*> after = list->rows();
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i]->stepId(), editor->steps()[i].id);
        QCOMPARE(after[i]->numberText(), QString::number(i + 1));
        QCOMPARE(after[i]->findChild<QLabel*>("stepTitle")->text(), order[i]);
    }
    // Rows are kept by id: the moved row is the same widget.
    QCOMPARE(list->row(movedId), rows[from]);

    editor->findChild<QLineEdit*>("questTitleField")->setText(QStringLiteral("Three Steps"));
    CLICK_AS(QPushButton, editor, "questSave");
    const Quest saved = _services->quests()->customQuests().constLast();
    QCOMPARE(titlesOf(saved.steps), order);
    QCOMPARE(saved.steps.constLast().orderIndex, 3);
}

// Nine steps, each with data of its own, so a row showing another step's text
// or a step losing its fields shows; more than one batch of rows.
Quest nineStepQuest() {
    Quest quest{.id = QStringLiteral("q-nine"), .title = QStringLiteral("Nine Steps"), .createdAt = recordTime()};
    for (int i = 0; i < 9; ++i) {
        // Each value follows from i, so a mix-up between steps can be seen in any field. For i = 4
        // that is id s4, number 5, a reward of 14 and 150 seconds; 4 % 3 is 1, so it is a timer,
        // while s0, s3 and s6 are instant.
        QuestStep s = step(QStringLiteral("s%1").arg(i), i + 1, QStringLiteral("Step title %1").arg(i));
        s.rewardTokens = 10 + i;
        s.actionDurationSeconds = 30 * (i + 1);
        s.durationType = i % 3 == 0 ? DurationType::instant : DurationType::actionTimer;
        s.description = QStringLiteral("Described %1").arg(i);
        s.requiredEquipment = {QStringLiteral("Item %1").arg(i)};
        quest.steps.append(s);
    }
    return quest;
}

void TestQuestEditors::dragReorderInALongChain_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("first to last") << 0 << 8;
    QTest::newRow("last to first") << 8 << 0;
    QTest::newRow("neighbours, one down") << 3 << 4;
    QTest::newRow("neighbours, one up") << 5 << 4;
    QTest::newRow("middle, far down") << 2 << 6;
}

void TestQuestEditors::dragReorderInALongChain() {
    QFETCH(int, from);
    QFETCH(int, to);
    const Quest quest = nineStepQuest();
    QuestEditor* editor = openEditor(quest);
    QVERIFY(editor);
    QuestStepList* list = editor->stepList();
    // Rows are made in batches, so rows() can be shorter than the quest at first. Indices up to 8
    // are used below, and the snapshot of summaries needs a row for each step, so the test waits
    // until the list is complete.
    QTRY_VERIFY(list->isComplete());
    QTRY_VERIFY(list->rows().constLast()->height() > 0);
    QApplication::processEvents();
    const QList<QuestStepRow*> before = list->rows();
    // Keyed by step id and not by position, so the same map serves after the move and again after
    // the delete.
    QHash<QString, QString> summaryOf;
    for (QuestStepRow* row : before)
        summaryOf.insert(row->stepId(), row->findChild<QLabel*>("stepSummary")->text());
    const int listHeight = list->height();

    QWidget* handle = before[from]->dragHandle();
    const QPoint start = handle->rect().center();
    const int startY = handle->mapTo(list, start).y();
    const int targetY = before[to]->geometry().center().y();
    sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i) {
        const int y = startY + (targetY - startY) * i / 4;
        sendMouse(handle, QEvent::MouseMove, handle->mapFrom(list, QPoint(start.x(), y)), Qt::LeftButton);
    }
    sendMouse(handle, QEvent::MouseButtonRelease, handle->mapFrom(list, QPoint(start.x(), targetY)), Qt::NoButton);
    QVERIFY(!list->isDragging());

    QList<QuestStep> expected = quest.steps;
    // QList::move() takes the final index, as the drag does. From 2 to 6 the expected order is s0,
    // s1, s3, s4, s5, s6, s2, s7, s8: s2 ends up at index 6 and the four it passed move up by one.
    expected.move(from, to);
    // Every step keeps all its data; only its place and order index change.
    QCOMPARE(editor->steps().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(editor->steps()[i], expected[i].copyWith(i + 1));

    auto checkRows = [&](const QList<QuestStep>& steps) {
        const QList<QuestStepRow*> rows = list->rows();
        QCOMPARE(rows.size(), steps.size());
        // Starts at -1 so that a first row at top 0 passes. QRect::bottom() is the last pixel
        // inside the rectangle, so a 48 pixel row at 0 ends at 47 and the next may begin at 48;
        // touching rows pass and overlapping ones do not.
        int lastBottom = -1;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QuestStepRow* row = rows[i];
            QCOMPARE(row->stepId(), steps[i].id);
            QCOMPARE(row->numberText(), QString::number(i + 1));
            QCOMPARE(row->findChild<QLabel*>("stepTitle")->text(), steps[i].title);
            QCOMPARE(row->findChild<QLabel*>("stepSummary")->text(), summaryOf.value(steps[i].id));
            // On screen in the same order, none over another.
            QVERIFY2(row->geometry().top() > lastBottom, qPrintable(QStringLiteral("row %1").arg(i)));
            QVERIFY(row->isVisible());
            lastBottom = row->geometry().bottom();
        }
    };
    checkRows(editor->steps());
    // Checked once straight after the release and once more after pending events, so a late
    // relayout that moved or hid a row would be noticed.
    QApplication::processEvents();
    checkRows(editor->steps());
    // The same row widgets, and a move changes no size.
    for (QuestStepRow* row : before)
        QCOMPARE(list->row(row->stepId()), row);
    QCOMPARE(list->height(), listHeight);

    // The list keeps following the editor after the move: a delete renumbers
    // the rows that are left, in their new order.
    const QString first = editor->steps().constFirst().id;
    CLICK_AS(QToolButton, list->row(first), "stepDelete");
    QCOMPARE(editor->steps().size(), expected.size() - 1);
    // The editor's steps shrink at once, but the row and its space may go later through the event
    // loop. The row count and then the top of the first row are polled before positions are
    // checked.
    QTRY_COMPARE(list->rows().size(), expected.size() - 1);
    QTRY_VERIFY(list->rows().constFirst()->geometry().top() == 0);
    checkRows(editor->steps());
}

void TestQuestEditors::deleteRenumbersAndNewStepFollows() {
    QuestEditor* editor = openEditor(threeStepQuest());
    CLICK_AS(QToolButton, editor->stepList()->row("a"), "stepDelete");
    QCOMPARE(titlesOf(editor->steps()), (QStringList{"Bravo", "Charlie"}));
    // Bravo and Charlie go from 2 and 3 to 1 and 2, so there is no gap. The step added below then
    // gets number 3, one past the steps that are left, and not 4.
    QCOMPARE(editor->steps()[0].orderIndex, 1);
    QCOMPARE(editor->steps()[1].orderIndex, 2);
    QCOMPARE(editor->stepList()->row("b")->numberText(), QStringLiteral("1"));
    QCOMPARE(editor->findChild<QLabel*>("questStepsHeading")->text(), QStringLiteral("CHAINED STEPS (2)"));

    CLICK_AS(QPushButton, editor, "questNewStep");
    auto* stepEditor = topContent<QuestStepEditor>();
    QVERIFY(stepEditor);
    QTest::keyClicks(stepEditor->findChild<QLineEdit*>("stepTitleField"), QStringLiteral("Delta"));
    CLICK_AS(QPushButton, stepEditor, "stepDone");
    QCOMPARE(titlesOf(editor->steps()), (QStringList{"Bravo", "Charlie", "Delta"}));
    QCOMPARE(editor->steps()[2].orderIndex, 3);
    QCOMPARE(topContent<QuestEditor>(), editor);
}

// A file whose steps share an id (or have none) installs each step with an
// id of its own: the editor shows every step, and deleting one deletes that one.
void TestQuestEditors::importedStepsOfOneIdAreEditedApart() {
    const QString text = QStringLiteral(
        R"({"id":"twins","title":"Twins","steps":[{"id":"s","title":"Alpha"},{"id":"s","title":"Bravo"},)"
        R"({"id":"s","title":"Charlie"},{"id":"","title":"Delta"}]})");
    QVERIFY(QCoro::waitFor(QuestImportDialog::processImportData(_window.get(), _services, text, {})));
    std::optional<Quest> imported;
    // The quest's own id is kept by the import, unlike those of its steps, so it can be found by
    // twins here and again after the save.
    for (const Quest& quest : _services->quests()->customQuests())
        if (quest.id == QStringLiteral("twins"))
            imported = quest;
    QVERIFY(imported);
    QCOMPARE(imported->steps.size(), 4);
    QuestEditor* editor = openEditor(*imported);
    QCOMPARE(editor->findChild<QLabel*>("questStepsHeading")->text(), QStringLiteral("CHAINED STEPS (4)"));
    QTRY_COMPARE(editor->stepList()->rows().size(), 4);
    // The second row is Bravo, which came in with the id s like Alpha and Charlie. With shared ids
    // a delete by id could not tell the three apart; that exactly one title is missing afterwards
    // shows the ids were made distinct.
    CLICK_AS(QToolButton, editor->stepList()->rows()[1], "stepDelete");
    QCOMPARE(titlesOf(editor->steps()), (QStringList{"Alpha", "Charlie", "Delta"}));
    CLICK_AS(QPushButton, editor, "questSave");
    for (const Quest& quest : _services->quests()->customQuests())
        if (quest.id == QStringLiteral("twins"))
            QCOMPARE(titlesOf(quest.steps), (QStringList{"Alpha", "Charlie", "Delta"}));
}

void TestQuestEditors::editorFitsANarrowWindow_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("phone") << 420;
    QTest::newRow("just under the dialog") << 560;
    QTest::newRow("wide") << 900;
}

void TestQuestEditors::editorFitsANarrowWindow() {
    // Every control of the editor lies inside the dialog: none is cut off at
    // the right edge when the window is narrower than the dialog would like.
    QFETCH(int, windowWidth);
    // Under the real theme: its style sheet gives the buttons and fields their sizes.
    ThemeColors::apply(AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).toThemeData());
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    _window->resize(windowWidth, 1400);
    QApplication::processEvents();
    QuestEditor* editor = openEditor(threeStepQuest());
    QApplication::processEvents();
    auto* dialog = qobject_cast<DraggableDialog*>(OverlayDialogHost::of(_window.get())->topPanel());
    QVERIFY(dialog);
    // QRect::right() is the last column inside, so for a window 420 wide the dialog may reach
    // column 419.
    QVERIFY(dialog->geometry().right() < windowWidth);
    const QRect visible = dialog->rect();
    const auto insideDialog = [&](QWidget* widget) {
        // Brings the widget's rectangle into the dialog's coordinates; contains() then asks for
        // the whole of it, so one cut off by a pixel fails.
        const QRect inDialog(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
        return visible.contains(inDialog);
    };
    for (const char* name : {"questNewStep", "questAddExisting", "questBonusField", "questCategoryField"})
        QVERIFY2(insideDialog(editor->findChild<QWidget*>(QString::fromLatin1(name))), name);
    for (const char* name : {"stepDragHandle", "stepDelete"})
        QVERIFY2(insideDialog(editor->stepList()->row("c")->findChild<QWidget*>(QString::fromLatin1(name))), name);
}

void TestQuestEditors::stepRowsWrapNarrowAndStayOneLineWide_data() { narrowAndWide(); }

void TestQuestEditors::stepRowsWrapNarrowAndStayOneLineWide() {
    // In a narrow window a step's title and summary wrap: none is cut short,
    // each row is as tall as its texts need there and no taller. Wide, where
    // they fit on one line, the rows keep their one-line height.
    QFETCH(int, windowWidth);
    const auto plainAgain = themedWindow(windowWidth);
    Quest quest = threeStepQuest();
    // A title much longer than Alpha or Bravo, so that at 360 pixels row c needs more lines than
    // row a; the height check at the end depends on it.
    quest.steps[2].title = QStringLiteral("Hold the plank for the whole count");
    QuestEditor* editor = openEditor(quest);
    QVERIFY(editor);
    auto* dialog = qobject_cast<DraggableDialog*>(OverlayDialogHost::of(_window.get())->topPanel());
    QuestStepList* list = editor->stepList();
    QTRY_VERIFY(list->rows().constLast()->height() > 0);
    QApplication::processEvents();
    // The audit covers the whole dialog, but this test fails just for entries that contain 'step
    // with the opening quote; the pack editor's test below accepts none at all.
    const QStringList cut = LayoutAudit::textsCut(dialog);
    QVERIFY2(cut.filter(QStringLiteral("'step")).isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    for (QuestStepRow* row : list->rows()) {
        auto* title = row->findChild<QLabel*>(QStringLiteral("stepTitle"));
        auto* summary = row->findChild<QLabel*>(QStringLiteral("stepSummary"));
        // No gap between the title and its summary, none under the summary.
        QVERIFY2(summary->y() - title->geometry().bottom() <= 3, qPrintable(title->text()));
        // The limits leave room for a few pixels of margin: at most 3 between title and summary
        // and at most 10 below the summary. A row that kept spare height after its text wrapped
        // would exceed them.
        QVERIFY2(row->height() - summary->geometry().bottom() <= 10, qPrintable(title->text()));
        if (windowWidth > 600)
            QCOMPARE(row->height(), 48);
    }
    if (windowWidth < 600)
        QVERIFY(list->row(QStringLiteral("c"))->height() > list->row(QStringLiteral("a"))->height());
}

void TestQuestEditors::packEditorQuestLinesWrapInANarrowWindow_data() { narrowAndWide(); }

void TestQuestEditors::packEditorQuestLinesWrapInANarrowWindow() {
    // Each quest line shows its whole title and its steps, category and
    // tokens: wrapped in a narrow window, the line as tall as they need.
    QFETCH(int, windowWidth);
    const auto plainAgain = themedWindow(windowWidth);
    QuestPackEditor::open(_window.get(), _services);
    auto* editor = topContent<QuestPackEditor>();
    QVERIFY(editor);
    auto* dialog = qobject_cast<DraggableDialog*>(OverlayDialogHost::of(_window.get())->topPanel());
    // Line heights depend on the width they have, so the list must have been given one before
    // anything is measured.
    QTRY_VERIFY(editor->list()->viewport()->width() > 0);
    QApplication::processEvents();
    const QStringList cut = LayoutAudit::textsCut(dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    QListWidget* list = editor->list();
    for (int index = 0; index < list->count(); ++index) {
        QWidget* row = list->itemWidget(list->item(index));
        // Equality works both ways: a line shorter than heightForWidth() would cut text and a
        // taller one would leave a gap. It is polled because the height may be set after the
        // width.
        QTRY_COMPARE(row->height(), row->heightForWidth(row->width()));
    }
}

void TestQuestEditors::pickerAddsInTheOrderChosen() {
    QuestEditor* editor = openEditor(threeStepQuest());
    QuestDirectivePicker::open(_window.get(), twoPacks(),
                               [editor](const QList<OrderItem>& chosen) { editor->appendDirectives(chosen); });
    auto* picker = topContent<QuestDirectivePicker>();
    QVERIFY(picker);
    auto* add = picker->findChild<QPushButton*>("pickerAdd");
    QVERIFY(!add->isEnabled());
    // Tick C, A, B by clicking the rows.
    auto* list = picker->findChild<QListWidget*>("pickerList");
    // With no pack filter set, the first three rows are A, B and C of the first pack.
    // visualItemRect() answers in the viewport's coordinates, so the clicks go to the viewport.
    // The choice is kept in the order of clicking, so Cherry, Apple, Banana follow the old steps.
    for (int row : {2, 0, 1})
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QCOMPARE(add->text(), QStringLiteral("Add 3 to Quest"));
    QVERIFY(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);

    QCOMPARE(topContent<QuestEditor>(), editor);
    QCOMPARE(FloatingNotice::current(_window.get())->text(), QStringLiteral("Added 3 directive(s) to quest!"));
    const QList<QuestStep> steps = editor->steps();
    QCOMPARE(titlesOf(steps), (QStringList{"Alpha", "Bravo", "Charlie", "Cherry", "Apple", "Banana"}));
    const QuestStep& cherry = steps[3];
    QCOMPARE(cherry.orderIndex, 4);
    QCOMPARE(steps[5].orderIndex, 6);
    // A step gets an id of its own rather than the directive's, which is what allows the same
    // directive to be added twice, as at the end.
    QVERIFY(cherry.id != QStringLiteral("C"));
    QCOMPARE(cherry.description, QStringLiteral("Sour and RED"));
    QCOMPARE(cherry.verificationType, VerificationType::photoProof);
    QCOMPARE(cherry.requiredEquipment, QStringList{QStringLiteral("Timer")});
    QCOMPARE(cherry.actionDurationSeconds, 90);
    QCOMPARE(cherry.durationMinutes, 5);
    QCOMPARE(cherry.rewardTokens, 12);
    QVERIFY(!cherry.narrativeText.has_value());
    QVERIFY(!cherry.isHiddenUntilUnlocked && !cherry.isOptional);
    QCOMPARE(editor->stepList()->rows().size(), 6);

    // The same directive picked again is a new step.
    editor->appendDirectives({twoPacks()[0].orders[0]});
    QCOMPARE(editor->steps().size(), 7);
    QVERIFY(editor->steps()[6].id != editor->steps()[4].id);
}

void TestQuestEditors::pickerSelectAllSearchAndPackFilter() {
    QuestDirectivePicker picker(twoPacks());
    ScreenFixture::showAt(&picker, 620, 800);
    auto* toggle = picker.findChild<QPushButton*>("pickerToggleAll");
    auto* heading = picker.findChild<QLabel*>("pickerHeading");
    QCOMPARE(heading->text(), QStringLiteral("DIRECTIVES (6)"));
    // Three of the first pack, then the second pack (none of it chosen).
    picker.setPackIndex(0);
    picker.toggleAll();
    QCOMPARE(picker.chosenCount(), 3);
    QCOMPARE(toggle->text(), QStringLiteral("Deselect All"));
    picker.setPackIndex(1);
    QCOMPARE(heading->text(), QStringLiteral("DIRECTIVES (3)"));
    // As many chosen as listed, though none of the listed: the toggle clears everything.
    QCOMPARE(toggle->text(), QStringLiteral("Deselect All"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(picker.chosenCount(), 0);
    QCOMPARE(toggle->text(), QStringLiteral("Select All"));
    QCOMPARE(picker.findChild<QPushButton*>("pickerAdd")->text(), QStringLiteral("Add 0 to Quest"));

    // A search in capitals matches title, description or category in any case.
    picker.setPackIndex(-1);
    // Index -1 stands for all packs, and 0 and up for the packs in the order given. The search
    // text is trimmed, so "  RED " finds Cherry through its description "Sour and RED"; DRY then
    // finds Dates and Fig through the category Dry.
    auto* search = picker.findChild<QLineEdit*>("pickerSearch");
    QTest::keyClicks(search, QStringLiteral("  RED "));
    QStringList listed;
    for (const OrderItem& item : picker.listed())
        listed << item.title;
    QCOMPARE(listed, QStringList{QStringLiteral("Cherry")});
    search->setText(QStringLiteral("DRY"));
    listed.clear();
    for (const OrderItem& item : picker.listed())
        listed << item.title;
    QCOMPARE(listed, (QStringList{"Dates", "Fig"}));
    // The choice survives the search; the count counts the hidden ones too.
    picker.toggleRow(1);  // Fig
    // toggleRow() takes a position in the listed rows, not in all the directives: row 1 is Fig
    // while DRY filters the list, and row 0 is Apple once the search is cleared.
    search->clear();
    picker.toggleRow(0);  // Apple
    QCOMPARE(picker.findChild<QPushButton*>("pickerAdd")->text(), QStringLiteral("Add 2 to Quest"));
    QCOMPARE(picker.chosen()[0].title, QStringLiteral("Fig"));
    QCOMPARE(picker.chosen()[1].title, QStringLiteral("Apple"));
    search->setText(QStringLiteral("zzz"));
    // The list gives way to another widget when nothing matches. isVisibleTo() asks about the
    // widget's state within the picker, whether or not the picker itself is on screen.
    QVERIFY(picker.findChild<QWidget*>("pickerEmpty")->isVisibleTo(&picker));
    QVERIFY(!picker.findChild<QListWidget*>("pickerList")->isVisibleTo(&picker));
}

void TestQuestEditors::pickerPackTitlesAreShortened() {
    QuestDirectivePicker picker(twoPacks());
    auto* combo = picker.findChild<QComboBox*>("pickerPackCombo");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("All Packs"));
    // 19 characters are over the limit, so the first 18 are kept and three dots added, which makes
    // the text 21 long. The title of exactly 18 is shown whole. Entry 0 is the unfiltered choice,
    // so a pack's entry is one above its index.
    QCOMPARE(combo->itemText(1), QStringLiteral("Nineteen Character..."));
    QCOMPARE(combo->itemText(2), QStringLiteral("Eighteen Chars Ok!"));
    QCOMPARE(combo->currentText(), QStringLiteral("All Packs"));
}

void TestQuestEditors::questEditorSaveRules() {
    QuestEditor* editor = openEditor(std::nullopt);
    QCOMPARE(qobject_cast<DraggableDialog*>(OverlayDialogHost::of(_window.get())->topPanel())->title(),
             QStringLiteral("Create Quest Playlist"));
    QVERIFY(editor->findChild<QWidget*>("questStepsEmpty")->isVisibleTo(editor));
    auto* save = editor->findChild<QPushButton*>("questSave");
    auto* title = editor->findChild<QLineEdit*>("questTitleField");
    auto* bonus = editor->findChild<QLineEdit*>("questBonusField");
    auto* category = editor->findChild<QLineEdit*>("questCategoryField");
    const qsizetype before = _services->quests()->customQuests().size();
    // A title of spaces counts as empty: nothing is stored and the editor stays open.
    title->setText(QStringLiteral("   "));
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(_services->quests()->customQuests().size(), before);
    QCOMPARE(topContent<QuestEditor>(), editor);

    title->setText(QStringLiteral("  Night Watch "));
    // Unusable input falls back instead of blocking the save: "lots" is no number and gives the
    // bonus of 25, and a blank category gives General Gauntlet. An empty step list is accepted.
    bonus->setText(QStringLiteral("lots"));
    category->setText(QStringLiteral("  "));
    QTest::mouseClick(save, Qt::LeftButton);
    const Quest saved = _services->quests()->customQuests().constLast();
    QCOMPARE(saved.title, QStringLiteral("Night Watch"));
    QCOMPARE(saved.bonusTokensOnComplete, 25);
    QCOMPARE(saved.category, QStringLiteral("General Gauntlet"));
    QVERIFY(saved.steps.isEmpty());
    QVERIFY(!saved.isPreset);
    QCOMPARE(FloatingNotice::current(_window.get())->text(), QStringLiteral("Saved quest \"Night Watch\"!"));
    QVERIFY(!OverlayDialogHost::of(_window.get())->topPanel());

    QuestEditor* again = openEditor(saved);
    again->findChild<QLineEdit*>("questBonusField")->setText(QStringLiteral(" -5 "));
    CLICK_AS(QPushButton, again, "questSave");
    // Saving a quest with a known id replaces it, so the count is still one above the start after
    // the second save.
    QCOMPARE(_services->quests()->customQuests().size(), before + 1);
    // A negative bonus is stored as 0, as an imported one reads ("★ +-5 Total Tokens" no more).
    QCOMPARE(_services->quests()->customQuests().constLast().bonusTokensOnComplete, 0);
    QuestEditor* huge = openEditor(_services->quests()->customQuests().constLast());
    // Twenty digits are more than a qint64 holds (its largest value is 9223372036854775807), so
    // the bonus is held at that limit; it does not fall back to 25 as text does.
    huge->findChild<QLineEdit*>("questBonusField")->setText(QStringLiteral("99999999999999999999"));
    CLICK_AS(QPushButton, huge, "questSave");
    QCOMPARE(_services->quests()->customQuests().constLast().bonusTokensOnComplete, std::numeric_limits<qint64>::max());
}

void TestQuestEditors::questEditorKeepsWhatItDoesNotShow() {
    // A preset edited becomes a custom quest in its place.
    const Quest preset = _services->quests()->presetQuests().constFirst();
    QuestEditor* editor = openEditor(preset);
    QCOMPARE(qobject_cast<DraggableDialog*>(OverlayDialogHost::of(_window.get())->topPanel())->title(),
             QStringLiteral("Edit Quest Playlist"));
    CLICK_AS(QPushButton, editor, "questSave");
    // The edited copy keeps the preset's id and takes its place at the front of allQuests(), with
    // isPreset now false.
    QCOMPARE(_services->quests()->allQuests().constFirst().id, preset.id);
    QVERIFY(!_services->quests()->allQuests().constFirst().isPreset);

    Quest quest = threeStepQuest();
    quest.steps[0].requiredEquipment = {QStringLiteral("Rope")};
    // The quest's own equipment list names the rope, which step a needs too, and a blindfold that
    // no step mentions. Deleting step a takes the rope out on saving; the blindfold cannot be
    // traced to a step and is kept.
    quest.requiredEquipment = {QStringLiteral("Rope"), QStringLiteral("Blindfold")};
    quest.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4));
    quest.createdBy = QStringLiteral("Author");
    editor = openEditor(quest);
    // The step that named the rope goes; the blindfold no step named stays.
    CLICK_AS(QToolButton, editor->stepList()->row("a"), "stepDelete");
    editor->findChild<QLineEdit*>("questTitleField")->setText(QStringLiteral("Renamed"));
    CLICK_AS(QPushButton, editor, "questSave");
    const Quest saved = _services->quests()->customQuests().constLast();
    QCOMPARE(saved.id, quest.id);
    QCOMPARE(saved.title, QStringLiteral("Renamed"));
    QCOMPARE(saved.createdAt, quest.createdAt);
    QCOMPARE(saved.createdBy, quest.createdBy);
    QCOMPARE(saved.requiredEquipment, QStringList{QStringLiteral("Blindfold")});
}

void TestQuestEditors::stepAmountAndUnitDerivation_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("unit");
    using U = QuestStepEditor::Unit;
    const int timer = static_cast<int>(DurationType::actionTimer);
    const int deadline = static_cast<int>(DurationType::deadlineCountdown);
    // A timer goes by its seconds and picks the largest unit that divides them evenly: 3600 is 1
    // hour, 3660 leaves 60 over an hour but is 61 whole minutes, and 61 fits neither, so it stays
    // in seconds. With 0 seconds the minutes are used instead.
    QTest::newRow("3600 s is 1 hour") << timer << 3600LL << 0LL << 1LL << int(U::hours);
    QTest::newRow("7200 s is 2 hours") << timer << 7200LL << 0LL << 2LL << int(U::hours);
    QTest::newRow("59 s") << timer << 59LL << 0LL << 59LL << int(U::seconds);
    QTest::newRow("61 s") << timer << 61LL << 0LL << 61LL << int(U::seconds);
    QTest::newRow("3660 s is 61 minutes") << timer << 3660LL << 0LL << 61LL << int(U::minutes);
    QTest::newRow("120 s is 2 minutes") << timer << 120LL << 0LL << 2LL << int(U::minutes);
    QTest::newRow("timer without seconds uses minutes") << timer << 0LL << 5LL << 5LL << int(U::minutes);
    // The types with a deadline go by the minutes and pass over the seconds, so the 500 here does
    // not count. 90 minutes is no whole hour and stays 90 minutes, while 120 becomes 2 hours. With
    // 0 minutes the editor shows 2 minutes.
    QTest::newRow("deadline 90 m") << deadline << 500LL << 90LL << 90LL << int(U::minutes);
    QTest::newRow("deadline 120 m is 2 h") << deadline << 0LL << 120LL << 2LL << int(U::hours);
    QTest::newRow("deadline 0 m") << deadline << 0LL << 0LL << 2LL << int(U::minutes);
    QTest::newRow("window 180 m") << int(DurationType::actionWithDeadline) << 30LL << 180LL << 3LL << int(U::hours);
}

void TestQuestEditors::stepAmountAndUnitDerivation() {
    QFETCH(int, type);
    QFETCH(qint64, seconds);
    QFETCH(qint64, minutes);
    QFETCH(qint64, amount);
    QFETCH(int, unit);
    QuestStep s = step("s", 1, "S");
    s.durationType = static_cast<DurationType>(type);
    s.actionDurationSeconds = seconds;
    s.durationMinutes = minutes;
    const auto [gotAmount, gotUnit] = QuestStepEditor::deriveAmountAndUnit(s);
    QCOMPARE(gotAmount, amount);
    QCOMPARE(static_cast<int>(gotUnit), unit);
    // The editor opens showing them.
    QuestStepEditor editor(s);
    QCOMPARE(editor.findChild<QLineEdit*>("stepAmountField")->text(), QString::number(amount));
    QCOMPARE(editor.findChild<QComboBox*>("stepUnitCombo")->currentText(),
             QuestStepEditor::unitName(static_cast<QuestStepEditor::Unit>(unit)));
}

void TestQuestEditors::stepDurationsFromAmountAndUnit_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("seconds");
    using U = QuestStepEditor::Unit;
    // Seconds pass through unchanged while the minutes beside them are kept from 1 to 99'999: 90
    // seconds gives 2 minutes and 30 gives 1, 0 and -90 still give 1, and 5'999'941 seconds gives
    // 99'999.
    QTest::newRow("90 s") << 90LL << int(U::seconds) << 2LL << 90LL;
    QTest::newRow("30 s") << 30LL << int(U::seconds) << 1LL << 30LL;
    QTest::newRow("0 s") << 0LL << int(U::seconds) << 1LL << 0LL;
    QTest::newRow("-90 s") << -90LL << int(U::seconds) << 1LL << -90LL;
    QTest::newRow("60 s") << 60LL << int(U::seconds) << 1LL << 60LL;
    QTest::newRow("seconds past the cap") << 99'999LL * 60 + 1 << int(U::seconds) << 99'999LL << 99'999LL * 60 + 1;
    // Hours and minutes are multiplied out with no bound at this stage: 2 hours is 120 minutes and
    // 7200 seconds, 200'000 minutes is 12'000'000 seconds, and -3 minutes is -180 seconds. The
    // bounds come later, when the step is built.
    QTest::newRow("2 h") << 2LL << int(U::hours) << 120LL << 7200LL;
    QTest::newRow("0 m") << 0LL << int(U::minutes) << 0LL << 0LL;
    QTest::newRow("minutes not capped") << 200'000LL << int(U::minutes) << 200'000LL << 12'000'000LL;
    QTest::newRow("-3 m") << -3LL << int(U::minutes) << -3LL << -180LL;
}

void TestQuestEditors::stepDurationsFromAmountAndUnit() {
    QFETCH(qint64, amount);
    QFETCH(int, unit);
    QFETCH(qint64, minutes);
    QFETCH(qint64, seconds);
    const auto durations = QuestStepEditor::durationsFor(amount, static_cast<QuestStepEditor::Unit>(unit));
    QCOMPARE(durations.durationMinutes, minutes);
    QCOMPARE(durations.actionDurationSeconds, seconds);

    // Typed into the editor, "Done" stores the same.
    QuestStepEditor editor;
    ScreenFixture::showAt(&editor, 500, 800);
    editor.findChild<QLineEdit*>("stepTitleField")->setText(QStringLiteral("Typed"));
    auto* unitCombo = editor.findChild<QComboBox*>("stepUnitCombo");
    unitCombo->setCurrentIndex(unit);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // test sends it. The unit's number serves as the combo box index too, so the entries have to
    // follow the order of QuestStepEditor::Unit.
    emit unitCombo->activated(unit);
    auto* field = editor.findChild<QLineEdit*>("stepAmountField");
    field->clear();
    QTest::keyClicks(field, QString::number(amount));
    std::optional<QuestStep> built;
    editor.onDone = [&](const QuestStep& s) { built = s; };
    CLICK_AS(QPushButton, &editor, "stepDone");
    QVERIFY(built);
    // Stored bounded as an imported step: at least a minute, no negative seconds.
    QCOMPARE(built->durationMinutes, std::max<qint64>(minutes, 1));
    // For -3 minutes, durationsFor() gives -3 and -180, and the step is stored with 1 and 0.
    QCOMPARE(built->actionDurationSeconds, std::max<qint64>(seconds, 0));
}

void TestQuestEditors::stepEditorWidgets() {
    // A new step with only a title.
    QuestStepEditor editor;
    ScreenFixture::showAt(&editor, 500, 800);
    auto* done = editor.findChild<QPushButton*>("stepDone");
    std::optional<QuestStep> built;
    editor.onDone = [&](const QuestStep& s) { built = s; };
    QTest::mouseClick(done, Qt::LeftButton);
    QVERIFY(!built);  // blank title: nothing
    editor.findChild<QLineEdit*>("stepTitleField")->setText(QStringLiteral(" Plank "));
    // x is no number, so the reward falls back to 5. The other values checked below are those of a
    // new step: a timer of 2 minutes, number 1, honor check.
    editor.findChild<QLineEdit*>("stepRewardField")->setText(QStringLiteral("x"));
    QTest::mouseClick(done, Qt::LeftButton);
    QVERIFY(built);
    QCOMPARE(built->title, QStringLiteral("Plank"));
    QCOMPARE(built->durationType, DurationType::actionTimer);
    QCOMPARE(built->durationMinutes, 2);
    QCOMPARE(built->actionDurationSeconds, 120);
    QCOMPARE(built->rewardTokens, 5);
    QCOMPARE(built->orderIndex, 1);
    QVERIFY(!built->narrativeText);
    QVERIFY(!built->isHiddenUntilUnlocked);
    QCOMPARE(built->verificationType, VerificationType::honorCheck);
    QVERIFY(built->requiredEquipment.isEmpty());

    // A negative reward is stored as 0 and a step of 0 minutes lasts one.
    editor.findChild<QLineEdit*>("stepRewardField")->setText(QStringLiteral("-8"));
    auto* zero = editor.findChild<QLineEdit*>("stepAmountField");
    zero->setText(QStringLiteral("0"));
    emit zero->textEdited(QStringLiteral("0"));
    QTest::mouseClick(done, Qt::LeftButton);
    QCOMPARE(built->rewardTokens, 0);
    QCOMPARE(built->durationMinutes, 1);
    zero->setText(QStringLiteral("2"));
    emit zero->textEdited(QStringLiteral("2"));
    editor.findChild<QLineEdit*>("stepRewardField")->setText(QStringLiteral("x"));

    // Instant hides the row; the durations still come from the amount and unit.
    auto* type = editor.findChild<QComboBox*>("stepTypeCombo");
    type->setCurrentIndex(0);
    emit type->activated(0);
    QVERIFY(!editor.findChild<QLineEdit*>("stepAmountField")->isVisibleTo(&editor));
    QTest::mouseClick(done, Qt::LeftButton);
    QCOMPARE(built->durationType, DurationType::instant);
    QCOMPARE(built->actionDurationSeconds, 120);

    // Deadline: the label changes. Clearing the amount and flipping the switch shows 1.
    type->setCurrentIndex(2);
    emit type->activated(2);
    QCOMPARE(editor.findChild<QLabel*>("stepAmountLabel")->text(), QStringLiteral("Deadline Window"));
    auto* amount = editor.findChild<QLineEdit*>("stepAmountField");
    amount->selectAll();
    QTest::keyClick(amount, Qt::Key_Backspace);
    QCOMPARE(amount->text(), QString());
    // Flipping the switch makes the editor refresh its fields, and an amount field left empty is
    // then filled with 1. Until that refresh the field stays empty, so clearing it before typing a
    // new number is not disturbed.
    CLICK_AS(Switch, &editor, "stepHiddenSwitch");
    QCOMPARE(amount->text(), QStringLiteral("1"));
    // Typed text stays while the amount it stands for does not change.
    amount->setText(QStringLiteral("007"));
    emit amount->textEdited(QStringLiteral("007"));
    CLICK_AS(Switch, &editor, "stepHiddenSwitch");
    QCOMPARE(amount->text(), QStringLiteral("7"));  // 7 differs from the last fill (1)
    amount->setText(QStringLiteral("+7"));
    emit amount->textEdited(QStringLiteral("+7"));
    CLICK_AS(Switch, &editor, "stepHiddenSwitch");
    // The text is rewritten when its number differs from the last one filled in. 007 stood for 7
    // against a last fill of 1, so it became 7; +7 stands for 7 as well, equal to the last fill,
    // and is left as typed.
    QCOMPARE(amount->text(), QStringLiteral("+7"));

    // A picked directive's type shows no entry and is kept.
    QuestStep window = step("w", 4, "Window");
    window.durationType = DurationType::actionWithDeadline;
    window.durationMinutes = 45;
    window.actionDurationSeconds = 30;
    QuestStepEditor windowEditor(window);
    // The combo box has no entry for actionWithDeadline, hence -1. build() must then keep the
    // step's own type instead of reading one from the box.
    QCOMPARE(windowEditor.findChild<QComboBox*>("stepTypeCombo")->currentIndex(), -1);
    QCOMPARE(windowEditor.findChild<QLabel*>("stepAmountLabel")->text(), QStringLiteral("Deadline Window"));
    QCOMPARE(windowEditor.findChild<QLineEdit*>("stepAmountField")->text(), QStringLiteral("45"));
    const std::optional<QuestStep> kept = windowEditor.build();
    QCOMPARE(kept->durationType, DurationType::actionWithDeadline);
    // The durations are still worked out from the amount and unit: 45 minutes gives 2700 seconds
    // and replaces the 30 the step came with.
    QCOMPARE(kept->actionDurationSeconds, 45 * 60);
    QCOMPARE(kept->orderIndex, 4);
}

void TestQuestEditors::stepEditorKeepsWhatItDoesNotShow() {
    QuestStep picked = step("p", 2, "Picked");
    // Values unlike those of a new step, which has an honor check and no equipment, so a step
    // built anew from the form would fail the checks at the end.
    picked.verificationType = VerificationType::photoProof;
    picked.requiredEquipment = {QStringLiteral("Rope")};
    picked.isOptional = true;
    picked.narrativeText = QStringLiteral("Lore");
    QuestEditor* editor = openEditor(
        Quest{.title = QStringLiteral("Q"), .steps = {step("x", 1, "X"), picked}, .createdAt = recordTime()});
    CLICK_AS(QToolButton, editor->stepList()->row("p"), "stepEdit");
    auto* stepEditor = topContent<QuestStepEditor>();
    QVERIFY(stepEditor);
    QCOMPARE(qobject_cast<DraggableDialog*>(OverlayDialogHost::of(_window.get())->topPanel())->title(),
             QStringLiteral("Edit Step"));
    auto* title = stepEditor->findChild<QLineEdit*>("stepTitleField");
    title->setText(QStringLiteral("Picked and renamed"));
    // A cleared narrative field is stored as no text at all, not as an empty string.
    stepEditor->findChild<QLineEdit*>("stepNarrativeField")->clear();
    CLICK_AS(QPushButton, stepEditor, "stepDone");
    const QuestStep& after = editor->steps()[1];
    QCOMPARE(after.id, QStringLiteral("p"));
    QCOMPARE(after.orderIndex, 2);
    QCOMPARE(after.title, QStringLiteral("Picked and renamed"));
    QVERIFY(!after.narrativeText);
    QCOMPARE(after.verificationType, VerificationType::photoProof);
    QCOMPARE(after.requiredEquipment, QStringList{QStringLiteral("Rope")});
    QVERIFY(after.isOptional);
    QCOMPARE(editor->stepList()->row("p")->findChild<QLabel*>("stepTitle")->text(), after.title);
}

void TestQuestEditors::packEditorBuildsInLibraryOrder() {
    QuestPackEditor::open(_window.get(), _services);
    QApplication::processEvents();
    auto* editor = topContent<QuestPackEditor>();
    QVERIFY(editor);
    const QList<Quest> library = editor->questList();
    QVERIFY(library.size() >= 3);
    editor->findChild<QLineEdit*>("packTitleField")->setText(QStringLiteral("  Bundle "));
    auto* save = editor->findChild<QPushButton*>("packSave");
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(FloatingNotice::current(_window.get())->text(),
             QStringLiteral("Please select at least 1 quest for this pack."));
    QCOMPARE(topContent<QuestPackEditor>(), editor);
    // Ticked last first: the pack keeps the library's order.
    QList<QCheckBox*> ticks = editor->findChildren<QCheckBox*>("packQuestTick");
    // The third quest is ticked before the first, yet the pack holds library[0] and then
    // library[2]. This differs from the picker, where the order of ticking counts.
    QTest::mouseClick(ticks[2], Qt::LeftButton);
    QTest::mouseClick(ticks[0], Qt::LeftButton);
    QCOMPARE(editor->findChild<QLabel*>("packQuestsHeading")->text(),
             QStringLiteral("SELECT QUESTS TO BUNDLE (2/%1):").arg(library.size()));
    editor->findChild<QLineEdit*>("packAuthorField")->setText(QStringLiteral(" "));
    editor->findChild<QLineEdit*>("packVersionField")->clear();
    QTest::mouseClick(save, Qt::LeftButton);
    const QuestPack pack = _services->quests()->questPacks().constLast();
    QCOMPARE(pack.title, QStringLiteral("Bundle"));
    QCOMPARE(pack.author, QStringLiteral("Director"));
    QCOMPARE(pack.version, QStringLiteral("1.0.0"));
    QVERIFY(pack.isEnabled);
    QVERIFY(pack.tags.isEmpty());
    QCOMPARE(pack.quests.size(), 2);
    QCOMPARE(pack.quests[0].id, library[0].id);
    QCOMPARE(pack.quests[1].id, library[2].id);
    QCOMPARE(FloatingNotice::current(_window.get())->text(),
             QStringLiteral("Saved Quest Pack \"Bundle\" with 2 quests!"));
}

void TestQuestEditors::packEditorKeepsWhatItDoesNotShow() {
    const Quest gone{.id = QStringLiteral("gone"), .title = QStringLiteral("Gone"), .createdAt = recordTime()};
    // One quest is a preset from the library and the other, gone, is not; the pack itself is not
    // handed to the service before the editor opens. Saving has to add the pack under its old id,
    // with its date, tags and disabled state kept, and without the missing quest.
    QuestPack pack{.id = QStringLiteral("pack-1"),
                   .title = QStringLiteral("Old"),
                   .author = QStringLiteral("Me"),
                   .version = QStringLiteral("2.1"),
                   .createdAt = QDateTime(QDate(2023, 5, 6), QTime(7, 8)),
                   .isEnabled = false,
                   .tags = {QStringLiteral("kept")},
                   .quests = {_services->quests()->presetQuests()[1], gone}};
    // Saved meanwhile-removed: the pack is not in the library at all.
    QuestPackEditor::open(_window.get(), _services, pack);
    auto* editor = topContent<QuestPackEditor>();
    QCOMPARE(qobject_cast<DraggableDialog*>(OverlayDialogHost::of(_window.get())->topPanel())->title(),
             QStringLiteral("Edit Quest Pack"));
    // The quest no longer in the library counts, but no row shows it.
    QCOMPARE(editor->chosenIds().size(), 2);
    int ticked = 0;
    for (QCheckBox* tick : editor->findChildren<QCheckBox*>("packQuestTick"))
        ticked += tick->isChecked() ? 1 : 0;
    QCOMPARE(ticked, 1);
    CLICK_AS(QPushButton, editor, "packSave");
    QCOMPARE(_services->quests()->questPacks().size(), 1);
    const QuestPack saved = _services->quests()->questPacks().constFirst();
    QCOMPARE(saved.id, pack.id);
    QCOMPARE(saved.createdAt, pack.createdAt);
    QCOMPARE(saved.tags, pack.tags);
    QVERIFY(!saved.isEnabled);
    QCOMPARE(saved.version, QStringLiteral("2.1"));
    // The missing quest is dropped on saving, so one of the two is left and the notice uses the
    // singular.
    QCOMPARE(saved.quests.size(), 1);
    QCOMPARE(FloatingNotice::current(_window.get())->text(), QStringLiteral("Saved Quest Pack \"Old\" with 1 quest!"));
}

void TestQuestEditors::editorsAskBeforeThrowingAnEditAway_data() {
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("edit");
    // The first word picks which editor openOne() shows and the second which change is made in it;
    // each change goes through a branch of the test below.
    QTest::newRow("new quest, title typed") << "quest"
                                            << "title";
    QTest::newRow("quest, step deleted") << "quest"
                                         << "deleteStep";
    QTest::newRow("new step, title typed") << "step"
                                           << "title";
    QTest::newRow("step, hidden switched") << "step"
                                           << "hidden";
    QTest::newRow("quest pack, title typed") << "pack"
                                             << "title";
    QTest::newRow("quest pack, quest chosen") << "pack"
                                              << "choose";
    QTest::newRow("picker, directive ticked") << "picker"
                                              << "tick";
}

// A stray click outside, Esc or the close button asks before an edit is lost;
// an untouched editor closes at once.
void TestQuestEditors::editorsAskBeforeThrowingAnEditAway() {
    QFETCH(QString, editor);
    QFETCH(QString, edit);
    // Gives the pack editor a quest to choose by id, and the last check a stored quest to look at:
    // after removing step b in the editor and leaving, it must still have three steps.
    _services->quests()->saveCustomQuest(threeStepQuest());
    QApplication::processEvents();
    // Called twice with the same arguments, first for an editor left untouched and then for one
    // with an edit. Only the step deletion opens an existing quest; the other quest case starts
    // from a blank form. The empty callbacks are enough because neither the picker nor the step
    // editor is finished here.
    const auto openOne = [&]() -> DraggableDialog* {
        DraggableDialog* dialog = nullptr;
        if (editor == QLatin1String("quest"))
            dialog =
                QuestEditor::open(_window.get(), _services,
                                  edit == QLatin1String("deleteStep") ? std::optional(threeStepQuest()) : std::nullopt);
        else if (editor == QLatin1String("step"))
            dialog = QuestStepEditor::open(_window.get(), step("s", 1, "Kneel"), {});
        else if (editor == QLatin1String("pack"))
            dialog = QuestPackEditor::open(_window.get(), _services);
        else
            dialog = QuestDirectivePicker::open(_window.get(), twoPacks(), {});
        QApplication::processEvents();
        return dialog;
    };
    const auto host = [&] { return OverlayDialogHost::of(_window.get()); };

    DraggableDialog* untouched = openOne();
    QVERIFY(untouched);
    QTest::keyClick(host(), Qt::Key_Escape);
    QVERIFY(!untouched->unsavedChangesQuestion());
    QTRY_VERIFY(!host()->topPanel());

    DraggableDialog* dialog = openOne();
    QWidget* content = dialog->content();
    if (edit == QLatin1String("title")) {
        const char* field = editor == QLatin1String("quest")  ? "questTitleField"
                            : editor == QLatin1String("step") ? "stepTitleField"
                                                              : "packTitleField";
        auto* line = content->findChild<QLineEdit*>(QString::fromLatin1(field));
        QVERIFY2(line, field);
        QTest::keyClicks(line, QStringLiteral(" more"));
    } else if (edit == QLatin1String("deleteStep")) {
        qobject_cast<QuestEditor*>(content)->removeStep(QStringLiteral("b"));
    } else if (edit == QLatin1String("hidden")) {
        auto* hidden = content->findChild<Switch*>();
        QVERIFY(hidden);
        QTest::mouseClick(hidden, Qt::LeftButton);
    } else if (edit == QLatin1String("choose")) {
        qobject_cast<QuestPackEditor*>(content)->setChosen(threeStepQuest().id, true);
    } else {
        qobject_cast<QuestDirectivePicker*>(content)->toggleRow(0);
    }

    // Esc is a close attempt: the question comes and "Keep Editing" keeps the work.
    QTest::keyClick(host(), Qt::Key_Escape);
    OverlayDialog* question = dialog->unsavedChangesQuestion();
    QVERIFY(question);
    CLICK_AS(QPushButton, question, QStringLiteral("unsavedKeepEditing"));
    QTRY_VERIFY(!dialog->unsavedChangesQuestion());
    QVERIFY(dialog->isOpen());

    // A click on the barrier outside the dialog asks too; leaving drops the edit.
    QTest::mouseClick(host(), Qt::LeftButton, {}, QPoint(3, 3));
    // The point (3, 3) lies in the host's corner, outside the dialog. The question has to come a
    // second time, so answering Keep Editing must not switch it off.
    question = dialog->unsavedChangesQuestion();
    QVERIFY(question);
    CLICK_AS(QPushButton, question, QStringLiteral("unsavedCloseWithoutSaving"));
    QTRY_VERIFY(!host()->topPanel());
    QCOMPARE(_services->quests()->customQuests().constLast().steps.size(), 3);
}

QTEST_MAIN(TestQuestEditors)
#include "tst_quest_editors.moc"
