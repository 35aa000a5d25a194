// The Player's dashboard on real services: what it shows, the early-submission
// check, forfeiting (and its message to the Director), dialogs that stay open
// while the ticker decides the order, the review cards, the clean-up sheet,
// and updating in place every second.

#include "core/theme/app_theme.h"
#include "domain/order_engine.h"
#include "link/sync_service.h"
#include "support/checked_widgets.h"
#include "support/event_watcher.h"
#include "support/scoped_theme.h"
#include "support/screen_fixture.h"
#include "views/player/clean_dashboard_sheet.h"
#include "views/player/countdown_ring.h"
#include "views/player/order_card.h"
#include "views/player/player_colours.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/player_test_support.h"
#include "views/player/proof_submission_dialog.h"
#include "views/player/review_card.h"
#include "views/schedules/schedule_order_dialog.h"
#include "views/shell/home_screen.h"
#include "widgets/chip.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme_colors.h"
#include "widgets/token_badge.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace playertest;

// Drives the Player's dashboard through real clicks and engine calls, then checks both the widgets
// and the engine's state. Each case gets fresh services, assigns orders through the engine, and
// usually lets makeDashboard() put a view in a shown window; a few build the window by hand to
// watch what happens before or during the first paint. Messages the view sends through its
// sendMessage hook are collected in _sent rather than leaving the test. Dialogs and notices are
// looked up in the window, so _window must exist before those helpers are used. The services must
// outlive the window, which fixes the order in cleanup().
class TestPlayerDashboard : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after every test function, and for data-driven ones
    // around every row, so no orders or tokens carry over from row to row.
    void init();
    void cleanup();

    void emptyDashboard();
    void onlyRunningAndReviewOrdersAreShown();
    void busyDashboardCompletesOverLaterTurns();
    void rowsJustOutsideTheViewGetCardsAfterTheFirstFrame();
    // A slot ending in _data fills a table; Qt Test then calls the slot of the same name without
    // the suffix once per row, and QFETCH reads that row's columns by name and type.
    void reviewsBelowTheViewGetCardsAfterTheFirstFrame_data();
    void reviewsBelowTheViewGetCardsAfterTheFirstFrame();
    void orderScrolledIntoViewShowsAndActs_data();
    void orderScrolledIntoViewShowsAndActs();
    void earlySubmissionDecision_data();
    void earlySubmissionDecision();
    void earlySubmissionTimeLeftRunsOn();
    void cardButtonsShareALineAt420_data();
    void cardButtonsShareALineAt420();
    void earlySubmissionAnswers_data();
    void earlySubmissionAnswers();
    void forfeitPayloadForDirectorOrdersOnly_data();
    void forfeitPayloadForDirectorOrdersOnly();
    void deadlineExpiredUnderForfeitChargesOnce();
    void orderFailedUnderCompletionCheckIsNotPaid();
    void reviewCardLinesAndActions();
    void approvalIsToldAsANotice_data();
    void approvalIsToldAsANotice();
    void earlySubmissionLineKeepsItsToneWhenRestyled();
    void tickUpdatesCardsInPlace();
    void cleanUpSheetAndEmergencyClear();
    void scheduleWithoutDialogSaysSo();

private:
    PlayerDashboardView* makeDashboard(int width = 900, int height = 1200);
    OverlayDialog* dialog(const QString& objectName) const;
    QString notice() const;

    // Owns the services; _services and _engine below are borrowed from it and are valid only
    // between init() and cleanup().
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    OrderEngine* _engine = nullptr;
    std::unique_ptr<QWidget> _window;
    // Owned by _window through Qt's parent-child tree, so it must never be deleted on its own and
    // dangles once the window goes.
    PlayerDashboardView* _view = nullptr;
    // Filled only by views that makeDashboard() built, since that is where the hook is connected.
    QList<SyncMessage> _sent;
};

// The test object is one instance for the whole run, so the list of sent messages has to be
// emptied here or a later case would count an earlier one's messages.
void TestPlayerDashboard::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _engine = _services->engine();
    _sent.clear();
}

// The window goes first because its view holds a pointer to the services; destroying the fixture
// before it would leave the view's destructor working with dead objects. This runs after a failed
// case too.
void TestPlayerDashboard::cleanup() {
    _window.reset();
    _view = nullptr;
    _fixture.reset();
}

// May be called more than once in a case: assigning _window destroys the former window together
// with its view, so card and dialog pointers taken earlier are invalid afterwards. Orders assigned
// before the call must be picked up by the view's constructor, later ones by its following the
// engine.
PlayerDashboardView* TestPlayerDashboard::makeDashboard(int width, int height) {
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new PlayerDashboardView(_services, _window.get());
    // The hook stands in for the real sending, which lets a case check both what was sent and that
    // nothing was. It must be set before a click that could send.
    _view->sendMessage = [this](const SyncMessage& message) { _sent << message; };
    layout->addWidget(_view);
    ScreenFixture::showAt(_window.get(), width, height);
    return _view;
}

// Gives null when no such dialog is open, and the cases use that to prove absence as well as
// presence.
OverlayDialog* TestPlayerDashboard::dialog(const QString& objectName) const {
    return openPanel<OverlayDialog>(_window.get(), objectName);
}

// An empty string means that no notice is showing, so comparing with QString() checks that the
// view stayed quiet.
QString TestPlayerDashboard::notice() const {
    FloatingNotice* current = FloatingNotice::current(_window.get());
    return current ? current->text() : QString();
}

void TestPlayerDashboard::approvalIsToldAsANotice_data() {
    QTest::addColumn<qint64>("reward");
    QTest::addColumn<QString>("expected");
    // A reward of 20 adds \": +20 Tokens\" to the text, while a reward of 0 in the next row drops
    // the whole suffix instead of saying +0.
    QTest::newRow("with a reward") << qint64(20) << QStringLiteral("\"Review\" was approved: +20 Tokens");
    QTest::newRow("without one") << qint64(0) << QStringLiteral("\"Review\" was approved");
}

