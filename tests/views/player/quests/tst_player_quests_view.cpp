// The Player's quest view: the library, the running quest updated in place,
// the step timer (its duration, the alarm on the n-th tick, pause, hidden
// view), the truncated percentage, the completion dialog, one step per quick
// double click, and the abandon question.

#include "core/sound/sound_service.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "support/checked_widgets.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "views/player/quests/player_quests_view.h"
#include "views/player/quests/quest_library_card.h"
#include "views/player/quests/quest_roadmap_row.h"
#include "views/player/quests/quest_step_card.h"
#include "views/player/quests/quest_step_timing.h"
#include "widgets/card_column.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// The test data columns carry their values through Qt's meta type system, so the enum has to be
// known there for addColumn and QFETCH in stepDuration.
Q_DECLARE_METATYPE(DurationType)

namespace {

// Stands in for the real alarm: nothing is played, the calls are counted, so a test can tell one
// ring from none or from two.
class CountingSound : public SoundBackend {
public:
    int alarms = 0;
    void playAlarm() override { ++alarms; }
};

// Seconds and minutes are passed separately because a step can hold both, and the timing rule has
// to choose between them. The description is derived from the title, so steps with different
// titles differ there too.
QuestStep step(const QString& id, const QString& title, DurationType type, qint64 seconds, qint64 minutes,
               qint64 reward, bool hidden = false) {
    // orderIndex is 1 for each step built here, so the order in which a quest runs its steps comes
    // from their place in the list.
    return QuestStep{.id = id,
                     .orderIndex = 1,
                     .title = title,
                     .description = title + QStringLiteral(" described."),
                     .narrativeText = QStringLiteral("The path narrows."),
                     .durationType = type,
                     .durationMinutes = minutes,
                     .actionDurationSeconds = seconds,
                     .rewardTokens = reward,
                     .requiredEquipment = {QStringLiteral("Mat")},
                     .isHiddenUntilUnlocked = hidden};
}

// The title is made from the id: "q" becomes "Trial of q", which the completion dialog test
// expects word for word. The bonus of 25 is part of the total shown on the library card.
Quest quest(const QString& id, QList<QuestStep> steps, qint64 bonus = 25) {
    Quest q;
    q.id = id;
    q.title = QStringLiteral("Trial of %1").arg(id);
    q.description = QStringLiteral("A chain.");
    q.category = QStringLiteral("Endurance");
    q.bonusTokensOnComplete = bonus;
    q.steps = std::move(steps);
    // A fixed time from the test support rather than the current one keeps the quest equal from
    // run to run.
    q.createdAt = recordTime();
    return q;
}

}  // namespace

// Qt Test pairs a slot with the _data slot of the same name and calls init() and cleanup() around
// each data row, so the rows share no quests, tokens or window.
class TestPlayerQuestsView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stepDuration_data();
    void stepDuration();
    void percentIsCut_data();
    void percentIsCut();

    void libraryStartsAQuestAndUpdatesInPlace();
    void scrolledLibraryCardStartsTheQuestItShows();
    void timerRingsOnTheNthTick_data();
    void timerRingsOnTheNthTick();
    void pauseKeepsTheSecondsAndCompletingStopsTheTimer();
    void timerStopsWhenTheViewIsHidden();
    void twoQuickClicksCompleteOneStep();
    void lastStepOpensTheCompletionDialog();
    void questWithoutStepsAndTheAbandonQuestion();
    void aTabOpenedOnARunningQuestShowsTheLibraryOnceItEnds();

private:
    void run(const Quest& q);
    // Asks the view for its step card at each call, so this works only while a quest is running.
    QPushButton* completeButton() const { return _view->stepCard()->completeButton(); }
    // The name must belong to a label inside the view: the result of findChild is used without a
    // check.
    QString label(const char* name) const { return _view->findChild<QLabel*>(name)->text(); }
    // An empty string stands for no notice, so a test can compare the text without looking for the
    // widget first.
    QString notice() const {
        FloatingNotice* current = FloatingNotice::current(_window.get());
        return current ? current->text() : QString();
    }

    // Declared before the window, so that even without cleanup() the members go in reverse order:
    // the view first, then the services it uses.
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    std::unique_ptr<QWidget> _window;
    PlayerQuestsView* _view = nullptr;
    // Part of the test object and not of the fixture, so it lasts from one test to the next and
    // its count has to be set back in init().
    CountingSound _sound;
};

