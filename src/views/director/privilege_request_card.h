#pragma once

#include "models/active_redemption.h"
#include "widgets/card.h"

class AccentChip;
class QLabel;
class QPushButton;
class TintedBox;

// One privilege request waiting for the Director. A request taken from the
// Player's report cannot be answered here: its buttons are then disabled.
// objectNames: "requestTitle", "requestCost", "requestDescription", "requestNote",
// "requestDecline", "requestGrant", "requestAnsweredElsewhere".
class PrivilegeRequestCard : public Card {
    Q_OBJECT
public:
    PrivilegeRequestCard(const ActiveRedemption& request, bool fromReport, QWidget* parent = nullptr);
    void setRequest(const ActiveRedemption& request, bool fromReport);
    const ActiveRedemption& request() const { return _request; }

    static inline const QString kAnsweredElsewhere = QStringLiteral("Answered on the Player's device");

signals:
    void grantRequested(const QString& redemptionId);
    void declineRequested(const QString& redemptionId);

private:
    ActiveRedemption _request;
    QLabel* _title;
    AccentChip* _cost;
    QLabel* _description;
    TintedBox* _noteBox;
    QLabel* _note;
    QLabel* _elsewhere;
    QPushButton* _decline;
    QPushButton* _grant;
};
