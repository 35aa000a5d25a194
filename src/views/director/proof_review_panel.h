#pragma once

#include "models/active_order.h"
#include "widgets/card_list.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

class AppServices;
class Card;
class ProofReviewCard;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct DirectorDashboardSnapshot;

// "PENDING PROOF REVIEWS": the proofs of the active submissive waiting for a
// verdict, each with Dismiss, Reject Proof and Approve & Reward.
// objectNames: "reviewsHeader", "reviewsClearAll", "reviewsEmpty"; the cards "reviewCard".
class ProofReviewPanel : public QWidget {
    Q_OBJECT
public:
    ProofReviewPanel(AppServices* services, QWidget* parent = nullptr);
    ~ProofReviewPanel() override;
    void update(const DirectorDashboardSnapshot& snapshot);

    QList<ProofReviewCard*> cards() const { return _cards.cards(); }
    ProofReviewCard* card(const QString& activeOrderId) const { return _cards.card(activeOrderId); }

    // The verdicts, each re-reading the review by id first.
    void approve(const QString& activeOrderId);
    void dismiss(const QString& activeOrderId);
    void reject(const QString& activeOrderId);
    void inspectPhoto(const QString& activeOrderId);

private:
    ProofReviewCard* _makeCard(const ActiveOrder& order);
    // Not delivered, the review stays with a notice saying so.
    static QCoro::Task<void> _approveAndReport(QPointer<ProofReviewPanel> self, AppServices* services,
                                               ActiveOrder review);

    AppServices* _services;
    QLabel* _header;
    QPushButton* _clearAll;
    Card* _empty;
    QVBoxLayout* _list;
    CardList<ProofReviewCard, ActiveOrder> _cards;
    // The approvals still out: a second press sends nothing.
    QSet<QString> _approving;
};
