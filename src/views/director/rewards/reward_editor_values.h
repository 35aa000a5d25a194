#pragma once

#include "models/reward_item.h"

#include <QString>

#include <optional>

// What the reward editor holds while its dialog is open, and the rules that
// turn it into a reward.
struct RewardEditorValues {
    QString title;
    QString description;
    QString costText = QString::number(kCostFallback);
    QString categoryText = kDefaultCategory;
    bool requiresDirectorApproval = false;
    bool isEnabled = true;

    static constexpr qint64 kCostFallback = 50;
    static inline const QString kDefaultCategory = QStringLiteral("Privilege");

    // The editor filled from a reward; without one, a new reward's values.
    static RewardEditorValues fromReward(const std::optional<RewardItem>& reward);
    // A whole number with blanks around it and an optional sign, else 50. A
    // negative price is read as 0: redeeming it would raise the balance, and
    // imported prices are held at 0 for the same reason.
    static qint64 readCost(const QString& text);

    bool canBuild() const { return !title.trimmed().isEmpty(); }
    qint64 cost() const { return readCost(costText); }
    QString category() const;
    // The reward the editor's button makes: the existing reward's id, else a new one.
    RewardItem build(const std::optional<RewardItem>& existing) const;
    // Whether closing the dialog some other way than by its button loses anything.
    bool hasUnsavedChanges(const std::optional<RewardItem>& existing) const;
};
