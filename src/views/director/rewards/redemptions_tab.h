#pragma once

#include "models/active_redemption.h"
#include "widgets/card_list.h"

#include <QScrollArea>

class AccentLabel;
class AppServices;
class DeclineRedemptionDialog;
class PendingRedemptionCard;
class QLabel;
class QListView;
class QVBoxLayout;
class RecentRedemptionsModel;

// "REDEMPTIONS": the requests waiting for an answer (as the dashboard lists
// them), each with Grant and Decline, then the ten most recent decided ones
// (a list view over a model).
// objectNames: "redemptionsTab", "pendingHeader", "pendingEmpty", "pendingRedemptionCard",
// "historyHeader", "historyList", "historyEmpty".
class RedemptionsTab : public QScrollArea {
    Q_OBJECT
public:
    explicit RedemptionsTab(AppServices* services, QWidget* parent = nullptr);
    ~RedemptionsTab() override;

    void refresh();
    QList<PendingRedemptionCard*> cards() const { return _cards.cards(); }
    PendingRedemptionCard* card(const QString& redemptionId) const { return _cards.card(redemptionId); }
    QListView* historyView() const { return _history; }
    RecentRedemptionsModel* historyModel() const { return _model; }

    // The requests the history lists (newest request first): while
    // "Myself" is active, this installation's own; while a Player is, the
    // ones of that Player this device answered, and only those.
    static QList<ActiveRedemption> history(const AppServices* services);

    // Both read the request again by id: one answered meanwhile is left alone.
    void grant(const QString& redemptionId);
    DeclineRedemptionDialog* showDeclineDialog(const QString& redemptionId);

private:
    PendingRedemptionCard* _makeCard(const ActiveRedemption& redemption);
    void _fitHistory();

    AppServices* _services;
    AccentLabel* _pendingHeader;
    QLabel* _pendingEmpty;
    QVBoxLayout* _list;
    CardList<PendingRedemptionCard, ActiveRedemption> _cards;
    QListView* _history;
    RecentRedemptionsModel* _model;
    QLabel* _historyEmpty;
};
