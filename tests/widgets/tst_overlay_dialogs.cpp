/*
 * Drives the overlay widgets of a window with simulated mouse and key events: draggable editor
 * dialogs, ordinary question dialogs and floating notices. The tests that need a window build
 * their own, open a panel on it, act on it, then read its geometry, the focus, the host's list of
 * open panels and the `finished` signal. A signal spy has to be attached before the action that
 * closes the panel. Layout is settled by a turn of the event loop, so geometry is read after
 * `processEvents()` or with a retrying check. Closed panels and notices are deleted on a later
 * turn, which is why tests that outlast one hold it in a `QPointer`.
 */
#include "overlay_fixture.h"
#include "support/checked_widgets.h"
#include "widgets/accessible_roles.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/focus_fallback.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Content of a given height, with a field to put the focus in.
QWidget* contentOfHeight(int height) {
    // Made without a parent. The dialog it is handed to becomes its ancestor, which
    // `questionAnswers` checks.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("editorContent"));
    auto* layout = new QVBoxLayout(content);
    // Without margins the content adds nothing of its own around the requested height, so the
    // tests can reason from the number they pass.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(content);
    // `attemptClose` finds the field by this name to send it Escape, so the name must match there.
    field->setObjectName(QStringLiteral("editorField"));
    layout->addWidget(field);
    auto* filler = new QWidget(content);
    // The filler takes what the field leaves. With a field of 22 px and a request of 100 it gets
    // 78, and the layout's spacing between the two comes on top, so the content is slightly taller
    // than asked. A request smaller than the field gives a filler of 0 instead of a negative
    // height.
    filler->setFixedHeight(qMax(0, height - field->sizeHint().height()));
    layout->addWidget(filler);
    return content;
}

// Ways in which a user can try to close an editor. They go through the same guard, so the guard
// tests run once for each value.
enum class Attempt { outsidePress, closeButton, escape };

// The dialog's content must come from `contentOfHeight`, since Escape is sent to its field.
// Sending it there and not to the dialog makes the key travel up from a child, as it does when the
// user is typing.
void attemptClose(QWidget* window, DraggableDialog* dialog, Attempt attempt) {
    switch (attempt) {
    case Attempt::outsidePress:
        OverlayFixture::pressOutside(window);
        break;
    case Attempt::closeButton:
        CLICK_AS(QToolButton, dialog, QStringLiteral("draggableDialogClose"));
        break;
    case Attempt::escape:
        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("editorField")), Qt::Key_Escape);
        break;
    }
}

// Presses at `from`, moves once by `by` and releases there, all in the widget's own coordinates.
// If the widget moves with the pointer, the release is at a later point on the screen than the
// move was, so callers that expect a shift of exactly `by` also check that the release adds
// nothing.
void drag(QWidget* widget, QPoint from, QPoint by) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, from + by);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + by);
}

}  // namespace

// Lets `Attempt` be stored in a test table column and fetched again. The macro has to stand at
// global scope, outside the unnamed namespace, and before the first use of the type in
// `addColumn`.
Q_DECLARE_METATYPE(Attempt)

class TestOverlayDialogs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the theme is in place before a test builds
    // a window or measures a widget.
    void initTestCase() { OverlayFixture::applyTheme(); }

    // Qt Test pairs a slot with the one of the same name ending in `_data` and runs the test once
    // for each row of that table. Slots run in the order of declaration here, not in the order of
    // the definitions below.
    void draggableWidthRule_data();
    void draggableWidthRule();
    void draggableMaximumHeight_data();
    void draggableMaximumHeight();
    void draggablePlacementFollowsTheWindow_data();
    void draggablePlacementFollowsTheWindow();
    void draggableBodyScrollsBeyondTheMaximum();

    void closeAttemptWithoutGuardClosesOnce();
    void guardThatSaysNoChangesClosesAtOnce_data();
    void guardThatSaysNoChangesClosesAtOnce();
    void guardAsksOnEveryCloseAttempt_data();
    void guardAsksOnEveryCloseAttempt();
    void questionAnswers_data();
    void questionAnswers();
    void doneResultArrives();
    void pressInsideDoesNothing();

    void titleBarDragMovesThePanel();
    void dragInTheBodyDoesNotMove();

    void focusMovesInAndTabStaysInside();
    void aDialogsOnlyButtonKeepsTheFocusThroughTab();
    void focusWhoseOwnerLeftGoesToTheNearestSafeControl();

    void ordinaryDialogOutsideClick_data();
    void ordinaryDialogOutsideClick();
    void enterActivatesTheDefaultButton_data();
    void enterActivatesTheDefaultButton();
    void ordinaryDialogButtons();
    void ordinaryDialogWidth_data();
    void ordinaryDialogWidth();
    void buttonsStackWhenNarrow();

    void newerNoticeReplacesOlder();
    void noticeLeavesAfterItsDuration();
    void noticeStaysAboveDialogsAndFitsTheWindow();
    void clickDismissesNotice();
    void aNoticeReadsAsAnAlertWithItsText();
};

void TestOverlayDialogs::draggableWidthRule_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    // Below requested + 24 the dialog takes the window's width less 24. Here 600 is under 664, so
    // the width is 600 - 24 = 576.
    QTest::newRow("narrower than requested + 24") << 600 << 640 << 576;
    // The 240 minimum wins over the window: 200 - 24 = 176 is raised to 240, which is wider than
    // the window itself.
    QTest::newRow("far too narrow: at least 240") << 200 << 640 << 240;
    QTest::newRow("wide enough") << 700 << 640 << 640;
    // The two rows at the boundary: 664 - 24 = 640 is exactly the request, and one pixel less
    // gives 663 - 24 = 639. An off-by-one in the comparison or in the margin shows up here.
    QTest::newRow("exactly requested + 24") << 664 << 640 << 640;
    QTest::newRow("one short of requested + 24") << 663 << 640 << 639;
    QTest::newRow("narrow, smaller request") << 400 << 500 << 376;
}

