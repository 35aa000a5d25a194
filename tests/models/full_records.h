/*
 * Sample data comes in two forms: JSON text for orders and redemptions, and C++ values for quests.
 * The order and reward pack builders parse that text and lift the nested "order" or "reward"
 * object out of it, while quest() is built from steps and then placed in both questPack() and
 * questRun(). A changed value in kActiveOrder, kRedemption or quest() therefore reaches the packs
 * and the run too. Each function builds a new value per call, so a test may alter its copy without
 * touching another's.
 */
#pragma once

// Records of the order, reward and quest families with every field away from
// its default, so a round trip that drops or swaps a field shows: read field
// by field in each family's own test, and written and read back in the
// round-trip table.

#include "core/utils/json_read.h"
#include "models/active_order.h"
#include "models/active_quest.h"
#include "models/active_redemption.h"
#include "models/order_pack.h"
#include "models/quest.h"
#include "models/quest_pack.h"
#include "models/reward_pack.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <utility>

namespace fullrecords {

// The times fit the order: 09:05:07 plus durationMinutes 45 gives expiresAt 09:50:07. Fractions
// differ in length on purpose of coverage: assignedAt has six digits, the other two three. A
// QDateTime holds milliseconds, so .123456 becomes .123 there and the text does not come back
// digit for digit.
inline const char* const kActiveOrder = R"({
  "id": "assignment-1",
  "order": {"id": "directive-1", "title": "Kneel", "description": "Ten minutes", "category": "Posture",
            "tier": 4, "durationType": "actionWithDeadline", "actionDurationSeconds": 600,
            "durationMinutes": 45, "cooldownHours": 6, "verificationType": "photoProof",
            "rewardTokens": 35, "penaltyTokens": 15, "isMandatory": true, "allowRandomDraw": false,
            "tags": ["floor", "quiet"], "requiredEquipment": ["Cushion", "Timer"]},
  "assignedAt": "2025-03-01T09:05:07.123456",
  "expiresAt": "2025-03-01T09:50:07.123",
  "completedAt": "2025-03-01T09:20:00.500",
  "status": "underReview",
  "timeSpentSeconds": 612,
  "actionSecondsRemaining": 17,
  "isActionTimerRunning": true,
  "isActionTimerFinished": true,
  "submissionProof": "done",
  "proofImageBase64": "aGVsbG8=",
  "directorNote": "good",
  "assignedByDirector": true,
  "assignedByPartnerCode": "ABCD-EFGH",
  "assignedByPartnerId": "contact-7",
  "assignedByPartnerName": "Sir"
})";

// The nested "reward" object is also the first entry of rewardPackJson(), so the key must stay
// under that name.
inline const char* const kRedemption = R"({
  "id": "redemption-1",
  "reward": {"id": "reward-1", "title": "Movie night", "description": "Pick the film", "cost": 120,
             "category": "Entertainment", "requiresDirectorApproval": true, "isEnabled": false},
  "requestedAt": "2025-04-10T19:30:00.125",
  "resolvedAt": "2025-04-10T20:00:00.000",
  "status": "approved",
  "note": "Friday please",
  "directorNote": "Granted"
})";

// Parses anew on each call, so the pack builders below can add keys to the result or take parts
// from it while the text constants stay as they are.
inline Json parsed(const char* text) { return parseJson(QString::fromUtf8(text)); }

// A pack of the full active order's directive and one read from an empty object.
inline Json orderPackJson() {
    // "orders" is left out of this text and set below, so the directive is written down in one
    // place, inside kActiveOrder.
    Json pack = parsed(R"({"id": "pack-1", "title": "Evenings", "description": "Quiet ones", "author": "Sir",
                          "version": "2.1.0", "createdAt": "2024-12-31T23:59:59.999", "isEnabled": false,
                          "tags": ["night"]})");
    // Json::object() is an empty object, not null: the second entry has no keys at all, so a
    // reader has to fill in every field by itself. The full entry comes first, and tests that look
    // at entries by position depend on that order.
    pack["orders"] = Json::array({parsed(kActiveOrder)["order"], Json::object()});
    return pack;
}

