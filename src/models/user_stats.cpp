/*
 * Converts the statistics to and from JSON, makes changed copies and rates the Player. The two
 * JSON directions share their key names, so a key renamed in one must be renamed in the other. The
 * score is computed from the totals and the current streak on each call and is not stored.
 */
#include "models/user_stats.h"

#include "core/utils/json_read.h"

#include <algorithm>
#include <cmath>

UserStats UserStats::fromJson(const Json& json) {
    jsonread::requireObject(json, "statistics");
    return UserStats{
        .tokens = jsonread::integer(json, "tokens", 50),
        .currentStreakDays = jsonread::integer(json, "currentStreakDays", 0),
        .bestStreakDays = jsonread::integer(json, "bestStreakDays", 0),
        .totalCompleted = jsonread::integer(json, "totalCompleted", 0),
        .totalFailed = jsonread::integer(json, "totalFailed", 0),
        .lastActiveDate = jsonread::optionalDate(json, "lastActiveDate"),
        .history =
            jsonread::records<DisciplineLogEntry, DisciplineHistory>(json, "history", &DisciplineLogEntry::fromJson),
    };
}

Json UserStats::toJson() const {
    Json json = Json::object();
    json["tokens"] = tokens;
    json["currentStreakDays"] = currentStreakDays;
    json["bestStreakDays"] = bestStreakDays;
    json["totalCompleted"] = totalCompleted;
    json["totalFailed"] = totalFailed;
    json["lastActiveDate"] = jsonwrite::optionalDate(lastActiveDate);
    json["history"] = jsonwrite::records(history);
    return json;
}

UserStats UserStats::copyWith(const Changes& changes) const {
    UserStats copy = *this;
    if (changes.tokens)
        copy.tokens = *changes.tokens;
    if (changes.currentStreakDays)
        copy.currentStreakDays = *changes.currentStreakDays;
    if (changes.bestStreakDays)
        copy.bestStreakDays = *changes.bestStreakDays;
    if (changes.totalCompleted)
        copy.totalCompleted = *changes.totalCompleted;
    if (changes.totalFailed)
        copy.totalFailed = *changes.totalFailed;
    // A change can set a date but not clear one, since an empty optional means keep.
    if (changes.lastActiveDate)
        copy.lastActiveDate = changes.lastActiveDate;
    if (changes.history)
        copy.history = *changes.history;
    return copy;
}

int UserStats::disciplineScore() const {
    // In floating point throughout: totals read from a damaged store may be huge
    // or negative, and neither may overflow nor push the score out of 0..100.
    const double completed = static_cast<double>(totalCompleted);
    const double decided = completed + static_cast<double>(totalFailed);
    // With nothing decided the rate counts as 100, which avoids dividing by zero: a new Player
    // scores 60.
    const double successRate = decided == 0.0 ? 100.0 : completed / decided * 100.0;
    // The rate is rounded before the parts are added. With 30 completed, 10 failed and a 4-day
    // streak, the rate is 75, so 45 + 8 + 20 gives 73.
    const double ratePart = std::round(successRate * 0.6);
    const double streakPart = std::min(2.0 * static_cast<double>(currentStreakDays), 20.0);
    const double volumePart = std::min(completed, 20.0);
    return static_cast<int>(std::clamp(streakPart + ratePart + volumePart, 0.0, 100.0));
}
