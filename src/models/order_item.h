#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/duration_type.h"
#include "models/verification_type.h"

#include <QString>
#include <QStringList>

#include <optional>

// A directive template, as it stands in a pack or travels to the Player.
// Built with designated initializers; title, description, tier,
// verificationType and rewardTokens are the fields every caller gives.
struct OrderItem {
    // A copy drawn from a pack keeps the pack's id: the cooldown rule relies on it.
    QString id = newUuid();
    QString title{};
    QString description{};
    // Free text; the random draw matches it exactly.
    QString category = QStringLiteral("General");
    // Difficulty; not range-checked.
    qint64 tier = 1;
    DurationType durationType = DurationType::instant;
    qint64 actionDurationSeconds = 0;
    // Deadline or window length.
    qint64 durationMinutes = 0;
    // Hours after completion or failure during which the directive is not drawn again.
    qint64 cooldownHours = 0;
    VerificationType verificationType = VerificationType::honorCheck;
    qint64 rewardTokens = 10;
    qint64 penaltyTokens = 20;
    // Carried through JSON and copies only.
    bool isMandatory = false;
    bool allowRandomDraw = true;
    QStringList tags{};
    // Equipment names in the author's spelling (trimmed when read).
    QStringList requiredEquipment{};

    // Throws JsonReadError when a value has the wrong kind.
    static OrderItem fromJson(const Json& json);
    Json toJson() const;

    // A copy with a new allowRandomDraw (kept when none is given).
    OrderItem copyWith(std::optional<bool> allowRandomDraw = std::nullopt) const;

    // "Instant", "5m Action", "30m Deadline", "5m Action (1h 30m Window)", "Daily Window".
    QString formattedTiming() const;

    // Whole hours, minutes and seconds with the letters h, m and s ("0s" for none).
    static QString formatSecondsHuman(qint64 seconds);
    // Whole hours and minutes with the letters h and m ("0m" for none).
    static QString formatMinutesHuman(qint64 minutes);

    bool operator==(const OrderItem&) const = default;
};