// Order matters here: the services must be started before the view that is given them, and the
// counting sound is in place before a timer can ring.
void TestPlayerQuestsView::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _sound.alarms = 0;
    SoundService::setBackend(&_sound);
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    _view = new PlayerQuestsView(_services, _window.get());
    layout->addWidget(_view);
    // Mouse clicks and isVisible() need a window that is really shown. The height of 1200 leaves
    // room for the library as well as for a running quest.
    ScreenFixture::showAt(_window.get(), 900, 1200);
}

// The window goes first because the view inside it still points at services that belong to the
// fixture.
void TestPlayerQuestsView::cleanup() {
    _window.reset();
    _fixture.reset();
    // Takes the test's own sound out again, so the service does not go on pointing at a member of
    // this object.
    SoundService::setBackend(nullptr);
}

// Brings the view from the library to a running quest the way a user would: the quest is saved,
// its card is found by id and the card's own button is pressed. The view must be showing the
// library when this is called.
void TestPlayerQuestsView::run(const Quest& q) {
    // Blocks until the save is done; the search below relies on the library having a card for the
    // quest by then.
    QCoro::waitFor(_services->quests()->saveCustomQuest(q));
    QuestLibraryCard* card = nullptr;
    for (QuestLibraryCard* candidate : _view->libraryCards())
        if (candidate->questId() == q.id)
            card = candidate;
    QVERIFY(card);
    QTest::mouseClick(card->startButton(), Qt::LeftButton);
    QVERIFY(!_view->showsLibrary());
}

// The rows fix the order of choice: seconds above zero win, otherwise minutes above zero count
// times 60, otherwise a step lasts 60 seconds. So 90 seconds with 5 minutes gives 90, and 5
// minutes alone gives 300.
void TestPlayerQuestsView::stepDuration_data() {
    QTest::addColumn<DurationType>("type");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<bool>("panel");
    QTest::newRow("nothing set: a minute") << DurationType::actionTimer << qint64(0) << qint64(0) << qint64(60) << true;
    QTest::newRow("seconds win over minutes")
        << DurationType::actionWithDeadline << qint64(90) << qint64(5) << qint64(90) << true;
    QTest::newRow("minutes alone") << DurationType::deadlineCountdown << qint64(0) << qint64(5) << qint64(300) << true;
    // A negative number counts as not set: -4 seconds with 2 minutes gives 120, not 116 and not
    // the one-minute fallback.
    QTest::newRow("negative seconds fall to minutes")
        << DurationType::actionTimer << qint64(-4) << qint64(2) << qint64(120) << true;
    QTest::newRow("one second") << DurationType::actionTimer << qint64(1) << qint64(0) << qint64(1) << true;
    // Duration and panel are separate questions: an instant step still reports its 30 seconds,
    // though no timer is offered for it.
    QTest::newRow("instant has no panel") << DurationType::instant << qint64(30) << qint64(0) << qint64(30) << false;
    QTest::newRow("daily window has no panel")
        << DurationType::dailyWindow << qint64(0) << qint64(0) << qint64(60) << false;
}