// Follows one order from assignment through submission to approval and reads the notice at the
// last two steps.
void TestPlayerDashboard::approvalIsToldAsANotice() {
    QFETCH(qint64, reward);
    QFETCH(QString, expected);
    makeDashboard();
    // Note proof makes the submission wait for review; an honor check would complete the order at
    // once and leave nothing to approve.
    OrderItem item = directive("Review", DurationType::instant, VerificationType::noteProof);
    item.rewardTokens = reward;
    const QString id = _engine->assignOrder(item).id;
    _engine->submitOrCompleteOrder(id, QStringLiteral("done"));
    // Submitting must not raise a notice itself, otherwise the text read after the approval could
    // be left over from this step.
    QCOMPARE(notice(), QString());
    _engine->approveProof(id);
    QCOMPARE(notice(), expected);
}

// Checks the state with no orders at all. The results of findChild are used without a null check,
// so the section labels have to exist as hidden widgets, not be left out.
void TestPlayerDashboard::emptyDashboard() {
    makeDashboard();
    QCOMPARE(_view->statusText(), QStringLiteral("Ready for Assignment"));
    QCOMPARE(_view->findChild<QLabel*>("statusHeadline")->text(), QStringLiteral("Ready for Assignment"));
    QVERIFY(_view->findChild<QWidget*>("emptyState")->isVisible());
    QVERIFY(!_view->findChild<QLabel*>("activeDirectivesLabel")->isVisible());
    QVERIFY(!_view->findChild<QWidget*>("awaitingLabel")->isVisible());
}

// Puts one order into each of six states and checks which of them reach the screen, and in which
// section.
void TestPlayerDashboard::onlyRunningAndReviewOrdersAreShown() {
    makeDashboard();
    const QString review =
        _engine->assignOrder(directive("Review", DurationType::instant, VerificationType::noteProof)).id;
    _engine->submitOrCompleteOrder(review, QStringLiteral("done"));
    // With only a review on the board the headline still reads as idle, because an order under
    // review does not count as running. The empty state is hidden all the same, since there is
    // something to show.
    QCOMPARE(_view->statusText(), QStringLiteral("Ready for Assignment"));
    QVERIFY(!_view->findChild<QWidget*>("emptyState")->isVisible());
    QVERIFY(!_view->findChild<QLabel*>("activeDirectivesLabel")->isVisible());
    QVERIFY(_view->findChild<QWidget*>("awaitingLabel")->isVisible());

    const QString done = _engine->assignOrder(directive("Done")).id;
    _engine->completeOrder(done);
    const QString failed = _engine->assignOrder(directive("Failed")).id;
    _engine->failOrder(failed, QStringLiteral("no"));
    const ActiveOrder paused = _engine->assignOrder(directive("Paused"));
    // The status is written straight into the engine, which gives a paused order without going
    // through whatever normally pauses one.
    _engine->replaceActiveOrder(paused.copyWith({.status = OrderStatus::paused}));
    const ActiveOrder pending = _engine->assignOrder(directive("Pending"));
    _engine->replaceActiveOrder(pending.copyWith({.status = OrderStatus::pending}));
    const QString running = _engine->assignOrder(directive("Running")).id;

    // Of the six orders only the pending and the running one get order cards: pending counts as in
    // progress, paused does not. The newest comes first, so the running order, assigned last,
    // heads the list.
    QCOMPARE(_view->orderCards().size(), 2);
    QCOMPARE(_view->orderCards().first()->activeOrderId(), running);
    QCOMPARE(_view->orderCards().last()->activeOrderId(), pending.id);
    QCOMPARE(_view->reviewCards().size(), 1);
    QCOMPARE(_view->findChild<QLabel*>("statusHeadline")->text(), QStringLiteral("2 In Progress"));
    QCOMPARE(_view->findChild<QLabel*>("awaitingLabel")->text(), QStringLiteral("AWAITING VERIFICATION (1)"));
    QVERIFY(!_view->orderCard(done) && !_view->orderCard(failed) && !_view->orderCard(paused.id));
}

// Forty running orders and three reviews: every order is a row in the
// engine's order, but only the rows in and near the view have cards; the
// reviews all get theirs after a few turns.
void TestPlayerDashboard::busyDashboardCompletesOverLaterTurns() {
    // Holds the ids in the order of assignment, which is not the order the engine lists them in;
    // it is therefore compared as a set further down.
    QStringList running;
    for (int i = 0; i < 40; ++i)
        running << _engine->assignOrder(directive(qPrintable(QStringLiteral("Order %1").arg(i)))).id;
    for (int i = 0; i < 3; ++i) {
        const QString id = _engine
                               ->assignOrder(directive(qPrintable(QStringLiteral("Review %1").arg(i)),
                                                       DurationType::instant, VerificationType::noteProof))
                               .id;
        _engine->submitOrCompleteOrder(id, QStringLiteral("done"));
    }
    // The dashboard is made after the orders, so all 43 meet the constructor at once rather than
    // arriving one by one.
    makeDashboard();
    // The count comes from the orders, not the cards: it is right at once, before the remaining
    // cards have been made.
    QCOMPARE(_view->findChild<QLabel*>("statusHeadline")->text(), QStringLiteral("40 In Progress"));
    // Cards are made over several turns of the event loop, so the test has to keep it running
    // until the view reports that it is done.
    QTRY_VERIFY(_view->isComplete());
    QStringList expected;
    for (const ActiveOrder& order : _engine->currentRunningOrders())
        expected << order.id;
    QCOMPARE(_view->orderIds(), expected);
    QCOMPARE(QSet<QString>(expected.begin(), expected.end()), QSet<QString>(running.begin(), running.end()));

    // The cards are the first rows, in order, and far fewer than the rows.
    QStringList carded;
    for (OrderCard* card : _view->orderCards())
        carded << card->activeOrderId();
    // The upper bound shows that cards are not made for all 40 rows; the lower one keeps the
    // prefix comparison below from passing on an empty list. The actual number depends on card
    // height, hence a range.
    QVERIFY2(carded.size() >= 2 && carded.size() < 20, qPrintable(QString::number(carded.size())));
    QCOMPARE(carded, expected.mid(0, carded.size()));
    // Counts every card widget under the view, including ones no row is using, so spare cards
    // cannot pile up unnoticed.
    QVERIFY(_view->findChildren<OrderCard*>().size() < 24);
    QCOMPARE(_view->reviewCards().size(), 3);

    // An order finished meanwhile leaves no row behind.
    _engine->completeOrder(expected.first());
    // Removing a row can bring another near the view and call for a new card, so completion is
    // awaited again.
    QTRY_VERIFY(_view->isComplete());
    QCOMPARE(_view->orderIds(), expected.mid(1));
    QVERIFY(!_view->orderCard(expected.first()));
}

