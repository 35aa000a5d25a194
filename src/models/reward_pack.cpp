/*
 * Converts a reward pack in two parts: packheader handles the fields beside the rewards, and the
 * reward list goes through RewardItem's own conversion.
 */
#include "models/reward_pack.h"

#include "core/utils/json_read.h"
#include "models/pack_header.h"

RewardPack RewardPack::fromJson(const Json& json) {
    jsonread::requireObject(json, "reward pack");
    RewardPack pack;
    packheader::read(json, QStringLiteral("Untitled Reward Pack"), pack);
    pack.rewards = jsonread::records<RewardItem>(json, "rewards", &RewardItem::fromJson);
    return pack;
}

Json RewardPack::toJson() const {
    Json json = packheader::write(*this);
    json["rewards"] = jsonwrite::records(rewards);
    return json;
}

RewardPack RewardPack::copyWith(std::optional<bool> newIsEnabled) const {
    RewardPack copy = *this;
    // Tests whether a value was given, not what it is, so an explicit false disables the copy.
    if (newIsEnabled)
        copy.isEnabled = *newIsEnabled;
    return copy;
}
