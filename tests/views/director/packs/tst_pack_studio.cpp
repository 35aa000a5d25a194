// The pack studio: what a save stores (and keeps), a pack removed meanwhile,
// the blank title, reordering by the handle, the row actions, and the leave
// guard that intercepts going back.

#include "order_packs_test_support.h"
#include "support/checked_widgets.h"
#include "views/director/packs/directive_editor.h"
#include "views/director/packs/pack_studio_view.h"
#include "views/director/packs/studio_directive_list.h"
#include "views/director/packs/studio_directive_row.h"
#include "widgets/draggable_dialog.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_header.h"
#include "widgets/switch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUuid>

using namespace packstest;

namespace {

// Drives the pack studio through its real widgets and checks the result in the engine's pack list,
// the page stack's depth and the notice text. Before a test runs, init() builds a desk that holds
// two packs, and open() pushes a studio page for one of them or for a new pack. child() and back()
// work on the studio that open() stored last, so a test has to call open() first. A test then
// types, clicks or drags and reads what was saved, polling where the page closes through the event
// loop.
QStringList ids(const QList<OrderItem>& orders) {
    QStringList list;
    for (const OrderItem& order : orders)
        list.append(order.id);
    return list;
}

// Serves both as the pack init() installs and as the expected value after a save, so every call
// has to build equal directives. The ids a, b and c are what the drag test reads to tell the
// order.
OrderPack threeDirectives() {
    return pack(QStringLiteral("p1"), QStringLiteral("Posture"),
                {directive(QStringLiteral("a"), QStringLiteral("Kneel")),
                 directive(QStringLiteral("b"), QStringLiteral("Wall sit")),
                 directive(QStringLiteral("c"), QStringLiteral("Plank"))});
}

}  // namespace

class TestPackStudio : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void savingAnEditKeepsWhatTheStudioDoesNotShow();
    void aPackRemovedMeanwhileIsSavedAgain();
    void aNewPackIsAppendedWithItsDefaults();
    void aBlankTitleIsRefused_data();
    void aBlankTitleIsRefused();
    void moveRule_data();
    void moveRule();
    void draggingTheHandleMovesUpAndDown();
    void rowsAddEditSwitchAndDelete();
    void unsavedChangesCountOnlyWhatDiffers();
    void theLeaveGuardInterceptsBack_data();
    void theLeaveGuardInterceptsBack();

private:
    PackStudioView* open(const std::optional<OrderPack>& pack);
    void back();
    template <typename T>
    T* child(const char* name) {
        // Both the type and the object name have to match. A miss ends the program through qFatal
        // with the name in the message, so callers can use the result without a null check.
        T* widget = _studio->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }

    std::unique_ptr<PacksDesk> _desk;
    // Does not own the view. QPointer turns null once the view is destroyed, so after a page has
    // closed the tests look at the engine and the stack, or call open() again.
    QPointer<PackStudioView> _studio;
};

void TestPackStudio::init() {
    _desk = std::make_unique<PacksDesk>(900, 1400);
    _desk->services->engine()->addPack(pack(QStringLiteral("p0"), QStringLiteral("First"), {}));
    _desk->services->engine()->addPack(threeDirectives());
}

void TestPackStudio::cleanup() { _desk.reset(); }

PackStudioView* TestPackStudio::open(const std::optional<OrderPack>& pack) {
    // The studio goes on top of the root page, so the stack's depth is 2 while it is open and 1
    // once it has closed. Passing no pack opens the form for a new one. The event pass lets the
    // page settle before a test clicks in it.
    _studio = PackStudioView::push(_desk->stack->rootPage(), _desk->services, pack);
    QApplication::processEvents();
    return _studio;
}

void TestPackStudio::back() {
    // Goes through the header's button as a user would. Whether the page closes or the leave guard
    // comes up depends on the unsaved changes, so the caller checks which.
    QTest::mouseClick(_studio->header()->backButton(), Qt::LeftButton);
    QApplication::processEvents();
}