// The first frame has cards for the rows in view only; the rows just below
// get theirs once the window has been painted.
void TestPlayerDashboard::rowsJustOutsideTheViewGetCardsAfterTheFirstFrame() {
    for (int i = 0; i < 40; ++i)
        _engine->assignOrder(directive(qPrintable(QStringLiteral("Order %1").arg(i))));
    // Built by hand instead of with makeDashboard(), which shows the window at once: the watcher
    // must be installed before the first paint.
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new PlayerDashboardView(_services, _window.get());
    layout->addWidget(_view);
    auto* scroll = _view->findChild<QScrollArea*>("playerDashboardScroll");
    QVERIFY(scroll);
    // Cards entirely outside the viewport, counted at the first paint and now.
    auto outsideTheView = [&] {
        int outside = 0;
        for (OrderCard* card : _view->orderCards()) {
            // The card's corner is mapped into viewport coordinates, so the scroll position is
            // already included. A card that is even partly visible intersects and is not counted.
            const QRect where(card->mapTo(scroll->viewport(), QPoint()), card->size());
            outside += scroll->viewport()->rect().intersects(where) ? 0 : 1;
        }
        return outside;
    };
    int paints = 0;
    int outsideAtFirstPaint = -1;
    int cardsAtFirstPaint = 0;
    new EventWatcher(_window.get(), [&](QEvent* event) {
        // The counter goes up only for paint events, because the && stops at other types, and only
        // the first paint takes the snapshot. Later paints would already see the extra cards.
        if (event->type() == QEvent::Paint && paints++ == 0) {
            outsideAtFirstPaint = outsideTheView();
            cardsAtFirstPaint = int(_view->orderCards().size());
        }
    });
    ScreenFixture::showAt(_window.get(), 900, 700);
    QTRY_VERIFY(paints > 0);
    // Without this, a first frame with no cards at all would also satisfy the check for none
    // outside the view.
    QVERIFY(cardsAtFirstPaint > 0);
    QCOMPARE(outsideAtFirstPaint, 0);
    // The cards near the view are made in later turns, so this polls; the total must then exceed
    // what the first frame had.
    QTRY_VERIFY(outsideTheView() > 0);
    QTRY_VERIFY(_view->isComplete());
    QVERIFY(_view->orderCards().size() > cardsAtFirstPaint);
}

// Reviews below running orders that fill the view are not in the first frame:
// their cards come once the window has been painted, a review submitted
// meanwhile among them. With the view not filled they are made at once.
void TestPlayerDashboard::reviewsBelowTheViewGetCardsAfterTheFirstFrame_data() {
    QTest::addColumn<int>("runningOrders");
    QTest::addColumn<bool>("reviewsBeforePaint");
    // Twelve running orders are more than a window 700 pixels high can show, so the reviews lie
    // below it and wait; one order leaves room for them.
    QTest::newRow("view filled") << 12 << false;
    QTest::newRow("view not filled") << 1 << true;
}

// Counts the review cards at three moments: after construction, at the first paint and when the
// view is complete.
void TestPlayerDashboard::reviewsBelowTheViewGetCardsAfterTheFirstFrame() {
    QFETCH(int, runningOrders);
    QFETCH(bool, reviewsBeforePaint);
    // Assigns an order that needs a note and submits it, which leaves it awaiting verification,
    // and returns its id.
    const auto submitReview = [this](int i) {
        const QString id = _engine
                               ->assignOrder(directive(qPrintable(QStringLiteral("Review %1").arg(i)),
                                                       DurationType::instant, VerificationType::noteProof))
                               .id;
        _engine->submitOrCompleteOrder(id, QStringLiteral("done"));
        return id;
    };
    for (int i = 0; i < runningOrders; ++i)
        _engine->assignOrder(directive(qPrintable(QStringLiteral("Order %1").arg(i))));
    QStringList reviews;
    for (int i = 0; i < 2; ++i)
        reviews << submitReview(i);
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new PlayerDashboardView(_services, _window.get());
    layout->addWidget(_view);
    // Nothing has been shown yet, so this count is purely the constructor's doing: both cards if
    // the reviews fit, none if they are put off.
    QCOMPARE(_view->reviewCards().size(), reviewsBeforePaint ? 2 : 0);
    // Arrives between construction and the first paint, the moment at which a new review could be
    // lost or given a card too early.
    reviews << submitReview(2);
    int paints = 0;
    int reviewCardsAtFirstPaint = -1;
    new EventWatcher(_window.get(), [&](QEvent* event) {
        if (event->type() == QEvent::Paint && paints++ == 0)
            reviewCardsAtFirstPaint = int(_view->reviewCards().size());
    });
    ScreenFixture::showAt(_window.get(), 900, 700);
    QTRY_VERIFY(paints > 0);
    // If the view is not filled, the late review joins the first two at once, which makes 3; if it
    // is filled, all three are still to come.
    QCOMPARE(reviewCardsAtFirstPaint, reviewsBeforePaint ? 3 : 0);
    QTRY_VERIFY(_view->isComplete());
    QStringList carded;
    for (ReviewCard* card : _view->reviewCards())
        carded << card->order().id;
    // Compared as sets: each review must have its card, whatever order the cards stand in.
    QCOMPARE(QSet<QString>(carded.begin(), carded.end()), QSet<QString>(reviews.begin(), reviews.end()));
    QCOMPARE(_view->findChild<QLabel*>("awaitingLabel")->text(), QStringLiteral("AWAITING VERIFICATION (3)"));
}

// Scrolling to the last of many orders gives it a card (recycled from a row
// that left the view) that shows that order, follows the engine and acts on
// that order, not on the one the card showed before; scrolling back gives the
// first order its card again.
void TestPlayerDashboard::orderScrolledIntoViewShowsAndActs_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("wide") << 900 << 1000;
    QTest::newRow("narrow") << 380 << 700;
}

