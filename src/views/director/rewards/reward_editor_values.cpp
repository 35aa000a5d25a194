/*
 * Converts between a RewardItem and the text and switches of the editor. fromReward() fills the
 * values, build() trims and parses them back into a reward, and hasUnsavedChanges() compares them
 * with the reward the editing began from.
 */
#include "views/director/rewards/reward_editor_values.h"

#include "views/director/custom_directive_values.h"

RewardEditorValues RewardEditorValues::fromReward(const std::optional<RewardItem>& reward) {
    if (!reward)
        return {};
    return {
        .title = reward->title,
        .description = reward->description,
        .costText = QString::number(reward->cost),
        .categoryText = reward->category,
        .requiresDirectorApproval = reward->requiresDirectorApproval,
        .isEnabled = reward->isEnabled,
    };
}

qint64 RewardEditorValues::readCost(const QString& text) {
    // " 20 " gives 20, "-5" gives 0, and empty text or "abc" gives 50.
    return std::max<qint64>(0, CustomDirectiveValues::parseWholeNumber(text, kCostFallback));
}

QString RewardEditorValues::category() const {
    const QString trimmed = categoryText.trimmed();
    return trimmed.isEmpty() ? kDefaultCategory : trimmed;
}

// Expects canBuild() to have been checked. Only the id is taken over from the existing reward, so
// that the result stands for the same one.
RewardItem RewardEditorValues::build(const std::optional<RewardItem>& existing) const {
    RewardItem reward{
        .title = title.trimmed(),
        .description = description.trimmed(),
        .cost = cost(),
        .category = category(),
        .requiresDirectorApproval = requiresDirectorApproval,
        .isEnabled = isEnabled,
    };
    if (existing)
        reward.id = existing->id;
    return reward;
}

bool RewardEditorValues::hasUnsavedChanges(const std::optional<RewardItem>& existing) const {
    if (!existing) {
        // The switches do not count for a reward not yet made.
        const QString category = categoryText.trimmed();
        // The cost is compared as text here: "+50" counts as a change although it reads as 50.
        return !title.trimmed().isEmpty() || !description.trimmed().isEmpty() ||
               (!category.isEmpty() && category != kDefaultCategory) ||
               costText.trimmed() != QString::number(kCostFallback);
    }
    // The cost is compared as a number here, so "+50" is no change to a reward that costs 50.
    return title.trimmed() != existing->title.trimmed() || description.trimmed() != existing->description.trimmed() ||
           categoryText.trimmed() != existing->category.trimmed() || cost() != existing->cost ||
           requiresDirectorApproval != existing->requiresDirectorApproval || isEnabled != existing->isEnabled;
}