void TestOverlayDialogs::draggableWidthRule() {
    QFETCH(int, windowWidth);
    QFETCH(int, requested);
    QFETCH(int, expected);
    // The rule is a static function of two numbers, so it can be checked without a window.
    QCOMPARE(DraggableDialog::dialogWidth(windowWidth, requested), expected);
}

void TestOverlayDialogs::draggableMaximumHeight_data() {
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("expected");
    // The limit is 94 % of the available height, but at least 160. So 1000 gives 940, while 150
    // would give 141 and is raised to 160, taller than the window.
    QTest::newRow("94 %") << 1000 << 940;
    QTest::newRow("short window: 160") << 150 << 160;
    // 94 % of 170 is 159.8, just under the minimum, and 94 % of 200 is 188, which the minimum
    // leaves alone.
    QTest::newRow("just below the floor") << 170 << 160;
    QTest::newRow("just above the floor") << 200 << 188;
}

void TestOverlayDialogs::draggableMaximumHeight() {
    QFETCH(int, available);
    QFETCH(int, expected);
    QCOMPARE(DraggableDialog::maximumHeight(available), expected);
}

void TestOverlayDialogs::draggablePlacementFollowsTheWindow_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<int>("contentHeight");
    QTest::addColumn<QSize>("resizedTo");
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<int>("expectedMaximumHeight");
    // The two expected values describe the dialog after the resize, not when it opens. At 700 x
    // 800 the requested 640 fits, since 700 is at least 664, and the height limit is 94 % of 800 =
    // 752.
    QTest::newRow("tall content, narrow window") << QSize(600, 500) << 2000 << QSize(700, 800) << 640 << 752;
    QTest::newRow("tall content, short window") << QSize(700, 120) << 2000 << QSize(600, 1000) << 576 << 940;
    // -1 means that the content sets the height and the limit is not reached. The window shrinks
    // to a width of 200, so the dialog falls back to its minimum of 240.
    QTest::newRow("short content") << QSize(800, 800) << 60 << QSize(200, 300) << 240 << -1;
}

void TestOverlayDialogs::draggablePlacementFollowsTheWindow() {
    QFETCH(QSize, windowSize);
    QFETCH(int, contentHeight);
    QFETCH(QSize, resizedTo);
    QFETCH(int, expectedWidth);
    QFETCH(int, expectedMaximumHeight);
    auto window = OverlayFixture::window(windowSize.width(), windowSize.height());
    auto* dialog =
        DraggableDialog::show(window.get(), QStringLiteral("Edit Directive"), 640, contentOfHeight(contentHeight));
    // The dialog's size depends on layouts that settle in the event loop, so its geometry is read
    // only after this turn.
    QApplication::processEvents();

    // Compares the panel with an expected width, either an exact height or just an upper limit,
    // and the centre of a window of the given size. A check that fails in here returns from the
    // lambda only: the test is marked as failed but goes on with the lines after the call.
    const auto check = [&](QSize size, int width, int maximum) {
        const QRect geometry = dialog->geometry();
        QCOMPARE(geometry.width(), width);
        if (maximum > 0)
            QCOMPARE(geometry.height(), maximum);
        else
            QVERIFY2(geometry.height() < DraggableDialog::maximumHeight(size.height()), "as tall as its content");
        QCOMPARE(geometry.center(), QRect(QPoint(), size).center());
    };
    // The rows hold no values for the opening size, so these come from the static rules, which
    // have tests of their own. For the first row that is 600 - 24 = 576 wide and 94 % of 500 = 470
    // high.
    check(windowSize, DraggableDialog::dialogWidth(windowSize.width(), 640),
          expectedMaximumHeight > 0 ? DraggableDialog::maximumHeight(windowSize.height()) : -1);
    const int shortHeight = dialog->height();

    // Nobody tells the dialog about the new size: it has to follow the window and work out width,
    // height and place again.
    window->resize(resizedTo);
    QApplication::processEvents();
    check(resizedTo, expectedWidth, expectedMaximumHeight);
    if (expectedMaximumHeight < 0) {
        // Narrower, the same content is no shorter; it covers the title bar and the 20 px margins.
        QVERIFY(dialog->height() >= shortHeight);
        QVERIFY(dialog->height() >= contentHeight + 2 * DraggableDialog::bodyMargin);
    }
}

void TestOverlayDialogs::draggableBodyScrollsBeyondTheMaximum() {
    auto window = OverlayFixture::window(700, 400);
    auto* dialog = DraggableDialog::show(window.get(), QStringLiteral("Long"), 600, contentOfHeight(1500));
    QApplication::processEvents();
    auto* body = dialog->findChild<QScrollArea*>(QStringLiteral("draggableDialogBody"));
    QVERIFY(body);
    // 94 % of 400 is 376, far less than the 1500 px of content, so the panel stops at its limit.
    QCOMPARE(dialog->height(), DraggableDialog::maximumHeight(400));
    // The scroll range is the content's height less the visible part. The visible part cannot
    // exceed the panel's 376, so at least 1500 - 376 = 1124 is left to scroll.
    QVERIFY(body->verticalScrollBar()->maximum() > 1000);
    QCOMPARE(body->widget()->layout()->contentsMargins(), QMargins(20, 20, 20, 20));

    // Content that grows later makes a short dialog taller.
    auto window2 = OverlayFixture::window(700, 900);
    auto* growing = contentOfHeight(100);
    auto* grower = DraggableDialog::show(window2.get(), QStringLiteral("Grows"), 600, growing);
    QApplication::processEvents();
    const int before = grower->height();
    // Added straight to the content's layout, without a call on the dialog, so the dialog has to
    // notice the growth by itself. The limit for this window is 94 % of 900 = 846, which leaves
    // room to grow.
    auto* extra = new QWidget(growing);
    extra->setFixedHeight(200);
    growing->layout()->addWidget(extra);
    // The new height travels up through posted layout requests, so the check retries. Besides the
    // 200 px of the widget, the layout puts one more spacing in front of it.
    QTRY_COMPARE(grower->height(), before + 200 + growing->layout()->spacing());
}

