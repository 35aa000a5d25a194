// The order card and its countdown ring: what a card shows for each timing,
// status, assigner and verification, the two clocks, the ring's warning, and
// the timer buttons.

#include "domain/order_engine.h"
#include "support/checked_widgets.h"
#include "support/event_watcher.h"
#include "support/screen_fixture.h"
#include "views/player/countdown_ring.h"
#include "views/player/order_card.h"
#include "views/player/player_test_support.h"
#include "widgets/chip.h"
#include "widgets/theme_colors.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace playertest;

// Checks the order card and its countdown ring against orders assigned by a real engine and a
// clock that the test sets. Most tests assign an order, build a card for it with cardFor and read
// the child widgets by object name, while the clock, colour and duration tests call the formatting
// functions directly. A card does not follow the engine by itself here: tests that need it connect
// the engine's signals to setOrder. Time moves only through tick for action timers and through the
// fixture's clock for deadlines, so nothing waits for real seconds. Since cardFor replaces the
// window, a card from an earlier call is gone after the next one.
class TestOrderCard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void partsFollowTimingStatusAssignerAndVerification_data();
    void partsFollowTimingStatusAssignerAndVerification();
    void timerClock_data();
    void timerClock();
    void ringClock_data();
    void ringClock();
    void ringWarning_data();
    void ringWarning();
    void ringRepaintsOnlyWhenWhatItDrawsChanges_data();
    void ringRepaintsOnlyWhenWhatItDrawsChanges();
    void durationChipAndTierColours();
    void chipsGearAndTokens();
    void aLongDescriptionShowsItsStartAndReadsWholeInTheViewer();
    void timerButtonsDriveTheEngineByIdAndTheCardFollows();
    void theTimersFocusMovesToTheButtonThatTakesItsPlace();
    void aTimerShownLaterTakesTheSamePlaceAndTabOrder();
    void mainButtonRunsItsAction();
    void buttonsShareOneLevelLine_data();
    void buttonsShareOneLevelLine();

private:
    OrderCard* cardFor(const ActiveOrder& order);

    // Outlives the window by declaration order, because the cards hold pointers to its clock and
    // to the engine.
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    std::unique_ptr<QWidget> _window;
};

void TestOrderCard::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
}

void TestOrderCard::cleanup() {
    // Destroys the card before the engine and the clock it points to.
    _window.reset();
    _fixture.reset();
}

OrderCard* TestOrderCard::cardFor(const ActiveOrder& order) {
    // Assigning the new window deletes the previous one with its card, so pointers obtained from
    // an earlier call must not be used afterwards.
    _window = std::make_unique<QWidget>();
    auto* card = new OrderCard(_services->engine(), &_fixture->clock, order, _window.get());
    // No layout manages the card here, so it gets a fixed width and the height it asks for.
    card->resize(560, card->sizeHint().height());
    ScreenFixture::showAt(_window.get(), 600, 700);
    return card;
}

void TestOrderCard::partsFollowTimingStatusAssignerAndVerification_data() {
    QTest::addColumn<DurationType>("type");
    QTest::addColumn<qint64>("actionSeconds");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<bool>("byDirector");
    QTest::addColumn<VerificationType>("verification");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<bool>("ring");
    QTest::addColumn<bool>("forfeit");
    QTest::addColumn<QString>("main");
    using enum DurationType;
    using enum OrderStatus;
    using enum VerificationType;
    // The rows expect "Submit Proof" when a director assigned the order or the verification is a
    // note or a photo. Self-assigned orders with an honor check or timer-only verification are
    // simply completed.
    const QString complete = QStringLiteral("Complete Task");
    const QString proof = QStringLiteral("Submit Proof");
    QTest::newRow("instant honor self") << instant << 0LL << 0LL << active << false << honorCheck << false << false
                                        << true << complete;
    QTest::newRow("instant honor director")
        << instant << 0LL << 0LL << active << true << honorCheck << false << false << true << proof;
    QTest::newRow("timerOnly self") << actionTimer << 300LL << 0LL << active << false << timerOnly << true << false
                                    << true << complete;
    QTest::newRow("timerOnly director") << actionTimer << 300LL << 0LL << active << true << timerOnly << true << false
                                        << true << proof;
    // A timer type alone is not enough for the panel: with a length of zero there is nothing to
    // count down.
    QTest::newRow("action timer of 0 s") << actionTimer << 0LL << 0LL << active << false << honorCheck << false << false
                                         << true << complete;
    QTest::newRow("deadline note") << deadlineCountdown << 0LL << 30LL << active << false << noteProof << false << true
                                   << true << proof;
    // The same holds for the ring, which needs a deadline of more than zero minutes.
    QTest::newRow("deadline of 0 min") << deadlineCountdown << 0LL << 0LL << active << false << honorCheck << false
                                       << false << true << complete;
    QTest::newRow("action with deadline photo")
        << actionWithDeadline << 120LL << 60LL << active << false << photoProof << true << true << true << proof;
    // A daily window has no countdown, so neither panel nor ring appears.
    QTest::newRow("daily window") << dailyWindow << 0LL << 0LL << active << false << honorCheck << false << false
                                  << true << complete;
    // Pending hides the panel, the ring and Forfeit even though both times are set, while the main
    // button's text follows the same rule as for an active order.
    QTest::newRow("pending action with deadline")
        << actionWithDeadline << 120LL << 60LL << pending << false << honorCheck << false << false << false << complete;
    QTest::newRow("pending director") << deadlineCountdown << 0LL << 30LL << pending << true << honorCheck << false
                                      << false << false << proof;
}

