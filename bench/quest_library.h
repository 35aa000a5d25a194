#pragma once

#include "models/quest_pack.h"
#include "support/record_time.h"

// A quest pack of `quests` quests of five steps each, as a Director's or a
// Player's library holds them at scale.
inline QuestPack questLibrary(int quests, const QString& title) {
    QuestPack library{.title = title, .createdAt = recordTime()};
    for (int q = 0; q < quests; ++q) {
        Quest quest{.id = QStringLiteral("quest-%1").arg(q),
                    .title = QStringLiteral("Quest number %1").arg(q),
                    .description = QStringLiteral("A chain of directives that builds on itself."),
                    .category = QStringLiteral("Endurance"),
                    .bonusTokensOnComplete = 25,
                    .createdAt = recordTime()};
        for (int step = 0; step < 5; ++step)
            quest.steps.append(QuestStep{.id = QStringLiteral("step-%1-%2").arg(q).arg(step),
                                         .orderIndex = step + 1,
                                         .title = QStringLiteral("Step %1").arg(step + 1),
                                         .rewardTokens = 10});
        library.quests.append(quest);
    }
    return library;
}
