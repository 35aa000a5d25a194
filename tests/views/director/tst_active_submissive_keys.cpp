// The "Active Submissive" selector worked by the keyboard, as a screen reader
// user works it: the arrows on the closed selector read the Players out one
// by one and switch nothing; the one shown becomes active only once chosen
// (Enter, or the list closed on it), and the focus leaving without a choice
// shows the active one again. Whatever is shown is what the selector tells
// assistive technology, as its value and as its text.

#include "director_test_support.h"
#include "support/link_stack.h"
#include "views/director/director_dashboard_view.h"
#include "views/director/director_link_card.h"
#include "widgets/labelled_combo_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using namespace directortest;

class TestActiveSubmissiveKeys : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keysOnTheSelector_data();
    void keysOnTheSelector();
    void theListClosedOnAPlayerChoosesIt();

private:
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    std::unique_ptr<PageStack> _stack;
    DirectorDashboardView* _view = nullptr;
    LabelledComboBox* _selector = nullptr;
};

void TestActiveSubmissiveKeys::init() {
    _effects = std::make_unique<LinkEffects>();
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    addContact(_services, QStringLiteral("kit"), QStringLiteral("KITS-0002"), QStringLiteral("Kit"));
    _services->partners()->setActivePartner(QStringLiteral("__self__"));
    _stack = std::make_unique<PageStack>();
    _view = new DirectorDashboardView(_services);
    _stack->setRootPage(_view);
    ScreenFixture::showAt(_stack.get(), 900, 1400);
    _stack->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_stack.get()));
    _selector = _view->linkCard()->selector();
    QTRY_COMPARE(_selector->count(), 3);
    QCOMPARE(_selector->currentText(), QStringLiteral("Myself (This Device)"));
    _selector->setFocus(Qt::TabFocusReason);
    QVERIFY(_selector->hasFocus());
}

void TestActiveSubmissiveKeys::cleanup() {
    _stack.reset();
    _fixture.reset();
    _effects.reset();
}

void TestActiveSubmissiveKeys::keysOnTheSelector_data() {
    QTest::addColumn<QString>("keys");  // D: Down, U: Up, E: Enter, T: Tab away
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("activeAfter");
    QTest::newRow("a Down only shows the next") << "D"
                                                << "Sam"
                                                << "__self__";
    QTest::newRow("two Downs switch nothing") << "DD"
                                              << "Kit"
                                              << "__self__";
    QTest::newRow("Enter chooses the one shown") << "DE"
                                                 << "Sam"
                                                 << "sam";
    QTest::newRow("down, down, up, Enter") << "DDUE"
                                           << "Sam"
                                           << "sam";
    QTest::newRow("leaving shows the active again") << "DDT"
                                                    << "Myself (This Device)"
                                                    << "__self__";
    QTest::newRow("chosen, then leaving keeps it") << "DDET"
                                                   << "Kit"
                                                   << "kit";
}

void TestActiveSubmissiveKeys::keysOnTheSelector() {
    QFETCH(QString, keys);
    QFETCH(QString, shownAfter);
    QFETCH(QString, activeAfter);
    bool chosen = false;
    for (const QChar key : keys) {
        if (key == QLatin1Char('T')) {
            QTest::keyClick(_selector, Qt::Key_Tab);
            QVERIFY(!_selector->hasFocus());
            continue;
        }
        QTest::keyClick(_selector, key == QLatin1Char('D')   ? Qt::Key_Down
                                   : key == QLatin1Char('U') ? Qt::Key_Up
                                                             : Qt::Key_Return);
        // Each key on the way: what is shown is read out, the active Player stays until chosen.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(_selector);
        QVERIFY(face && face->textInterface());
        QCOMPARE(face->textInterface()->text(0, -1), _selector->currentText());
        QCOMPARE(face->text(QAccessible::Value), _selector->currentText());
        chosen = chosen || key == QLatin1Char('E');
        if (!chosen)
            QCOMPARE(_services->partners()->activePartnerId(), QStringLiteral("__self__"));
    }
    QCOMPARE(_selector->currentText(), shownAfter);
    QCOMPARE(_services->partners()->activePartnerId(), activeAfter);
}

void TestActiveSubmissiveKeys::theListClosedOnAPlayerChoosesIt() {
    QTest::keyClick(_selector, Qt::Key_Down, Qt::AltModifier);  // opens the list
    QAbstractItemView* list = _selector->view();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(_services->partners()->activePartnerId(), QStringLiteral("__self__"));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(_services->partners()->activePartnerId(), QStringLiteral("__self__"));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(_services->partners()->activePartnerId(), QStringLiteral("kit"));
    QCOMPARE(_selector->currentText(), QStringLiteral("Kit"));
}

QTEST_MAIN(TestActiveSubmissiveKeys)
#include "tst_active_submissive_keys.moc"