void TestOrderCard::partsFollowTimingStatusAssignerAndVerification() {
    QFETCH(DurationType, type);
    QFETCH(qint64, actionSeconds);
    QFETCH(qint64, minutes);
    QFETCH(OrderStatus, status);
    QFETCH(bool, byDirector);
    QFETCH(VerificationType, verification);
    QFETCH(bool, panel);
    QFETCH(bool, ring);
    QFETCH(bool, forfeit);
    QFETCH(QString, main);
    ActiveOrder order =
        _services->engine()->assignOrder(directive(QStringLiteral("Case"), type, verification, actionSeconds, minutes),
                                         byDirector ? fromDirector() : OrderAssignment{});
    // Changes only this local value. The engine's own order keeps its status, which is enough
    // because the card shows the order it is handed.
    order = order.copyWith({.status = status});
    OrderCard* card = cardFor(order);
    // The panel is made only for an order that has a timer.
    const QWidget* timerPanel = card->findChild<QWidget*>("actionTimerPanel");
    // A missing panel counts as a hidden one. The widgets looked up after it are used without a
    // null check, so every card has to have them.
    QCOMPARE(timerPanel && timerPanel->isVisible(), panel);
    QCOMPARE(card->findChild<CountdownRing*>("countdownRing")->isVisible(), ring);
    QCOMPARE(card->findChild<QPushButton*>("orderForfeit")->isVisible(), forfeit);
    QCOMPARE(card->findChild<QPushButton*>("orderMainButton")->text(), main);
    // Expected in every row, pending ones included: an order can be dismissed whatever its state.
    QVERIFY(card->findChild<QToolButton*>("orderDismiss")->isVisible());
    QCOMPARE(card->findChild<Chip*>("orderAssignerBadge")->isVisible(), byDirector);
}

void TestOrderCard::timerClock_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0LL << "00:00";
    QTest::newRow("1") << 1LL << "00:01";
    QTest::newRow("59") << 59LL << "00:59";
    QTest::newRow("65") << 65LL << "01:05";
    QTest::newRow("3599") << 3599LL << "59:59";
    // From one hour on the clock grows a third field instead of counting minutes past 59. 3725 is
    // 1 hour, 2 minutes and 5 seconds, hence 01:02:05.
    QTest::newRow("3600") << 3600LL << "01:00:00";
    QTest::newRow("3725") << 3725LL << "01:02:05";
    QTest::newRow("7200") << 7200LL << "02:00:00";
}

void TestOrderCard::timerClock() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(OrderCard::_formatSeconds(seconds), text);
}

void TestOrderCard::ringClock_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0LL << "00:00";
    QTest::newRow("1") << 1LL << "00:01";
    QTest::newRow("59") << 59LL << "00:59";
    QTest::newRow("65") << 65LL << "01:05";
    QTest::newRow("3599") << 3599LL << "59:59";
    // Unlike the card's timer clock, the ring drops the seconds from an hour on: 3725 gives "1h
    // 02m", and the 5 seconds are not shown. The repaint test depends on this.
    QTest::newRow("3600") << 3600LL << "1h 00m";
    QTest::newRow("3725") << 3725LL << "1h 02m";
    QTest::newRow("7200") << 7200LL << "2h 00m";
}

