#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/reward_item.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A titled, versioned, authored list of rewards that the Director enables for the shop.
// Built with designated initializers; title, description, author and rewards are given.
struct RewardPack {
    QString id = newUuid();
    QString title{};
    QString description{};
    // "System" for the built-in packs.
    QString author{};
    QString version = QStringLiteral("1.0.0");
    QDateTime createdAt = Clock::system()->now();
    // Whether the pack's enabled items are offered in the shop.
    bool isEnabled = true;
    QStringList tags{};
    QList<RewardItem> rewards{};

    // Throws JsonReadError on a wrong kind or a malformed `createdAt`.
    static RewardPack fromJson(const Json& json);
    Json toJson() const;

    // A copy with a new isEnabled (kept when none is given).
    RewardPack copyWith(std::optional<bool> isEnabled = std::nullopt) const;

    bool operator==(const RewardPack&) const = default;
};
