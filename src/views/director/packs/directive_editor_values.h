#pragma once

#include "models/order_item.h"
#include "views/director/custom_directive_values.h"

#include <QString>

#include <optional>

// What the directive editor holds while it is open, and the rules that turn it
// into a directive for the studio's working list. The number texts are read
// on every change; what they read is kept here, the texts stay in the fields.
struct DirectiveEditorValues {
    using TimeUnit = CustomDirectiveValues::TimeUnit;

    QString title;
    QString description;
    QString category = QStringLiteral("General");
    QString equipment;
    qint64 tier = 1;
    DurationType timing = DurationType::instant;
    qint64 actionAmount = 2;
    TimeUnit actionUnit = TimeUnit::minutes;
    qint64 deadlineAmount = 15;
    TimeUnit deadlineUnit = TimeUnit::minutes;
    qint64 cooldownHours = 0;
    VerificationType verification = VerificationType::honorCheck;
    qint64 rewardTokens = 10;
    qint64 penaltyTokens = 20;
    bool allowRandomDraw = true;

    // What a number field reads when its text is not a whole number.
    static constexpr qint64 kActionFallback = 1;
    static constexpr qint64 kDeadlineFallback = 1;
    static constexpr qint64 kRewardFallback = 10;
    static constexpr qint64 kPenaltyFallback = 20;

    // The editor's values for a directive, or the defaults for a new one.
    static DirectiveEditorValues fromOrder(const std::optional<OrderItem>& order);

    static qint64 readAction(const QString& text) { return read(text, kActionFallback); }
    static qint64 readDeadline(const QString& text) { return read(text, kDeadlineFallback); }
    static qint64 readReward(const QString& text) { return read(text, kRewardFallback); }
    static qint64 readPenalty(const QString& text) { return read(text, kPenaltyFallback); }
    static qint64 read(const QString& text, qint64 fallback) {
        return CustomDirectiveValues::parseWholeNumber(text, fallback);
    }

    qint64 actionSeconds() const { return CustomDirectiveValues::actionSeconds(actionAmount, actionUnit); }
    qint64 deadlineMinutes() const { return CustomDirectiveValues::deadlineMinutes(deadlineAmount, deadlineUnit); }

    // A blank title confirms nothing.
    bool canConfirm() const { return !title.trimmed().isEmpty(); }
    // The directive to hand back. An edited directive keeps its id, its cooldown
    // and what the editor does not show (mandatory flag, tags); a new one gets
    // a new id. Tokens below 0 are stored as 0, the bound imports get too.
    OrderItem build(const std::optional<OrderItem>& edited) const;

    // Whether closing now would lose something: for a new directive only the
    // texts count; for an edited one every shown value, durations converted.
    bool hasUnsavedChanges(const std::optional<OrderItem>& edited) const;
};