// Each row is checked twice, first on the timing functions alone and then through the view, so a
// view with its own idea of the duration would fail.
void TestPlayerQuestsView::stepDuration() {
    QFETCH(DurationType, type);
    QFETCH(qint64, seconds);
    QFETCH(qint64, minutes);
    QFETCH(qint64, duration);
    QFETCH(bool, panel);
    const QuestStep s = step(QStringLiteral("s"), QStringLiteral("S"), type, seconds, minutes, 5);
    QCOMPARE(QuestStepTiming::stepDuration(s), duration);
    QCOMPARE(QuestStepTiming::hasTimerPanel(type), panel);

    // The view shows the same: the panel or none, and the full duration before it starts.
    run(quest(QStringLiteral("q"), {s}));
    QCOMPARE(_view->stepCard()->timerPanel()->isVisible(), panel);
    // Compared for the rows without a panel too: the text is set to the full duration even where
    // the panel that holds it is hidden.
    QCOMPARE(_view->stepCard()->timerText(), OrderItem::formatSecondsHuman(duration));
}

// The percentage is cut and not rounded, so 0.999 stays at 99 and 100 is kept for a finished
// quest.
void TestPlayerQuestsView::percentIsCut_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("percent");
    QTest::newRow("none") << 0.0 << 0;
    QTest::newRow("one third") << 1.0 / 3.0 << 33;
    QTest::newRow("two thirds") << 2.0 / 3.0 << 66;
    QTest::newRow("nearly all") << 0.999 << 99;
    // In binary floating point 0.57 * 100 comes out just below 57, so a bare cast to int would
    // give 56. The function has to cut without falling for that.
    QTest::newRow("57 percent") << 0.57 << 57;
    QTest::newRow("all") << 1.0 << 100;
}

void TestPlayerQuestsView::percentIsCut() {
    QFETCH(double, fraction);
    QFETCH(int, percent);
    QCOMPARE(QuestStepTiming::percentCompleted(fraction), percent);
}