void TestOverlayDialogs::closeAttemptWithoutGuardClosesOnce() {
    auto window = OverlayFixture::window(800, 600);
    // The pointer clears itself when the dialog is deleted, which the last check of the test waits
    // for.
    QPointer<DraggableDialog> dialog =
        DraggableDialog::show(window.get(), QStringLiteral("Plain"), 600, contentOfHeight(100));
    QSignalSpy finished(dialog.data(), &OverlayPanel::finished);
    OverlayDialogHost* host = OverlayDialogHost::of(window.get());
    QVERIFY(host->isVisible());
    QCOMPARE(host->topPanel(), dialog.data());

    OverlayFixture::pressOutside(window.get());
    // Closing takes effect within the press itself: the signal, the host's list and the host's
    // visibility are checked without waiting for the event loop.
    QCOMPARE(finished.count(), 1);
    // An invalid `QVariant` is the result of a dialog that was dismissed and not answered.
    QVERIFY(!finished.first().first().isValid());
    // The dialog can still be called here because its deletion waits for the event loop. Running
    // the loop before the calls below would leave the pointer null.
    QVERIFY(!dialog->isOpen());
    QVERIFY(host->panels().isEmpty());
    QVERIFY(!host->isVisible());
    // Later attempts and done() change nothing.
    dialog->attemptClose();
    dialog->done(7);
    QCOMPARE(finished.count(), 1);
    // Retrying runs the event loop, and that is what lets the pending deletion happen.
    QTRY_VERIFY(dialog.isNull());
}

void TestOverlayDialogs::guardThatSaysNoChangesClosesAtOnce_data() {
    QTest::addColumn<Attempt>("attempt");
    QTest::newRow("outside press") << Attempt::outsidePress;
    QTest::newRow("close button") << Attempt::closeButton;
    QTest::newRow("escape") << Attempt::escape;
}

void TestOverlayDialogs::guardThatSaysNoChangesClosesAtOnce() {
    QFETCH(Attempt, attempt);
    auto window = OverlayFixture::window(800, 600);
    int asked = 0;
    // The guard reports whether there are unsaved changes. With `false` the close goes ahead at
    // once, and the counter shows that one attempt consults the guard exactly once.
    auto* dialog = DraggableDialog::show(window.get(), QStringLiteral("Clean"), 600, contentOfHeight(100), [&asked] {
        ++asked;
        return false;
    });
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    attemptClose(window.get(), dialog, attempt);
    QCOMPARE(asked, 1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.first().first().isValid());
    // An empty list also proves that no question was opened on top of the editor.
    QVERIFY(OverlayDialogHost::of(window.get())->panels().isEmpty());
}

// Takes over the rows of the test above, so a new kind of attempt added there is tried with both
// answers of the guard.
void TestOverlayDialogs::guardAsksOnEveryCloseAttempt_data() { guardThatSaysNoChangesClosesAtOnce_data(); }

// With a guard that returns `true` the attempt must not close anything. The editor stays open
// without a result, and the question becomes a second panel above it on the same host.
void TestOverlayDialogs::guardAsksOnEveryCloseAttempt() {
    QFETCH(Attempt, attempt);
    auto window = OverlayFixture::window(800, 600);
    auto* dialog =
        DraggableDialog::show(window.get(), QStringLiteral("Dirty"), 600, contentOfHeight(100), [] { return true; });
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    attemptClose(window.get(), dialog, attempt);

    OverlayDialogHost* host = OverlayDialogHost::of(window.get());
    QCOMPARE(finished.count(), 0);
    QVERIFY(dialog->isOpen());
    // The editor and its question.
    QCOMPARE(host->panels().size(), 2);
    auto* question = qobject_cast<OverlayDialog*>(host->topPanel());
    QVERIFY(question);
    // The dialog's own accessor and the host's top panel must name the same object, since
    // `questionAnswers` reaches the question through the accessor alone.
    QCOMPARE(dialog->unsavedChangesQuestion(), question);
    QCOMPARE(question->title(), QStringLiteral("Unsaved Changes"));
    QCOMPARE(question->text(), QStringLiteral("Are you sure you want to close without saving your changes?"));
    auto* keep = question->findChild<QPushButton*>(QStringLiteral("unsavedKeepEditing"));
    auto* discard = question->findChild<QPushButton*>(QStringLiteral("unsavedCloseWithoutSaving"));
    QVERIFY(keep && discard);
    QCOMPARE(keep->text(), QStringLiteral("Keep Editing"));
    QCOMPARE(keep->property("variant").toString(), QStringLiteral("text"));
    QCOMPARE(discard->text(), QStringLiteral("Close without Saving"));
    QCOMPARE(discard->property("variant").toString(), QStringLiteral("danger"));

    // A second attempt while the question is open does not ask twice.
    dialog->attemptClose();
    QCOMPARE(host->panels().size(), 2);
}

void TestOverlayDialogs::questionAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    // The first three answers all mean no: the question goes and the editor stays. Only the
    // explicit button discards the changes, so a stray Escape or click outside cannot lose work.
    QTest::newRow("Keep Editing") << QStringLiteral("keep") << false;
    QTest::newRow("Esc on the question") << QStringLiteral("escape") << false;
    QTest::newRow("press outside the question") << QStringLiteral("outside") << false;
    QTest::newRow("Close without Saving") << QStringLiteral("discard") << true;
}