void TestOrderCard::ringClock() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(CountdownRing::_formatTime(seconds), text);
}

void TestOrderCard::ringWarning_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("warning");
    // The warning covers 1 to 119 seconds. An expired deadline of 0 no longer warns, and exactly
    // two minutes does not warn yet.
    QTest::newRow("0") << 0LL << false;
    QTest::newRow("1") << 1LL << true;
    QTest::newRow("119") << 119LL << true;
    QTest::newRow("120") << 120LL << false;
}

void TestOrderCard::ringWarning() {
    QFETCH(qint64, seconds);
    QFETCH(bool, warning);
    CountdownRing ring;
    // The progress is arbitrary here, since the expected warning depends on the seconds alone.
    ring.setValues(seconds, 0.5);
    const AppThemeConfig& theme = ThemeColors::current();
    QCOMPARE(ring.isWarning(), warning);
    // Arc and time share the danger colour during a warning but have different colours otherwise,
    // so both are checked.
    QCOMPARE(ring.arcColour(), warning ? theme.danger : theme.primary);
    QCOMPARE(ring.timeColour(), warning ? theme.danger : theme.textPrimary);
}

// A second of a long deadline changes neither the time the ring shows nor
// its arc by a drawn step: an idle dashboard of many rings paints none.
void TestOrderCard::ringRepaintsOnlyWhenWhatItDrawsChanges_data() {
    QTest::addColumn<qint64>("fromSeconds");
    QTest::addColumn<qint64>("toSeconds");
    QTest::addColumn<double>("progressStep");
    QTest::addColumn<bool>("repaints");
    // How far the arc moves in one second of a 24-hour deadline: 360 / 86400, about 0.004 degrees.
    const double secondOfADay = 1.0 / 86400;
    // 10798 and 10797 seconds both read "2h 59m", and the arc moves far less than a sixteenth of a
    // degree, so nothing visible changes.
    QTest::newRow("a second of a day-long deadline") << 10798LL << 10797LL << secondOfADay << false;
    // 10800 reads "3h 00m" and 10799 reads "2h 59m": the text alone forces the repaint.
    QTest::newRow("the minute it shows turns") << 10800LL << 10799LL << secondOfADay << true;
    // The text stays "2h 59m", but 360 / 5000 is 0.072 degrees, just over a sixteenth (0.0625), so
    // the arc alone forces the repaint.
    QTest::newRow("the arc moves a sixteenth of a degree") << 10798LL << 10797LL << 1.0 / 5000 << true;
    // Below an hour the seconds are shown, 10:00 and then 09:59, so each second repaints.
    QTest::newRow("a second under an hour") << 600LL << 599LL << secondOfADay << true;
    // The progress stands still here. The time turns from 02:00 to 01:59 and both colours switch
    // to danger.
    QTest::newRow("the warning begins") << 120LL << 119LL << 0.0 << true;
}

void TestOrderCard::ringRepaintsOnlyWhenWhatItDrawsChanges() {
    QFETCH(qint64, fromSeconds);
    QFETCH(qint64, toSeconds);
    QFETCH(double, progressStep);
    QFETCH(bool, repaints);
    CountdownRing ring;
    // Set before showing, so that this state is already painted when the counting starts.
    ring.setValues(fromSeconds, 0.25);
    ring.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ring));
    int paints = 0;
    // Installed only after the window is exposed, which keeps the first paint out of the count.
    EventWatcher watcher(&ring, [&paints](QEvent* event) { paints += event->type() == QEvent::Paint ? 1 : 0; });
    ring.setValues(toSeconds, 0.25 + progressStep);
    // The offscreen platform paints what was asked for as the posted request is handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Only whether it painted matters, as the platform may paint more than once for a single
    // change.
    QCOMPARE(paints > 0, repaints);
    // The accessible name must match the new time in every row, including the one where no repaint
    // is due.
    QCOMPARE(ring.accessibleName(), QStringLiteral("%1 remaining").arg(CountdownRing::_formatTime(toSeconds)));
}

