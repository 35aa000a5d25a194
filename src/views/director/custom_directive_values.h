#pragma once

#include "models/duration_type.h"
#include "models/order_item.h"
#include "models/verification_type.h"

#include <QString>

#include <optional>

// What the custom directive form holds while the dispatch dialog is open, and
// the rules that turn it into a directive.
struct CustomDirectiveValues {
    enum class TimeUnit { seconds, minutes, hours };

    QString title;
    QString description;
    QString equipment;
    qint64 tier = 2;
    DurationType timing = DurationType::actionTimer;
    qint64 actionAmount = 2;
    TimeUnit actionUnit = TimeUnit::minutes;
    qint64 deadlineAmount = 15;
    TimeUnit deadlineUnit = TimeUnit::minutes;
    VerificationType verification = VerificationType::noteProof;
    qint64 rewardTokens = 20;
    qint64 penaltyTokens = 30;
    QString category = QStringLiteral("Director Directive");
    bool allowRandomDraw = true;

    static constexpr qint64 kActionFallback = 1;
    static constexpr qint64 kDeadlineFallback = 1;
    static constexpr qint64 kRewardFallback = 20;
    static constexpr qint64 kPenaltyFallback = 30;
    static constexpr qint64 kMaxDeadlineMinutes = 999'999;

    // The form filled from a directive; without one, the defaults.
    static CustomDirectiveValues fromOrder(const std::optional<OrderItem>& order);
    // A whole number with blanks around it and an optional sign; anything
    // else (the empty text too) gives the fallback.
    static qint64 parseWholeNumber(const QString& text, qint64 fallback);
    static qint64 actionSeconds(qint64 amount, TimeUnit unit);
    static qint64 deadlineMinutes(qint64 amount, TimeUnit unit);
    // The names split at commas, trimmed, empty pieces dropped.
    static QStringList equipmentNames(const QString& text);
    static bool showsActionRow(DurationType timing);
    static bool showsDeadlineRow(DurationType timing);
    static QString unitName(TimeUnit unit);

    // False for a blank title: nothing is dispatched then.
    bool canBuild() const { return !title.trimmed().isEmpty(); }
    // A new directive (new id) from the form.
    OrderItem build() const;
};