// Opens the question over an editor with unsaved changes, answers it in one of four ways, then
// checks either that both panels are gone or that the editor is exactly as it was.
void TestOverlayDialogs::questionAnswers() {
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    auto window = OverlayFixture::window(900, 700);
    QWidget* content = contentOfHeight(120);
    QPointer<DraggableDialog> dialog =
        DraggableDialog::show(window.get(), QStringLiteral("Dirty"), 600, content, [] { return true; });
    QApplication::processEvents();
    // Moved away from the centre first, so that a dialog which was placed anew after the question
    // would show up in the comparisons of offset and geometry at the end.
    drag(dialog->findChild<QWidget*>(QStringLiteral("draggableDialogTitleBar")), QPoint(60, 10), QPoint(-40, 25));
    const QPoint offset = dialog->dragOffset();
    const QRect geometry = dialog->geometry();
    QCOMPARE(offset, QPoint(-40, 25));
    QSignalSpy finished(dialog.data(), &OverlayPanel::finished);

    OverlayFixture::pressOutside(window.get());
    // Held in a `QPointer` because an answered question is closed and later deleted, like other
    // panels.
    QPointer<OverlayDialog> question = dialog->unsavedChangesQuestion();
    QVERIFY(question);
    // The last branch takes whatever is not named before it, so a new row in the table needs a
    // branch of its own or it will click the discard button.
    if (answer == QLatin1String("keep"))
        CLICK_AS(QPushButton, question, QStringLiteral("unsavedKeepEditing"));
    else if (answer == QLatin1String("escape"))
        QTest::keyClick(question, Qt::Key_Escape);
    else if (answer == QLatin1String("outside"))
        OverlayFixture::pressOutside(window.get());
    else
        CLICK_AS(QPushButton, question, QStringLiteral("unsavedCloseWithoutSaving"));

    QVERIFY(!question->isOpen());
    OverlayDialogHost* host = OverlayDialogHost::of(window.get());
    if (closes) {
        // One click ends both panels, but the editor reports its end only once and with no result.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!finished.first().first().isValid());
        QVERIFY(host->panels().isEmpty());
        QTRY_VERIFY(dialog.isNull());
        return;
    }
    QCOMPARE(finished.count(), 0);
    QVERIFY(dialog->isOpen());
    // Comparing the whole list shows that the question is gone and that the editor was not closed
    // and opened again as another object.
    QCOMPARE(host->panels(), QList<OverlayPanel*>{dialog.data()});
    QCOMPARE(dialog->content(), content);
    // The content must still sit inside the dialog as the same widget, since what the user has
    // typed lives in it.
    QVERIFY(dialog->isAncestorOf(content));
    QCOMPARE(dialog->dragOffset(), offset);
    QCOMPARE(dialog->geometry(), geometry);
    // An answered question is no longer reported, although the editor that asked it is still open.
    QVERIFY(!dialog->unsavedChangesQuestion());
}

void TestOverlayDialogs::doneResultArrives() {
    auto window = OverlayFixture::window(800, 600);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* save = new QPushButton(QStringLiteral("Save"), content);
    save->setObjectName(QStringLiteral("saveButton"));
    layout->addWidget(save);
    // The guard would ask here if it were consulted, so a close without a question shows that
    // `done()` goes past it.
    auto* dialog = DraggableDialog::show(window.get(), QStringLiteral("Editor"), 500, content, [] { return true; });
    // Passing the dialog as the context ties the connection to its lifetime: once it is deleted, a
    // click on the button no longer runs the lambda.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog] { dialog->done(QStringLiteral("saved")); });
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(), QStringLiteral("saved"));
    // done() is the caller's close: no question.
    QVERIFY(OverlayDialogHost::of(window.get())->panels().isEmpty());
}

// Tries a click on the panel itself and one on the host behind it. Qt Test sends an event to the
// widget it is given without looking at what lies on top, so for the second click the host has to
// compare the point with the panel's rectangle itself.
void TestOverlayDialogs::pressInsideDoesNothing() {
    auto window = OverlayFixture::window(800, 600);
    auto* dialog = DraggableDialog::show(window.get(), QStringLiteral("Plain"), 500, contentOfHeight(100));
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(dialog->width() / 2, dialog->height() - 5));
    OverlayDialogHost* host = OverlayDialogHost::of(window.get());
    // Delivered to the host at a point inside the panel (as a press that fell through would be).
    QTest::mouseClick(host, Qt::LeftButton, {}, dialog->geometry().center());
    QCOMPARE(finished.count(), 0);
    QVERIFY(dialog->isOpen());
}

void TestOverlayDialogs::titleBarDragMovesThePanel() {
    auto window = OverlayFixture::window(800, 600);
    auto* dialog = DraggableDialog::show(window.get(), QStringLiteral("Drag me"), 500, contentOfHeight(100));
    QApplication::processEvents();
    auto* titleBar = dialog->findChild<QWidget*>(QStringLiteral("draggableDialogTitleBar"));
    QVERIFY(titleBar);
    const QRect start = dialog->geometry();

    // One move of 70 right and 30 up must shift the panel by just that. This offset stays and is
    // the starting point of the next drag.
    drag(titleBar, QPoint(100, 12), QPoint(70, -30));
    QCOMPARE(dialog->dragOffset(), QPoint(70, -30));
    QCOMPARE(dialog->geometry(), start.translated(70, -30));

    // Several moves within one drag add up; the offset is not bounded by the window.
    // The pointer is followed in screen coordinates, as the bar moves away under it.
    const QPoint grab = titleBar->mapToGlobal(QPoint(100, 12));
    // Both moves are measured from the same grab point, so the second replaces the first: the drag
    // ends at -700, not at -300 - 700 = -1000. The local position is worked out anew before each
    // event because the bar has moved since the last one.
    QTest::mousePress(titleBar, Qt::LeftButton, {}, QPoint(100, 12));
    QTest::mouseMove(titleBar, titleBar->mapFromGlobal(grab + QPoint(-300, 0)));
    QTest::mouseMove(titleBar, titleBar->mapFromGlobal(grab + QPoint(-700, 10)));
    QTest::mouseRelease(titleBar, Qt::LeftButton, {}, titleBar->mapFromGlobal(grab + QPoint(-700, 10)));
    // The second drag adds to the first: 70 - 700 = -630 across and -30 + 10 = -20 down.
    QCOMPARE(dialog->dragOffset(), QPoint(70 - 700, -30 + 10));
    // Centred, the 500 px panel starts at (800 - 500) / 2 = 150, so with the offset its left edge
    // is near -480, well outside the window.
    QVERIFY(dialog->geometry().left() < 0);

    // The offset survives a resize of the window: centred there, then moved.
    window->resize(1000, 700);
    QApplication::processEvents();
    // Taking the offset off again gives the place the panel would have without dragging, which
    // must be the centre of the resized window.
    const QPoint centre = dialog->geometry().translated(-dialog->dragOffset()).center();
    // Halving an odd difference in size rounds, so one pixel is allowed.
    QVERIFY((centre - QRect(0, 0, 1000, 700).center()).manhattanLength() <= 1);
}

