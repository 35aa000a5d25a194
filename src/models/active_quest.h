#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/active_quest_step_progress.h"
#include "models/quest.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The Player's run through one quest. It keeps its own copy of the quest as it
// was at the start, so later edits of the library do not change a run. Unlike
// the other records it is updated in place by the quest service while the run
// goes on. Built with designated initializers; quest and the two assigner
// fields are the ones every caller gives. Left out, stepProgress gets a fresh
// entry for every step of the quest given just before it.
struct ActiveQuest {
    QString id = newUuid();
    Quest quest{};
    // Position in quest.steps of the step to do next.
    qint64 currentStepIndex = 0;
    // Given by whoever builds it, from its clock.
    QDateTime startedAt;
    std::optional<QDateTime> completedAt{};
    bool isCompleted = false;
    // None when the Player started the run.
    std::optional<QString> assignedByPartnerName{};
    // When set (an empty text counts), step and completion reports are sent.
    std::optional<QString> assignedByPartnerCode{};
    // One entry per step, in step order.
    QList<ActiveQuestStepProgress> stepProgress = freshProgress(quest);

    // Throws JsonReadError on a wrong kind or without a quest object; date
    // texts that do not parse fall back (start: `now`; completion: none).
    // A stored run without progress entries reads with none: it cannot advance.
    static ActiveQuest fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;

    static QList<ActiveQuestStepProgress> freshProgress(const Quest& quest);

    qint64 completedStepsCount() const;
    // 0 to 1; 0 for a quest without steps.
    double progressFraction() const;

    bool operator==(const ActiveQuest&) const = default;
};
