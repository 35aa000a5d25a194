/*
 * Shows the player's quests as one of two stacked pages: a library to start a quest from, or the
 * running quest with its current step, timer and roadmap. Quest progress is read from QuestService
 * on every refresh, while the step countdown is kept here in _stepTimer, _secondsRemaining and
 * _timerRunning. _refresh picks the page, builds it if needed and fills it; the service's changed
 * signal, the timer methods and step completion all lead to it. Code that changes the countdown
 * therefore sets the fields first and refreshes afterwards. Completing a step is a coroutine that
 * may outlive the view, so it checks for that after waiting.
 */
#include "views/player/quests/player_quests_view.h"

#include "app/app_services.h"
#include "core/sound/sound_service.h"
#include "core/utils/text_formats.h"
#include "domain/quest_service.h"
#include "views/player/player_colours.h"
#include "views/player/quests/quest_library_card.h"
#include "views/player/quests/quest_roadmap_row.h"
#include "views/player/quests/quest_step_timing.h"
#include "widgets/card.h"
#include "widgets/card_list_impl.h"
#include "widgets/chip.h"
#include "widgets/floating_notice.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/record_card_column.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// As wide as the other Player tabs at most.
constexpr int kColumnWidth = 760;

// Plain text format keeps quest titles and other data literal: a title such as "<b>Run</b>" shows
// its tags instead of being read as rich text. An empty role leaves the property unset.
QLabel* named(QLabel* label, const QString& name, const QString& role) {
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

QLabel* plain(const QString& text, const QString& name, QWidget* parent, const QString& role = {}) {
    return named(new QLabel(text, parent), name, role);
}

// A text that wraps, measured once for every time the tab is made again.
QLabel* wrapped(const QString& text, const QString& name, QWidget* parent, const QString& role = {}) {
    return named(new WrappingLabel(text, parent), name, role);
}

// A section heading in small spaced capitals.
QLabel* sectionHeading(const QString& text, const QString& name, QWidget* parent) {
    QLabel* label = plain(text, name, parent, QStringLiteral("caption"));
    QFont font = label->font();
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    return label;
}

// A page: a header row over a scrolling body.
QWidget* page(const QString& name, QWidget* parent, QHBoxLayout** header, QVBoxLayout** body) {
    // The two layouts are handed back through header and body, so both pointers must be valid. The
    // header sits outside the scroll area and stays in place while the body scrolls.
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The heading is capped and centred like the column below it.
    auto* headRow = new QHBoxLayout;
    headRow->setContentsMargins(0, 0, 0, 0);
    auto* headBar = new QWidget(widget);
    headBar->setMaximumWidth(kColumnWidth);
    headRow->addWidget(headBar, 1);
    auto* head = new QHBoxLayout(headBar);
    head->setContentsMargins(16, 16, 8, 8);
    head->setSpacing(8);
    layout->addLayout(headRow);
    auto* scroller = new QScrollArea(widget);
    // Lets the content follow the width of the view. With the horizontal bar switched off below,
    // content that kept its own width could be cut off with no way to reach it.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Centred and capped like the other Player tabs.
    auto* inner = new QWidget;
    auto* centring = new QHBoxLayout(inner);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(inner);
    column->setMaximumWidth(kColumnWidth);
    centring->addWidget(column);
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(16, 8, 16, 24);
    content->setSpacing(14);
    // The scroll area takes ownership of inner here, which is why inner was created without a
    // parent.
    scroller->setWidget(inner);
    layout->addWidget(scroller, 1);
    *header = head;
    *body = content;
    return widget;
}

// The new layout belongs to parentLayout once added, so callers keep the returned pointer only to
// fill it and must not delete it.
QVBoxLayout* cardColumn(QVBoxLayout* parentLayout, int spacing) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    parentLayout->addLayout(column);
    return column;
}

// Refreshes run on each timer tick and each service change; writing only a differing text leaves
// the other labels untouched.
void setIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

}  // namespace