// Takes one long list through scrolling down, an engine change, a proof dialog, a forfeit and
// scrolling back, checking after each step that card and order still belong together.
void TestPlayerDashboard::orderScrolledIntoViewShowsAndActs() {
    QFETCH(int, width);
    QFETCH(int, height);
    for (int i = 0; i < 30; ++i)
        _engine->assignOrder(
            directive(QStringLiteral("Order %1").arg(i), DurationType::instant, VerificationType::honorCheck));
    makeDashboard(width, height);
    const QStringList ids = _view->orderIds();
    QCOMPARE(ids.size(), 30);
    const QString last = ids.last();
    const QString first = ids.first();
    QVERIFY(_view->orderCard(first));
    // The starting condition for the rest: if the last order had a card already, scrolling to it
    // would prove nothing.
    QVERIFY(!_view->orderCard(last));

    _view->scrollToOrder(last);
    // Read directly after the scroll with no event loop in between, so scrollToOrder() must have
    // put the card in place by the time it returns.
    OrderCard* card = _view->orderCard(last);
    QVERIFY(card);
    // The first order has given up its card, which is what keeps the number of cards small while
    // scrolling.
    QVERIFY(!_view->orderCard(first));
    QVERIFY(card->isVisible());
    QCOMPARE(card->findChild<QLabel*>("orderTitle")->text(), orderWithId(_engine, last)->order.title);
    // In the viewport, not only near it.
    auto* scroll = _view->findChild<QScrollArea*>("playerDashboardScroll");
    const QRect inViewport(card->mapTo(scroll->viewport(), QPoint()), card->size());
    QVERIFY2(scroll->viewport()->rect().intersects(inViewport),
             qPrintable(QStringLiteral("%1,%2").arg(inViewport.y()).arg(inViewport.height())));

    // It follows the engine.
    const ActiveOrder before = *orderWithId(_engine, last);
    _engine->replaceActiveOrder(
        before.copyWith({.assignedByDirector = true, .assignedByPartnerName = QStringLiteral("Vale")}));
    // The card is looked up by order id again rather than reusing the earlier pointer, because
    // cards can pass from one row to another.
    auto* assigner = _view->orderCard(last)->findChild<Chip*>("orderAssignerBadge");
    QVERIFY(assigner->isVisible());
    QCOMPARE(assigner->text(), QStringLiteral("VALE"));

    // Its button completes that order.
    // A click comes once the event loop has laid out what the change moved.
    // The Director's order now asks for proof, of that order.
    QPushButton* main = _view->orderCard(last)->findChild<QPushButton*>("orderMainButton");
    QCOMPARE(main->text(), QStringLiteral("Submit Proof"));
    // The card grew by the chip: brought fully into view again.
    _view->scrollToOrder(last);
    // childAt() returns the topmost child at that point, so this waits until the button really
    // lies there, neither scrolled out nor covered, before the click is sent.
    QTRY_COMPARE(_window->childAt(main->mapTo(_window.get(), main->rect().center())), main);
    QTest::mouseClick(main, Qt::LeftButton);
    auto* proof = openPanel<ProofSubmissionDialog>(_window.get());
    QVERIFY(proof);
    QCOMPARE(proof->order().id, last);
    // Closed without submitting, so the last order stays active, as checked below, and the dialog
    // no longer covers the cards.
    proof->attemptClose();

    // The forfeit of the order next to it, scrolled to, fails that one only.
    const QString previous = ids.at(ids.size() - 2);
    _view->scrollToOrder(previous);
    QPushButton* forfeit = _view->orderCard(previous)->findChild<QPushButton*>("orderForfeit");
    QTRY_COMPARE(_window->childAt(forfeit->mapTo(_window.get(), forfeit->rect().center())), forfeit);
    QTest::mouseClick(forfeit, Qt::LeftButton);
    CLICK_AS(QPushButton, dialog("forfeitDialog"), "forfeitConfirm");
    QCOMPARE(orderWithId(_engine, previous)->status, OrderStatus::failed);
    // Covers indexes 0 to 27; the forfeited order at 28 was checked above and the last one, at 29,
    // follows below.
    for (const QString& other : ids.mid(0, ids.size() - 2))
        QCOMPARE(orderWithId(_engine, other)->status, OrderStatus::active);
    QCOMPARE(orderWithId(_engine, last)->status, OrderStatus::active);
    // The forfeited order loses its row, so 30 rows become 29.
    QCOMPARE(_view->orderIds().size(), 29);

    _view->scrollToOrder(first);
    QVERIFY(_view->orderCard(first));
    QCOMPARE(_view->orderCard(first)->findChild<QLabel*>("orderTitle")->text(),
             orderWithId(_engine, first)->order.title);
    // After scrolling to the end and back the total is still bounded, so cards are reused and not
    // added with each scroll.
    QVERIFY(_view->findChildren<OrderCard*>().size() < 24);
}

// The question is due only when three things hold together: a type with an action timer, time left
// on it, and a timer not marked finished. The rows after the first two each break one of them.
void TestPlayerDashboard::earlySubmissionDecision_data() {
    QTest::addColumn<DurationType>("type");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("asks");
    using enum DurationType;
    QTest::newRow("action timer running down") << actionTimer << 30LL << false << true;
    QTest::newRow("action with deadline running down") << actionWithDeadline << 30LL << false << true;
    // The finished mark outweighs the 30 seconds still recorded.
    QTest::newRow("finished") << actionTimer << 30LL << true << false;
    QTest::newRow("at zero") << actionTimer << 0LL << false << false;
    QTest::newRow("instant") << instant << 30LL << false << false;
    QTest::newRow("deadline countdown") << deadlineCountdown << 30LL << false << false;
    QTest::newRow("daily window") << dailyWindow << 30LL << false << false;
}

// Checks the decision twice, through the static function and through a click on the card, so the
// two cannot drift apart.
void TestPlayerDashboard::earlySubmissionDecision() {
    QFETCH(DurationType, type);
    QFETCH(qint64, remaining);
    QFETCH(bool, finished);
    QFETCH(bool, asks);
    makeDashboard();
    const ActiveOrder order = _engine->assignOrder(directive("Check", type, VerificationType::honorCheck, 120, 60));
    // Time left and the finished mark are set directly, which reaches combinations such as
    // finished with 30 seconds left without running the timer.
    _engine->replaceActiveOrder(
        order.copyWith({.actionSecondsRemaining = remaining, .isActionTimerFinished = finished}));
    QCOMPARE(PlayerDashboardView::needsEarlySubmissionCheck(*orderWithId(_engine, order.id)), asks);
    CLICK_AS(QPushButton, _view->orderCard(order.id), "orderMainButton");
    QApplication::processEvents();
    QCOMPARE(dialog("incompleteTimerDialog") != nullptr, asks);
    // When no question is asked, the honor check completes the order with that one click; when it
    // is, the order must stay untouched until the answer.
    QCOMPARE(orderWithId(_engine, order.id)->status, asks ? OrderStatus::active : OrderStatus::completed);
    // The total of 120 seconds appears as 2m, while the time left goes through the same formatter
    // the application uses.
    if (asks)
        QCOMPARE(
            dialog("incompleteTimerDialog")->findChild<QLabel*>("incompleteText")->text(),
            QStringLiteral("There is still %1 left on the action timer (out of 2m). If you submit now, this will be "
                           "flagged as an early submission on the proof review.")
                .arg(OrderItem::formatSecondsHuman(remaining)));
}