void TestPlayerQuestsView::libraryStartsAQuestAndUpdatesInPlace() {
    // Counted before the quest is saved, because the header must then show one more, whatever
    // number of presets the services come with.
    const int presets = int(_services->quests()->allQuests().size());
    QVERIFY(_view->showsLibrary());
    // Three steps for three cases: one with no duration set, one with both seconds and minutes,
    // and one that stays hidden until it is reached.
    const Quest q =
        quest(QStringLiteral("q"),
              {step(QStringLiteral("a"), QStringLiteral("Warm Up"), DurationType::actionTimer, 0, 0, 5),
               step(QStringLiteral("b"), QStringLiteral("Hold"), DurationType::actionWithDeadline, 90, 5, 7),
               step(QStringLiteral("c"), QStringLiteral("Finale"), DurationType::instant, 0, 0, 9, true)});
    QCoro::waitFor(_services->quests()->saveCustomQuest(q));
    QCOMPARE(label("questLibraryCount"), QStringLiteral("AVAILABLE QUESTS (%1)").arg(presets + 1));
    // The saved quest is listed after the presets, so it is the last card, while the first card is
    // a preset and shows the chip.
    QuestLibraryCard* card = _view->libraryCards().last();
    QCOMPARE(card->questId(), q.id);
    // The total is the step rewards and the bonus together: 5 + 7 + 9 + 25 = 46.
    QCOMPARE(card->findChild<QLabel*>("questTotalTokens")->text(), QStringLiteral("+46 Total Tokens"));
    QCOMPARE(card->findChild<QLabel*>("questStepCount")->text(), QStringLiteral("3 Steps"));
    QVERIFY(!card->findChild<QWidget*>("questPresetChip")->isVisible());
    QVERIFY(_view->libraryCards().first()->findChild<QWidget*>("questPresetChip")->isVisible());

    // This saves the quest a second time under the same id and then starts it from its card.
    run(q);
    QCOMPARE(label("questActiveTitle"), q.title);
    QCOMPARE(label("questStepOf"), QStringLiteral("Step 1 of 3"));
    QCOMPARE(label("questPercent"), QStringLiteral("0% Completed"));
    QCOMPARE(label("questBonus"), QStringLiteral("+25 Bonus Tokens"));
    // Kept to the end of the test: the later comparisons need this pointer to show that the card
    // was updated and not replaced.
    QuestStepCard* stepCard = _view->stepCard();
    QCOMPARE(stepCard->findChild<QLabel*>("stepTitle")->text(), QStringLiteral("Warm Up"));
    QCOMPARE(stepCard->findChild<QLabel*>("stepNarrative")->text(), QStringLiteral("\"The path narrows.\""));
    // The first step sets neither seconds nor minutes, so it falls back to 60 seconds.
    QCOMPARE(stepCard->timerText(), QStringLiteral("1m"));
    QCOMPARE(stepCard->timerButton()->text(), QStringLiteral("Start Step Timer"));
    QCOMPARE(completeButton()->text(), QStringLiteral("Complete Step 1 (+5 Tokens)"));
    QList<QuestRoadmapRow*> rows = _view->roadmapRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0]->state(), QuestRoadmapRow::State::current);
    QCOMPARE(rows[1]->state(), QuestRoadmapRow::State::ahead);
    // The third step is both ahead and hidden. Hidden wins, so the row says locked and gives a
    // placeholder instead of the title.
    QCOMPARE(rows[2]->state(), QuestRoadmapRow::State::locked);
    QCOMPARE(rows[2]->findChild<QLabel*>("roadmapTitle")->text(), QStringLiteral("??? Locked Mystery Step"));

    const qint64 tokens = _services->engine()->stats().tokens;
    QTest::mouseClick(completeButton(), Qt::LeftButton);
    // Polls because the click only sets the completion going; the checks below need the step index
    // to have moved.
    QTRY_COMPARE(_services->quests()->activeQuest()->currentStepIndex, qint64(1));
    QCOMPARE(_services->engine()->stats().tokens, tokens + 5);
    QCOMPARE(notice(), QStringLiteral("\u2705 Step Complete! +5 Tokens Claimed"));
    // The same widgets, updated.
    QCOMPARE(_view->stepCard(), stepCard);
    QCOMPARE(_view->roadmapRows(), rows);
    QCOMPARE(label("questStepOf"), QStringLiteral("Step 2 of 3"));
    // One of three steps is done: 33.3 is cut to 33.
    QCOMPARE(label("questPercent"), QStringLiteral("33% Completed"));
    QCOMPARE(stepCard->timerText(), QStringLiteral("1m 30s"));
    QCOMPARE(rows[0]->state(), QuestRoadmapRow::State::done);
    QCOMPARE(rows[1]->state(), QuestRoadmapRow::State::current);

    // The view ignores clicks for a while after a completion. Without this the click for the
    // second step could fall in that pause.
    _view->completionGuardMs = 0;
    // The comma operator makes a poll click first and look at the index afterwards, so a click
    // that is still ignored is followed by another one.
    QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseClick(completeButton(), Qt::LeftButton),
                              _services->quests()->activeQuest()->currentStepIndex == 2),
                             2000);
    // Two of three done: 66, not 67.
    QCOMPARE(label("questPercent"), QStringLiteral("66% Completed"));
    // The third step is instant, so the same card now has to hide the timer panel it showed for
    // the two timed steps.
    QVERIFY(!stepCard->timerPanel()->isVisible());
    // Once reached, the hidden step shows its title.
    QCOMPARE(rows[2]->state(), QuestRoadmapRow::State::current);
    QCOMPARE(rows[2]->findChild<QLabel*>("roadmapTitle")->text(), QStringLiteral("Finale"));
}

