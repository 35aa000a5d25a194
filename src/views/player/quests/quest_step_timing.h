#pragma once

#include "models/duration_type.h"
#include "models/quest_step.h"

#include <QString>

// How the Player's quest view times a step and words its progress.
namespace QuestStepTiming {

// The seconds a step's timer runs: its action seconds when at least 1, else
// its minutes in seconds when at least 1, else one minute.
qint64 stepDuration(const QuestStep& step);

// Only action timers and deadlines get the timer panel.
bool hasTimerPanel(DurationType type);

// The whole percent of a progress fraction, cut, not rounded: 2/3 gives 66.
int percentCompleted(double fraction);

}  // namespace QuestStepTiming