void TestPackStudio::savingAnEditKeepsWhatTheStudioDoesNotShow() {
    open(installed(_desk->services, QStringLiteral("p1")));
    QCOMPARE(_studio->header()->title(), QStringLiteral("Edit Pack"));
    QLineEdit* title = child<QLineEdit>("studioTitle");
    // Padding and a blank author test the clean-up on save: "  Posture II " is stored as "Posture
    // II", and an author of spaces falls back to "Director".
    title->setText(QStringLiteral("  Posture II "));
    child<QLineEdit>("studioAuthor")->setText(QStringLiteral("   "));
    QTest::mouseClick(child<QToolButton>("studioSave"), Qt::LeftButton);
    QTRY_COMPARE(_desk->stack->depth(), 1);
    QCOMPARE(noticeText(_desk->stack.get()), QStringLiteral("Pack saved successfully!"));

    const QList<OrderPack>& packs = _desk->services->engine()->packs();
    QCOMPARE(packs.size(), 2);
    const OrderPack& saved = packs[1];  // in its place
    QCOMPARE(saved.id, QStringLiteral("p1"));
    QCOMPARE(saved.title, QStringLiteral("Posture II"));
    QCOMPARE(saved.author, QStringLiteral("Director"));
    // These fields come from the installed pack, and their values differ from what a new pack
    // gets: 2.4.1 against 1.0.0, two tags against none, disabled against enabled. A save that
    // built the pack anew from the form would fail here.
    QCOMPARE(saved.version, QStringLiteral("2.4.1"));
    QCOMPARE(saved.tags, (QStringList{QStringLiteral("imported"), QStringLiteral("posture")}));
    QCOMPARE(saved.createdAt, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    QVERIFY(!saved.isEnabled);
    QCOMPARE(saved.orders, threeDirectives().orders);  // the directives' own hidden fields too
}

void TestPackStudio::aPackRemovedMeanwhileIsSavedAgain() {
    open(installed(_desk->services, QStringLiteral("p1")));
    child<QLineEdit>("studioTitle")->setText(QStringLiteral("Edited"));
    // The pack goes while the studio still shows it. Saving then has nothing to replace in the
    // engine, so it has to add the pack back from the studio's own data; the old version 2.4.1 and
    // the three directives below show that it does.
    _desk->services->engine()->deletePack(QStringLiteral("p1"));
    QVERIFY(!installed(_desk->services, QStringLiteral("p1")));
    QVERIFY(_studio->_savePack());
    const std::optional<OrderPack> saved = installed(_desk->services, QStringLiteral("p1"));
    QVERIFY(saved);
    QCOMPARE(saved->title, QStringLiteral("Edited"));
    QCOMPARE(saved->orders.size(), 3);
    QCOMPARE(saved->version, QStringLiteral("2.4.1"));
    QCOMPARE(_desk->services->engine()->packs().last().id, QStringLiteral("p1"));
}

void TestPackStudio::aNewPackIsAppendedWithItsDefaults() {
    open(std::nullopt);
    QCOMPARE(_studio->header()->title(), QStringLiteral("Create Custom Pack"));
    QCOMPARE(child<QLineEdit>("studioAuthor")->text(), QStringLiteral("Director"));
    QVERIFY(child<QWidget>("studioEmpty")->isVisible());
    QCOMPARE(child<QLabel>("studioDirectivesCaption")->text(), QStringLiteral("DIRECTIVES (0)"));
    child<QLineEdit>("studioTitle")->setText(QStringLiteral("Evening"));
    child<QPlainTextEdit>("studioDescription")->setPlainText(QStringLiteral(" Wind down. "));
    QTest::mouseClick(child<QToolButton>("studioSave"), Qt::LeftButton);
    QTRY_COMPARE(_desk->stack->depth(), 1);
    const OrderPack saved = _desk->services->engine()->packs().last();
    QCOMPARE(saved.title, QStringLiteral("Evening"));
    QCOMPARE(saved.description, QStringLiteral("Wind down."));
    QCOMPARE(saved.author, QStringLiteral("Director"));
    QCOMPARE(saved.version, QStringLiteral("1.0.0"));
    QVERIFY(saved.tags.isEmpty());
    QVERIFY(saved.isEnabled);
    QVERIFY(saved.orders.isEmpty());
    // The fixture's clock is read again here, so this match relies on it standing still between
    // the save and the check.
    QCOMPARE(saved.createdAt, _desk->fixture.clock.now());
    QVERIFY(!QUuid::fromString(saved.id).isNull());
}

void TestPackStudio::aBlankTitleIsRefused_data() {
    QTest::addColumn<bool>("fromGuard");
    QTest::newRow("check mark") << false;
    QTest::newRow("leave guard's Save") << true;
}

void TestPackStudio::aBlankTitleIsRefused() {
    QFETCH(bool, fromGuard);
    open(installed(_desk->services, QStringLiteral("p1")));
    child<QLineEdit>("studioTitle")->setText(QStringLiteral("   "));
    if (fromGuard) {
        // The blank title differs from the stored "Posture", so it counts as an unsaved change and
        // going back raises the guard, whose Save button is the second route to the same refusal.
        back();
        QVERIFY(_studio->leaveGuard());
        CLICK_AS(QPushButton, _studio->leaveGuard(), QStringLiteral("studioLeaveSave"));
    } else {
        QTest::mouseClick(child<QToolButton>("studioSave"), Qt::LeftButton);
    }
    QApplication::processEvents();
    QCOMPARE(noticeText(_desk->stack.get()), QStringLiteral("Please enter a pack title"));
    QCOMPARE(_desk->stack->depth(), 2);
    QCOMPARE(installed(_desk->services, QStringLiteral("p1"))->title, QStringLiteral("Posture"));
}

void TestPackStudio::moveRule_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("drop");
    QTest::addColumn<QString>("result");
    // drop is a gap between rows, numbered in the list before the move: 0 is above the first row
    // and 4 below the last. Moving down therefore lands one index lower than the gap: taking b
    // from 1 to gap 3 leaves a, c, d and puts b back at index 2, which gives acbd.
    QTest::newRow("first to the end") << 0 << 4 << "bcda";
    QTest::newRow("first down one") << 0 << 2 << "bacd";
    QTest::newRow("second below the third") << 1 << 3 << "acbd";
    QTest::newRow("last to the top") << 3 << 0 << "dabc";
    QTest::newRow("third up one") << 2 << 1 << "acbd";
    QTest::newRow("onto itself") << 1 << 1 << "abcd";
    QTest::newRow("just below itself") << 1 << 2 << "abcd";
    // Four rows have indices 0 to 3 and gaps 0 to 4, so drop 5 and from 4 are out of range and
    // leave the list as it was.
    QTest::newRow("drop beyond the end") << 0 << 5 << "abcd";
    QTest::newRow("from beyond the end") << 4 << 0 << "abcd";
}

