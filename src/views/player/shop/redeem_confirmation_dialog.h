#pragma once

#include "models/reward_item.h"
#include "widgets/overlay_dialog.h"

class QPlainTextEdit;
class QPushButton;

// The question before a reward is redeemed: "Redeem \"<title>\"?", the cost,
// the description and, for a reward the Director must approve, the amber
// notice and an optional two-line note. "Confirm (<cost> Tokens)" reports the
// trimmed note (empty without a note field) and closes; "Cancel", a press
// outside and Esc close without a result.
// objectNames: "redeemNote" (the note field), "redeemConfirm", "redeemCancel", "redeemApprovalNotice".
class RedeemConfirmationDialog : public OverlayDialog {
    Q_OBJECT
public:
    explicit RedeemConfirmationDialog(const RewardItem& reward, QWidget* parent = nullptr);

    const RewardItem& reward() const { return _reward; }
    // Null for a reward that needs no approval.
    QPlainTextEdit* noteField() const { return _note; }
    QPushButton* confirmButton() const { return _confirm; }

signals:
    void confirmed(const RewardItem& reward, const QString& note);

private:
    RewardItem _reward;
    QPlainTextEdit* _note = nullptr;
    QPushButton* _confirm = nullptr;
};
