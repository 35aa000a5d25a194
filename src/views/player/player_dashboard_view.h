#pragma once

#include "models/active_order.h"
#include "models/sync_message.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class AppServices;
class OrderEngine;
class CleanDashboardSheet;
class DraggableDialog;
class OrderCard;
class OrderCardColumn;
class OverlayDialog;
class ProofSubmissionDialog;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ReviewCard;
class SyncService;
class TokenBadge;
class ToneLine;

// The Player's "Orders" tab: the standing (running orders, tokens, streak),
// drawing and scheduling orders, one card per running order and per order
// awaiting a verdict, forfeiting, dismissing and clearing. Everything shown
// comes from the order engine; the screen follows its announcements and
// updates its cards in place (by active-order id), never rebuilding them.
// objectNames: "playerDashboard", "statusHeadline", "cleanDashboardButton", "tokenBadge",
// "pullNewOrderButton", "scheduleOrderButton", "activeDirectivesLabel", "awaitingLabel",
// "emptyState"; the dialogs "forfeitDialog" ("forfeitKeepTrying", "forfeitConfirm"),
// "emergencyClearDialog" ("emergencyCancel", "emergencyConfirm"),
// "incompleteTimerDialog" ("incompleteCancel", "incompleteSubmit").
class PlayerDashboardView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kForfeitReason = QStringLiteral("Voluntarily forfeited");

    explicit PlayerDashboardView(AppServices* services, QWidget* parent = nullptr);

    // Reads the engine and brings every part of the screen up to date.
    void refresh();
    // Running orders have cards only where they can be seen (see
    // OrderCardColumn). Reviews are few: a busy list of them makes the cards
    // of its first screenful at once and the rest a few per turn of the event
    // loop, so the tab shows without waiting for every card.
    static constexpr int firstCards = 4;
    static constexpr int cardsPerLaterTurn = 1;
    // Every review has its card and every running order in view has its card.
    bool isComplete() const;

    QString statusText() const;
    // The running orders shown, in order, with or without a card.
    QStringList orderIds() const;
    // The cards that exist, in the order shown.
    QList<OrderCard*> orderCards() const;
    QList<ReviewCard*> reviewCards() const;
    // The running order's card, while it is in or near the view.
    OrderCard* orderCard(const QString& activeOrderId) const;
    // Scrolls the running order into view; its card exists when this returns.
    void scrollToOrder(const QString& activeOrderId);
    ReviewCard* reviewCard(const QString& activeOrderId) const { return _reviewCards.value(activeOrderId); }
    TokenBadge* tokenBadge() const { return _badge; }

    // How the forfeit message leaves; by default SyncService::sendMessageAsync, not waited for.
    std::function<void(const SyncMessage&)> sendMessage;
    // The orderStatusUpdate a forfeit of a Director's order sends.
    static SyncMessage forfeitMessage(const ActiveOrder& order, const SyncService& sync, const QDateTime& now);

    OverlayDialog* _showForfeitConfirmation(QWidget* context, const ActiveOrder& order);
    CleanDashboardSheet* _showCleanDashboardDialog(QWidget* context);
    OverlayDialog* _showEmergencyClearConfirmDialog(QWidget* context);
    // True when the caller may go ahead; asks only for an action timer that is
    // neither finished nor at 0, judging the order as handed in.
    // The time left it shows follows the engine's order of the same id.
    static QCoro::Task<bool> _confirmIncompleteActionTimerSubmission(QWidget* context, ActiveOrder order,
                                                                     OrderEngine* engine);
    static QString incompleteTimerText(qint64 secondsRemaining, qint64 durationSeconds);
    // What an open question says once the timer has ended meanwhile.
    static QString timerCompletedText(qint64 durationSeconds);
    static bool needsEarlySubmissionCheck(const ActiveOrder& order);
    // What the window says when a Director approves an order's proof.
    static QString approvalNotice(const ActiveOrder& order);
    ProofSubmissionDialog* _showProofSubmissionDialog(QWidget* context, const ActiveOrder& order);
    DraggableDialog* _showDrawOrderDialog(QWidget* context);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build();
    void _showWhileOrdersLoad();
    bool _reviewsWaitForPaint(const QList<ActiveOrder>& reviews);
    void _syncReviewCards(const QList<ActiveOrder>& reviews, int& newCards);
    OrderCard* _makeOrderCard(const ActiveOrder& order);
    ReviewCard* _makeReviewCard(const ActiveOrder& order);
    QCoro::Task<void> _completeFromCard(QString activeOrderId);
    void _forfeit(const ActiveOrder& shown);
    void _scheduleOrder();
    std::optional<ActiveOrder> _currentOrder(const QString& id) const;

    AppServices* _services;
    QHash<QString, ReviewCard*> _reviewCards;
    bool _cardsMissing = false;
    bool _moreCardsQueued = false;
    bool _firstCardsMade = false;
    bool _reviewsQueuedForPaint = false;

    QLabel* _headline = nullptr;
    QToolButton* _clean = nullptr;
    TokenBadge* _badge = nullptr;
    QPushButton* _pull = nullptr;
    QPushButton* _schedule = nullptr;
    QBoxLayout* _actions = nullptr;
    QLabel* _activeLabel = nullptr;
    QWidget* _activeArea = nullptr;
    QScrollArea* _scroll = nullptr;
    OrderCardColumn* _activeColumn = nullptr;
    ToneLine* _awaitingLabel = nullptr;
    QWidget* _reviewArea = nullptr;
    QVBoxLayout* _reviewList = nullptr;
    QWidget* _empty = nullptr;
    QLabel* _emptyIcon = nullptr;
};