void TestOrderCard::durationChipAndTierColours() {
    using enum DurationType;
    // The arguments after the verification are the action time in seconds and then the deadline in
    // minutes. Parts that are zero are left out: 300 seconds is "5m" and 60 minutes is "1h", while
    // 90 seconds is "1m 30s".
    QCOMPARE(OrderCard::_formatDuration(directive("a", instant)), QStringLiteral("Instant"));
    QCOMPARE(OrderCard::_formatDuration(directive("a", actionTimer, VerificationType::honorCheck, 300)),
             QStringLiteral("5m Routine Timer"));
    QCOMPARE(OrderCard::_formatDuration(directive("a", deadlineCountdown, VerificationType::honorCheck, 0, 90)),
             QStringLiteral("1h 30m Deadline"));
    QCOMPARE(OrderCard::_formatDuration(directive("a", actionWithDeadline, VerificationType::honorCheck, 90, 60)),
             QStringLiteral("1m 30s Timer (1h Deadline)"));
    QCOMPARE(OrderCard::_formatDuration(directive("a", dailyWindow)), QStringLiteral("Today"));
    // Each tier's hue, in the shade that reads in the theme shown.
    const auto shade = [](QRgb hue) { return ThemeColors::current().readable(QColor::fromRgba(hue)).rgba(); };
    QCOMPARE(OrderCard::_getTierColor(1).rgba(), shade(0xFF10B981u));
    QCOMPARE(OrderCard::_getTierColor(2).rgba(), shade(0xFF38BDF8u));
    QCOMPARE(OrderCard::_getTierColor(3).rgba(), shade(0xFFFBBF24u));
    QCOMPARE(OrderCard::_getTierColor(4).rgba(), shade(0xFFF97316u));
    // Tier 5 shares its colour with everything outside 1 to 4, zero and negative tiers included.
    for (qint64 tier : {0, 5, 7, -1})
        QCOMPARE(OrderCard::_getTierColor(tier).rgba(), shade(0xFFEF4444u));
}

void TestOrderCard::chipsGearAndTokens() {
    OrderItem item =
        directive(QStringLiteral("Gear up"), DurationType::actionWithDeadline, VerificationType::honorCheck, 600, 30);
    item.requiredEquipment = {QStringLiteral("Yoga mat"), QStringLiteral("Timer")};
    item.category = QStringLiteral("Wellness");
    // Outside the usual 1 to 5: the chip prints the number as it is, while its colour falls back
    // to that of tier 5.
    item.tier = 7;
    const ActiveOrder order = _services->engine()->assignOrder(item, fromDirector(QString()));
    OrderCard* card = cardFor(order);
    QCOMPARE(card->findChild<Chip*>("orderCategoryChip")->text(), QStringLiteral("WELLNESS"));
    QCOMPARE(card->findChild<Chip*>("orderTierChip")->text(), QStringLiteral("TIER 7"));
    QCOMPARE(card->findChild<Chip*>("orderTierChip")->accent().rgba(), OrderCard::_getTierColor(5).rgba());
    QCOMPARE(card->findChild<Chip*>("orderAssignerBadge")->text(), QStringLiteral("DIRECTOR"));
    QCOMPARE(card->findChild<QLabel*>("orderGear")->text(), QStringLiteral("Required Gear: Yoga mat, Timer"));
    QCOMPARE(card->findChild<QLabel*>("orderReward")->text(), QStringLiteral("+15 Tokens"));
    QCOMPARE(card->findChild<QLabel*>("orderPenalty")->text(), QStringLiteral("-20 Tokens if failed"));
    // 30 minutes, 10 gone: 20 left, a third of the window spent.
    _fixture->clock.set(order.assignedAt.addSecs(600));
    // The order has not changed. Setting it again makes the card work out the remaining time from
    // the moved clock: 1800 - 600 = 1200 seconds.
    card->setOrder(order);
    QCOMPARE(card->ring()->remainingSeconds(), 1200);
    // A third has no exact binary form, so the progress is compared within a tolerance.
    QVERIFY(qAbs(card->ring()->progress() - 1.0 / 3.0) < 1e-6);
    QCOMPARE(card->ring()->timeText(), QStringLiteral("20:00"));
}