// A pack of the full redemption's reward and one read from an empty object.
inline Json rewardPackJson() {
    Json pack = parsed(R"({"id": "pack-r", "title": "Treats", "description": "Small ones", "author": "System",
                          "version": "3.0.1", "createdAt": "2025-01-02T03:04:05.678", "isEnabled": false,
                          "tags": ["sweet"]})");
    // The same pairing as in orderPackJson(): entry 0 has each key of the full reward, entry 1 has
    // none.
    pack["rewards"] = Json::array({parsed(kRedemption)["reward"], Json::object()});
    return pack;
}

// The 123 milliseconds make a writer or reader that cuts times to whole seconds show up. The
// quest, its pack and its run all count from this one moment.
inline const QDateTime kQuestStart(QDate(2025, 3, 1), QTime(9, 5, 7, 123), Qt::LocalTime);

// A plain step for places where only id, reward and equipment matter. The title repeats the id,
// and orderIndex is 1 whatever the id, so steps made here are told apart by id or list position,
// not by that number. Fields not named keep the defaults of QuestStep.
inline QuestStep step(const QString& id, qint64 reward, QStringList equipment = {}) {
    return QuestStep{.id = id,
                     .orderIndex = 1,
                     .title = id,
                     .description = {},
                     .rewardTokens = reward,
                     .requiredEquipment = std::move(equipment)};
}

// The first step is the fully filled one; the other two are plain. Rewards are 5, 8 and 7, which
// add up to 20, the same number as bonusTokensOnComplete, so steps and bonus together make 40.
// Designated initialisers must follow the order in which the members are declared, so moving a
// member in the model means moving it here.
inline Quest quest() {
    return Quest{
        .id = QStringLiteral("q-1"),
        .title = QStringLiteral("Trial"),
        .description = QStringLiteral("Three things"),
        .category = QStringLiteral("Fitness"),
        .bonusTokensOnComplete = 20,
        .steps = {QuestStep{.id = QStringLiteral("s-1"),
                            .orderIndex = 1,
                            .title = QStringLiteral("Plank"),
                            .description = QStringLiteral("Hold it"),
                            .narrativeText = QStringLiteral("Steady."),
                            .durationType = DurationType::actionWithDeadline,
                            .durationMinutes = 3,
                            .actionDurationSeconds = 180,
                            .rewardTokens = 5,
                            .verificationType = VerificationType::photoProof,
                            .requiredEquipment = {QStringLiteral("mat")},
                            .isHiddenUntilUnlocked = true,
                            .isOptional = true},
                  step(QStringLiteral("s-2"), 8), step(QStringLiteral("s-3"), 7)},
        .requiredEquipment = {QStringLiteral("mat"), QStringLiteral("timer")},
        .createdAt = kQuestStart,
        .createdBy = QStringLiteral("Director"),
        .isPreset = true,
    };
}

// Both quests have the id "q-1", so a reader that drops repeated ids would return one quest
// instead of two.
inline QuestPack questPack() {
    return QuestPack{.id = "p-1",
                     .title = "P",
                     .description = "D",
                     .author = "A",
                     .version = "2.1",
                     .createdAt = kQuestStart,
                     .isEnabled = false,
                     .tags = {"x", "y"},
                     .quests = {quest(), quest()}};
}

// A finished run of the full quest, its second step done with proof.
inline ActiveQuest questRun() {
    // Index 2 is the last of the three steps, counted from zero. The run ends 60 seconds after its
    // start, at 09:06:07.123.
    ActiveQuest run{.id = "r-1",
                    .quest = quest(),
                    .currentStepIndex = 2,
                    .startedAt = kQuestStart,
                    .completedAt = kQuestStart.addSecs(60),
                    .isCompleted = true,
                    .assignedByPartnerName = "Sir",
                    .assignedByPartnerCode = "ABCD-EFGH"};
    // Key 1 is the zero-based position of "s-2" in the quest, and tokensAwarded 8 is that step's
    // reward; change them together with quest(). Its time, 30 seconds after the start, lies
    // between the run's start and end. No progress is set here for positions 0 and 2, although the
    // run is marked completed.
    run.stepProgress[1] = {.stepId = "s-2",
                           .isCompleted = true,
                           .completedAt = kQuestStart.addSecs(30),
                           .proofText = "done",
                           .proofImagePath = "/tmp/x.jpg",
                           .tokensAwarded = 8};
    return run;
}

}  // namespace fullrecords
