// The draw dialog: categories from the enabled packs in first-seen order, the
// chips and the tier range, the draw's arguments and what it tells.

#include "domain/order_engine.h"
#include "support/checked_widgets.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "views/player/draw_order_dialog.h"
#include "views/player/order_card.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/player_test_support.h"
#include "widgets/chip.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/range_slider.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace playertest;

namespace {

// Exercises the draw dialog inside a real dashboard window backed by a started fixture and its
// engine. init switches off the packs that come with the fixture and shows the dashboard, so each
// test adds the packs it needs before openDraw presses the dashboard's button. The tests then
// steer the dialog through chips, slider or setters, and read the outcome from the engine's active
// orders and the floating notice. Packs have to be added before the dialog opens in these tests,
// since the chips are checked as they stand on opening. The helper below fills in the fields that
// decide whether an order can be drawn.
OrderItem item(const QString& title, const QString& category, qint64 tier, bool inDraws = true) {
    OrderItem order = directive(title);
    order.category = category;
    order.tier = tier;
    order.allowRandomDraw = inDraws;
    return order;
}

}  // namespace

class TestDrawOrderDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void categoriesFromEnabledPacksInFirstSeenOrder();
    void chipsAndTierBadge();
    void drawPassesTheRangeAndAssignsASelfDrawnOrder();
    void failureReasonsAreTheEngines_data();
    void failureReasonsAreTheEngines();
    void reopeningStartsAfresh();

private:
    DrawOrderDialog* openDraw();
    QString notice() const;

    // Declared before the window so that it is destroyed after it: the view inside the window
    // holds a pointer to the fixture's services.
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    OrderEngine* _engine = nullptr;
    std::unique_ptr<QWidget> _window;
    // Owned by the window through Qt parenting, so it dangles between cleanup and the next init.
    PlayerDashboardView* _view = nullptr;
};

void TestDrawOrderDialog::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    // The loop that follows walks its own copy of the pack list, because toggling a pack changes
    // the engine's list while it is being read.
    _engine = _services->engine();
    // Only the packs each test installs take part.
    for (const OrderPack& pack : QList<OrderPack>(_engine->packs()))
        if (pack.isEnabled)
            _engine->togglePackEnabled(pack.id);
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    _view = new PlayerDashboardView(_services, _window.get());
    layout->addWidget(_view);
    ScreenFixture::showAt(_window.get(), 900, 900);
}

void TestDrawOrderDialog::cleanup() {
    // The window goes first: its view still points at the services, which end with the fixture.
    _window.reset();
    _fixture.reset();
}

// Goes the way a player does, through the dashboard's button. The result is null if the click
// fails, no panel opens or the panel holds other content, so a test that checks it stops there
// instead of crashing.
DrawOrderDialog* TestDrawOrderDialog::openDraw() {
    if (!checkedwidgets::click<QPushButton>(_view, "pullNewOrderButton"))
        return {};
    auto* dialog = openPanel<DraggableDialog>(_window.get());
    return dialog ? qobject_cast<DrawOrderDialog*>(dialog->content()) : nullptr;
}

// With no notice on screen this gives an empty string, so a comparison with the expected text
// fails cleanly rather than following a null pointer.
QString TestDrawOrderDialog::notice() const {
    FloatingNotice* current = FloatingNotice::current(_window.get());
    return current ? current->text() : QString();
}

void TestDrawOrderDialog::categoriesFromEnabledPacksInFirstSeenOrder() {
    // Pack A supplies Fitness, Focus and Secret, with the second Fitness adding nothing. Secret is
    // listed although its one order is kept out of draws: the category list depends on the pack
    // being enabled, not on an order being drawable.
    _engine->addPack(OrderPack{.title = QStringLiteral("A"),
                               .createdAt = recordTime(),
                               .orders = {item("1", "Fitness", 1), item("2", "Focus", 2), item("3", "Fitness", 3),
                                          item("4", "Secret", 2, false)}});
    // A disabled pack between two enabled ones: Chores must not show, and the order of the others
    // must not be disturbed.
    _engine->addPack(OrderPack{.title = QStringLiteral("B"),
                               .createdAt = recordTime(),
                               .isEnabled = false,
                               .orders = {item("5", "Chores", 1)}});
    // Focus is already known from pack A and keeps its earlier place, so only Wellness is
    // appended.
    _engine->addPack(OrderPack{.title = QStringLiteral("C"),
                               .createdAt = recordTime(),
                               .orders = {item("6", "Focus", 1), item("7", "Wellness", 4)}});
    DrawOrderDialog* draw = openDraw();
    QVERIFY(draw);
    QCOMPARE(draw->categories(), (QStringList{"Fitness", "Focus", "Secret", "Wellness"}));
    QStringList labels;
    for (Chip* chip : draw->chips())
        labels << chip->text();
    // The chips are the categories with "All Categories" in front, so a category's chip index is
    // its list index plus one.
    QCOMPARE(labels, (QStringList{"All Categories", "Fitness", "Focus", "Secret", "Wellness"}));
    auto* dialog = openPanel<DraggableDialog>(_window.get());
    QCOMPARE(dialog->title(), QStringLiteral("Request / Draw Order"));
    QCOMPARE(dialog->requestedWidth(), 520);
}

