#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/quest.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// A titled, versioned, authored list of quests. Built with designated
// initializers; title, description, author, version and quests are given.
struct QuestPack {
    QString id = newUuid();
    QString title{};
    QString description{};
    QString author{};
    QString version = QStringLiteral("1.0.0");
    // Given by whoever builds it, from its clock.
    QDateTime createdAt;
    bool isEnabled = true;
    QStringList tags{};
    QList<Quest> quests{};

    // Throws JsonReadError on a wrong kind; a missing date, or one whose text
    // does not parse, takes `now` instead (for the pack and each of its quests).
    static QuestPack fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;

    qint64 totalPotentialTokens() const;
    qint64 totalStepsCount() const;

    bool operator==(const QuestPack&) const = default;
};
