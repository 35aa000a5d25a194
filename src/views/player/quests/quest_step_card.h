#pragma once

#include "models/quest_step.h"
#include "widgets/card.h"
#include "widgets/eliding_button.h"

class Chip;
class FlowLayout;
class QLabel;
class QPushButton;

// The running quest's current step: its number, title, narrative, reward,
// description, equipment, the step timer panel (timed steps only) and
// "Complete Step <i> (+<r> Tokens)". It shows what the view hands it and
// reports the two buttons; the view owns the timer.
// objectNames: "questStepCard", "stepNumber", "stepTitle", "stepNarrative",
// "stepReward", "stepDescription", "stepEquipment", "stepTimerPanel", "stepTimerText",
// "stepTimerButton", "stepComplete".
class QuestStepCard : public Card {
    Q_OBJECT
public:
    // What the timer panel's one button offers.
    enum class TimerAction { start, pause, resume };

    explicit QuestStepCard(QWidget* parent = nullptr);

    // `number` counts from 1; `shownSeconds` is what the panel shows.
    void update(const QuestStep& step, qsizetype number, qint64 shownSeconds, TimerAction action);

    QPushButton* completeButton() const { return _complete; }
    QPushButton* timerButton() const { return _timerButton; }
    QWidget* timerPanel() const { return _timerPanel; }
    QString timerText() const;
    TimerAction timerAction() const { return _action; }

signals:
    void timerButtonClicked(QuestStepCard::TimerAction action);
    void completeClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _restyle();
    void _applyTimerButtonIcon();

    TimerAction _action = TimerAction::start;
    QLabel* _number;
    QLabel* _title;
    QLabel* _narrative;
    Chip* _reward;
    QLabel* _description;
    QWidget* _equipment;
    FlowLayout* _equipmentFlow;
    QStringList _equipmentShown;
    QWidget* _timerPanel;
    QLabel* _timerIcon;
    QLabel* _timerText;
    QPushButton* _timerButton;
    ElidingButton* _complete;
};
