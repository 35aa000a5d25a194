/*
 * Proves that a click on a widget that does not exist fails just its own test, names the missing
 * widget and lets the next test run. The program starts a copy of itself with an environment
 * variable set and asks it for the two inner tests, which skip themselves in the ordinary run. The
 * parent then judges the copy by its exit code and its merged output. A click that does find its
 * widget is checked directly in the parent.
 */
#include "support/checked_widgets.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {
// Set for the copy of this program that runs the tests below which are meant
// to fail; they are skipped otherwise.
constexpr char kInnerVariable[] = "QUENVIX_CHECKED_WIDGETS_INNER";
bool inner() { return qEnvironmentVariableIsSet(kInnerVariable); }
}  // namespace

class TestCheckedWidgets : public QObject {
    Q_OBJECT
private slots:
    void aMissingNameFailsOneTestWithTheName();
    void aNamedWidgetIsClicked();

    // Run only by the copy started above.
    void clickOnAMissingName();
    void aTestAfterTheFailingOne();
};

void TestCheckedWidgets::aMissingNameFailsOneTestWithTheName() {
    // Keeps a copy that is started without test names from starting yet another copy.
    if (inner())
        QSKIP("the copy runs only the tests it is asked for");
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInnerVariable), QStringLiteral("1"));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("clickOnAMissingName"), QStringLiteral("aTestAfterTheFailingOne")});
    QVERIFY(copy.waitForFinished(60000));
    const QString output = QString::fromUtf8(copy.readAll());
    // One failure, reported by the test program itself, not a crash.
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    // Qt Test exits with the number of failed tests, so 1 means that clickOnAMissingName failed
    // and nothing else did.
    QCOMPARE(copy.exitCode(), 1);
    QVERIFY2(output.contains(QStringLiteral("no QPushButton named \"missingButton\"")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("PASS   : TestCheckedWidgets::aTestAfterTheFailingOne()")),
             qPrintable(output));
    // The warning follows the failing click, so its absence shows that the macro left the test
    // function.
    QVERIFY2(!output.contains(QStringLiteral("not reached")), qPrintable(output));
}

void TestCheckedWidgets::aNamedWidgetIsClicked() {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Save"), &window);
    button->setObjectName(QStringLiteral("saveButton"));
    int clicks = 0;
    connect(button, &QPushButton::clicked, button, [&clicks] { ++clicks; });
    window.show();
    CLICK_AS(QPushButton, &window, "saveButton");
    CLICK(window, "saveButton");
    // One click from each macro.
    QCOMPARE(clicks, 2);
    QCOMPARE(checkedwidgets::named<QPushButton>(window, QStringLiteral("saveButton")), button);
}

void TestCheckedWidgets::clickOnAMissingName() {
    if (!inner())
        QSKIP("fails on purpose; run by aMissingNameFailsOneTestWithTheName");
    QWidget window;
    window.show();
    CLICK_AS(QPushButton, &window, "missingButton");
    qWarning("not reached");
}

void TestCheckedWidgets::aTestAfterTheFailingOne() {
    if (!inner())
        QSKIP("run by aMissingNameFailsOneTestWithTheName");
    QVERIFY(true);
}

QTEST_MAIN(TestCheckedWidgets)
#include "tst_checked_widgets.moc"
