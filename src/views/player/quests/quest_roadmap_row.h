#pragma once

#include "models/quest_step.h"
#include "widgets/tinted_box.h"

class IconLabel;
class QLabel;
class WrappingLabel;

// One step on the quest roadmap: done (green, a check), current (primary,
// its number), or ahead (neutral, its number; "??? Locked Mystery Step" when
// hidden until unlocked).
// objectNames: "questRoadmapRow" (property "state": "done", "current", "locked"
// or "ahead"), "roadmapCircle", "roadmapTitle", "roadmapDetail", "roadmapReward".
class QuestRoadmapRow : public TintedBox {
    Q_OBJECT
public:
    enum class State { done, current, locked, ahead };

    explicit QuestRoadmapRow(QWidget* parent = nullptr);
    // The row of step `index` (from 0) while the run stands at `currentIndex`.
    void update(const QuestStep& step, qsizetype index, qsizetype currentIndex);

    static State stateOf(const QuestStep& step, qsizetype index, qsizetype currentIndex);
    State state() const { return _state; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _restyle();

    State _state = State::ahead;
    qsizetype _number = 1;
    IconLabel* _circle;
    QLabel* _title;
    WrappingLabel* _detail;
    QLabel* _reward;
};