// Drags that start outside the title bar must not move the panel. The content is far taller than
// the window, so the first one runs over a body that can scroll.
void TestOverlayDialogs::dragInTheBodyDoesNotMove() {
    auto window = OverlayFixture::window(800, 400);
    auto* dialog = DraggableDialog::show(window.get(), QStringLiteral("Scrolling"), 500, contentOfHeight(1200));
    QApplication::processEvents();
    auto* body = dialog->findChild<QScrollArea*>(QStringLiteral("draggableDialogBody"));
    const QRect start = dialog->geometry();
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    drag(body->viewport(), QPoint(50, 150), QPoint(80, -100));
    // Starts 3 px above the panel's lower edge and ends at 40 - 3 = 37 px below it. Letting go
    // outside must not count as an outside press, which the count of `finished` confirms.
    drag(dialog, QPoint(dialog->width() / 2, dialog->height() - 3), QPoint(40, 40));
    QCOMPARE(dialog->geometry(), start);
    QCOMPARE(dialog->dragOffset(), QPoint());
    QCOMPARE(finished.count(), 0);
}

// A dialog with one button (the calculator's help, a quest's completion) opens
// with the focus on it, and Tab, having nowhere else to go, leaves it there.
void TestOverlayDialogs::aDialogsOnlyButtonKeepsTheFocusThroughTab() {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    // A button behind the dialog gives Tab a place to escape to. Without it the test would pass
    // even if the dialog did not hold the focus.
    layout->addWidget(new QPushButton(QStringLiteral("Behind"), window.get()));
    // Focus checks need an active window, which the tests of geometry do without.
    OverlayFixture::activate(window.get(), 800, 600);
    auto* dialog = OverlayDialog::open(window.get(), QStringLiteral("Calculator Decoy"), QStringLiteral("Enter 0 ="));
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    QPushButton* ok = dialog->addButton(QStringLiteral("OK"), 1);
    dialog->setDefaultButton(ok);
    // The button is added after the dialog has opened, so the focus reaches it on a later turn and
    // the check has to wait.
    QTRY_COMPARE(QApplication::focusWidget(), ok);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ok);
    }
    // Space presses the focused button, so its result of 1 also shows that the focus is real and
    // not just reported.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.constFirst().constFirst().toInt(), 1);
}

void TestOverlayDialogs::focusMovesInAndTabStaysInside() {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* behind = new QLineEdit(window.get());
    behind->setObjectName(QStringLiteral("behind"));
    layout->addWidget(behind);
    OverlayFixture::activate(window.get(), 800, 600);
    behind->setFocus();
    QApplication::processEvents();
    // Without a focused window none of the checks below would mean anything, so the test is
    // skipped and not failed.
    if (QApplication::focusWidget() != behind)
        QSKIP("the offscreen platform gave no window focus");

    auto* dialog = OverlayDialog::open(window.get(), QStringLiteral("Rename"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("renameField"));
    dialog->setContent(field);
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QVariant());
    QPushButton* save = dialog->addButton(QStringLiteral("Save"), 1);
    dialog->setDefaultButton(save);
    QApplication::processEvents();  // widgets added to a shown layout appear on the next turn
    field->setFocus();
    QCOMPARE(QApplication::focusWidget(), field);

    QList<QWidget*> visited;
    // The dialog is given three controls, a field and two buttons, so seven Tabs go round more
    // than twice and pass the wrap from last to first.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    // The focus widget may be null if the focus was lost. `isAncestorOf` is false for null, so
    // that case fails here with "none" as its message.
    for (QWidget* widget : visited)
        QVERIFY2(dialog->isAncestorOf(widget), qPrintable(widget ? widget->objectName() : QStringLiteral("none")));
    // Staying inside is not enough: a focus stuck on one control would pass the loop above, so all
    // three must have been visited.
    QVERIFY(visited.contains(cancel) && visited.contains(save) && visited.contains(field));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));

    // Closing gives the focus back to where it was.
    dialog->done();
    // Checked without a turn of the event loop, so the focus must be back by the time `done()`
    // returns.
    QCOMPARE(QApplication::focusWidget(), behind);

    // A dialog filled after it opened takes the focus into its content on the next turn,
    // one built before it opened at once.
    auto* second = OverlayDialog::open(window.get(), QStringLiteral("Again"));
    auto* secondField = new QLineEdit;
    second->setContent(secondField);
    QTRY_COMPARE(QApplication::focusWidget(), secondField);
    second->done();
    QCOMPARE(QApplication::focusWidget(), behind);
    auto* third = new OverlayDialog(QStringLiteral("Third"));
    auto* thirdField = new QLineEdit;
    third->setContent(thirdField);
    third->addButton(QStringLiteral("OK"), 1);
    // Built without a parent and opened through the host, with its content already in place. That
    // is why the check below is immediate, while the one for the second dialog retries.
    OverlayDialogHost::of(window.get())->open(third);
    QCOMPARE(QApplication::focusWidget(), thirdField);
}