// The library recycles its cards as it scrolls: each card's button must start
// the quest the card shows, not the one it was first made for.
void TestPlayerQuestsView::scrolledLibraryCardStartsTheQuestItShows() {
    // Lower than the window from init(), so that 60 quests reach well beyond it and the library
    // has to scroll.
    ScreenFixture::showAt(_window.get(), 900, 700);
    for (int i = 1; i <= 60; ++i) {
        // The number is padded to three digits, giving n001 to n060, so the ids and titles looked
        // up below have one fixed form.
        Quest q = quest(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')),
                        {step(QStringLiteral("a"), QStringLiteral("Only"), DurationType::instant, 0, 0, 1)});
        q.title = QStringLiteral("Quest number %1").arg(i, 3, 10, QLatin1Char('0'));
        QCoro::waitFor(_services->quests()->saveCustomQuest(q));
    }
    auto* scroll = _view->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Asks the service for the title instead of building it from the id, because the presets in
    // the list have titles of their own.
    const auto titleOf = [this](const QString& id) {
        for (const Quest& q : _services->quests()->allQuests())
            if (q.id == id)
                return q.title;
        return QString();
    };
    // static_cast checks nothing at run time, so this object name has to stay on a CardColumn.
    auto* column = static_cast<CardColumn*>(_view->findChild<QWidget*>("questLibraryColumn"));
    QVERIFY(column);
    // Down to the end and back: every card met shows the quest it names.
    int checks = 0;
    // Compares a card's label and its questId property with questId(). A recycled card that
    // renewed just part of its content would show here.
    const auto checkCards = [&] {
        for (QuestLibraryCard* card : _view->libraryCards()) {
            QCOMPARE(card->findChild<QLabel*>("questTitle")->text(), titleOf(card->questId()));
            QCOMPARE(card->property("questId").toString(), card->questId());
            ++checks;
        }
    };
    // Half a page at a time, so neighbouring positions overlap and no quest is jumped over. Going
    // back up afterwards makes the cards pass from later quests to earlier ones as well.
    for (int position = 0; position < bar->maximum(); position += bar->pageStep() / 2) {
        bar->setValue(position);
        // Lets the column deal with the scroll before its cards are read.
        QCoreApplication::processEvents();
        checkCards();
    }
    for (int position = bar->maximum(); position > 0; position -= bar->pageStep() / 2) {
        bar->setValue(position);
        QCoreApplication::processEvents();
        checkCards();
    }
    // Guards the loops above: with no cards at all they would pass without having compared
    // anything.
    QVERIFY(checks > 0);
    // Recycled: more quests scrolled past than cards were made.
    QVERIFY(column->cardsMade() < 40);
    // Stops in the middle of the list, at a quest whose card has most likely shown other quests
    // before.
    column->scrollToRow(QStringLiteral("n040"));
    QCoreApplication::processEvents();
    checkCards();
    QuestLibraryCard* target = nullptr;
    // Looks for the card by the title on it and not by id: the point is that a click starts what
    // the user reads.
    for (QuestLibraryCard* card : _view->libraryCards())
        if (card->findChild<QLabel*>("questTitle")->text() == QStringLiteral("Quest number 040"))
            target = card;
    QVERIFY(target);
    QTest::mouseClick(target->startButton(), Qt::LeftButton);
    QTRY_VERIFY(_services->quests()->activeQuest().has_value());
    QCOMPARE(_services->quests()->activeQuest()->quest.title, QStringLiteral("Quest number 040"));
    QCOMPARE(_view->findChild<QLabel*>("questActiveTitle")->text(), QStringLiteral("Quest number 040"));
}

// One second is the edge: the very first tick has to ring. 61 seconds also takes the text across
// the change from minutes to seconds alone.
void TestPlayerQuestsView::timerRingsOnTheNthTick_data() {
    QTest::addColumn<int>("seconds");
    QTest::newRow("1 second: the first tick") << 1;
    QTest::newRow("3 seconds") << 3;
    QTest::newRow("61 seconds") << 61;
}

