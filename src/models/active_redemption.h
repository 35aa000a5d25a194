#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/redemption_status.h"
#include "models/reward_item.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One request by the Player for one reward. The reward is held by value, as
// it was when asked for, so later edits or deletions of its pack change nothing here.
// Built with designated initializers; reward, status and note are given.
struct ActiveRedemption {
    QString id = newUuid();
    RewardItem reward{};
    // Given by whoever builds it, from its clock.
    QDateTime requestedAt;
    // None while unresolved and for rewards claimed at once.
    std::optional<QDateTime> resolvedAt{};
    RedemptionStatus status = RedemptionStatus::claimed;
    // The Player's note with the request.
    std::optional<QString> note{};
    // A rejection puts its reason here.
    std::optional<QString> directorNote{};
    // The contact id of the Director asked, whose answer alone counts; none
    // for a request made before requests named one (any Director answers).
    std::optional<QString> askedPartnerId{};

    // Throws JsonReadError on a wrong kind, a malformed date or a missing `reward` object.
    static ActiveRedemption fromJson(const Json& json);
    Json toJson() const;

    // The given status and resolvedAt; the given directorNote, or the current one when none is given.
    ActiveRedemption copyWith(RedemptionStatus status, std::optional<QDateTime> resolvedAt,
                              std::optional<QString> directorNote = std::nullopt) const;

    bool operator==(const ActiveRedemption&) const = default;
};