// A window whose first control is a trap (a role switch), then a list of two
// cards: the card whose button opened the dialog leaves while it is open.
void TestOverlayDialogs::focusWhoseOwnerLeftGoesToTheNearestSafeControl() {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* roleSwitch = new QPushButton(QStringLiteral("Switch role"), window.get());
    // Marks a control that must not receive the focus as a fallback, because a stray key press on
    // it would have an effect the user did not ask for.
    FocusFallback::markAsTrap(roleSwitch);
    layout->addWidget(roleSwitch);
    auto* list = new QWidget(window.get());
    auto* cards = new QVBoxLayout(list);
    auto* leaving = new QWidget(list);
    auto* approve = new QPushButton(QStringLiteral("Review"), leaving);
    (new QVBoxLayout(leaving))->addWidget(approve);
    auto* staying = new QWidget(list);
    auto* bin = new QToolButton(staying);
    bin->setAccessibleName(QStringLiteral("Delete"));
    // The trap nearest to the leaving card. It comes before the harmless button in the same card,
    // so a search that just took the next control would land on it.
    FocusFallback::markAsTrap(bin);
    auto* next = new QPushButton(QStringLiteral("Open"), staying);
    auto* stayingLayout = new QHBoxLayout(staying);
    stayingLayout->addWidget(bin);
    stayingLayout->addWidget(next);
    cards->addWidget(leaving);
    cards->addWidget(staying);
    layout->addWidget(list);
    // `QToolButton` accepts only Tab focus by default. With one policy for all four, the mark as a
    // trap is the only thing that can make the search pass over a control.
    for (QWidget* control : {static_cast<QWidget*>(roleSwitch), static_cast<QWidget*>(approve),
                             static_cast<QWidget*>(bin), static_cast<QWidget*>(next)})
        control->setFocusPolicy(Qt::StrongFocus);
    OverlayFixture::activate(window.get(), 800, 600);
    approve->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != approve)
        QSKIP("the offscreen platform gave no window focus");

    auto* dialog = OverlayDialog::open(window.get(), QStringLiteral("Approve?"));
    dialog->addButton(QStringLiteral("Approve"), 1);
    QApplication::processEvents();
    // Deletes the button that had the focus before the dialog opened, so closing has no widget to
    // give the focus back to.
    delete leaving;
    dialog->done(1);
    // The search begins near where the lost button was: it passes over the delete button in the
    // next card and does not go back to the role switch at the top of the page.
    QCOMPARE(QApplication::focusWidget(), next);

    // With the whole list gone, the page's first control that is no trap.
    auto* last = OverlayDialog::open(window.get(), QStringLiteral("Again"));
    last->addButton(QStringLiteral("OK"), 1);
    QApplication::processEvents();
    auto* field = new QLineEdit(window.get());
    layout->addWidget(field);
    // Shown by hand because a widget added to a visible layout would otherwise appear only on the
    // next turn, too late to be a candidate when the dialog closes.
    field->show();
    // Hidden and not deleted this time: the button that had the focus still exists but cannot take
    // it. The role switch comes first on the page but is a trap, so the new field gets the focus.
    list->hide();
    last->done(1);
    QCOMPARE(QApplication::focusWidget(), field);
}

void TestOverlayDialogs::ordinaryDialogOutsideClick_data() {
    QTest::addColumn<bool>("closesOnOutsideClick");
    QTest::newRow("default: closes as Cancel") << true;
    QTest::newRow("kept") << false;
}

void TestOverlayDialogs::ordinaryDialogOutsideClick() {
    QFETCH(bool, closesOnOutsideClick);
    auto window = OverlayFixture::window(800, 600);
    auto* dialog =
        OverlayDialog::open(window.get(), QStringLiteral("Delete Pack?"), QStringLiteral("This cannot be undone."));
    // Cancel carries an invalid result, the same one that an outside click gives, so the caller
    // need not tell the two apart.
    dialog->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    dialog->addButton(QStringLiteral("Delete"), QStringLiteral("delete"), QStringLiteral("danger"));
    if (!closesOnOutsideClick)
        dialog->setClosesOnOutsideClick(false);
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    OverlayFixture::pressOutside(window.get());
    // A second press, 10 px from the lower right corner of the 800 x 600 window. If the first one
    // closed the dialog, this one must not add a second `finished`; if not, the dialog must
    // withstand both.
    OverlayFixture::pressOutside(window.get(), QPoint(790, 590));
    if (closesOnOutsideClick) {
        QCOMPARE(finished.count(), 1);
        QVERIFY(!finished.first().first().isValid());
    } else {
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog->isOpen());
        QCOMPARE(OverlayDialogHost::of(window.get())->topPanel(), dialog);
    }
}

void TestOverlayDialogs::enterActivatesTheDefaultButton_data() {
    QTest::addColumn<bool>("withField");
    QTest::addColumn<int>("key");
    // Return and the keypad's Enter are different key codes in Qt, and both must work. The column
    // holds plain integers, which the test casts back to `Qt::Key`.
    QTest::newRow("Return, no content") << false << int(Qt::Key_Return);
    QTest::newRow("Enter, no content") << false << int(Qt::Key_Enter);
    QTest::newRow("Return in a text field") << true << int(Qt::Key_Return);
}

