#pragma once

#include "models/partner_contact.h"
#include "widgets/overlay_dialog.h"

#include <QCoro/QCoroTask>

#include <optional>

class AccentChip;
class AppServices;
class QLineEdit;
class QPushButton;

// "Adjust Player Tokens": a reward or a penalty of a whole number of tokens
// with a reason, sent to the partner that was active when it opened (named at
// its top), whichever is active at Apply; one blocked or removed meanwhile
// gets nothing, and the notice says so. This device's own balance
// changes only while the active partner is this device itself. The dialog
// closes once the relay took the adjustment; when it did not, it stays open
// with its values and the notice says so.
// objectNames: "tokenRecipient", "tokenReward", "tokenPenalty", "tokenQuantity", "tokenReason",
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
    // Applies (here, or by sending it) and closes once done; false (the
    // dialog stays) when there is no delta or an adjustment is still out.
    bool apply();

    // The Player it acts on.
    const PartnerContact& player() const { return _player; }

    static QString recipientLine(const PartnerContact& player);
    // With the Player's name for an adjustment sent to a Player.
    static QString adjustedNotice(qint64 delta, const QString& reason,
                                  const std::optional<QString>& player = std::nullopt);
    static QString notDeliveredNotice(const QString& player);

    static inline const QString kBonusReason = QStringLiteral("Director bonus");
    static inline const QString kPenaltyReason = QStringLiteral("Director penalty deduction");

private:
    QCoro::Task<void> _sendAndReport(qint64 change, QString why, PartnerContact player);

    AppServices* _services;
    PartnerContact _player;
    QPushButton* _applyButton;
    AccentChip* _reward;
    AccentChip* _penalty;
    QLineEdit* _quantity;
    QLineEdit* _reason;
};
