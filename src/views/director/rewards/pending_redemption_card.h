#pragma once

#include "models/active_redemption.h"
#include "widgets/card.h"

class AccentButton;
class AccentChip;
class QLabel;
class SenderCaption;
class QPushButton;

// One redemption of this installation waiting for the Director: the reward's
// title with its cost, its description, the Player's note, when it was asked
// for, and "Decline" / "Grant Privilege".
// objectNames: "pendingRedemptionCard", "pendingTitle", "pendingCost", "pendingPlayer", "pendingDescription",
// "pendingNote", "pendingRequested", "pendingDecline", "pendingGrant".
class PendingRedemptionCard : public Card {
    Q_OBJECT
public:
    explicit PendingRedemptionCard(const ActiveRedemption& redemption, QWidget* parent = nullptr);
    void setRedemption(const ActiveRedemption& redemption);
    const ActiveRedemption& redemption() const { return _redemption; }
    // While an answer is out (or once the relay took it) both buttons are off.
    void setAnswered(bool answered);
    // "From <name>"; none for an empty name.
    void setPlayerName(const QString& name);

signals:
    void grantRequested(const QString& redemptionId);
    void declineRequested(const QString& redemptionId);

private:
    ActiveRedemption _redemption;
    QLabel* _title;
    AccentChip* _cost;
    SenderCaption* _player;
    QLabel* _description;
    QLabel* _note;
    QLabel* _requested;
    AccentButton* _decline;
    QPushButton* _grant;
};
