#pragma once

#include "models/active_order.h"
#include "views/director/director_dashboard_snapshot.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class AppServices;
class Card;
class CardColumn;
class DirectiveProgressCard;
class QLabel;
class QPushButton;
class QScrollArea;
struct DirectorDashboardSnapshot;

// "ACTIVE DIRECTIVES IN PROGRESS": the active submissive's running
// directives with their delivery state, and the section's clean-ups.
// Only the entries in and near the scroll area's viewport have a card
// (CardColumn), so a hundred directives cost what a screenful does.
// objectNames: "progressHeader", "progressResyncAll", "progressClearFailed",
// "progressClearAll", "progressEmpty"; the cards "progressCard".
class DirectivesInProgressSection : public QWidget {
    Q_OBJECT
public:
    DirectivesInProgressSection(AppServices* services, QScrollArea* scroll, QWidget* parent = nullptr);
    ~DirectivesInProgressSection() override;
    void update(const DirectorDashboardSnapshot& snapshot);

    // The cards that exist, in list order: those of the entries in and near the view.
    QList<DirectiveProgressCard*> cards() const;
    DirectiveProgressCard* card(const QString& activeOrderId) const;
    // Every entry, in list order, with or without a card.
    QStringList entryIds() const;
    // Scrolls the entry into view; its card exists when this returns.
    void scrollToEntry(const QString& activeOrderId);

    // Re-sends the entry; the notice follows the relay's answer.
    void resend(const QString& activeOrderId);
    void clear(const QString& activeOrderId);
    void recall(const QString& activeOrderId);

private:
    DirectiveProgressCard* _makeCard(qsizetype row);
    void _flushLastHeaderButton();
    static QCoro::Task<void> _resendAndReport(QPointer<QWidget> where, AppServices* services, ActiveOrder entry);
    // Cleared once the relay took the recall; otherwise the entry stays with a notice saying so.
    static QCoro::Task<void> _recallAndReport(QPointer<QWidget> where, AppServices* services, ActiveOrder entry);

    AppServices* _services;
    QLabel* _header;
    QPushButton* _resyncAll;
    QPushButton* _clearFailed;
    QPushButton* _clearAll;
    Card* _empty;
    CardColumn* _column;
    // The snapshot's lists, shared rather than copied: a row is an index into both.
    QList<ActiveOrder> _orders;
    QList<DeliveryState> _states;
};