// services must not be null, as it is used right away. _roadmapRows starts as an empty placeholder
// without a layout; _buildActivePage replaces it with the working list before _refreshActive first
// uses it.
PlayerQuestsView::PlayerQuestsView(AppServices* services, QWidget* parent)
    : QWidget(parent), _services(services), _roadmapRows(nullptr, {}, {}) {
    setObjectName(QStringLiteral("playerQuestsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each page is built the first time it is shown: the tab opens with
    // the one it needs.
    _pages = new QStackedWidget(this);
    layout->addWidget(_pages);

    _stepTimer.setTimerType(Qt::CoarseTimer);
    connect(&_stepTimer, &QTimer::timeout, this, &PlayerQuestsView::tickStepTimer);
    // Single shot: once started after a completion it runs out by itself, and completeStep accepts
    // clicks again.
    _completionGuard.setSingleShot(true);
    connect(services->quests(), &QuestService::changed, this, &PlayerQuestsView::_refresh);
    // Nothing has been built yet, so this first refresh creates the page that fits the service's
    // present state.
    _refresh();
}

PlayerQuestsView::~PlayerQuestsView() = default;

// Empty until the library page has been built. Afterwards it holds the cards that exist at the
// moment, which can be fewer than the quests on offer.
QList<QuestLibraryCard*> PlayerQuestsView::libraryCards() const {
    return _libraryCards ? _libraryCards->cards() : QList<QuestLibraryCard*>{};
}

// Called once, from _refresh, which stores the result in _libraryPage. The texts that depend on
// the quests are left empty here and filled by _refreshLibrary.
QWidget* PlayerQuestsView::_buildLibraryPage() {
    QHBoxLayout* header = nullptr;
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("questLibraryPage"), _pages, &header, &body);
    header->addWidget(plain(QStringLiteral("Quests & Directives Playlists"), QStringLiteral("questLibraryTitle"),
                            widget, QStringLiteral("title")),
                      1);

    _libraryEmpty = plain(QStringLiteral("No quests available."), QStringLiteral("questLibraryEmpty"), widget,
                          QStringLiteral("secondary"));
    _libraryEmpty->setAlignment(Qt::AlignCenter);
    _libraryEmpty->setMinimumHeight(240);
    body->addWidget(_libraryEmpty);

    // The counterpart of _libraryEmpty: both sit in the body, and _refreshLibrary shows exactly
    // one of them. Grouping the intro, count and cards in one widget lets a single call hide them
    // together.
    _libraryContent = new QWidget(widget);
    auto* content = new QVBoxLayout(_libraryContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(14);
    auto* intro = new TintedBox(Accent::primary, TintStyle::panel(), _libraryContent);
    intro->setObjectName(QStringLiteral("questLibraryIntro"));
    auto* introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(16, 14, 16, 14);
    introLayout->setSpacing(4);
    introLayout->addWidget(plain(QStringLiteral("Select a Quest to Begin"), QStringLiteral("questIntroTitle"), intro,
                                 QStringLiteral("heading")));
    introLayout->addWidget(wrapped(QStringLiteral("Progress through chained sequential directives to earn cumulative "
                                                  "rewards."),
                                   QStringLiteral("questIntroText"), intro, QStringLiteral("secondary")));
    content->addWidget(intro);
    _libraryCount = sectionHeading({}, QStringLiteral("questLibraryCount"), _libraryContent);
    content->addWidget(_libraryCount);
    // Only the quests in and near the view have a card: a library of
    // hundreds opens as fast as one of a few.
    _libraryCards = new RecordCardColumn<QuestLibraryCard, Quest>(
        widget->findChild<QScrollArea*>(),
        [this](const Quest& quest) {
            auto* card = new QuestLibraryCard(quest);
            connect(card, &QuestLibraryCard::startRequested, this, [this](const QString& questId) {
                // The card may show an older copy: start the quest as the service has it now.
                for (const Quest& current : _services->quests()->allQuests())
                    if (current.id == questId) {
                        // Returning at once means that at most one quest starts, even if two share
                        // the id. If the id is no longer in the list, the loop ends and the click
                        // does nothing.
                        _services->quests()->startQuest(current);
                        return;
                    }
            });
            return card;
        },
        [](QuestLibraryCard* card, const Quest& quest) { card->update(quest); },
        [](const Quest& quest) { return quest.id; }, kLibraryCardSpacing, kEstimatedLibraryCardHeight, _libraryContent);
    _libraryCards->setObjectName(QStringLiteral("questLibraryColumn"));
    content->addWidget(_libraryCards);
    body->addWidget(_libraryContent);
    body->addStretch(1);
    return widget;
}

// Called once, from _refresh. It creates the widgets with empty texts and without theme colours;
// _refreshActive supplies the texts and _restyle the colours.
QWidget* PlayerQuestsView::_buildActivePage() {
    QHBoxLayout* header = nullptr;
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("questActivePage"), _pages, &header, &body);
    _activeTitle = wrapped({}, QStringLiteral("questActiveTitle"), widget, QStringLiteral("title"));
    header->addWidget(_activeTitle, 1);
    _abandon = new QToolButton(widget);
    _abandon->setObjectName(QStringLiteral("questAbandon"));
    _abandon->setToolTip(QStringLiteral("Abandon Quest"));
    _abandon->setAccessibleName(QStringLiteral("Abandon Quest"));
    _abandon->setIconSize(QSize(22, 22));
    _abandon->setIcon(Icons::icon(QStringLiteral("close"), ThemeRole::textPrimary));
    connect(_abandon, &QToolButton::clicked, this, [this] { promptAbandonQuest(); });
    header->addWidget(_abandon, 0, Qt::AlignTop);

    auto* headerCard = new Card(widget);
    headerCard->setObjectName(QStringLiteral("questHeaderCard"));
    headerCard->body()->setSpacing(10);
    auto* top = new QHBoxLayout;
    _headerCategory = new Chip({}, headerCard);
    _headerCategory->setObjectName(QStringLiteral("questHeaderCategory"));
    // The chip only displays the category here, so it takes neither keyboard focus nor mouse
    // clicks.
    _headerCategory->setFocusPolicy(Qt::NoFocus);
    _headerCategory->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(_headerCategory);
    top->addStretch(1);
    _stepOf = plain({}, QStringLiteral("questStepOf"), headerCard);
    QFont stepOfFont = _stepOf->font();
    stepOfFont.setBold(true);
    _stepOf->setFont(stepOfFont);
    top->addWidget(_stepOf);
    headerCard->body()->addLayout(top);
    _progress = new QProgressBar(headerCard);
    _progress->setObjectName(QStringLiteral("questProgressBar"));
    _progress->setRange(0, 1000);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(10);
    headerCard->body()->addWidget(_progress);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    _percent = plain({}, QStringLiteral("questPercent"), headerCard, QStringLiteral("secondary"));
    bottom->addWidget(_percent, 1);
    _bonusStar = new IconLabel(QStringLiteral("star"), &PlayerColours::amber, 16, headerCard);
    _bonusStar->setFixedSize(16, 16);
    bottom->addWidget(_bonusStar);
    _bonus = plain({}, QStringLiteral("questBonus"), headerCard);
    bottom->addWidget(_bonus);
    headerCard->body()->addLayout(bottom);
    body->addWidget(headerCard);

    _activeHeading = sectionHeading(QStringLiteral("ACTIVE DIRECTIVE"), QStringLiteral("questActiveHeading"), widget);
    body->addWidget(_activeHeading);
    _stepCard = new QuestStepCard(widget);
    // The step card only reports clicks. This view decides what they do and pushes the new state
    // back through _stepCard->update.
    connect(_stepCard, &QuestStepCard::completeClicked, this, &PlayerQuestsView::completeStep);
    connect(_stepCard, &QuestStepCard::timerButtonClicked, this, &PlayerQuestsView::_onTimerButton);
    body->addWidget(_stepCard);

    body->addWidget(sectionHeading(QStringLiteral("QUEST ROADMAP"), QStringLiteral("questRoadmapHeading"), widget));
    _roadmapLayout = cardColumn(body, 8);
    body->addStretch(1);

    // Replaces the placeholder from the constructor. The first function reads _activePage when a
    // row is made, not now: the member is still null at this point and is set by _refresh once
    // this method returns, before any row is needed.
    _roadmapRows = CardList<QuestRoadmapRow, QuestRoadmapEntry>(
        _roadmapLayout,
        [this](const QuestRoadmapEntry& entry) {
            auto* row = new QuestRoadmapRow(_activePage);
            row->update(entry.step, entry.index, entry.currentIndex);
            return row;
        },
        [](QuestRoadmapRow* row, const QuestRoadmapEntry& entry) {
            row->update(entry.step, entry.index, entry.currentIndex);
        });
    return widget;
}

// The first test matters while no library page exists: an empty stack has a null current widget,
// which would otherwise compare equal to the null _libraryPage.
bool PlayerQuestsView::showsLibrary() const { return _libraryPage && _pages->currentWidget() == _libraryPage; }

void PlayerQuestsView::_refresh() {
    const std::optional<ActiveQuest>& run = _services->quests()->activeQuest();
    // A finished run counts like no run at all, so the player returns to the library after the
    // last step.
    const bool library = !run || run->isCompleted;
    if (library && !_libraryPage) {
        _libraryPage = _buildLibraryPage();
        _pages->addWidget(_libraryPage);
    } else if (!library && !_activePage) {
        _activePage = _buildActivePage();
        _pages->addWidget(_activePage);
        // Has to come after _activePage is set, because _restyle returns early without it and the
        // new page would stay without its theme colours.
        _restyle();
    }
    _pages->setCurrentWidget(library ? _libraryPage : _activePage);
    if (library)
        _refreshLibrary();
    else
        _refreshActive();
}

void PlayerQuestsView::_refreshLibrary() {
    const QList<Quest> quests = _services->quests()->allQuests();
    _libraryEmpty->setVisible(quests.isEmpty());
    _libraryContent->setVisible(!quests.isEmpty());
    setIfChanged(_libraryCount, QStringLiteral("AVAILABLE QUESTS (%1)").arg(quests.size()));
    // Receives the whole list each time; cards are matched to quests by id through the function
    // given in _buildLibraryPage.
    _libraryCards->setRecords(quests);
}

void PlayerQuestsView::_refreshActive() {
    const std::optional<ActiveQuest>& run = _services->quests()->activeQuest();
    if (!run)
        return;
    const Quest& quest = run->quest;
    const qsizetype index = run->currentStepIndex;
    const qsizetype count = quest.steps.size();
    setIfChanged(_activeTitle, quest.title);
    const QString category = quest.category.toUpper();
    if (_headerCategory->text() != category)
        _headerCategory->setText(category);
    // The index counts from 0 and the label from 1: index 0 of 5 steps reads "Step 1 of 5".
    setIfChanged(_stepOf, QStringLiteral("Step %1 of %2").arg(index + 1).arg(count));
    const double fraction = run->progressFraction();
    // The bar runs from 0 to 1000, so it moves in tenths of a percent: a fraction of 0.375 gives
    // 375. Clamping keeps a fraction outside 0 to 1 within the bar's range, since QProgressBar
    // ignores values beyond it.
    _progress->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
    setIfChanged(_percent, QStringLiteral("%1% Completed").arg(QuestStepTiming::percentCompleted(fraction)));
    setIfChanged(_bonus,
                 QStringLiteral("+") + TextFormats::count(quest.bonusTokensOnComplete, QStringLiteral("Bonus Token"),
                                                          QStringLiteral("Bonus Tokens")));

    // An index outside the list, or a quest without steps, hides the step card and its heading;
    // the roadmap below is still filled.
    const bool hasStep = index >= 0 && index < count;
    _activeHeading->setVisible(hasStep);
    _stepCard->setVisible(hasStep);
    if (hasStep) {
        const QuestStep& step = quest.steps[index];
        // The two countdown fields decide both the time shown and the button. For a 90 second
        // step: untouched, it shows 90 with start; running at 45, it shows 45 with pause; stopped
        // at 45, it shows 45 with resume; run down to 0, it shows 90 with start again.
        const qint64 shown = _secondsRemaining >= 1 ? _secondsRemaining : QuestStepTiming::stepDuration(step);
        const QuestStepCard::TimerAction action = _timerRunning           ? QuestStepCard::TimerAction::pause
                                                  : _secondsRemaining > 0 ? QuestStepCard::TimerAction::resume
                                                                          : QuestStepCard::TimerAction::start;
        _stepCard->update(step, index + 1, shown, action);
    }

    QList<QuestRoadmapEntry> entries;
    entries.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        entries.append(QuestRoadmapEntry{.step = quest.steps[k], .index = k, .currentIndex = index});
    // Keyed by position and id, so a quest that repeats a step id still shows every step.
    _roadmapRows.update(entries, [](const QuestRoadmapEntry& entry) {
        return QString::number(entry.index) + QLatin1Char(':') + entry.step.id;
    });
}

// The action is the one the card was showing when clicked. The range check comes first because
// start indexes into the steps, and the run may have ended or moved on.
void PlayerQuestsView::_onTimerButton(QuestStepCard::TimerAction action) {
    const std::optional<ActiveQuest>& run = _services->quests()->activeQuest();
    if (!run || run->currentStepIndex < 0 || run->currentStepIndex >= run->quest.steps.size())
        return;
    switch (action) {
    case QuestStepCard::TimerAction::pause:
        pauseStepTimer();
        break;
    case QuestStepCard::TimerAction::resume:
        // Resuming is a start with the seconds left, so pausing at 45 continues from 45.
        startStepTimer(_secondsRemaining);
        break;
    case QuestStepCard::TimerAction::start:
        startStepTimer(QuestStepTiming::stepDuration(run->quest.steps[run->currentStepIndex]));
        break;
    }
}

// Serves both a fresh start and a resume. The fields are set before _refresh because the card's
// time and button are derived from them, and the first second comes off one full tick after the
// timer starts.
void PlayerQuestsView::startStepTimer(qint64 seconds) {
    _stepTimer.stop();
    _secondsRemaining = seconds;
    _timerRunning = true;
    _refresh();
    _stepTimer.start(stepTickMs);
}

// Keeps _secondsRemaining, which is what makes the next refresh offer resume rather than start.
void PlayerQuestsView::pauseStepTimer() {
    _stepTimer.stop();
    _timerRunning = false;
    _refresh();
}

void PlayerQuestsView::tickStepTimer() {
    // hideEvent clears the countdown when the tab goes off screen, but a timer started while it is
    // already hidden gets no such event. Its first tick stops it here and keeps the seconds left.
    // A minimised window still counts as visible in Qt, so its countdown goes on.
    if (!isVisible()) {
        _stepTimer.stop();
        _timerRunning = false;
        return;
    }
    // The tick that would take 1 to 0 is the final one, so a count of 3 ends on the third tick: 3
    // to 2, 2 to 1, then done. Testing for 1 or less also ends a timer started with 0 instead of
    // counting below it.
    if (_secondsRemaining <= 1) {
        _secondsRemaining = 0;
        _timerRunning = false;
        _stepTimer.stop();
        // The alarm reports nothing back; the notice follows whatever it did.
        SoundService::playAlarm();
        FloatingNotice::show(this,
                             QStringLiteral("\u23F1\uFE0F Step timer completed! You can now verify and advance."));
    } else {
        --_secondsRemaining;
    }
    _refresh();
}

// Changes the fields only. The card keeps its old time and button until a _refresh follows, so
// callers have to see to that.
void PlayerQuestsView::_stopAndClearTimer() {
    _stepTimer.stop();
    _timerRunning = false;
    _secondsRemaining = 0;
}

void PlayerQuestsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window keeps its tab; a tab taken off the screen does not
    // keep a timer, and starts afresh when shown again.
    // Only a timer that was set changes what the page shows: a tab that goes
    // for good is not brought up to date on its way out.
    if (!event->spontaneous() && (_timerRunning || _secondsRemaining != 0)) {
        _stopAndClearTimer();
        _refresh();
    }
}

