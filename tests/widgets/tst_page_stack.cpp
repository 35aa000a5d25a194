/*
 * Exercises a stack of pages inside a real, shown window: how it grows, goes back and reports its
 * top page. init() builds a fresh window for every test with one stack and its root page in it, so
 * depths start at 1, and cleanup() destroys it. Where a page's deletion matters, a QPointer to it
 * turning null is the proof. Keys and mouse buttons are mostly sent to the text field within a
 * page, so they have to travel up through the parents before the stack sees them.
 */
#include "overlay_fixture.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_header.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A page with a header and a text field, as the screens build them.
QWidget* page(const QString& name) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(new PageHeader(name, widget));
    auto* field = new QLineEdit(widget);
    field->setObjectName(name + QStringLiteral("Field"));
    layout->addWidget(field);
    return widget;
}

// The search goes through all descendants, so the exact name matters: page "outer" yields
// "outerField" even when a nested stack inside it holds pages with fields of their own. Renaming a
// page after page() made it would give null.
QLineEdit* fieldOf(QWidget* page) { return page->findChild<QLineEdit*>(page->objectName() + QStringLiteral("Field")); }

}  // namespace

class TestPageStack : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { OverlayFixture::applyTheme(); }
    void init();
    // Takes the stack and its pages along as children of the window. _stack then keeps a stale
    // address until init() sets it again.
    void cleanup() { _window.reset(); }

    void pushAndBack();
    void backAtTheRootSaysNo();
    void interceptorDecides_data();
    void interceptorDecides();
    void backInputs_data();
    void backInputs();
    void escapeClosesADialogFirst();
    void headerBackButtonGoesBack();
    void setRootPageReplacesEverything();
    void ofFindsTheNearestStack();

private:
    std::unique_ptr<QWidget> _window;
    PageStack* _stack = nullptr;
    // A QPointer because a test may replace the root, which deletes it while this member still
    // refers to it.
    QPointer<QWidget> _root;
};

void TestPageStack::init() {
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    _stack = new PageStack(_window.get());
    layout->addWidget(_stack);
    _root = page(QStringLiteral("root"));
    // Set before a test creates its spy, so this first change of top page is not in the counts.
    _stack->setRootPage(_root);
    OverlayFixture::show(_window.get(), 700, 500);
}

void TestPageStack::pushAndBack() {
    QSignalSpy changed(_stack, &PageStack::topPageChanged);
    QCOMPARE(_stack->depth(), 1);
    QCOMPARE(_stack->topPage(), _root.data());

    QPointer<QWidget> shop = page(QStringLiteral("shop"));
    _stack->push(shop);
    QPointer<QWidget> chat = page(QStringLiteral("chat"));
    _stack->push(chat);
    QCOMPARE(_stack->depth(), 3);
    QCOMPARE(_stack->topPage(), chat.data());
    // topPage() and the widget actually on show must agree, so both are compared.
    QCOMPARE(_stack->currentWidget(), chat.data());
    QVERIFY(chat->isVisible());
    QVERIFY(!shop->isVisible());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().value<QWidget*>(), chat.data());

    QVERIFY(_stack->back());
    QCOMPARE(_stack->depth(), 2);
    QCOMPARE(_stack->currentWidget(), shop.data());
    QVERIFY(shop->isVisible());
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().first().value<QWidget*>(), shop.data());
    // Waits with the event loop running, so a deletion put off until later still counts.
    QTRY_VERIFY(chat.isNull());  // popped pages are deleted

    QVERIFY(_stack->back());
    QCOMPARE(_stack->topPage(), _root.data());
    QTRY_VERIFY(shop.isNull());
}

void TestPageStack::backAtTheRootSaysNo() {
    QSignalSpy changed(_stack, &PageStack::topPageChanged);
    QVERIFY(!_stack->back());
    QCOMPARE(_stack->depth(), 1);
    QCOMPARE(changed.count(), 0);
    // Esc at the root is left to others.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent by hand rather than with keyClick, as the accepted flag has to be read from the event
    // afterwards.
    QApplication::sendEvent(fieldOf(_root), &escape);
    QVERIFY(!escape.isAccepted());
    QVERIFY(_root);
}

