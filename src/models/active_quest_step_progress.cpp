/*
 * Creates the untouched entry for a quest step and converts entries to and from JSON, with toJson
 * writing the same keys that fromJson reads.
 */
#include "models/active_quest_step_progress.h"

#include "core/utils/json_read.h"

ActiveQuestStepProgress ActiveQuestStepProgress::freshFor(const QuestStep& step) {
    // Only the step's id is taken over; the other members keep their defaults, so a new member
    // needs a default that suits a step not yet done.
    return ActiveQuestStepProgress{.stepId = step.id};
}

// Also passed by ActiveQuest::fromJson as the reader for each entry of its list, so an exception
// here ends the reading of the whole run.
ActiveQuestStepProgress ActiveQuestStepProgress::fromJson(const Json& json) {
    jsonread::requireObject(json, "quest step progress");
    return ActiveQuestStepProgress{
        .stepId = jsonread::text(json, "stepId"),
        .isCompleted = jsonread::flag(json, "isCompleted", false),
        .completedAt = jsonread::optionalDateLenient(json, "completedAt"),
        .proofText = jsonread::optionalText(json, "proofText"),
        .proofImagePath = jsonread::optionalText(json, "proofImagePath"),
        .tokensAwarded = jsonread::integer(json, "tokensAwarded", 0),
    };
}

Json ActiveQuestStepProgress::toJson() const {
    Json json = Json::object();
    json["stepId"] = jsonwrite::text(stepId);
    json["isCompleted"] = isCompleted;
    json["completedAt"] = jsonwrite::optionalDate(completedAt);
    json["proofText"] = jsonwrite::optionalText(proofText);
    json["proofImagePath"] = jsonwrite::optionalText(proofImagePath);
    json["tokensAwarded"] = tokensAwarded;
    return json;
}