void TestPackStudio::moveRule() {
    QFETCH(int, from);
    QFETCH(int, drop);
    QFETCH(QString, result);
    QList<OrderItem> orders;
    for (const char* id : {"a", "b", "c", "d"})
        orders.append(directive(QLatin1String(id), QLatin1String(id)));
    QCOMPARE(ids(PackStudioDraft::moved(orders, from, drop)).join(QString()), result);
}

void TestPackStudio::draggingTheHandleMovesUpAndDown() {
    open(installed(_desk->services, QStringLiteral("p1")));
    StudioDirectiveList* list = _studio->directiveList();
    const auto drag = [list](int fromRow, int toY) {
        QWidget* handle = list->row(fromRow)->handle();
        QTest::mousePress(handle, Qt::LeftButton);
        QVERIFY(list->isDragging());
        // toY is in the list's coordinates, while the events go to the handle and need its own,
        // hence the mapping for both the move and the release.
        QTest::mouseMove(handle, handle->mapFrom(list, QPoint(10, toY)));
        QVERIFY(list->findChild<QWidget*>(QStringLiteral("studioDropMarker"))->isVisible());
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(list, QPoint(10, toY)));
        QVERIFY(!list->isDragging());
    };
    // Down: the first row dropped below the last.
    drag(0, list->row(2)->geometry().bottom() - 2);
    // Two pixels inside the last row's bottom edge means the gap below it, so a goes from 0 to gap
    // 3 and ends at index 2.
    QCOMPARE(ids(_studio->orders()), (QStringList{"b", "c", "a"}));
    QCOMPARE(list->row(2)->order().id, QStringLiteral("a"));
    QVERIFY(_studio->_hasUnsavedChanges());
    // Up: back to the top, which leaves nothing unsaved.
    drag(2, list->row(0)->geometry().top() + 2);
    QCOMPARE(ids(_studio->orders()), (QStringList{"a", "b", "c"}));
    // The check compares contents rather than remembering that something was touched, so undoing a
    // move by hand clears the unsaved state.
    QVERIFY(!_studio->_hasUnsavedChanges());
    // Released where it started: no move.
    drag(1, list->row(1)->geometry().center().y());
    QCOMPARE(ids(_studio->orders()), (QStringList{"a", "b", "c"}));
    // Only the handle drags: a press elsewhere on the row starts nothing.
    QTest::mousePress(list->row(0)->findChild<QLabel*>(QStringLiteral("studioRowTitle")), Qt::LeftButton);
    QVERIFY(!list->isDragging());
}

