#pragma once

#include "models/active_order.h"
#include "views/director/director_dashboard_snapshot.h"
#include "widgets/card.h"

class AccentButton;
class AccentChip;
class QLabel;
class QPushButton;

// One directive in progress with its delivery state and the Re-send, Clear
// and Recall buttons; refreshed in place while its order stays listed.
// objectNames: "progressCategory", "progressTier", "progressAssignee", "progressTokens",
// "progressTitle", "progressDescription", "progressTiming", "progressVerification",
// "progressEquipment", "progressState", "progressResend", "progressClear", "progressRecall".
class DirectiveProgressCard : public Card {
    Q_OBJECT
public:
    DirectiveProgressCard(const ActiveOrder& order, DeliveryState state, QWidget* parent = nullptr);
    void setOrder(const ActiveOrder& order, DeliveryState state);
    const ActiveOrder& order() const { return _order; }
    DeliveryState state() const { return _state; }

    static QString verificationLabel(VerificationType type);

signals:
    void resendRequested(const QString& activeOrderId);
    void clearRequested(const QString& activeOrderId);
    void recallRequested(const QString& activeOrderId);

private:
    ActiveOrder _order;
    DeliveryState _state = DeliveryState::pending;
    AccentChip* _category;
    AccentChip* _tier;
    AccentChip* _assignee;
    AccentChip* _tokens;
    QLabel* _title;
    QLabel* _description;
    AccentChip* _timing;
    AccentChip* _verification;
    AccentChip* _equipment;
    AccentChip* _stateBadge;
    AccentButton* _resend;
    AccentButton* _clear;
    AccentButton* _recall;
};
