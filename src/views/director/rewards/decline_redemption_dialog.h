#pragma once

#include "widgets/overlay_dialog.h"

class AppServices;
class QPlainTextEdit;

// "Decline \"<title>\"?": an optional reason, then the refund. The request is
// read again by id when the Director decides, so one answered meanwhile is left alone.
// objectNames: "declineRedemptionDialog", "declineReason", "declineCancel", "declineConfirm".
class DeclineRedemptionDialog : public OverlayDialog {
    Q_OBJECT
public:
    // Nullptr when the redemption is no longer pending.
    static DeclineRedemptionDialog* open(QWidget* context, AppServices* services, const QString& redemptionId);

    QPlainTextEdit* reasonField() const { return _reason; }
    // Declines with the reason and closes; false when the request was answered meanwhile.
    bool decline();

    static inline const QString kDeclinedNotice = QStringLiteral("Redemption request declined and tokens refunded.");
    static inline const QString kAlreadyAnswered = QStringLiteral("This request was already answered.");

private:
    DeclineRedemptionDialog(AppServices* services, const QString& redemptionId, const QString& title, qint64 cost);

    AppServices* _services;
    QString _redemptionId;
    QPlainTextEdit* _reason;
};