// In a 420 px window Forfeit and Complete Task fit beside the bin on one line.
void TestPlayerDashboard::cardButtonsShareALineAt420_data() {
    QTest::addColumn<bool>("styled");
    QTest::addColumn<int>("cards");
    QTest::addColumn<bool>("timerRunning");
    QTest::addColumn<bool>("inHome");
    QTest::newRow("one card, unstyled") << false << 1 << false << false;
    // As the window shows it: the application's style, cards enough for a scroll
    // bar, and the dashboard in the home screen, whose column is narrower.
    QTest::newRow("a long dashboard in the application's style") << true << 6 << false << false;
    QTest::newRow("its action timer running, in the application's style") << true << 6 << true << false;
    QTest::newRow("in the home screen, in the application's style") << true << 6 << true << true;
}

// Compares the vertical middles of the two buttons; a button wrapped to a second line would be off
// by far more than the tolerance.
void TestPlayerDashboard::cardButtonsShareALineAt420() {
    QFETCH(bool, styled);
    QFETCH(int, cards);
    QFETCH(bool, timerRunning);
    QFETCH(bool, inHome);
    // Puts the previous theme back when the function is left, also on an early return from a
    // failed check, so later cases are not styled by this one.
    const ScopedTheme restore;
    if (styled)
        ScopedTheme::apply(AppThemePreset::obsidianCyberpunk);
    if (inHome) {
        auto* home = new HomeScreen(_services);
        _window.reset(home);
        ScreenFixture::showAt(home, 420, 820);
        // The assignment sits inside the polled condition on purpose: the home screen may make its
        // dashboard only after some turns, and each try searches again.
        QTRY_VERIFY((_view = home->findChild<PlayerDashboardView*>()));
    } else {
        makeDashboard(420, 820);
    }
    QString id;
    // Only the last id is kept. New orders go on top, so this is the card in view, while older
    // ones may have none.
    for (int count = 0; count < cards; ++count)
        id = _engine->assignOrder(directive(QStringLiteral("Glass of Water %1").arg(count), DurationType::instant)).id;
    // A running timer may change what the card shows, so this order replaces the previous one as
    // the card under test.
    if (timerRunning) {
        id = _engine
                 ->assignOrder(directive(QStringLiteral("Deep Work Sprint"), DurationType::actionTimer,
                                         VerificationType::honorCheck, 1800))
                 .id;
        _engine->startActionTimer(id);
    }
    OrderCard* card = nullptr;
    QTRY_VERIFY((card = _view->orderCard(id)));
    auto* main = card->findChild<QPushButton*>("orderMainButton");
    auto* forfeit = card->findChild<QPushButton*>("orderForfeit");
    QTRY_VERIFY(main->isVisible() && forfeit->isVisible());
    QApplication::processEvents();
    // Measured in the card's coordinates, as the buttons may have different parents, and at the
    // middle, so that different heights do not matter.
    const auto middle = [card](QWidget* widget) { return widget->mapTo(card, widget->rect().center()).y(); };
    // Two pixels allow for rounding when buttons of different heights are centred on one line. The
    // message prints the geometries, as the outcome depends on fonts and style.
    QVERIFY2(
        qAbs(middle(forfeit) - middle(main)) <= 2,
        qPrintable(QStringLiteral("forfeit %1 main %2 area %3 card %4")
                       .arg(QDebug::toString(forfeit->geometry()), QDebug::toString(main->geometry()),
                            QDebug::toString(main->parentWidget()->geometry()), QDebug::toString(card->geometry()))));
}

// The question stays open while the action timer runs on: the time left it
// states is the order's, second by second.
void TestPlayerDashboard::earlySubmissionTimeLeftRunsOn() {
    makeDashboard();
    const ActiveOrder order =
        _engine->assignOrder(directive("Hold on", DurationType::actionTimer, VerificationType::honorCheck, 120, 60));
    // The timer must be marked as running or the ticks below would take nothing off. 111 seconds
    // is 1m 51s, the text expected first.
    _engine->replaceActiveOrder(order.copyWith({.actionSecondsRemaining = 111, .isActionTimerRunning = true}));
    CLICK_AS(QPushButton, _view->orderCard(order.id), "orderMainButton");
    QApplication::processEvents();
    OverlayDialog* question = dialog("incompleteTimerDialog");
    QVERIFY(question);
    auto* text = question->findChild<QLabel*>("incompleteText");
    QVERIFY(text->text().startsWith(QStringLiteral("There is still 1m 51s left")));
    // Sixteen ticks take 111 down to 95 seconds, or 1m 35s. The clock is left alone, since each
    // tick takes off one second by itself.
    for (int second = 0; second < 16; ++second)
        _engine->tick();
    // Reads the same label as before the ticks, so the open question must change its text in place
    // and not be replaced by a new dialog.
    QCOMPARE(text->text(), PlayerDashboardView::incompleteTimerText(95, 120));
    QVERIFY(text->text().startsWith(QStringLiteral("There is still 1m 35s left")));
}

void TestPlayerDashboard::earlySubmissionAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<OrderStatus>("status");
    QTest::newRow("cancel") << "incompleteCancel" << OrderStatus::active;
    // An empty answer stands for closing the dialog without pressing a button, which must count as
    // a refusal just like Cancel.
    QTest::newRow("outside") << "" << OrderStatus::active;
    QTest::newRow("submit") << "incompleteSubmit" << OrderStatus::completed;
}

