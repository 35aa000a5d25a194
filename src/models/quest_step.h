#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/duration_type.h"
#include "models/verification_type.h"

#include <QString>
#include <QStringList>

#include <optional>

// One step of a quest. Built with designated initializers; orderIndex, title,
// description, durationType and rewardTokens are the fields every caller gives.
// Runs treat every step alike: timing and the hidden flag only matter to what
// the Player's quest view times and shows.
struct QuestStep {
    QString id = newUuid();
    // Counted from 1 by the editor; play order is the list order, not this number.
    qint64 orderIndex = 0;
    QString title{};
    QString description{};
    // A line of story shown with the step.
    std::optional<QString> narrativeText{};
    DurationType durationType = DurationType::instant;
    qint64 durationMinutes = 0;
    qint64 actionDurationSeconds = 0;
    qint64 rewardTokens = 5;
    VerificationType verificationType = VerificationType::honorCheck;
    QStringList requiredEquipment{};
    bool isHiddenUntilUnlocked = false;
    bool isOptional = false;

    // Throws JsonReadError when a value has the wrong kind.
    static QuestStep fromJson(const Json& json);
    Json toJson() const;

    // The editor renumbers steps with this; the id stays.
    QuestStep copyWith(qint64 newOrderIndex) const;

    bool operator==(const QuestStep&) const = default;
};