void TestPackStudio::rowsAddEditSwitchAndDelete() {
    open(installed(_desk->services, QStringLiteral("p1")));
    StudioDirectiveList* list = _studio->directiveList();
    QCOMPARE(child<QLabel>("studioDirectivesCaption")->text(), QStringLiteral("DIRECTIVES (3)"));
    StudioDirectiveRow* first = list->row(0);
    QCOMPARE(first->figuresText(), QStringLiteral("Posture • Tier 2 • +15 / -5"));
    QCOMPARE(first->badgeText(), QStringLiteral("Random Pool"));
    QCOMPARE(first->equipmentText(), QStringLiteral("Requires: Mat"));
    QCOMPARE(first->randomDrawSwitch()->toolTip(),
             QStringLiteral("Random Draw: Enabled (Tap to exclude from random draws)"));

    // The switch puts a copy in place.
    QTest::mouseClick(first->randomDrawSwitch(), Qt::LeftButton);
    QVERIFY(!_studio->orders()[0].allowRandomDraw);
    QCOMPARE(list->row(0)->badgeText(), QStringLiteral("Manual Only"));
    QCOMPARE(list->row(0)->randomDrawSwitch()->toolTip(),
             QStringLiteral("Random Draw: Disabled (Tap to include in random draws)"));
    QVERIFY(_studio->_hasUnsavedChanges());
    QTest::mouseClick(list->row(0)->randomDrawSwitch(), Qt::LeftButton);
    QVERIFY(!_studio->_hasUnsavedChanges());

    // Edit replaces in place.
    QTest::mouseClick(list->row(1)->editButton(), Qt::LeftButton);
    auto* dialog = qobject_cast<DraggableDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Edit Directive"));
    auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("directiveTitle"));
    title->setText(QStringLiteral("Wall squat"));
    CLICK_AS(QPushButton, dialog, QStringLiteral("directiveConfirm"));
    QCOMPARE(_studio->orders()[1].title, QStringLiteral("Wall squat"));
    QCOMPARE(_studio->orders()[1].id, QStringLiteral("b"));
    QCOMPARE(_studio->orders().size(), 3);

    // Add appends.
    QTest::mouseClick(child<QPushButton>("studioAddDirective"), Qt::LeftButton);
    dialog = qobject_cast<DraggableDialog*>(topPanel(_desk->stack.get()));
    QTRY_VERIFY(dialog && dialog->title() == QStringLiteral("New Directive"));
    dialog->findChild<QLineEdit*>(QStringLiteral("directiveTitle"))->setText(QStringLiteral("Stretch"));
    CLICK_AS(QPushButton, dialog, QStringLiteral("directiveConfirm"));
    QCOMPARE(_studio->orders().size(), 4);
    QCOMPARE(_studio->orders().last().title, QStringLiteral("Stretch"));
    QCOMPARE(child<QLabel>("studioDirectivesCaption")->text(), QStringLiteral("DIRECTIVES (4)"));

    // Delete removes at once; every directive gone saves an empty list.
    for (int i = 0; i < 4; ++i) {
        // Deleting shifts the remaining rows up, so index 0 names the next one each time; four
        // rounds cover the three original directives and the added one.
        QTest::mouseClick(list->row(0)->deleteButton(), Qt::LeftButton);
        QApplication::processEvents();
    }
    QVERIFY(_studio->orders().isEmpty());
    QVERIFY(child<QWidget>("studioEmpty")->isVisible());
    QVERIFY(_studio->_savePack());
    QVERIFY(installed(_desk->services, QStringLiteral("p1"))->orders.isEmpty());
}