void TestDrawOrderDialog::chipsAndTierBadge() {
    _engine->addPack(OrderPack{.title = QStringLiteral("A"),
                               .createdAt = recordTime(),
                               .orders = {item("1", "Fitness", 1), item("2", "Focus", 2)}});
    DrawOrderDialog* draw = openDraw();
    // Index 0 is "All Categories", 1 is Fitness and 2 is Focus.
    const QList<Chip*> chips = draw->chips();
    QVERIFY(chips[0]->isChecked());
    QTest::mouseClick(chips[2], Qt::LeftButton);
    QCOMPARE(draw->category(), std::optional<QString>(QStringLiteral("Focus")));
    QVERIFY(!chips[0]->isChecked() && chips[2]->isChecked());
    QTest::mouseClick(chips[2], Qt::LeftButton);  // deselecting the chosen one
    // No category is held as nullopt, not as an empty string, and it goes together with a checked
    // "All Categories" chip.
    QCOMPARE(draw->category(), std::nullopt);
    QVERIFY(chips[0]->isChecked());
    QTest::mouseClick(chips[0], Qt::LeftButton);  // deselecting "All Categories" keeps it
    QVERIFY(chips[0]->isChecked());

    auto* badge = draw->findChild<QLabel*>("drawTierBadge");
    QCOMPARE(badge->text(), QStringLiteral("Tier 1 \u2013 Tier 5"));
    // Equal bounds are a valid range of one tier, and the badge then names that tier once instead
    // of showing a span.
    draw->slider()->setValues(3, 3);
    QCOMPARE(draw->minimumTier(), 3);
    QCOMPARE(draw->maximumTier(), 3);
    QCOMPARE(badge->text(), QStringLiteral("Tier 3"));
    draw->slider()->setValues(2, 4);
    QCOMPARE(badge->text(), QStringLiteral("Tier 2 \u2013 Tier 4"));
    QCOMPARE(draw->findChild<QLabel*>("drawMinLabel")->text(), QStringLiteral("Min: Tier 2"));
    QCOMPARE(draw->findChild<QLabel*>("drawMaxLabel")->text(), QStringLiteral("Max: Tier 4"));
    // Every tier is marked on the bar, with room for its number under the ticks.
    QCOMPARE(draw->slider()->markTexts(), (QStringList{"1", "2", "3", "4", "5"}));
    QVERIFY(draw->slider()->height() >= draw->slider()->sizeHint().height());
    // A plain slider without mark texts is the yardstick: the marked one has to ask for more
    // height, or the numbers would be cut off.
    QVERIFY(draw->slider()->sizeHint().height() > RangeSlider().sizeHint().height());
}

void TestDrawOrderDialog::drawPassesTheRangeAndAssignsASelfDrawnOrder() {
    // Fitness within tiers 2 to 3 leaves Middle and Upper, in that order. Easy falls below the
    // range, Hard above it, and Focus has a fitting tier but the wrong category, so each filter
    // has an order it must reject.
    _engine->addPack(
        OrderPack{.title = QStringLiteral("A"),
                  .createdAt = recordTime(),
                  .orders = {item("Easy", "Fitness", 1), item("Middle", "Fitness", 2), item("Focus", "Focus", 2),
                             item("Upper", "Fitness", 3), item("Hard", "Fitness", 5)}});
    // The engine picks the first candidate: what is left after both bounds.
    _engine->randomSource = [](quint32) { return 0u; };
    DrawOrderDialog* draw = openDraw();
    draw->chooseCategory(QStringLiteral("Fitness"));
    draw->slider()->setValues(2, 3);
    // Compared as a difference, so the test does not depend on how many orders are active at the
    // start.
    const qsizetype before = _engine->activeOrders().size();
    CLICK_AS(QPushButton, draw, "drawRandomButton");
    // Closing may take some turns of the event loop, so the check polls instead of looking once.
    QTRY_VERIFY(!openPanel<DraggableDialog>(_window.get()));
    QCOMPARE(_engine->activeOrders().size(), before + 1);
    // The newest order is expected at the front of the list, which the last check relies on as
    // well for the first card.
    const ActiveOrder drawn = _engine->activeOrders().first();
    QCOMPARE(drawn.order.title, QStringLiteral("Middle"));
    // A self-drawn order carries neither the director flag nor a partner's name.
    QVERIFY(!drawn.assignedByDirector);
    QCOMPARE(drawn.assignedByPartnerName, std::nullopt);
    QCOMPARE(notice(), QStringLiteral("Assigned: Middle (Tier 2)"));
    QCOMPARE(_view->orderCards().first()->activeOrderId(), drawn.id);

    // The largest index allowed picks the last candidate, Upper. Together with the first draw this
    // pins both ends of the filtered list, whether or not Middle is still a candidate.
    _engine->randomSource = [](quint32 bound) { return bound - 1; };
    draw = openDraw();
    draw->chooseCategory(QStringLiteral("Fitness"));
    draw->slider()->setValues(2, 3);
    draw->draw();
    QCOMPARE(_engine->activeOrders().first().order.title, QStringLiteral("Upper"));
}

