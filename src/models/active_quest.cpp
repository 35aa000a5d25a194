/*
 * Reads and writes quest runs as JSON, creates the progress entries a new run starts with, and
 * works out how much of a run is done. Progress is counted from the entries' own completed flags,
 * while currentStepIndex and the run's isCompleted are stored separately and not consulted for it.
 */
#include "models/active_quest.h"

#include "core/utils/json_read.h"

#include <algorithm>

ActiveQuest ActiveQuest::fromJson(const Json& json, const QDateTime& now) {
    const Json* questJson = jsonread::find(json, "quest");
    if (!questJson)
        throw JsonReadError("a quest run has no quest");
    jsonread::requireObject(*questJson, "quest");
    Quest quest = Quest::fromJson(*questJson, now);
    // Passed on to stepProgress explicitly, even when empty, so the member's default of fresh
    // entries does not apply to runs that are read.
    QList<ActiveQuestStepProgress> progress =
        jsonread::records<ActiveQuestStepProgress>(json, "stepProgress", ActiveQuestStepProgress::fromJson);
    std::optional<QString> id = jsonread::optionalText(json, "id");
    const qint64 currentStepIndex = jsonread::integer(json, "currentStepIndex", 0);
    // `now` is handed over as the fallback, which is why the result can be dereferenced without a
    // test.
    QDateTime startedAt = *jsonread::optionalDateLenient(json, "startedAt", now);
    std::optional<QDateTime> completedAt = jsonread::optionalDateLenient(json, "completedAt");
    const bool isCompleted = jsonread::flag(json, "isCompleted", false);
    std::optional<QString> assignerName = jsonread::optionalText(json, "assignedByPartnerName");
    std::optional<QString> assignerCode = jsonread::optionalText(json, "assignedByPartnerCode");
    return ActiveQuest{
        .id = id ? *std::move(id) : newUuid(),
        .quest = std::move(quest),
        .currentStepIndex = currentStepIndex,
        .startedAt = std::move(startedAt),
        .completedAt = std::move(completedAt),
        .isCompleted = isCompleted,
        .assignedByPartnerName = std::move(assignerName),
        .assignedByPartnerCode = std::move(assignerCode),
        .stepProgress = std::move(progress),
    };
}

Json ActiveQuest::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["quest"] = quest.toJson();
    json["currentStepIndex"] = currentStepIndex;
    json["startedAt"] = jsonwrite::date(startedAt);
    json["completedAt"] = jsonwrite::optionalDate(completedAt);
    json["isCompleted"] = isCompleted;
    json["assignedByPartnerName"] = jsonwrite::optionalText(assignedByPartnerName);
    json["assignedByPartnerCode"] = jsonwrite::optionalText(assignedByPartnerCode);
    json["stepProgress"] = jsonwrite::records(stepProgress);
    return json;
}

// Entry i belongs to step i of the quest. The stepProgress member uses this as its default and
// reads `quest`, so quest has to stay declared before it.
QList<ActiveQuestStepProgress> ActiveQuest::freshProgress(const Quest& quest) {
    QList<ActiveQuestStepProgress> progress;
    progress.reserve(quest.steps.size());
    for (const QuestStep& step : quest.steps)
        progress.append(ActiveQuestStepProgress::freshFor(step));
    return progress;
}

qint64 ActiveQuest::completedStepsCount() const {
    return std::count_if(stepProgress.cbegin(), stepProgress.cend(),
                         [](const ActiveQuestStepProgress& entry) { return entry.isCompleted; });
}

double ActiveQuest::progressFraction() const {
    // Without this, a quest with no steps would divide 0 by 0.
    if (quest.steps.isEmpty())
        return 0.0;
    // The divisor is the number of steps, not of entries, so a run without entries gives 0. Both
    // sides become double first: 3 of 4 gives 0.75, where integer division would give 0.
    const double fraction = double(completedStepsCount()) / double(quest.steps.size());
    // Takes effect when more entries are completed than the quest has steps: 5 over 4 is 1.25 and
    // becomes 1.0.
    return std::clamp(fraction, 0.0, 1.0);
}