void TestOrderCard::aLongDescriptionShowsItsStartAndReadsWholeInTheViewer() {
    // A directive's text of megabytes: the card lays out a few hundred
    // characters, the viewer holds all of it.
    OrderItem item = directive(QStringLiteral("Read this"));
    QString description;
    // Each sentence carries its own number, so a lost, repeated or reordered piece would show up
    // in the comparison with the viewer's text.
    for (int i = 0; description.size() < 2 * 1024 * 1024; ++i)
        description += QStringLiteral("Sentence %1 of the long directive. ").arg(i);
    item.description = description;
    const ActiveOrder order = _services->engine()->assignOrder(item, fromDirector(QString()));
    OrderCard* card = cardFor(order);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    auto* shown = card->findChild<QLabel*>("orderDescription");
    // The extra character is the ellipsis that marks the cut.
    QVERIFY(shown->text().size() <= OrderCard::kDescriptionPreviewChars + 1);
    QVERIFY(shown->text().endsWith(QChar(0x2026)));
    // Without the ellipsis, the preview has to be an exact start of the text, neither trimmed nor
    // reflowed.
    QVERIFY(description.startsWith(shown->text().chopped(1)));
    auto* readAll = card->findChild<QPushButton*>("orderReadAll");
    QVERIFY(readAll->isVisible());
    readAll->click();
    QPlainTextEdit* whole = nullptr;
    // The viewer may appear only after some event loop turns, so the lookup is repeated until it
    // finds the text field, and the assignment keeps what it found.
    QTRY_VERIFY((whole = _window->window()->findChild<QPlainTextEdit*>("orderWholeDescription")) != nullptr);
    QCOMPARE(whole->toPlainText(), description);
    QVERIFY(whole->isReadOnly());

    // A short description is shown whole, with nothing more to read.
    OrderItem brief = item;
    // The item starts as a copy of the long one, so it needs an id of its own to count as a
    // different directive.
    brief.id = QStringLiteral("brief");
    brief.description = QStringLiteral("Short and plain.");
    const ActiveOrder shortOrder = _services->engine()->assignOrder(brief, fromDirector(QString()));
    // Replaces the window, so the earlier card, its label and the viewer's text field are no
    // longer valid from here on.
    OrderCard* shortCard = cardFor(shortOrder);
    QCOMPARE(shortCard->findChild<QLabel*>("orderDescription")->text(), brief.description);
    // isHidden asks whether the button itself was hidden, so the check does not pass merely
    // because a parent is not on screen.
    QVERIFY(shortCard->findChild<QPushButton*>("orderReadAll")->isHidden());
}

void TestOrderCard::timerButtonsDriveTheEngineByIdAndTheCardFollows() {
    OrderEngine* engine = _services->engine();
    const ActiveOrder order = engine->assignOrder(
        directive(QStringLiteral("Plank"), DurationType::actionTimer, VerificationType::timerOnly, 3));
    OrderCard* card = cardFor(order);
    // Looks the label up on every call, so the check still works if the card rebuilds its timer
    // panel.
    const auto digits = [card] { return card->findChild<QLabel*>("actionTimerDigits")->text(); };
    const auto caption = [card] { return card->findChild<QLabel*>("actionTimerCaption")->text(); };
    QCOMPARE(caption(), QStringLiteral("Get in position & start timer"));
    QVERIFY(card->findChild<QPushButton*>("actionTimerStart")->isVisible());
    // Keeps the id and fetches the order anew each time, because the local order is a snapshot
    // from the assignment. The lookup is dereferenced unchecked, so the order must stay active
    // throughout.
    const auto follow = [card, engine, id = order.id] { card->setOrder(*orderWithId(engine, id)); };
    // The card is the context object, so the connection ends when the card is destroyed and the
    // captured pointer is never used after that.
    QObject::connect(engine, &OrderEngine::changed, card, follow);
    QObject::connect(engine, &OrderEngine::ticked, card, follow);

    CLICK_AS(QPushButton, card, "actionTimerStart");
    QCOMPARE(caption(), QStringLiteral("Routine in progress..."));
    QVERIFY(card->findChild<QPushButton*>("actionTimerPause")->isVisible());
    // One tick stands for one second: the 3 second timer goes to 2.
    engine->tick();
    QCOMPARE(digits(), QStringLiteral("00:02"));
    CLICK_AS(QPushButton, card, "actionTimerPause");
    // A tick during a pause must leave the remaining 2 seconds alone.
    engine->tick();
    QCOMPARE(digits(), QStringLiteral("00:02"));
    // Resumes from 2 seconds, not from 3, so the two ticks that follow are just enough to finish.
    CLICK_AS(QPushButton, card, "actionTimerStart");
    engine->tick();
    engine->tick();
    QCOMPARE(digits(), QStringLiteral("00:00"));
    QCOMPARE(caption(), QStringLiteral("Action complete! Alarm sounded."));
    QVERIFY(card->findChild<QToolButton*>("actionTimerRestart")->isVisible());
    QVERIFY(!card->findChild<QPushButton*>("actionTimerStart")->isVisible());

    CLICK_AS(QToolButton, card, "actionTimerRestart");
    // Restart gives back the full 3 seconds but does not set the timer running: Start is offered
    // again.
    QCOMPARE(digits(), QStringLiteral("00:03"));
    QVERIFY(card->findChild<QPushButton*>("actionTimerStart")->isVisible());
    // Asks the engine rather than the card, to show that the finished state was cleared at the
    // source.
    QCOMPARE(orderWithId(engine, order.id)->isActionTimerFinished, false);
}