void TestDrawOrderDialog::failureReasonsAreTheEngines_data() {
    QTest::addColumn<bool>("packEnabled");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("minTier");
    QTest::addColumn<int>("maxTier");
    // An empty category in these rows stands for no category at all and is turned into nullopt
    // before use.
    QTest::newRow("no enabled pack") << false << "" << 1 << 5;
    QTest::newRow("only excluded in the category") << true << "Secret" << 1 << 5;
    // The one Fitness order has tier 1, so a range of 4 to 4 leaves nothing.
    QTest::newRow("tier range empty") << true << "Fitness" << 4 << 4;
    // Weights has tier 2 and lies within the range, so the Kettlebell it requires is what stops
    // the draw.
    QTest::newRow("missing gear") << true << "Gear" << 2 << 3;
}

void TestDrawOrderDialog::failureReasonsAreTheEngines() {
    QFETCH(bool, packEnabled);
    QFETCH(QString, category);
    QFETCH(int, minTier);
    QFETCH(int, maxTier);
    OrderItem gear = item("Weights", "Gear", 2);
    gear.requiredEquipment = {QStringLiteral("Kettlebell")};
    _engine->addPack(OrderPack{.title = QStringLiteral("A"),
                               .createdAt = recordTime(),
                               .isEnabled = packEnabled,
                               .orders = {item("Run", "Fitness", 1), item("Hidden", "Secret", 2, false), gear}});
    DrawOrderDialog* draw = openDraw();
    draw->chooseCategory(category.isEmpty() ? std::nullopt : std::optional<QString>(category));
    draw->setTierRange(minTier, maxTier);
    const qsizetype before = _engine->activeOrders().size();
    draw->draw();
    // The dialog closes after a failed draw too, and the reason is told by the notice on the
    // window behind it.
    QTRY_VERIFY(!openPanel<DraggableDialog>(_window.get()));
    QCOMPARE(_engine->activeOrders().size(), before);
    const std::optional<QString> chosen = category.isEmpty() ? std::nullopt : std::optional<QString>(category);
    // The expected text is asked from the engine with the same arguments, not written out here, so
    // rewording a reason does not break the test. Asking after the draw is sound because the
    // failed draw added no order.
    const std::optional<QString> reason = _engine->getDrawRandomOrderFailureReason(chosen, minTier, maxTier);
    QVERIFY(reason);
    QCOMPARE(notice(), *reason);
}

void TestDrawOrderDialog::reopeningStartsAfresh() {
    _engine->addPack(
        OrderPack{.title = QStringLiteral("A"), .createdAt = recordTime(), .orders = {item("Run", "Fitness", 1)}});
    DrawOrderDialog* draw = openDraw();
    draw->chooseCategory(QStringLiteral("Fitness"));
    // A range of 1 to 1 still holds Run, so this draw succeeds and leaves a non-default category
    // and upper bound behind.
    draw->setTierRange(1, 1);
    draw->draw();
    QTRY_VERIFY(!openPanel<DraggableDialog>(_window.get()));
    // The earlier pointer belongs to the closed dialog and must not be used again, hence the
    // reassignment.
    draw = openDraw();
    QCOMPARE(draw->category(), std::nullopt);
    QCOMPARE(draw->minimumTier(), 1);
    QCOMPARE(draw->maximumTier(), 5);
    QVERIFY(draw->chips().first()->isChecked());
}

QTEST_MAIN(TestDrawOrderDialog)
#include "tst_draw_order_dialog.moc"