void TestPlayerQuestsView::timerRingsOnTheNthTick() {
    QFETCH(int, seconds);
    run(quest(QStringLiteral("q"),
              {step(QStringLiteral("a"), QStringLiteral("Hold"), DurationType::actionTimer, seconds, 0, 5)}));
    QuestStepCard* card = _view->stepCard();
    QTest::mouseClick(card->timerButton(), Qt::LeftButton);
    QVERIFY(_view->isStepTimerRunning());
    QVERIFY(_view->stepTimer().isActive());
    QCOMPARE(_view->stepTimer().interval(), 1000);
    QCOMPARE(card->timerButton()->text(), QStringLiteral("Pause Timer"));
    // Ticks are called directly, so even 61 seconds take no real waiting. For 3 seconds the loop
    // makes ticks 1 and 2, showing 2 and 1 left, and the tick after it rings; for 1 second the
    // loop does not run.
    for (int tick = 1; tick < seconds; ++tick) {
        _view->tickStepTimer();
        QCOMPARE(_sound.alarms, 0);
        QCOMPARE(card->timerText(), OrderItem::formatSecondsHuman(seconds - tick));
    }
    _view->tickStepTimer();
    QCOMPARE(_sound.alarms, 1);
    QVERIFY(!_view->isStepTimerRunning());
    QVERIFY(!_view->stepTimer().isActive());
    // The counter stays at zero while the card already shows the full time again, ready for
    // another start.
    QCOMPARE(_view->secondsRemaining(), qint64(0));
    QCOMPARE(notice(), QStringLiteral("\u23F1\uFE0F Step timer completed! You can now verify and advance."));
    QCOMPARE(card->timerButton()->text(), QStringLiteral("Start Step Timer"));
    QCOMPARE(card->timerText(), OrderItem::formatSecondsHuman(seconds));
}

void TestPlayerQuestsView::pauseKeepsTheSecondsAndCompletingStopsTheTimer() {
    // The steps have different durations, 10 seconds and 2 minutes, so time left over from the
    // first would be noticed on the second.
    run(quest(QStringLiteral("q"),
              {step(QStringLiteral("a"), QStringLiteral("Hold"), DurationType::actionTimer, 10, 0, 5),
               step(QStringLiteral("b"), QStringLiteral("Run"), DurationType::deadlineCountdown, 0, 2, 5)}));
    QuestStepCard* card = _view->stepCard();
    QTest::mouseClick(card->timerButton(), Qt::LeftButton);
    _view->tickStepTimer();
    _view->tickStepTimer();
    QTest::mouseClick(card->timerButton(), Qt::LeftButton);  // Pause
    QVERIFY(!_view->stepTimer().isActive());
    // 10 seconds less two ticks. The tests below rely on the pause keeping this number, as
    // resuming must go on from 8 and not from 10.
    QCOMPARE(_view->secondsRemaining(), qint64(8));
    QCOMPARE(card->timerText(), QStringLiteral("8s"));
    QCOMPARE(card->timerButton()->text(), QStringLiteral("Resume Timer"));
    QTest::mouseClick(card->timerButton(), Qt::LeftButton);  // Resume from 8
    QVERIFY(_view->isStepTimerRunning());
    _view->tickStepTimer();
    QCOMPARE(card->timerText(), QStringLiteral("7s"));

    // Completing while it runs stops it; the next step shows its own full time.
    QTest::mouseClick(completeButton(), Qt::LeftButton);
    QTRY_COMPARE(_services->quests()->activeQuest()->currentStepIndex, qint64(1));
    QVERIFY(!_view->isStepTimerRunning());
    QVERIFY(!_view->stepTimer().isActive());
    // The card was fetched before the step changed and is still the right one, since the view
    // keeps one card and refills it.
    QCOMPARE(card->timerText(), QStringLiteral("2m"));
    QCOMPARE(card->timerButton()->text(), QStringLiteral("Start Step Timer"));
    // Completing early is not the same as running out, so it must not ring.
    QCOMPARE(_sound.alarms, 0);
}