// Gives each possible answer to the question and checks that only the explicit one completes the
// order.
void TestPlayerDashboard::earlySubmissionAnswers() {
    QFETCH(QString, answer);
    QFETCH(OrderStatus, status);
    makeDashboard();
    // The timer is never started: the full 60 seconds still being left is enough to raise the
    // question.
    const QString id =
        _engine->assignOrder(directive("Hold", DurationType::actionTimer, VerificationType::honorCheck, 60)).id;
    CLICK_AS(QPushButton, _view->orderCard(id), "orderMainButton");
    OverlayDialog* question = dialog("incompleteTimerDialog");
    QVERIFY(question);
    if (answer.isEmpty())
        question->attemptClose();
    else
        CLICK_AS(QPushButton, question, answer);
    QTRY_VERIFY(!dialog("incompleteTimerDialog"));
    // Polled, because the answer may take effect only after the dialog has closed.
    QTRY_COMPARE(orderWithId(_engine, id)->status, status);
}

// The nickname rows matter for the sender's name in the message; the self-drawn row has a nickname
// too, so only the origin of the order explains why nothing is sent.
void TestPlayerDashboard::forfeitPayloadForDirectorOrdersOnly_data() {
    QTest::addColumn<bool>("byDirector");
    QTest::addColumn<QString>("nickname");
    QTest::newRow("director, no nickname") << true << QString();
    QTest::newRow("director, nickname") << true << QStringLiteral("Alex");
    QTest::newRow("self-drawn") << false << QStringLiteral("Alex");
}

