// Drop-downs in a form that scrolls, under the application's style and
// theme: the wheel over one that is neither open nor focused scrolls the
// form and leaves its entry alone, and an open list shows at least five
// entries where it has them, whichever entry it was on.

#include "core/theme/app_theme.h"
#include "widgets/app_style.h"
#include "widgets/labelled_combo_box.h"
#include "widgets/theme_colors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

// Qt Test calls init before each data row and cleanup after it, so a row gets a form of its own.
// Inside a test the order is fixed: make adds the box to the form that init built, then showForm
// puts it on screen, then focus, wheel and list are tried.
class TestDropDowns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theWheelScrollsTheFormPastADropDown_data();
    void theWheelScrollsTheFormPastADropDown();
    void anOpenListShowsFiveEntries_data();
    void anOpenListShowsFiveEntries();

private:
    QComboBox* make(bool labelled, int entries);
    bool showForm();

    // Owns the whole widget tree: setWidget hands _form to the scroll area, and the field and
    // boxes are children of _form. The two raw pointers below only borrow, and dangle between
    // cleanup and the next init.
    std::unique_ptr<QScrollArea> _area;
    QWidget* _form = nullptr;
    QLineEdit* _field = nullptr;
};

void TestDropDowns::initTestCase() {
    // QApplication takes ownership of the style. Style and theme are set once, before the first
    // row builds a widget.
    QApplication::setStyle(new AppStyle);
    ThemeColors::apply(AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).toThemeData());
}

void TestDropDowns::init() {
    _area = std::make_unique<QScrollArea>();
    // The form is stretched to the viewport's width but keeps its minimum height, so tall content
    // makes it scroll.
    _area->setWidgetResizable(true);
    _form = new QWidget;
    auto* layout = new QVBoxLayout(_form);
    _field = new QLineEdit(_form);
    layout->addWidget(_field);
    _area->setWidget(_form);
}

void TestDropDowns::cleanup() { _area.reset(); }

// Needs the form from init, whose layout is known to be a QVBoxLayout, hence the static_cast. The
// box belongs to _form, so callers must not delete it.
QComboBox* TestDropDowns::make(bool labelled, int entries) {
    auto* layout = static_cast<QVBoxLayout*>(_form->layout());
    QComboBox* box = nullptr;
    if (labelled) {
        auto* label = new QLabel(QStringLiteral("Verification Required"), _form);
        layout->addWidget(label);
        box = new LabelledComboBox(label, _form);
    } else {
        box = new QComboBox(_form);
    }
    const QStringList names{QStringLiteral("Note"),        QStringLiteral("Photo Proof"), QStringLiteral("Timer Only"),
                            QStringLiteral("Honor Check"), QStringLiteral("Witness"),     QStringLiteral("Video"),
                            QStringLiteral("Voice Note"),  QStringLiteral("Location")};
    // mid(0, entries) takes the first names and stops at the end of the list: 3 gives Note, Photo
    // Proof and Timer Only, while anything above eight still gives eight.
    for (const QString& entry : names.mid(0, entries))
        box->addItem(entry);
    layout->addWidget(box);
    // Enough below it that the form scrolls.
    layout->addSpacing(2000);
    return box;
}

bool TestDropDowns::showForm() {
    _area->resize(360, 500);
    _area->show();
    _area->activateWindow();
    // hasFocus is true only in an active window, so the focus checks depend on this wait. False
    // means the wait timed out, and callers stop the test on it.
    return QTest::qWaitForWindowActive(_area.get());
}

// A turn of the wheel over the middle of `box`; whether it took the turn
// (an ignored turn goes on to the scrolled form around it).
bool wheelOver(QWidget* box) {
    const QPointF at = QRectF(box->rect()).center();
    // An angle of -120 is one notch towards the user, which on a combo box that takes it moves to
    // the next entry.
    QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    return wheel.isAccepted();
}

void TestDropDowns::theWheelScrollsTheFormPastADropDown_data() {
    QTest::addColumn<bool>("labelled");
    QTest::newRow("a plain drop-down") << false;
    QTest::newRow("a labelled drop-down") << true;
}

void TestDropDowns::theWheelScrollsTheFormPastADropDown() {
    QFETCH(bool, labelled);
    QComboBox* box = make(labelled, 3);
    QVERIFY(showForm());
    // Focus is parked on the line edit, so the box is certain to be without it when the wheel
    // turns.
    _field->setFocus(Qt::TabFocusReason);
    QVERIFY(!wheelOver(box));
    // A second turn is refused too, which shows that the first left nothing behind, such as focus,
    // that would let the box take the next.
    QVERIFY(!wheelOver(box));
    QCOMPARE(box->currentText(), QStringLiteral("Note"));
    QVERIFY(!box->hasFocus());

    // Focused, it is the user's to turn.
    box->setFocus(Qt::TabFocusReason);
    QVERIFY(wheelOver(box));
    QCOMPARE(box->currentText(), QStringLiteral("Photo Proof"));
}

void TestDropDowns::anOpenListShowsFiveEntries_data() {
    // The current entry is a zero-based index, so 7 is the last of eight. First, middle and last
    // are tried because where the current entry sits can affect how the list is placed and
    // scrolled.
    QTest::addColumn<bool>("labelled");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("current");
    QTest::newRow("plain, eight entries, on the first") << false << 8 << 0;
    QTest::newRow("labelled, eight entries, on the first") << true << 8 << 0;
    QTest::newRow("labelled, eight entries, on the fourth") << true << 8 << 3;
    QTest::newRow("labelled, eight entries, on the last") << true << 8 << 7;
    QTest::newRow("labelled, three entries, on the first") << true << 3 << 0;
    QTest::newRow("labelled, three entries, on the second") << true << 3 << 1;
    QTest::newRow("labelled, three entries, on the last") << true << 3 << 2;
}

void TestDropDowns::anOpenListShowsFiveEntries() {
    QFETCH(bool, labelled);
    QFETCH(int, entries);
    QFETCH(int, current);
    QComboBox* box = make(labelled, entries);
    // Set before the list opens, so that it opens on this entry.
    box->setCurrentIndex(current);
    QVERIFY(showForm());
    box->setFocus(Qt::TabFocusReason);
    box->showPopup();
    QAbstractItemView* list = box->view();
    QTRY_VERIFY(list->isVisible());
    int whole = 0;
    // visualRect is in viewport coordinates, so a row scrolled off the top has a negative top.
    // bottom() is the last pixel inside the row, hence the strict comparison: in a viewport 150
    // high with rows of 30, row 4 ends at 149 and counts, while row 5 ends at 179 and does not.
    for (int row = 0; row < box->count(); ++row)
        if (const QRect entry = list->visualRect(list->model()->index(row, 0));
            entry.top() >= 0 && entry.bottom() < list->viewport()->height())
            ++whole;
    // A list of three cannot show five, so it has to show all three.
    QVERIFY2(whole >= std::min(5, entries), qPrintable(QStringLiteral("%1 entries shown whole").arg(whole)));
    box->hidePopup();
}

QTEST_MAIN(TestDropDowns)
#include "tst_drop_downs.moc"
