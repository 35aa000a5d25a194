#include "views/player/quests/quest_step_timing.h"

#include <algorithm>
#include <cmath>

namespace QuestStepTiming {

qint64 stepDuration(const QuestStep& step) {
    if (step.actionDurationSeconds >= 1)
        return step.actionDurationSeconds;
    if (step.durationMinutes >= 1)
        return step.durationMinutes * 60;
    return 60;
}

bool hasTimerPanel(DurationType type) {
    return type == DurationType::actionTimer || type == DurationType::deadlineCountdown ||
           type == DurationType::actionWithDeadline;
}

int percentCompleted(double fraction) {
    // The fraction of two thirds times 100 is 66.66…; a product just below a
    // whole number from rounding error (0.57 * 100 = 56.999…) still counts as it.
    const double percent = std::clamp(fraction, 0.0, 1.0) * 100.0;
    return static_cast<int>(std::floor(percent + 1e-9));
}

}  // namespace QuestStepTiming
