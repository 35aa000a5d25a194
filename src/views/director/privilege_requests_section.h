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
    struct Entry {
        ActiveRedemption request;
        bool fromReport = false;
    };
    PrivilegeRequestCard* _makeCard(const Entry& entry);
    // Only this device's own pending requests can be answered here.
    bool _isOwnPending(const QString& redemptionId) const;

    AppServices* _services;
    AccentLabel* _header;
    QVBoxLayout* _list;
    CardList<PrivilegeRequestCard, Entry> _cards;
};