void PlayerQuestsView::completeStep() {
    // _completing covers the wait for the service, and _completionGuard a short time after it.
    // Together they keep a double click from completing the next step too; a click in either
    // period is dropped, not queued.
    if (_completing || _completionGuard.isActive())
        return;
    // The returned task is not kept. A QCoro task starts running at once and carries on to its end
    // without its Task object.
    _completeStep();
}

QCoro::Task<void> PlayerQuestsView::_completeStep() {
    QuestService* quests = _services->quests();
    const std::optional<ActiveQuest>& run = quests->activeQuest();
    if (!run || run->isCompleted || run->currentStepIndex < 0 || run->currentStepIndex >= run->quest.steps.size())
        co_return;
    // Everything the messages need is copied before the wait, because run refers to the service's
    // own state, which may be on the next step or gone afterwards. With 3 steps, index 2 is the
    // last, as 2 + 1 reaches 3.
    const bool last = run->currentStepIndex + 1 >= run->quest.steps.size();
    const qint64 reward = run->quest.steps[run->currentStepIndex].rewardTokens;
    const QString title = run->quest.title;
    const qint64 bonus = run->quest.bonusTokensOnComplete;

    _completing = true;
    // The view can be destroyed during the wait while the coroutine lives on. After co_await, self
    // has to be checked before any member is touched.
    QPointer<PlayerQuestsView> self(this);
    bool failed = false;
    try {
        // Named locals live in the coroutine's frame, so noProof and completion both last through
        // the suspension.
        const std::optional<QString> noProof;
        auto completion = quests->completeCurrentStep(noProof);
        co_await completion;
    } catch (const std::exception&) {
        // The exception ends here so that the cleanup below runs either way; otherwise _completing
        // would stay true and block every later completion.
        failed = true;
    }
    if (!self)
        co_return;
    _completing = false;
    _completionGuard.start(completionGuardMs);
    // The old countdown belongs to the step just handled. Any refresh during the wait still saw
    // those seconds, so the card is brought up to date again after clearing them.
    _stopAndClearTimer();
    _refresh();
    // If the tab was left during the wait, the state is already up to date and only the message is
    // skipped.
    if (!isVisible())
        co_return;
    // Failure is tested first because last was worked out before the call and says nothing about
    // its outcome.
    if (failed)
        FloatingNotice::show(this, QStringLiteral("This step could not be completed."));
    else if (last)
        _showCompletionDialog(title, bonus);
    else
        FloatingNotice::show(
            this, QStringLiteral("\u2705 Step Complete! +") + TextFormats::tokens(reward) + QStringLiteral(" Claimed"));
}

