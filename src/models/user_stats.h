#pragma once

#include "core/utils/json.h"
#include "models/discipline_history.h"
#include "models/discipline_log_entry.h"

#include <QDateTime>
#include <QList>

#include <optional>

// The Player's balance, streaks, totals and history. The engine keeps one and
// replaces it through copyWith on every change.
struct UserStats {
    qint64 tokens = 50;
    // Consecutive days with at least one completed order.
    qint64 currentStreakDays = 0;
    qint64 bestStreakDays = 0;
    qint64 totalCompleted = 0;
    qint64 totalFailed = 0;
    // Time of the last completed order.
    std::optional<QDateTime> lastActiveDate{};
    // Newest first.
    DisciplineHistory history{};

    // The fields copyWith may replace; an absent one keeps the old value.
    struct Changes {
        std::optional<qint64> tokens{};
        std::optional<qint64> currentStreakDays{};
        std::optional<qint64> bestStreakDays{};
        std::optional<qint64> totalCompleted{};
        std::optional<qint64> totalFailed{};
        std::optional<QDateTime> lastActiveDate{};
        std::optional<DisciplineHistory> history{};
    };

    // Throws JsonReadError on a wrong kind or a malformed date (also in the history).
    static UserStats fromJson(const Json& json);
    Json toJson() const;

    UserStats copyWith(const Changes& changes) const;

    // 0 to 100: success rate (60%), streak (up to 20) and volume (up to 20).
    int disciplineScore() const;

    bool operator==(const UserStats&) const = default;
};
