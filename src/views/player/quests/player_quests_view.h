#pragma once

#include "models/quest.h"
#include "views/player/quests/quest_step_card.h"
#include "widgets/card_list.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

class AppServices;
class Chip;
class OverlayDialog;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QuestLibraryCard;
template <typename CardT, typename Record>
class RecordCardColumn;
class QuestRoadmapRow;

// The Player's "Quests" tab: the quest library while no quest runs, else the
// running quest with its progress, the current step (with its own step timer)
// and the roadmap. Quests and the run belong to the quest service; the view
// keeps only the step timer, and follows every announcement of the service by
// updating its widgets in place. Each page exists from the first time it is
// shown.
// objectNames: "playerQuestsView", "questLibraryPage", "questLibraryEmpty",
// "questLibraryCount", "questActivePage", "questActiveTitle", "questAbandon",
// "questHeaderCategory", "questStepOf", "questProgressBar", "questPercent",
// "questBonus", "questActiveHeading", "questRoadmapHeading"; the dialogs
// "questAbandonDialog" (buttons "questKeepGoing", "questAbandonConfirm") and
// "questCompletionDialog" (button "questCompletionOk").
// One roadmap row's record: the step, where it stands and where the run stands.
struct QuestRoadmapEntry {
    QuestStep step;
    qsizetype index = 0;
    qsizetype currentIndex = 0;
};

class PlayerQuestsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLibraryCardSpacing = 12;
    // A library card's height before any was measured.
    static constexpr int kEstimatedLibraryCardHeight = 200;

    explicit PlayerQuestsView(AppServices* services, QWidget* parent = nullptr);
    ~PlayerQuestsView() override;

    // The step timer's period; a field so tests can shorten it.
    int stepTickMs = 1000;
    // After a completion, further clicks on "Complete Step" are ignored this
    // long, so a double click completes one step even though the service
    // answers at once.
    int completionGuardMs = 600;

    // True while the library is shown.
    bool showsLibrary() const;
    // The library cards that exist (the quests in and near the view), in order.
    QList<QuestLibraryCard*> libraryCards() const;
    QList<QuestRoadmapRow*> roadmapRows() const { return _roadmapRows.cards(); }
    QuestStepCard* stepCard() const { return _stepCard; }

    // The step timer.
    bool isStepTimerRunning() const { return _timerRunning; }
    qint64 secondsRemaining() const { return _secondsRemaining; }
    const QTimer& stepTimer() const { return _stepTimer; }
    // Starts (or restarts) a countdown of that many seconds.
    void startStepTimer(qint64 seconds);
    void pauseStepTimer();
    // One tick of the step timer (what its timeout runs).
    void tickStepTimer();

    // "Complete Step": ignored while one runs or just ran.
    void completeStep();
    bool isCompleting() const { return _completing; }
    // The abandon question of the close button.
    OverlayDialog* promptAbandonQuest();

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* _buildLibraryPage();
    QWidget* _buildActivePage();
    void _refresh();
    void _refreshLibrary();
    void _refreshActive();
    void _restyle();
    void _stopAndClearTimer();
    QCoro::Task<void> _completeStep();
    void _showCompletionDialog(const QString& title, qint64 bonus);
    void _onTimerButton(QuestStepCard::TimerAction action);

    AppServices* _services;
    QStackedWidget* _pages = nullptr;

    // Null until first shown, as is _activePage with its widgets.
    QWidget* _libraryPage = nullptr;
    QLabel* _libraryEmpty = nullptr;
    QWidget* _libraryContent = nullptr;
    QLabel* _libraryCount = nullptr;
    RecordCardColumn<QuestLibraryCard, Quest>* _libraryCards = nullptr;

    QWidget* _activePage = nullptr;
    QLabel* _activeTitle = nullptr;
    QToolButton* _abandon = nullptr;
    Chip* _headerCategory = nullptr;
    QLabel* _stepOf = nullptr;
    QProgressBar* _progress = nullptr;
    QLabel* _percent = nullptr;
    QLabel* _bonusStar = nullptr;
    QLabel* _bonus = nullptr;
    QLabel* _activeHeading = nullptr;
    QuestStepCard* _stepCard = nullptr;
    QVBoxLayout* _roadmapLayout = nullptr;
    CardList<QuestRoadmapRow, QuestRoadmapEntry> _roadmapRows;

    QTimer _stepTimer;
    QTimer _completionGuard;
    qint64 _secondsRemaining = 0;
    bool _timerRunning = false;
    bool _completing = false;
};