void TestOverlayDialogs::enterActivatesTheDefaultButton() {
    QFETCH(bool, withField);
    QFETCH(int, key);
    auto window = OverlayFixture::window(800, 600);
    auto* dialog = new OverlayDialog(QStringLiteral("Confirm"));
    QLineEdit* field = nullptr;
    if (withField) {
        field = new QLineEdit;
        dialog->setContent(field);
    }
    dialog->addButton(QStringLiteral("Cancel"), 0, QStringLiteral("text"));
    QPushButton* ok = dialog->addButton(QStringLiteral("OK"), 1);
    dialog->setDefaultButton(ok);
    // Opened only after the content and the default button are set, so the key can be sent at
    // once.
    OverlayDialogHost::of(window.get())->open(dialog);
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    // With a field, the key goes to the field, as it would while typing, and has to get from there
    // to the default button.
    QWidget* receiver = field ? static_cast<QWidget*>(field) : static_cast<QWidget*>(dialog);
    // A real keypad Enter arrives with the keypad modifier set, so code that accepts only keys
    // without modifiers would miss it.
    QTest::keyClick(receiver, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(finished.count(), 1);
    // Cancel would give 0, which is also what an invalid result converts to, so 1 can only come
    // from the default button.
    QCOMPARE(finished.first().first().toInt(), 1);
}

void TestOverlayDialogs::ordinaryDialogButtons() {
    auto window = OverlayFixture::window(800, 600);
    // The tags in the text are there to be shown as typed. Message texts may contain names or
    // other input that must not be read as markup.
    auto* dialog = OverlayDialog::open(window.get(), QStringLiteral("Choose"), QStringLiteral("<b>not bold</b>"));
    dialog->setSubtitle(QStringLiteral("Subtitle"));
    dialog->setTitleIcon(QStringLiteral("bolt"), QColor(255, 180, 0));
    // An action button carries no result: clicking it leaves the dialog open, while a button added
    // with `addButton` closes it with its value. The clicks below try both in that order.
    QPushButton* action = dialog->addActionButton(QStringLiteral("Preview"), QStringLiteral("outlined"));
    QPushButton* pick = dialog->addButton(QStringLiteral("Pick"), QStringLiteral("picked"));
    QCOMPARE(action->accessibleName(), QStringLiteral("Preview"));
    QCOMPARE(action->property("variant").toString(), QStringLiteral("outlined"));
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("overlayDialogText"));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QVERIFY(text->wordWrap());
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("overlayDialogIcon"))->isVisible());
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("overlayDialogSubtitle"))->isVisible());

    QSignalSpy finished(dialog, &OverlayPanel::finished);
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(finished.count(), 0);
    QTest::mouseClick(pick, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(), QStringLiteral("picked"));
}

void TestOverlayDialogs::ordinaryDialogWidth_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("expected");
    QTest::newRow("wide window") << 1200 << 440 << 440;
    // The width is the smaller of the maximum and the window's width less 32: 360 - 32 = 328,
    // which is under 440.
    QTest::newRow("narrow window") << 360 << 440 << 328;
    QTest::newRow("wider maximum") << 1200 << 560 << 560;
}

void TestOverlayDialogs::ordinaryDialogWidth() {
    QFETCH(int, windowWidth);
    QFETCH(int, maximum);
    QFETCH(int, expected);
    auto window = OverlayFixture::window(windowWidth, 700);
    auto* dialog = OverlayDialog::open(window.get(), QStringLiteral("Title"),
                                       QStringLiteral("A fairly long text that wraps onto more than one line when "
                                                      "the dialog is narrow, which it is in a small window."));
    dialog->addButton(QStringLiteral("OK"), 1);
    // Set on a dialog that is already open, so it must be laid out again for the new maximum.
    dialog->setMaximumDialogWidth(maximum);
    QApplication::processEvents();
    QCOMPARE(dialog->width(), expected);
    QCOMPARE(dialog->geometry().center(), window->rect().center());
    // Tall enough for the wrapped text: every line of it is inside the panel.
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("overlayDialogText"));
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
}

// The same two buttons are checked side by side in a wide dialog and stacked in a narrow one, with
// the window resized while the dialog is open.
void TestOverlayDialogs::buttonsStackWhenNarrow() {
    auto window = OverlayFixture::window(1000, 700);
    auto* dialog = OverlayDialog::open(window.get(), QStringLiteral("Replace pack?"));
    QPushButton* first =
        dialog->addButton(QStringLiteral("Keep Both Versions Side by Side"), 1, QStringLiteral("text"));
    QPushButton* second = dialog->addButton(QStringLiteral("Replace the Installed Pack"), 2);
    // The window allows 1000 - 32 = 968, so this maximum of 900 decides the width and both long
    // labels fit in one row.
    dialog->setMaximumDialogWidth(900);
    QApplication::processEvents();
    auto* row = dialog->findChild<QWidget*>(QStringLiteral("overlayDialogButtons"));
    // Equal centres mean one row. The last button ends at the row's right edge and the first one
    // stands to its left.
    QCOMPARE(first->geometry().center().y(), second->geometry().center().y());
    QCOMPARE(second->geometry().right(), row->rect().right());
    QVERIFY(first->geometry().right() < second->x());

    // The dialog shrinks to 300 - 32 = 268, too narrow for both labels next to each other.
    window->resize(300, 700);
    QApplication::processEvents();
    // `bottom()` is the last pixel row inside the button, so this rules out an overlap of more
    // than that one row.
    QVERIFY(second->y() >= first->geometry().bottom());
    QCOMPARE(second->geometry().right(), row->rect().right());
    QVERIFY(first->geometry().right() <= row->rect().right());
    // Two rows need more height than one, so the panel must have grown with them or the lower
    // button would be cut off.
    QVERIFY(row->geometry().bottom() < dialog->height());
}

