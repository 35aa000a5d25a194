#pragma once

#include "core/utils/json.h"
#include "models/quest_step.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The progress of one step of a quest run. The run replaces a step's entry
// when the step is completed.
struct ActiveQuestStepProgress {
    QString stepId{};
    bool isCompleted = false;
    std::optional<QDateTime> completedAt{};
    // The Player's note.
    std::optional<QString> proofText{};
    // Carried for the stored form; nothing sets it.
    std::optional<QString> proofImagePath{};
    qint64 tokensAwarded = 0;

    // The entry a run starts with for a step: not completed, nothing awarded.
    static ActiveQuestStepProgress freshFor(const QuestStep& step);

    // Throws JsonReadError on a wrong kind; a date text that does not parse
    // reads as no date.
    static ActiveQuestStepProgress fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ActiveQuestStepProgress&) const = default;
};