// The penalty and the note on the record are the same for both kinds of order; only a Director's
// order also produces a message.
void TestPlayerDashboard::forfeitPayloadForDirectorOrdersOnly() {
    QFETCH(bool, byDirector);
    QFETCH(QString, nickname);
    _services->sync()->setNickname(nickname);
    // Enough tokens to take the full penalty of 20. With fewer, the balance would stop at zero and
    // the exact difference below would not hold.
    _engine->adjustTokens(50, QStringLiteral("start"));
    makeDashboard();
    // Taken after the 50 were added, so the difference measures the forfeit alone.
    const qint64 before = _engine->stats().tokens;
    const ActiveOrder order =
        _engine->assignOrder(directive("Give up"), byDirector ? fromDirector() : OrderAssignment{});
    CLICK_AS(QPushButton, _view->orderCard(order.id), "orderForfeit");
    OverlayDialog* forfeit = dialog("forfeitDialog");
    QVERIFY(forfeit);
    QCOMPARE(forfeit->text(),
             QStringLiteral("Forfeiting this task will deduct 20 tokens and be logged on your record."));
    CLICK_AS(QPushButton, forfeit, "forfeitConfirm");

    const ActiveOrder after = *orderWithId(_engine, order.id);
    QCOMPARE(after.status, OrderStatus::failed);
    QCOMPARE(after.directorNote, std::optional<QString>(QStringLiteral("Voluntarily forfeited")));
    QCOMPARE(_engine->stats().tokens, before - 20);
    QCOMPARE(_sent.size(), byDirector ? 1 : 0);
    // What follows reads the first message, which does not exist for a self-drawn order.
    if (!byDirector)
        return;
    const SyncMessage& message = _sent.first();
    QCOMPARE(message.type, SyncMessageType::orderStatusUpdate);
    QCOMPARE(message.senderId, _services->sync()->deviceId());
    QStringList keys;
    for (auto it = message.payload.begin(); it != message.payload.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The order counts too: the expected list is not alphabetical, so a payload that sorted its
    // keys would fail here.
    QCOMPARE(keys, (QStringList{"activeOrderId", "status", "orderTitle", "reason", "senderName", "senderCode"}));
    QCOMPARE(message.payload["activeOrderId"].get<std::string>(), order.id.toStdString());
    QCOMPARE(message.payload["status"].get<std::string>(), std::string("failed"));
    QCOMPARE(message.payload["orderTitle"].get<std::string>(), std::string("Give up"));
    QCOMPARE(message.payload["reason"].get<std::string>(), std::string("Voluntarily forfeited"));
    // Without a nickname the message names the sender \"Player\" rather than leaving the field
    // empty.
    QCOMPARE(QString::fromStdString(message.payload["senderName"].get<std::string>()),
             nickname.isEmpty() ? QStringLiteral("Player") : nickname);
    QCOMPARE(QString::fromStdString(message.payload["senderCode"].get<std::string>()),
             _services->sync()->pairingCode());
}

// The deadline passes while the forfeit question is open, so two causes compete to fail the same
// order. Only the first may charge, set the note and count as a failure.
void TestPlayerDashboard::deadlineExpiredUnderForfeitChargesOnce() {
    _engine->adjustTokens(100, QStringLiteral("start"));
    makeDashboard();
    const qint64 before = _engine->stats().tokens;
    const ActiveOrder order = _engine->assignOrder(
        directive("Race", DurationType::deadlineCountdown, VerificationType::honorCheck, 0, 1), fromDirector());
    // Opens the question while the order is still active; the dialog must survive the tick below,
    // as its button is pressed afterwards.
    CLICK_AS(QPushButton, _view->orderCard(order.id), "orderForfeit");
    OverlayDialog* forfeit = dialog("forfeitDialog");
    QVERIFY(forfeit);
    // The deadline is one minute after assignment, so 61 seconds is just past it. Moving the clock
    // changes nothing until the tick looks at it.
    _fixture->clock.set(order.assignedAt.addSecs(61));
    _engine->tick();
    QCOMPARE(orderWithId(_engine, order.id)->status, OrderStatus::failed);
    CLICK_AS(QPushButton, forfeit, "forfeitConfirm");
    // One penalty of 20, not 40: the confirmation has to look at the order's present status, not
    // the one it had when the dialog opened.
    QCOMPARE(_engine->stats().tokens, before - 20);
    QCOMPARE(_engine->stats().totalFailed, 1);
    QCOMPARE(orderWithId(_engine, order.id)->directorNote, std::optional<QString>(OrderEngine::kDeadlineExpiredReason));
    // Although this is a Director's order, the late confirmation forfeits nothing and so must not
    // report a forfeit.
    QVERIFY(_sent.isEmpty());
    QCOMPARE(notice(), QStringLiteral("This order is already failed."));
}

// The counterpart for completing: the deadline fails the order while the early-submission question
// is open, and the answer \"submit\" must not turn it into a completed, rewarded one.
void TestPlayerDashboard::orderFailedUnderCompletionCheckIsNotPaid() {
    makeDashboard();
    const qint64 before = _engine->stats().tokens;
    // 300 seconds of action against a deadline of one minute: the deadline passes first, with the
    // action timer still holding time, so the question is sure to appear.
    const ActiveOrder order =
        _engine->assignOrder(directive("Both", DurationType::actionWithDeadline, VerificationType::honorCheck, 300, 1));
    CLICK_AS(QPushButton, _view->orderCard(order.id), "orderMainButton");
    OverlayDialog* question = dialog("incompleteTimerDialog");
    QVERIFY(question);
    _fixture->clock.set(order.assignedAt.addSecs(61));
    _engine->tick();
    QCOMPARE(orderWithId(_engine, order.id)->status, OrderStatus::failed);
    CLICK_AS(QPushButton, question, "incompleteSubmit");
    QTRY_COMPARE(notice(), QStringLiteral("This order is already failed."));
    QCOMPARE(orderWithId(_engine, order.id)->status, OrderStatus::failed);
    QCOMPARE(_engine->stats().totalCompleted, 0);
    // No tokens were added here, so the balance may be below 20; the penalty then stops at zero
    // instead of going negative.
    QCOMPARE(_engine->stats().tokens, qMax<qint64>(0, before - 20));
}

// Sets two reviews side by side, one submitted early with a note and photo, one at zero with
// neither, so that each optional line is seen both shown and hidden.
void TestPlayerDashboard::reviewCardLinesAndActions() {
    makeDashboard();
    const QString early =
        _engine
            ->assignOrder(directive("Early", DurationType::actionTimer, VerificationType::photoProof, 600),
                          fromDirector(QStringLiteral("Vale"), QString()))
            .id;
    // 90 of 600 seconds are left at submission, which the card must report as 1m 30s.
    _engine->replaceActiveOrder(orderWithId(_engine, early)->copyWith({.actionSecondsRemaining = 90}));
    _engine->submitOrCompleteOrder(early, QStringLiteral("Sorry, early"), QStringLiteral("bm90IGEgcGhvdG8="));
    const QString atZero =
        _engine
            ->assignOrder(directive("Zero", DurationType::actionTimer, VerificationType::noteProof, 600),
                          fromDirector())
            .id;
    // Zero seconds left counts as completed even though the finished mark is not set here. The
    // card then states the full length, 600 seconds as 10m.
    _engine->replaceActiveOrder(orderWithId(_engine, atZero)->copyWith({.actionSecondsRemaining = 0}));
    _engine->submitOrCompleteOrder(atZero, QString());

    ReviewCard* earlyCard = _view->reviewCard(early);
    ReviewCard* zeroCard = _view->reviewCard(atZero);
    QVERIFY(earlyCard && zeroCard);
    // Works for hidden labels as well, but not for missing ones, since the result of findChild is
    // used directly.
    const auto line = [](ReviewCard* card, const char* name) { return card->findChild<QLabel*>(name)->text(); };
    QCOMPARE(line(earlyCard, "reviewTimerLine"), QStringLiteral("Submitted early with 1m 30s remaining on timer"));
    QCOMPARE(line(zeroCard, "reviewTimerLine"), QStringLiteral("Action timer completed (10m)"));
    QCOMPARE(line(earlyCard, "reviewAssignedLine"), QStringLiteral("Assigned by: Vale"));
    // The code's dash does not break: a narrow card wraps before the code.
    QCOMPARE(line(zeroCard, "reviewAssignedLine"), QStringLiteral("Assigned by: Vale (VALE\u20110001)"));
    QCOMPARE(earlyCard->findChild<QLabel*>("reviewNote")->text(), QStringLiteral("Note: \"Sorry, early\""));
    QVERIFY(earlyCard->findChild<QWidget*>("reviewPhoto")->isVisible());
    QVERIFY(!zeroCard->findChild<QLabel*>("reviewNote")->isVisible());
    QVERIFY(!zeroCard->findChild<QWidget*>("reviewPhoto")->isVisible());

    // Resubmitting uses the ordinary proof dialog under another title and must carry this card's
    // order, not the other one's.
    CLICK_AS(QPushButton, zeroCard, "reviewResubmit");
    auto* proof = openPanel<ProofSubmissionDialog>(_window.get());
    QVERIFY(proof);
    QCOMPARE(proof->title(), QStringLiteral("Resubmit Proof"));
    QCOMPARE(proof->order().id, atZero);
    proof->attemptClose();

    CLICK_AS(QPushButton, earlyCard, "reviewDismiss");
    // Dismissing removes the order from the engine altogether, not just its card, and sends the
    // Director nothing.
    QVERIFY(!orderWithId(_engine, early));
    QVERIFY(!_view->reviewCard(early));
    QVERIFY(_sent.isEmpty());
}

// The early-submission line is orange, its text as its icon, also once the
// screen is styled again (a theme applied, the tab made anew).
void TestPlayerDashboard::earlySubmissionLineKeepsItsToneWhenRestyled() {
    const QString early =
        _engine
            ->assignOrder(directive("Early", DurationType::actionTimer, VerificationType::photoProof, 600),
                          fromDirector(QStringLiteral("Vale"), QString()))
            .id;
    _engine->replaceActiveOrder(orderWithId(_engine, early)->copyWith({.actionSecondsRemaining = 1800}));
    _engine->submitOrCompleteOrder(early, QStringLiteral("early"));
    // The themes applied here are taken back afterwards: the other cases run unstyled.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    const AppThemeConfig config = ThemeColors::current();
    // The guard also runs when a failed check leaves the function early, so style sheet, palette
    // and theme settings are put back in that case too.
    const auto restore =
        qScopeGuard([&] { ThemeColors::apply(ThemeData{.config = config, .palette = palette, .styleSheet = sheet}); });
    // Looks the card up on every call, because makeDashboard() in the loop destroys the earlier
    // one. The colour is read from the label's own palette, where a newly applied style could
    // overwrite it.
    const auto textColour = [&] {
        ReviewCard* card = _view->reviewCard(early);
        auto* text = card->findChild<QLabel*>("reviewTimerLine");
        return text->palette().color(QPalette::WindowText);
    };
    // Two themes, so the second round builds its dashboard under the first theme and then changes
    // to the other: the colour is checked both on creation and on a real switch.
    for (const AppThemePreset preset : {AppThemePreset::obsidianCyberpunk, AppThemePreset::velvetCrimson}) {
        makeDashboard();  // the tab made anew
        QTRY_VERIFY(_view->reviewCard(early));
        QCOMPARE(textColour(), PlayerColours::tone(Accent::redOrange));
        // The theme changes under a dashboard that already exists, and the following event
        // processing lets the restyling reach its labels.
        ThemeColors::apply(AppThemes::getByPreset(preset).toThemeData());
        QApplication::processEvents();
        QCOMPARE(textColour(), PlayerColours::tone(Accent::redOrange));
    }
}

// A tick comes every second, so rebuilding cards would lose focus and break clicks. The test
// compares card pointers, which stay equal only if the same widgets are kept.
void TestPlayerDashboard::tickUpdatesCardsInPlace() {
    makeDashboard();
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        const QString id =
            _engine
                ->assignOrder(directive(QStringLiteral("Timer %1").arg(i), DurationType::actionWithDeadline,
                                        VerificationType::honorCheck, 300, 30))
                .id;
        _engine->startActionTimer(id);
        ids << id;
    }
    QList<OrderCard*> before = _view->orderCards();
    QCOMPARE(before.size(), 3);
    // Focus on the middle card's pause button is the sensitive sign: it would be lost if the
    // button were recreated or hidden, even within a surviving card.
    QWidget* focused = before[1]->findChild<QPushButton*>("actionTimerPause");
    focused->setFocus();
    QVERIFY(focused->hasFocus());
    const QString ringBefore = before[1]->ring()->timeText();

    // The clock moves along with the tick because the deadline ring is worked out from the time of
    // day, while the action timer counts ticks: 300 becomes 299, shown as 04:59.
    _fixture->clock.set(_fixture->clock.now().addSecs(1));
    _engine->tick();
    QCOMPARE(_view->orderCards(), before);
    QVERIFY(focused->hasFocus());
    QCOMPARE(before[1]->order().actionSecondsRemaining, 299);
    QCOMPARE(before[1]->findChild<QLabel*>("actionTimerDigits")->text(), QStringLiteral("04:59"));
    QVERIFY(before[1]->ring()->timeText() != ringBefore);

    // A new order goes on top; the others keep their cards.
    const QString newest = _engine->assignOrder(directive("Newest")).id;
    const QList<OrderCard*> after = _view->orderCards();
    QCOMPARE(after.size(), 4);
    QCOMPARE(after.first()->activeOrderId(), newest);
    // Still the same three widgets in the same order, moved down by one row and not handed to
    // other orders.
    QCOMPARE(after.mid(1), before);
    QVERIFY(focused->hasFocus());
}

