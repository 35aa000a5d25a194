/*
 * Checks the widgets that the form kit builds by reading their properties back, without showing a
 * window. Each test makes a parent on the stack, calls a builder with designated initialisers and
 * compares the result with what was asked for. The calls that leave fields out pin down the
 * defaults, so a changed default fails here. The parent deletes the built widgets when the test
 * returns, and the tests share no state.
 */
#include "widgets/form_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWidget>

// The form kit's builders: each sets what its named fields say, on a child of
// the given parent, and leaves unset what a call does not give.
class TestFormKit : public QObject {
    Q_OBJECT
private slots:
    void fieldLabelIsBoldPlainTextThatWraps();
    void lineFieldTakesEachTextWhereItIsNamed();
    void iconButtonShowsItsNameAsTipUnlessToldNot_data();
    void iconButtonShowsItsNameAsTipUnlessToldNot();
    void iconButtonTakesItsSizes();
};

void TestFormKit::fieldLabelIsBoldPlainTextThatWraps() {
    QWidget parent;
    QLabel* label = FormKit::fieldLabel(QStringLiteral("<b>Pack</b> Title"), &parent);
    QCOMPARE(label->parentWidget(), &parent);
    // The tags have to survive in the text, and the plain text format checked next makes the label
    // show them as typed instead of turning the word bold.
    QCOMPARE(label->text(), QStringLiteral("<b>Pack</b> Title"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->wordWrap());
    QVERIFY(label->font().bold());
    // pixelSize() is -1 for a font sized in points, so this also proves that the size was set in
    // pixels.
    QCOMPARE(label->font().pixelSize(), 13);
}

void TestFormKit::lineFieldTakesEachTextWhereItIsNamed() {
    QWidget parent;
    // Designated initialisers must follow the order in which the struct declares its fields. A new
    // field belongs at the matching place here, or the call does not compile.
    QLineEdit* field = FormKit::lineField({.objectName = QStringLiteral("studioTitle"),
                                           .accessibleName = QStringLiteral("Pack Title"),
                                           .placeholder = QStringLiteral("e.g. Morning Routine"),
                                           .text = QStringLiteral("Evening")},
                                          &parent);
    QCOMPARE(field->parentWidget(), &parent);
    // Looking the field up by object name under the parent proves both the name and the parentage,
    // as it must return the same pointer.
    QCOMPARE(parent.findChild<QLineEdit*>(QStringLiteral("studioTitle")), field);
    QCOMPARE(field->accessibleName(), QStringLiteral("Pack Title"));
    QCOMPARE(field->placeholderText(), QStringLiteral("e.g. Morning Routine"));
    QCOMPARE(field->text(), QStringLiteral("Evening"));

    // Only the object name is given. The three other texts must come out empty, not filled in from
    // the name.
    QLineEdit* empty = FormKit::lineField({.objectName = QStringLiteral("bare")}, &parent);
    QVERIFY(empty->accessibleName().isEmpty());
    QVERIFY(empty->placeholderText().isEmpty());
    QVERIFY(empty->text().isEmpty());
}

void TestFormKit::iconButtonShowsItsNameAsTipUnlessToldNot_data() {
    QTest::addColumn<bool>("toolTip");
    // The tip expected on the button: the accessible name when tips are on, and nothing when they
    // are off.
    QTest::addColumn<QString>("shownTip");
    QTest::newRow("with tip") << true << QStringLiteral("Copy Code");
    // A null QString compares equal to an empty one, so it matches a button whose tip was not set.
    QTest::newRow("without tip") << false << QString();
}

void TestFormKit::iconButtonShowsItsNameAsTipUnlessToldNot() {
    QFETCH(bool, toolTip);
    QFETCH(QString, shownTip);
    QWidget parent;
    QToolButton* button = FormKit::iconButton({.objectName = QStringLiteral("copyCodeButton"),
                                               .accessibleName = QStringLiteral("Copy Code"),
                                               .toolTip = toolTip},
                                              &parent);
    QCOMPARE(parent.findChild<QToolButton*>(QStringLiteral("copyCodeButton")), button);
    // Holds in both rows: turning the tip off must not take the name from assistive tools.
    QCOMPARE(button->accessibleName(), QStringLiteral("Copy Code"));
    QCOMPARE(button->toolTip(), shownTip);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
}

void TestFormKit::iconButtonTakesItsSizes() {
    QWidget parent;
    // Pins the defaults: icons of 22 by 22, auto-raise on and no fixed size.
    QToolButton* plain = FormKit::iconButton({.objectName = QStringLiteral("plain")}, &parent);
    QCOMPARE(plain->iconSize(), QSize(22, 22));
    QVERIFY(plain->autoRaise());
    // A minimum of 0 by 0 is what a widget reports when none was set, so the button is left to its
    // layout.
    QCOMPARE(plain->minimumSize(), QSize(0, 0));

    QToolButton* fixed = FormKit::iconButton(
        {.objectName = QStringLiteral("fixed"), .iconSize = 20, .fixedSize = QSize(36, 36), .autoRaise = false},
        &parent);
    QCOMPARE(fixed->iconSize(), QSize(20, 20));
    // The size is right although the button was not shown or laid out, since fixing a widget's
    // size also resizes it.
    QCOMPARE(fixed->size(), QSize(36, 36));
    // Equal minimum and maximum are what make the size fixed. Checking size() alone would pass for
    // a button that a layout could still stretch.
    QCOMPARE(fixed->minimumSize(), QSize(36, 36));
    QCOMPARE(fixed->maximumSize(), QSize(36, 36));
    QVERIFY(!fixed->autoRaise());
}

QTEST_MAIN(TestFormKit)
#include "tst_form_kit.moc"
