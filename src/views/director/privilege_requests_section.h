#pragma once

#include "models/active_redemption.h"
#include "widgets/card_list.h"

#include <QWidget>

class AccentLabel;
class AppServices;
class PrivilegeRequestCard;
class QVBoxLayout;
struct DirectorDashboardSnapshot;

// "PENDING PRIVILEGE REQUESTS": shown only while there is a request; the
// Player's reported requests, or else this device's own pending ones.
// objectNames: "requestsHeader"; the cards "requestCard".
class PrivilegeRequestsSection : public QWidget {
    Q_OBJECT
public:
    PrivilegeRequestsSection(AppServices* services, QWidget* parent = nullptr);
    ~PrivilegeRequestsSection() override;
    void update(const DirectorDashboardSnapshot& snapshot);

    QList<PrivilegeRequestCard*> cards() const { return _cards.cards(); }

    void grant(const QString& redemptionId);
    void decline(const QString& redemptionId);

private:
    PrivilegeRequestCard* _makeCard(const ActiveRedemption& request);
    // This device's own pending requests are answered here, a Player's reported
    // ones on the Player's device.
    bool _isOwnPending(const QString& redemptionId) const;
    void _answer(const QString& redemptionId, bool grant);

    AppServices* _services;
    AccentLabel* _header;
    QVBoxLayout* _list;
    CardList<PrivilegeRequestCard, ActiveRedemption> _cards;
};