void TestPageStack::interceptorDecides_data() {
    QTest::addColumn<bool>("letGo");
    QTest::newRow("says no: the page stays") << false;
    QTest::newRow("says yes: the page goes") << true;
}

void TestPageStack::interceptorDecides() {
    QFETCH(bool, letGo);
    QPointer<QWidget> studio = page(QStringLiteral("studio"));
    _stack->push(studio);
    // The interceptor holds a reference to this local, so it must not be called once the function
    // has returned.
    int asked = 0;
    PageStack::setBackInterceptor(studio, [&asked, letGo] {
        ++asked;
        return letGo;
    });
    QCOMPARE(_stack->back(), letGo);
    QCOMPARE(asked, 1);
    QCOMPARE(_stack->depth(), letGo ? 1 : 2);
    // The page is gone in this case, and the checks below need its field.
    if (letGo) {
        QTRY_VERIFY(studio.isNull());
        return;
    }
    QCOMPARE(_stack->topPage(), studio.data());
    // The keys ask it too; pop() is the caller's own decision and does not.
    QTest::keyClick(fieldOf(studio), Qt::Key_Escape);
    QCOMPARE(asked, 2);
    QCOMPARE(_stack->depth(), 2);
    _stack->pop();
    // Still 2, one from back() and one from Esc, although the interceptor would have said no.
    QCOMPARE(asked, 2);
    QCOMPARE(_stack->depth(), 1);
}

void TestPageStack::backInputs_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("Esc") << QStringLiteral("escape");
    QTest::newRow("Alt+Left") << QStringLiteral("altLeft");
    QTest::newRow("mouse back button over a text field") << QStringLiteral("mouseBack");
}

void TestPageStack::backInputs() {
    QFETCH(QString, input);
    QPointer<QWidget> pairing = page(QStringLiteral("pairing"));
    _stack->push(pairing);
    QApplication::processEvents();
    QLineEdit* field = fieldOf(pairing);
    if (input == QLatin1String("escape"))
        QTest::keyClick(field, Qt::Key_Escape);
    else if (input == QLatin1String("altLeft"))
        QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    else
        QTest::mouseClick(field, Qt::BackButton, {}, QPoint(5, 5));
    QCOMPARE(_stack->depth(), 1);
    QCOMPARE(_stack->topPage(), _root.data());
    QTRY_VERIFY(pairing.isNull());

    // Left without Alt is the field's own key.
    QPointer<QWidget> again = page(QStringLiteral("again"));
    _stack->push(again);
    QTest::keyClick(fieldOf(again), Qt::Key_Left);
    QCOMPARE(_stack->depth(), 2);
}