// Takes the title and bonus as values read before the completion, since the service may no longer
// hold the run by now.
void PlayerQuestsView::_showCompletionDialog(const QString& title, qint64 bonus) {
    OverlayDialog* dialog =
        OverlayDialog::open(this, QStringLiteral("Quest Conquered!"),
                            QStringLiteral("You have successfully completed all steps in \"%1\".").arg(title));
    dialog->setObjectName(QStringLiteral("questCompletionDialog"));
    dialog->setTitleIcon(QStringLiteral("trophy"), PlayerColours::amber());
    // A stray click beside the dialog must not dismiss the reward message before it is read.
    dialog->setClosesOnOutsideClick(false);
    if (auto* text = dialog->findChild<QLabel*>(QStringLiteral("overlayDialogText")))
        text->setAlignment(Qt::AlignHCenter);
    auto* box = new TintedBox(Accent::lightAmber, TintStyle::panel(0.16));
    box->setObjectName(QStringLiteral("questCompletionBonus"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(8);
    row->addStretch(1);
    auto* star = new IconLabel(QStringLiteral("star"), &PlayerColours::amber, 22, box);
    row->addWidget(star);
    QLabel* amount = plain(
        QStringLiteral("+") + TextFormats::count(bonus, QStringLiteral("BONUS TOKEN"), QStringLiteral("BONUS TOKENS")),
        QStringLiteral("questCompletionAmount"), box);
    // The colour is fixed when the dialog opens; _restyle only reaches the active page.
    amount->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; font-size: 16px; }")
                              .arg(PlayerColours::css(PlayerColours::amber())));
    row->addWidget(amount);
    row->addStretch(1);
    dialog->setContent(box);
    QPushButton* ok = dialog->addButton(QStringLiteral("Awesome!"), true);
    ok->setObjectName(QStringLiteral("questCompletionOk"));
    dialog->setDefaultButton(ok);
}

