#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"

#include <QString>

// A privilege the Player can buy with tokens.
// Built with designated initializers; title, description, cost, category and
// requiresDirectorApproval are given.
struct RewardItem {
    QString id = newUuid();
    QString title{};
    QString description{};
    // Price in tokens.
    qint64 cost = 50;
    // Groups the shop.
    QString category = QStringLiteral("Privilege");
    // true: a redemption waits for the Director; false: it is claimed at once.
    bool requiresDirectorApproval = false;
    bool isEnabled = true;

    // Throws JsonReadError when a value has the wrong kind.
    static RewardItem fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const RewardItem&) const = default;
};
