/*
 * Checks a badge first on its own and then inside a page stack. On its own, setValues() is
 * followed by reading back the text, the streak flag and the width hint. In the stack, a click
 * must build a page through the factory and put it on top, and back() must uncover the same
 * dashboard widget.
 */
#include "widgets/page_stack.h"
#include "widgets/token_badge.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// The token pill: what it shows for balances and streaks, and the page its
// click opens over the current one.
class TestTokenBadge : public QObject {
    Q_OBJECT
private slots:
    void showsTokensAndStreak_data();
    void showsTokensAndStreak();
    void growsWithTheStreak();
    void clickOpensThePageAndBackReturns();
};

// The numbers are wrapped in qint64 because Qt Test insists that a value's type matches its
// column, and a bare 120 is an int.
void TestTokenBadge::showsTokensAndStreak_data() {
    QTest::addColumn<qint64>("tokens");
    QTest::addColumn<qint64>("streak");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("flame");
    QTest::newRow("no streak") << qint64(120) << qint64(0) << "120" << false;
    // A streak below zero is treated like none; 1 is the first that shows.
    QTest::newRow("negative streak") << qint64(120) << qint64(-2) << "120" << false;
    QTest::newRow("streak of one") << qint64(5) << qint64(1) << "5 · 1" << true;
    QTest::newRow("negative balance") << qint64(-40) << qint64(3) << "-40 · 3" << true;
    QTest::newRow("large") << qint64(1234567) << qint64(0) << "1234567" << false;
}

void TestTokenBadge::showsTokensAndStreak() {
    QFETCH(qint64, tokens);
    QFETCH(qint64, streak);
    QFETCH(QString, shown);
    QFETCH(bool, flame);
    TokenBadge badge;
    badge.setValues(tokens, streak);
    QCOMPARE(badge.displayText(), shown);
    QCOMPARE(badge.showsStreak(), flame);
}

void TestTokenBadge::growsWithTheStreak() {
    TokenBadge badge;
    badge.setValues(100, 0);
    const int alone = badge.sizeHint().width();
    badge.setValues(100, 7);
    // The streak part must claim more than 20 pixels beyond the bare number, so a hint that
    // ignores it fails.
    QVERIFY(badge.sizeHint().width() > alone + 20);
    badge.setValues(-100, 0);
    QVERIFY(badge.sizeHint().width() > alone);  // room for the minus sign
}

void TestTokenBadge::clickOpensThePageAndBackReturns() {
    PageStack stack;
    auto* dashboard = new QWidget;
    auto* badge = new TokenBadge(dashboard);
    badge->setValues(10, 2);
    // The badge gets only this factory and no pointer to the stack; it has to reach the stack from
    // its place inside the dashboard.
    badge->setPageFactory([] {
        auto* shop = new QLabel(QStringLiteral("shop"));
        // The page is created inside the lambda, so its object name is what identifies it after
        // the click.
        shop->setObjectName(QStringLiteral("shopPage"));
        return shop;
    });
    stack.setRootPage(dashboard);
    stack.resize(500, 400);
    stack.show();
    QApplication::processEvents();
    // No layout sizes the badge, and mouseClick() aims at the widget's centre. The hint is taken
    // after setValues(), so it fits the text shown.
    badge->resize(badge->sizeHint());
    QTest::mouseClick(badge, Qt::LeftButton);
    QCOMPARE(stack.depth(), 2);
    QCOMPARE(stack.topPage()->objectName(), QStringLiteral("shopPage"));
    QVERIFY(stack.back());
    QCOMPARE(stack.topPage(), dashboard);
    QCOMPARE(badge->tokens(), qint64(10));  // the badge itself changes nothing
}

QTEST_MAIN(TestTokenBadge)
#include "tst_token_badge.moc"