// Returns at once with the dialog open; the quest is abandoned only if the confirm button is
// clicked later.
OverlayDialog* PlayerQuestsView::promptAbandonQuest() {
    OverlayDialog* dialog = OverlayDialog::open(
        this, QStringLiteral("Abandon Active Quest?"),
        QStringLiteral("Are you sure you want to cancel this quest? Progress on incomplete steps will be lost."));
    dialog->setObjectName(QStringLiteral("questAbandonDialog"));
    QPushButton* keep = dialog->addButton(QStringLiteral("Keep Going"), {}, QStringLiteral("text"));
    keep->setObjectName(QStringLiteral("questKeepGoing"));
    QPushButton* abandon = dialog->addActionButton(QStringLiteral("Abandon"), QStringLiteral("danger"));
    abandon->setObjectName(QStringLiteral("questAbandonConfirm"));
    // The service call in the handler can set off a refresh and other reactions, so the dialog is
    // held by a guarded pointer and closed only if it still exists.
    QPointer<OverlayDialog> guard(dialog);
    connect(abandon, &QPushButton::clicked, this, [this, guard] {
        // Cleared before the service is called, so a refresh caused by the change does not show
        // the abandoned quest's seconds on a step card.
        _stopAndClearTimer();
        _services->quests()->abandonActiveQuest();
        if (guard)
            guard->done(true);
    });
    return dialog;
}

void PlayerQuestsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The style sheets set in _restyle contain literal colours and do not follow a new palette by
    // themselves, so they are written again.
    if (event->type() == QEvent::PaletteChange)
        _restyle();
}

void PlayerQuestsView::_restyle() {
    // The widgets below exist only once the active page is built. A theme change before that loses
    // nothing, as _refresh calls this right after building the page.
    if (!_activePage)
        return;
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor amber = PlayerColours::amber();
    _headerCategory->setAccent(theme.primary);
    _bonus->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(PlayerColours::css(amber)));
    _progress->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 5px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 5px; }")
            .arg(PlayerColours::css(PlayerColours::withAlpha(theme.border, 0.6)), PlayerColours::css(theme.primary)));
}