// Compares the two ways of clearing: the first takes only finished orders, the second takes
// everything, but only after a confirmation.
void TestPlayerDashboard::cleanUpSheetAndEmergencyClear() {
    makeDashboard();
    const QString done = _engine->assignOrder(directive("Done")).id;
    _engine->completeOrder(done);
    const QString running = _engine->assignOrder(directive("Running")).id;
    const QString review =
        _engine->assignOrder(directive("Review", DurationType::instant, VerificationType::noteProof)).id;
    _engine->submitOrCompleteOrder(review, QStringLiteral("x"));

    CLICK_AS(QToolButton, _view, "cleanDashboardButton");
    auto* sheet = openPanel<CleanDashboardSheet>(_window.get());
    QVERIFY(sheet);
    QTest::mouseClick(sheet->finishedEntry(), Qt::LeftButton);
    // The sheet must have gone before the next one is opened, or the later lookup could find this
    // one again.
    QTRY_VERIFY(!openPanel<CleanDashboardSheet>(_window.get()));
    QVERIFY(!orderWithId(_engine, done));
    QVERIFY(orderWithId(_engine, running) && orderWithId(_engine, review));
    QCOMPARE(notice(), QStringLiteral("Cleared finished and failed tasks"));

    CLICK_AS(QToolButton, _view, "cleanDashboardButton");
    sheet = openPanel<CleanDashboardSheet>(_window.get());
    QTest::mouseClick(sheet->emergencyEntry(), Qt::LeftButton);
    OverlayDialog* confirm = dialog("emergencyClearDialog");
    QVERIFY(confirm);
    CLICK_AS(QPushButton, confirm, "emergencyCancel");
    // The running order and the review are left; cancelling must not have touched them.
    QCOMPARE(_engine->activeOrders().size(), 2);

    // Opens the confirmation directly, without going through the sheet a second time.
    _view->_showEmergencyClearConfirmDialog(_view);
    CLICK_AS(QPushButton, dialog("emergencyClearDialog"), "emergencyConfirm");
    // Running orders and reviews go as well, unlike with the first entry, and the view falls back
    // to its empty state.
    QVERIFY(_engine->activeOrders().isEmpty());
    QCOMPARE(notice(), QStringLiteral("Dashboard cleared"));
    QVERIFY(_view->findChild<QWidget*>("emptyState")->isVisible());
}

// Checks that the schedule button opens the form in its Player version and raises no notice, and
// lastly that the token badge follows the engine.
void TestPlayerDashboard::scheduleWithoutDialogSaysSo() {
    makeDashboard();
    CLICK_AS(QPushButton, _view, "scheduleOrderButton");
    // This build has the dialog: it opens in the Player's form, and the
    // notice meant for a build without it does not show.
    auto* panel = openPanel<OverlayPanel>(_window.get());
    QVERIFY(panel);
    auto* form = panel->findChild<ScheduleOrderDialog*>(QStringLiteral("scheduleOrderDialog"));
    QVERIFY(form);
    QVERIFY(!form->isDirectorForm());
    QCOMPARE(notice(), QString());
    // Changes the balance while the form is still open; the badge must show it at once, with no
    // tick or event processing in between.
    _engine->adjustTokens(42, QStringLiteral("bonus"));
    QCOMPARE(_view->tokenBadge()->tokens(), _engine->stats().tokens);
}

// Supplies main() with an application object. The class is declared in a .cpp file, so the
// generated moc code has to be included after it, or the Q_OBJECT parts would not link.
QTEST_MAIN(TestPlayerDashboard)
#include "tst_player_dashboard.moc"
