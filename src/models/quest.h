#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/quest_step.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A chain of steps played strictly in order, with a bonus for finishing it.
// Built with designated initializers; title and description are the fields
// every caller gives. Left out, requiredEquipment becomes the union of the
// steps' equipment (its initializer reads the steps given just before it).
struct Quest {
    QString id = newUuid();
    QString title{};
    QString description{};
    QString category = QStringLiteral("General Gauntlet");
    qint64 bonusTokensOnComplete = 25;
    // In order of play.
    QList<QuestStep> steps{};
    QStringList requiredEquipment = equipmentUnion(steps);
    // Given by whoever builds it, from its clock.
    QDateTime createdAt;
    std::optional<QString> createdBy{};
    // True for the built-in quests only.
    bool isPreset = false;

    // Throws JsonReadError on a wrong kind; a missing date, or one whose text
    // does not parse, takes `now` instead.
    static Quest fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;

    // Every equipment text of the steps, in order, the first time it occurs
    // (compared exactly: no trimming, no case folding).
    static QStringList equipmentUnion(const QList<QuestStep>& steps);

    // The bonus plus every step's reward.
    qint64 totalPotentialTokens() const;

    bool operator==(const Quest&) const = default;
};
