#pragma once

#include <QWidget>

class AppServices;
class DirectivesInProgressSection;
class DirectorLinkCard;
class PrivilegeRequestsSection;
class ProofReviewPanel;
class QPushButton;
class QScrollArea;

// The Director's "Control" tab: the link card with the active submissive,
// the four actions, and the active submissive's privilege requests,
// directives in progress and proof reviews. It keeps nothing of its own: each
// change announcement of the link, the order engine or the partner list
// updates the shown widgets in place.
// objectNames: "directorDashboard", "dashboardScroll", "dashboardDispatch",
// "dashboardSchedule", "dashboardAdjustTokens", "dashboardPrivilegeShop".
class DirectorDashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DirectorDashboardView(AppServices* services, QWidget* parent = nullptr);

    // Reads the services again and updates every section.
    void refresh();
    // How many updates ran (benchmarks and tests).
    int refreshCount() const { return _refreshCount; }

    DirectorLinkCard* linkCard() const { return _linkCard; }
    PrivilegeRequestsSection* requestsSection() const { return _requests; }
    DirectivesInProgressSection* inProgressSection() const { return _inProgress; }
    ProofReviewPanel* reviewPanel() const { return _reviews; }

    void openDispatchDialog();
    void openScheduleDialog();
    void openTokenDialog();
    void openPrivilegeShop();
    void openChat();
    void openPairing();
    // One of the queue menu's values: "clear_active", "clear_reviews", "purge_all".
    void runQueueAction(const QString& value);

private:
    AppServices* _services;
    QScrollArea* _scroll;
    DirectorLinkCard* _linkCard;
    PrivilegeRequestsSection* _requests;
    DirectivesInProgressSection* _inProgress;
    ProofReviewPanel* _reviews;
    int _refreshCount = 0;
};