void TestPackStudio::unsavedChangesCountOnlyWhatDiffers() {
    open(std::nullopt);
    child<QLineEdit>("studioAuthor")->setText(QStringLiteral("Someone"));
    // An author alone does not make a new pack worth asking about, while on an existing pack a
    // changed author does, as the end of this test shows.
    QVERIFY(!_studio->_hasUnsavedChanges());
    back();  // closes without asking
    QTRY_COMPARE(_desk->stack->depth(), 1);

    open(installed(_desk->services, QStringLiteral("p1")));
    child<QLineEdit>("studioTitle")->setText(QStringLiteral(" Posture "));
    // Titles are compared trimmed: " Posture " equals the stored "Posture".
    QVERIFY(!_studio->_hasUnsavedChanges());
    child<QLineEdit>("studioAuthor")->setText(QStringLiteral("Alex"));
    QVERIFY(_studio->_hasUnsavedChanges());
}

void TestPackStudio::theLeaveGuardInterceptsBack_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("storedTitle");
    QTest::newRow("Cancel") << "studioLeaveCancel" << false << "Posture";
    QTest::newRow("press outside") << "" << false << "Posture";
    QTest::newRow("Exit without Saving") << "studioLeaveDiscard" << true << "Posture";
    QTest::newRow("Save") << "studioLeaveSave" << true << "Changed";
}

void TestPackStudio::theLeaveGuardInterceptsBack() {
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(QString, storedTitle);
    open(installed(_desk->services, QStringLiteral("p1")));
    child<QLineEdit>("studioTitle")->setText(QStringLiteral("Changed"));
    back();
    QCOMPARE(_desk->stack->depth(), 2);
    OverlayDialog* guard = _studio->leaveGuard();
    QVERIFY(guard);
    QCOMPARE(guard->title(), QStringLiteral("Unsaved Changes"));
    QCOMPARE(guard->text(), QStringLiteral("You have unsaved changes in this pack. Would you like to save your "
                                           "changes before exiting?"));
    QStringList buttons;
    for (QPushButton* button : guard->buttons())
        buttons.append(button->text());
    QCOMPARE(buttons, (QStringList{"Cancel", "Exit without Saving", "Save"}));
    // A second back while it is open asks nothing more.
    _desk->stack->back();
    // The same pointer shows that the second back neither stacked another question nor closed the
    // first.
    QCOMPARE(_studio->leaveGuard(), guard);

    if (answer.isEmpty())
        guard->attemptClose();  // what a press on the barrier does
    else
        CLICK_AS(QPushButton, guard, answer);
    QApplication::processEvents();
    // For the answers that stay, the depth is 2 from the start and the poll passes at once, so the
    // event pass above is what gives a wrong close the chance to show.
    QTRY_COMPARE(_desk->stack->depth(), closes ? 1 : 2);
    QCOMPARE(installed(_desk->services, QStringLiteral("p1"))->title, storedTitle);
}

QTEST_MAIN(TestPackStudio)
#include "tst_pack_studio.moc"