void TestPageStack::escapeClosesADialogFirst() {
    QPointer<QWidget> chat = page(QStringLiteral("chat"));
    _stack->push(chat);
    auto* dialog = OverlayDialog::open(_window.get(), QStringLiteral("Delete message?"));
    QSignalSpy finished(dialog, &OverlayPanel::finished);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    // The single Esc was used up by the dialog: the page under it is still there.
    QCOMPARE(_stack->depth(), 2);
    // While a dialog is open, keys that reach the stack do not take the page away.
    auto* second = OverlayDialog::open(_window.get(), QStringLiteral("Still here?"));
    // Keeps the dialog open through both keys, which go straight to the page's field.
    second->setClosesOnEscape(false);
    QTest::keyClick(fieldOf(chat), Qt::Key_Escape);
    QTest::keyClick(fieldOf(chat), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(_stack->depth(), 2);
    second->done();
    // The same key that did nothing above now takes the depth from 2 to 1, so it was the open
    // dialog that held it back.
    QTest::keyClick(fieldOf(chat), Qt::Key_Escape);
    QCOMPARE(_stack->depth(), 1);
}

void TestPageStack::headerBackButtonGoesBack() {
    QPointer<QWidget> shop = page(QStringLiteral("shop"));
    _stack->push(shop);
    auto* header = shop->findChild<PageHeader*>();
    auto* back = header->findChild<QToolButton*>(QStringLiteral("pageBack"));
    QVERIFY(back);
    QCOMPARE(back->accessibleName(), QStringLiteral("Back"));
    // QLabel's default format would render a title that looks like HTML as markup.
    QCOMPARE(header->findChild<QLabel*>(QStringLiteral("pageTitle"))->textFormat(), Qt::PlainText);
    header->setTitle(QStringLiteral("Rewards Shop"));
    QCOMPARE(header->title(), QStringLiteral("Rewards Shop"));
    auto* trailing = new QToolButton;
    trailing->setObjectName(QStringLiteral("shopRefresh"));
    // Created without a parent, so the header has to adopt it, which also ties its lifetime to the
    // header's.
    header->addTrailingWidget(trailing);
    QCOMPARE(trailing->parentWidget(), header);

    QSignalSpy clicked(header, &PageHeader::backClicked);
    // Nothing in this test connects the header to the stack, so the click has to reach it by the
    // header's own means.
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(_stack->depth(), 1);
    QTRY_VERIFY(shop.isNull());
}

void TestPageStack::setRootPageReplacesEverything() {
    QPointer<QWidget> a = page(QStringLiteral("a"));
    QPointer<QWidget> b = page(QStringLiteral("b"));
    _stack->push(a);
    _stack->push(b);
    // Created after both pushes: replacing three pages must count as one change, not one for each
    // page removed.
    QSignalSpy changed(_stack, &PageStack::topPageChanged);
    QPointer<QWidget> home = page(QStringLiteral("home"));
    _stack->setRootPage(home);
    QCOMPARE(_stack->depth(), 1);
    QCOMPARE(_stack->topPage(), home.data());
    QCOMPARE(changed.count(), 1);
    QTRY_VERIFY(a.isNull() && b.isNull() && _root.isNull());

    // A pushed page its owner deletes leaves the stack.
    QPointer<QWidget> c = page(QStringLiteral("c"));
    _stack->push(c);
    delete c.data();
    // Checked without running the event loop, so the stack has to notice the deletion at once.
    QCOMPARE(_stack->depth(), 1);
    QCOMPARE(_stack->topPage(), home.data());
    QCOMPARE(changed.last().first().value<QWidget*>(), home.data());
}

void TestPageStack::ofFindsTheNearestStack() {
    QWidget* outerPage = page(QStringLiteral("outer"));
    _stack->push(outerPage);
    auto* inner = new PageStack(outerPage);
    outerPage->layout()->addWidget(inner);
    QWidget* innerRoot = page(QStringLiteral("innerRoot"));
    inner->setRootPage(innerRoot);
    QWidget* innerPage = page(QStringLiteral("innerPage"));
    inner->push(innerPage);
    QApplication::processEvents();
    QCOMPARE(PageStack::of(fieldOf(innerPage)), inner);
    // Asked about a stack, of() looks above it and does not answer with that stack itself.
    QCOMPARE(PageStack::of(inner), _stack);
    QCOMPARE(PageStack::of(fieldOf(outerPage)), _stack);
    // The window contains a stack but lies in none.
    QCOMPARE(PageStack::of(_window.get()), nullptr);

    // The inner stack goes back first, then the outer one.
    QTest::mouseClick(fieldOf(innerPage), Qt::BackButton, {}, QPoint(5, 5));
    QCOMPARE(inner->depth(), 1);
    QCOMPARE(_stack->depth(), 2);
    // The inner stack is at its root and has nothing to go back to, so Esc passes on to the outer
    // one, from 2 to 1. That removes the page holding the inner stack, so inner is not read after
    // this.
    QTest::keyClick(fieldOf(innerRoot), Qt::Key_Escape);
    QCOMPARE(_stack->depth(), 1);
}

QTEST_MAIN(TestPageStack)
#include "tst_page_stack.moc"