// Hiding gives the run of the timer up instead of pausing it: after show() the card offers a fresh
// start at 5 seconds, not a resume at 4.
void TestPlayerQuestsView::timerStopsWhenTheViewIsHidden() {
    run(quest(QStringLiteral("q"),
              {step(QStringLiteral("a"), QStringLiteral("Hold"), DurationType::actionTimer, 5, 0, 5)}));
    QTest::mouseClick(_view->stepCard()->timerButton(), Qt::LeftButton);
    _view->tickStepTimer();
    QVERIFY(_view->stepTimer().isActive());
    _view->hide();
    QVERIFY(!_view->stepTimer().isActive());
    QVERIFY(!_view->isStepTimerRunning());
    QCOMPARE(_view->secondsRemaining(), qint64(0));
    // Called by hand to play the late tick. The counter is at zero by now, so a tick that did not
    // look whether the timer runs could ring.
    _view->tickStepTimer();  // a tick already queued does nothing
    QCOMPARE(_sound.alarms, 0);
    _view->show();
    QCOMPARE(_view->stepCard()->timerButton()->text(), QStringLiteral("Start Step Timer"));
    QCOMPARE(_view->stepCard()->timerText(), QStringLiteral("5s"));
}

// The service completes a step at once, so both clicks of a double click
// arrive after the first completion: the second must still be ignored.
void TestPlayerQuestsView::twoQuickClicksCompleteOneStep() {
    run(quest(QStringLiteral("q"),
              {step(QStringLiteral("a"), QStringLiteral("One"), DurationType::instant, 0, 0, 5),
               step(QStringLiteral("b"), QStringLiteral("Two"), DurationType::instant, 0, 0, 6),
               step(QStringLiteral("c"), QStringLiteral("Three"), DurationType::instant, 0, 0, 7)}));
    const qint64 tokens = _services->engine()->stats().tokens;
    // The guard keeps its normal length here. The second click and the double click after it all
    // fall within it, and just the first may count.
    QTest::mouseClick(completeButton(), Qt::LeftButton);
    QTest::mouseClick(completeButton(), Qt::LeftButton);
    QTest::mouseDClick(completeButton(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(_services->quests()->activeQuest()->currentStepIndex, qint64(1));
    // The rewards differ from step to step (5, 6, 7), so the balance tells which step was paid as
    // well as how many.
    QCOMPARE(_services->engine()->stats().tokens, tokens + 5);
    // A later, separate click completes the next one.
    _view->completionGuardMs = 1;
    QTRY_VERIFY((QTest::mouseClick(completeButton(), Qt::LeftButton),
                 _services->quests()->activeQuest()->currentStepIndex == 2));
    // The first two rewards together: 5 + 6 = 11.
    QCOMPARE(_services->engine()->stats().tokens, tokens + 11);
}

void TestPlayerQuestsView::lastStepOpensTheCompletionDialog() {
    // The bonus is 0 here, and the dialog has to show it as "+0" rather than leave the line out.
    run(quest(QStringLiteral("q"),
              {step(QStringLiteral("a"), QStringLiteral("Only"), DurationType::actionTimer, 30, 0, 5)}, 0));
    // The timer is started on purpose, so that the completion has a running timer to stop.
    QTest::mouseClick(_view->stepCard()->timerButton(), Qt::LeftButton);
    QTest::mouseClick(completeButton(), Qt::LeftButton);
    OverlayDialog* dialog = nullptr;
    // The assignment sits inside the polled expression, so the pointer found is kept for the
    // checks below. The cast gives null while no dialog of this type is on top.
    QTRY_VERIFY((dialog = qobject_cast<OverlayDialog*>(OverlayDialogHost::of(_window.get())->topPanel())));
    QCOMPARE(dialog->objectName(), QStringLiteral("questCompletionDialog"));
    QCOMPARE(dialog->title(), QStringLiteral("Quest Conquered!"));
    QCOMPARE(dialog->text(), QStringLiteral("You have successfully completed all steps in \"Trial of q\"."));
    QCOMPARE(dialog->findChild<QLabel*>("questCompletionAmount")->text(), QStringLiteral("+0 BONUS TOKENS"));
    QVERIFY(!dialog->closesOnOutsidePress());
    // The last step brings the dialog instead of the usual step notice, not both.
    QVERIFY(!notice().startsWith(QStringLiteral("\u2705")));
    QVERIFY(!_view->stepTimer().isActive());
    // Behind it the library is back: the run is completed.
    QVERIFY(_view->showsLibrary());
    // A completed quest stays in activeQuest() with its flag set, so whoever asks whether a quest
    // is running has to look at isCompleted too.
    QVERIFY(_services->quests()->activeQuest()->isCompleted);
    CLICK_AS(QPushButton, dialog, "questCompletionOk");
    QVERIFY(!dialog->isOpen());
}

void TestPlayerQuestsView::questWithoutStepsAndTheAbandonQuestion() {
    // A quest without steps could never complete: its card offers no start.
    QCoro::waitFor(_services->quests()->saveCustomQuest(quest(QStringLiteral("empty"), {})));
    for (QuestLibraryCard* card : _view->libraryCards())
        if (card->questId() == QStringLiteral("empty")) {
            QVERIFY(!card->startButton()->isEnabled());
            // The click goes to the disabled button on purpose; the checks after the loop show
            // that it started nothing.
            QTest::mouseClick(card->startButton(), Qt::LeftButton);
        }
    QVERIFY(_view->showsLibrary());
    QVERIFY(!_services->quests()->activeQuest());

    run(quest(QStringLiteral("short"),
              {step(QStringLiteral("s1"), QStringLiteral("Only"), DurationType::instant, 0, 0, 5)}));

    auto* abandon = _view->findChild<QToolButton*>("questAbandon");
    QCOMPARE(abandon->toolTip(), QStringLiteral("Abandon Quest"));
    QTest::mouseClick(abandon, Qt::LeftButton);
    auto* dialog = qobject_cast<OverlayDialog*>(OverlayDialogHost::of(_window.get())->topPanel());
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Abandon Active Quest?"));
    // Turning the question down closes the dialog and leaves the run as it was.
    CLICK_AS(QPushButton, dialog, "questKeepGoing");
    QVERIFY(!dialog->isOpen());
    QVERIFY(_services->quests()->activeQuest());

    // Opened by a direct call this time, which returns the dialog, as the click on the button was
    // already covered above.
    dialog = _view->promptAbandonQuest();
    CLICK_AS(QPushButton, dialog, "questAbandonConfirm");
    QVERIFY(!dialog->isOpen());
    // Abandoning leaves no active quest at all, unlike completing, which leaves one marked as
    // completed.
    QTRY_VERIFY(!_services->quests()->activeQuest());
    QVERIFY(_view->showsLibrary());
}

void TestPlayerQuestsView::aTabOpenedOnARunningQuestShowsTheLibraryOnceItEnds() {
    run(quest(QStringLiteral("held"),
              {step(QStringLiteral("s1"), QStringLiteral("Only"), DurationType::instant, 0, 0, 5)}));
    // A second tab opened while the quest runs starts on the run, and has
    // the whole library to show the moment the run ends.
    auto* later = new PlayerQuestsView(_services, _window.get());
    _window->layout()->addWidget(later);
    QVERIFY(!later->showsLibrary());
    QCOMPARE(later->findChild<QLabel*>("questActiveTitle")->text(), QStringLiteral("Trial of held"));
    // No cards yet: they are made when the library is first needed, and the end of the run has to
    // bring that about.
    QVERIFY(later->libraryCards().isEmpty());

    // Goes through the service and not through either view, so the new view can learn of it only
    // from the service.
    _services->quests()->abandonActiveQuest();
    QTRY_VERIFY(later->showsLibrary());
    const qsizetype quests = _services->quests()->allQuests().size();
    QCOMPARE(later->findChild<QLabel*>("questLibraryCount")->text(),
             QStringLiteral("AVAILABLE QUESTS (%1)").arg(quests));
    // Polled apart from showsLibrary(), because the cards may follow a little after the switch.
    QTRY_VERIFY(!later->libraryCards().isEmpty());
    QCOMPARE(later->libraryCards().first()->questId(), _services->quests()->allQuests().first().id);
}

// The test class is declared in this .cpp with Q_OBJECT, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestPlayerQuestsView)
#include "tst_player_quests_view.moc"