void TestOverlayDialogs::newerNoticeReplacesOlder() {
    auto window = OverlayFixture::window(800, 600);
    QPointer<FloatingNotice> older = FloatingNotice::show(window.get(), QStringLiteral("Saved."));
    QCOMPARE(FloatingNotice::current(window.get()), older.data());
    QCOMPARE(older->objectName(), QStringLiteral("floatingNotice"));
    auto* newer = FloatingNotice::show(window.get(), QStringLiteral("<i>Sent</i> to Kai"));
    QCOMPARE(FloatingNotice::current(window.get()), newer);
    QCOMPARE(FloatingNotice::current(window.get())->text(), QStringLiteral("<i>Sent</i> to Kai"));
    // The older notice may already be deleted or may still exist while hidden. Testing the pointer
    // first avoids a call through null.
    QVERIFY(!older || !older->isVisible());
    QTRY_VERIFY(older.isNull());
    int visible = 0;
    // Counts the notices that can be seen and not just the current one, so one left behind under
    // the newer one would be found.
    for (auto* notice : window->findChildren<FloatingNotice*>())
        visible += notice->isVisible() ? 1 : 0;
    QCOMPARE(visible, 1);
    auto* label = newer->findChild<QLabel*>();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // A notice shown from a widget deep in the window belongs to the window.
    auto* child = new QWidget(window.get());
    // Asked with a child widget, `current()` must look the notice up in the window that contains
    // it.
    QCOMPARE(FloatingNotice::current(child), newer);
}

void TestOverlayDialogs::noticeLeavesAfterItsDuration() {
    auto window = OverlayFixture::window(800, 600);
    QPointer<FloatingNotice> notice = FloatingNotice::show(window.get(), QStringLiteral("Quick"), 40);
    // Set after the notice is shown but before its 40 ms are over, so the shorter fade is the one
    // that runs.
    notice->fadeMs = 30;
    QVERIFY(FloatingNotice::current(window.get()));
    // Two stages are waited for: first the notice stops being the current one, then the object is
    // deleted. The limit of 2000 ms is far above the 40 + 30 ms set here and leaves room for a
    // slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!FloatingNotice::current(window.get()), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 2000);
}

void TestOverlayDialogs::noticeStaysAboveDialogsAndFitsTheWindow() {
    auto window = OverlayFixture::window(400, 600);
    const QString longText = QStringLiteral(
        "Saved locally. The message will be delivered when your partner is online "
        "again, which may take a while.");
    // Shown before the dialog on purpose: by order of creation alone the dialog's host would lie
    // above it.
    auto* notice = FloatingNotice::show(window.get(), longText);
    auto* dialog = OverlayDialog::open(window.get(), QStringLiteral("Over the notice?"));
    Q_UNUSED(dialog);
    QApplication::processEvents();
    // Sibling widgets are stacked in the order of this list, with later ones on top, so comparing
    // positions tells which one covers the other.
    const QObjectList order = window->children();
    QVERIFY(order.indexOf(notice) > order.indexOf(OverlayDialogHost::of(window.get())));
    QCOMPARE(notice->width(), 400 - 2 * FloatingNotice::sideMargin);
    // `QRect::bottom()` is the top plus the height less 1, hence the extra 1 in the expected
    // value.
    QCOMPARE(notice->geometry().bottom(), 600 - FloatingNotice::bottomMargin - 1);
    auto* label = notice->findChild<QLabel*>();
    QVERIFY(label->height() >= label->heightForWidth(label->width()));

    // A widget added to the window later does not cover the dialog or the notice.
    auto* late = new QWidget(window.get());
    late->show();
    // The new widget starts on top of its siblings, so the host and the notice need this turn to
    // rise above it again.
    QApplication::processEvents();
    const QObjectList later = window->children();
    QVERIFY(later.indexOf(late) < later.indexOf(OverlayDialogHost::of(window.get())));
    QVERIFY(later.indexOf(notice) > later.indexOf(OverlayDialogHost::of(window.get())));

    // In a wide window the notice is no wider than 560 and follows the resize.
    window->resize(1400, 800);
    QApplication::processEvents();
    // Only an upper limit, because a short enough text may leave the notice narrower than its
    // maximum.
    QVERIFY(notice->width() <= FloatingNotice::maximumWidth);
    QCOMPARE(notice->geometry().center().x(), window->rect().center().x());
    QCOMPARE(notice->geometry().bottom(), 800 - FloatingNotice::bottomMargin - 1);
}

void TestOverlayDialogs::clickDismissesNotice() {
    auto window = OverlayFixture::window(800, 600);
    QPointer<FloatingNotice> notice = FloatingNotice::show(window.get(), QStringLiteral("Tap me"));
    // With no fade the notice must stop being the current one within the click itself. Its
    // deletion still waits for the event loop.
    notice->fadeMs = 0;
    QTest::mouseClick(notice.data(), Qt::LeftButton);
    QVERIFY(!FloatingNotice::current(window.get()));
    QTRY_VERIFY(notice.isNull());
}

// Creates the application object and runs the slots. It needs only the class declaration, so a
// test can be defined below it.
QTEST_MAIN(TestOverlayDialogs)
// Shown without taking the focus, a notice is read as a notification with its text,
// which readers speak as it shows.
void TestOverlayDialogs::aNoticeReadsAsAnAlertWithItsText() {
    // Comes before the notice is made and queried. Qt keeps the accessible interface it has
    // created for an object, so a role provided later might not be seen.
    AccessibleRoles::install();
    auto window = OverlayFixture::window(640, 480);
    FloatingNotice* notice = FloatingNotice::show(window.get(), QStringLiteral("Could not attach image: too large"));
    // Qt owns the returned interface, so the test must not delete it.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(notice);
    QVERIFY(read);
    QCOMPARE(read->role(), QAccessible::Notification);
    QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Could not attach image: too large"));
    // A notice that could take the focus would pull the user away from what they were typing, so
    // it must not offer this to a screen reader either.
    QVERIFY(!read->state().focusable);
}

#include "tst_overlay_dialogs.moc"
