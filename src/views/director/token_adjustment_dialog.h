#pragma once

#include "widgets/overlay_dialog.h"

#include <optional>

class AccentChip;
class AppServices;
class QLineEdit;

// "Adjust Player Tokens": a reward or a penalty of a whole number of tokens
// with a reason, sent to the active partner. This device's own balance
// changes only while the active partner is this device itself.
// objectNames: "tokenReward", "tokenPenalty", "tokenQuantity", "tokenReason",
// "tokenCancel", "tokenApply".
class TokenAdjustmentDialog : public OverlayDialog {
    Q_OBJECT
public:
    explicit TokenAdjustmentDialog(AppServices* services, QWidget* parent = nullptr);
    static TokenAdjustmentDialog* open(QWidget* context, AppServices* services);

    bool isPenalty() const;
    // The delta "Apply Token Delta" would apply now, or none while the quantity is no positive whole number.
    std::optional<qint64> delta() const;
    QString reason() const;
    // Applies and closes; false (the dialog stays) when there is no delta.
    bool apply();

    static inline const QString kBonusReason = QStringLiteral("Director bonus");
    static inline const QString kPenaltyReason = QStringLiteral("Director penalty deduction");

private:
    AppServices* _services;
    AccentChip* _reward;
    AccentChip* _penalty;
    QLineEdit* _quantity;
    QLineEdit* _reason;
};
