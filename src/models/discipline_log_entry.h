#pragma once

#include "core/utils/json.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QString>

// One line of the Player's history: a change of the token balance.
// Built with designated initializers; every field but timestamp is given.
struct DisciplineLogEntry {
    // The active order's id for completions and failures; epoch milliseconds as
    // text for manual adjustments and redemptions; a UUID for quest entries.
    QString id{};
    QString orderTitle{};
    QString category = QStringLiteral("General");
    qint64 tier = 1;
    // The change as requested (the balance itself may have been floored at 0).
    qint64 tokenDelta = 0;
    bool isSuccess = true;
    QString reason{};
    QDateTime timestamp = Clock::system()->now();

    // Throws JsonReadError on a wrong kind or a malformed timestamp.
    static DisciplineLogEntry fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const DisciplineLogEntry&) const = default;
};
