/*
 * Converts reward requests to and from JSON and makes the copy that carries a new status. The
 * reward is stored whole inside the request, so reading one needs no lookup elsewhere.
 */
#include "models/active_redemption.h"

#include "core/utils/json_read.h"

ActiveRedemption ActiveRedemption::fromJson(const Json& json) {
    const Json* rewardJson = jsonread::find(json, "reward");
    if (!rewardJson)
        throw JsonReadError("a redemption has no 'reward'");
    jsonread::requireObject(*rewardJson, "'reward'");

    std::optional<QString> id = jsonread::optionalText(json, "id");
    // This date is read strictly, and a record without one takes the system clock's current time,
    // so its request time differs from one read to the next.
    std::optional<QDateTime> requestedAt = jsonread::optionalDate(json, "requestedAt");
    return ActiveRedemption{
        .id = id ? *std::move(id) : newUuid(),
        .reward = RewardItem::fromJson(*rewardJson),
        .requestedAt = requestedAt ? *std::move(requestedAt) : Clock::system()->now(),
        .resolvedAt = jsonread::optionalDate(json, "resolvedAt"),
        .status = jsonread::enumeration(json, "status", redemptionStatusNames, RedemptionStatus::claimed),
        .note = jsonread::optionalText(json, "note"),
        .directorNote = jsonread::optionalText(json, "directorNote"),
        .askedPartnerId = jsonread::optionalText(json, "askedPartnerId"),
    };
}

Json ActiveRedemption::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["reward"] = reward.toJson();
    json["requestedAt"] = jsonwrite::date(requestedAt);
    json["resolvedAt"] = jsonwrite::optionalDate(resolvedAt);
    json["status"] = jsonwrite::text(valueName(status));
    json["note"] = jsonwrite::optionalText(note);
    json["directorNote"] = jsonwrite::optionalText(directorNote);
    // Unlike the other optional fields, this key is left out when there is no value, and reading
    // then gives none again.
    if (askedPartnerId)
        json["askedPartnerId"] = jsonwrite::text(*askedPartnerId);
    return json;
}

ActiveRedemption ActiveRedemption::copyWith(RedemptionStatus newStatus, std::optional<QDateTime> newResolvedAt,
                                            std::optional<QString> newDirectorNote) const {
    ActiveRedemption copy = *this;
    copy.status = newStatus;
    // Assigned without a test, unlike the note: passing no date clears an earlier one, so a caller
    // that wants to keep it must pass it again.
    copy.resolvedAt = std::move(newResolvedAt);
    if (newDirectorNote)
        copy.directorNote = std::move(newDirectorNote);
    return copy;
}
