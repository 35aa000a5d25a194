#pragma once

#include "models/active_order.h"
#include "widgets/overlay_dialog.h"

#include <QCoro/QCoroTask>

class AppServices;
class QPlainTextEdit;
class QPushButton;

// The verdict against a proof: return the directive to the Player's queue or
// fail it with the penalty, with an optional reason. It addresses the order by
// id and re-reads it when a choice is made: an order decided meanwhile is left
// alone. It acts on the Player whose proof it was opened on (the active one
// then), whichever Player is active when a choice is made.
// objectNames: "rejectPlayer" (a Player's proof: "From <name>"), "rejectReason", "rejectReturn", "rejectPenalize",
// "rejectCancel".
class RejectProofDialog : public OverlayDialog {
    Q_OBJECT
public:
    RejectProofDialog(AppServices* services, const QString& activeOrderId, const QString& title, qint64 penaltyTokens,
                      QWidget* parent = nullptr);
    static RejectProofDialog* open(QWidget* context, AppServices* services, const QString& activeOrderId);

    QString activeOrderId() const { return _activeOrderId; }
    QPlainTextEdit* reasonField() const { return _reason; }

    static inline const QString kReturnReason = QStringLiteral("Proof rejected • Returned to try again");
    static inline const QString kPenaltyReason = QStringLiteral("Proof rejected by Director");

private:
    void _decide(bool returnToQueue);
    // Closes once the relay took the verdict; when it did not, the dialog stays with its reason.
    QCoro::Task<void> _sendAndReport(ActiveOrder order, QString reason, bool returnToQueue);

    AppServices* _services;
    QString _playerId;
    QString _activeOrderId;
    QPlainTextEdit* _reason;
    QPushButton* _back = nullptr;
    QPushButton* _penalize = nullptr;
};