// Start, Pause and Restart stand in one place: pressed by keyboard, the next
// one takes the focus, never the bin beside them.
void TestOrderCard::theTimersFocusMovesToTheButtonThatTakesItsPlace() {
    OrderEngine* engine = _services->engine();
    const ActiveOrder order = engine->assignOrder(
        directive(QStringLiteral("Plank"), DurationType::actionTimer, VerificationType::timerOnly, 2));
    OrderCard* card = cardFor(order);
    // Only changed is connected here, so the end of the timer has to be announced by that signal
    // as well, or Restart would never appear.
    QObject::connect(engine, &OrderEngine::changed, card,
                     [card, engine, id = order.id] { card->setOrder(*orderWithId(engine, id)); });
    _window->activateWindow();
    QApplication::setActiveWindow(_window.get());
    auto* start = card->findChild<QPushButton*>("actionTimerStart");
    start->setFocus();
    QApplication::processEvents();
    // Without an active window no widget has keyboard focus, and the checks below would fail for a
    // reason that has nothing to do with the card.
    if (QApplication::focusWidget() != start)
        QSKIP("the offscreen platform gave no window focus");

    // Space presses a focused button. Start then disappears, and focus must go to Pause rather
    // than to the next widget in the chain.
    QTest::keyClick(start, Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), card->findChild<QPushButton*>("actionTimerPause"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key_Space);
    // No tick has run so far, so all 2 seconds are left. These two finish the timer, and here the
    // focus moves without a key press.
    engine->tick();
    engine->tick();
    QCOMPARE(QApplication::focusWidget(), card->findChild<QToolButton*>("actionTimerRestart"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), start);
}

// A card made for an order without a timer and then given one (a card
// recycled for another row) shows the timer where a card made for it does:
// above the tokens, and in the Tab order before the bin.
void TestOrderCard::aTimerShownLaterTakesTheSamePlaceAndTabOrder() {
    OrderEngine* engine = _services->engine();
    const ActiveOrder timed = engine->assignOrder(
        directive(QStringLiteral("Plank"), DurationType::actionTimer, VerificationType::timerOnly, 60));
    const ActiveOrder instant = engine->assignOrder(directive(QStringLiteral("Now")));
    // Follows the focus chain, which is a ring, from the card until it comes round again. Only
    // named children that accept Tab are kept. Visibility is not asked, so timer buttons that are
    // hidden at the moment are listed too.
    const auto controlsInTabOrder = [](OrderCard* card) {
        QStringList names;
        QWidget* step = card;
        do {
            step = step->nextInFocusChain();
            if (card->isAncestorOf(step) && step->focusPolicy() & Qt::TabFocus && !step->objectName().isEmpty())
                names.append(step->objectName());
        } while (step != card);
        return names;
    };
    // Both positions are mapped to the card, since the two widgets need not have the same parent.
    // A missing or hidden panel counts as wrong.
    const auto panelAboveTokens = [](OrderCard* card) {
        const QWidget* panel = card->findChild<QWidget*>("actionTimerPanel");
        const QWidget* reward = card->findChild<QWidget*>("orderReward");
        return panel && panel->isVisible() && panel->mapTo(card, QPoint()).y() < reward->mapTo(card, QPoint()).y();
    };

    OrderCard* madeTimed = cardFor(timed);
    QVERIFY(panelAboveTokens(madeTimed));
    // Names rather than pointers, because the next cardFor call deletes this card and the list
    // must outlive it.
    const QStringList expected = controlsInTabOrder(madeTimed);
    // The first condition is needed since indexOf gives -1 for a missing name, which would pass as
    // coming before the bin.
    QVERIFY2(expected.indexOf("actionTimerRestart") >= 0 &&
                 expected.indexOf("actionTimerRestart") < expected.indexOf("orderDismiss"),
             qPrintable(expected.join(", ")));

    OrderCard* recycled = cardFor(instant);
    // The panel does not exist yet, so setOrder has to create it and fit it in among widgets that
    // are already placed.
    QVERIFY(!recycled->findChild<QWidget*>("actionTimerPanel"));
    recycled->setOrder(timed);
    // A layout places a newly added widget only when it is next activated, so the position is
    // polled.
    QTRY_VERIFY(panelAboveTokens(recycled));
    QCOMPARE(controlsInTabOrder(recycled), expected);
}

