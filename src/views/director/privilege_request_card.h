#pragma once

#include "models/active_redemption.h"
#include "widgets/card.h"

class AccentChip;
class QLabel;
class SenderCaption;
class QPushButton;
class TintedBox;

// One privilege request waiting for the Director: this device's own, or one
// a Player reported, which is answered over the link.
// objectNames: "requestTitle", "requestPlayer", "requestCost", "requestDescription",
// "requestNote", "requestDecline", "requestGrant".
class PrivilegeRequestCard : public Card {
    Q_OBJECT
public:
    explicit PrivilegeRequestCard(const ActiveRedemption& request, QWidget* parent = nullptr);
    void setRequest(const ActiveRedemption& request);
    // While an answer is out (or once the relay took it) both buttons are off.
    void setAnswered(bool answered);
    // Whose request it is ("From <name>"); hidden when empty.
    void setPlayerName(const QString& name);
    const ActiveRedemption& request() const { return _request; }

signals:
    void grantRequested(const QString& redemptionId);
    void declineRequested(const QString& redemptionId);

private:
    ActiveRedemption _request;
    QLabel* _title;
    SenderCaption* _player;
    AccentChip* _cost;
    QLabel* _description;
    TintedBox* _noteBox;
    QLabel* _note;
    QPushButton* _decline;
    QPushButton* _grant;
};