void TestOrderCard::mainButtonRunsItsAction() {
    const ActiveOrder order = _services->engine()->assignOrder(directive(QStringLiteral("Now")));
    OrderCard* card = cardFor(order);
    QStringList ran;
    // The callbacks only record their name, so the order stays as it is and the same card can be
    // pressed again after Forfeit and Dismiss.
    card->onComplete = [&ran] { ran << QStringLiteral("complete"); };
    card->onSubmitProof = [&ran] { ran << QStringLiteral("proof"); };
    card->onForfeit = [&ran] { ran << QStringLiteral("forfeit"); };
    card->onDismiss = [&ran] { ran << QStringLiteral("dismiss"); };
    CLICK_AS(QPushButton, card, "orderMainButton");
    CLICK_AS(QPushButton, card, "orderForfeit");
    CLICK_AS(QToolButton, card, "orderDismiss");
    // Handing the same card a director's order has to switch the main button from onComplete to
    // onSubmitProof, not just change its text. That gives the closing "proof" in the expected
    // list.
    card->setOrder(order.copyWith({.assignedByDirector = true}));
    CLICK_AS(QPushButton, card, "orderMainButton");
    QCOMPARE(ran, (QStringList{"complete", "forfeit", "dismiss", "proof"}));
}

// The bin, Forfeit and the main button stand on one line, level with each
// other, as long as they fit: on a wide card and on one in a 420 px window.
void TestOrderCard::buttonsShareOneLevelLine_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::newRow("wide") << 600;
    QTest::newRow("420 px") << 420;
}

void TestOrderCard::buttonsShareOneLevelLine() {
    QFETCH(int, windowWidth);
    const ActiveOrder order = _services->engine()->assignOrder(directive(QStringLiteral("Now")));
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(16, 0, 16, 0);  // the dashboard's column margins
    // Built without cardFor, because here a layout must set the card's width: 568 px in the 600 px
    // window and 388 px in the 420 px one.
    auto* card = new OrderCard(_services->engine(), &_fixture->clock, order, _window.get());
    layout->addWidget(card);
    layout->addStretch(1);
    ScreenFixture::showAt(_window.get(), windowWidth, 900);
    auto* main = card->findChild<QPushButton*>("orderMainButton");
    auto* forfeit = card->findChild<QPushButton*>("orderForfeit");
    auto* dismiss = card->findChild<QToolButton*>("orderDismiss");
    QTRY_VERIFY(main->isVisible() && forfeit->isVisible() && dismiss->isVisible());
    // Compares centres rather than top edges, as buttons of different heights can still be level,
    // and maps them to the card in case their parents differ.
    const auto middle = [card](QWidget* widget) { return widget->mapTo(card, widget->rect().center()).y(); };
    // Two pixels are allowed, since centres are whole numbers and odd and even heights round
    // differently.
    QVERIFY2(qAbs(middle(forfeit) - middle(main)) <= 2,
             qPrintable(QStringLiteral("%1 / %2").arg(middle(forfeit)).arg(middle(main))));
    QVERIFY2(qAbs(middle(dismiss) - middle(main)) <= 2,
             qPrintable(QStringLiteral("%1 / %2").arg(middle(dismiss)).arg(middle(main))));
    // geometry is relative to the parent, so this comparison is meaningful only while both buttons
    // have the same parent widget.
    QVERIFY(forfeit->geometry().right() < main->geometry().left());
}

// The moc include after this is needed because the Q_OBJECT class is defined in a source file
// rather than a header.
QTEST_MAIN(TestOrderCard)
#include "tst_order_card.moc"
