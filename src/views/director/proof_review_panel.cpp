/*
 * Shows the reviews of a dashboard snapshot as a list of cards and carries out the verdicts
 * pressed on them. Data comes in through update(), which matches cards to reviews by active order
 * id. Control runs the other way through the cards' signals, which carry just that id; approve()
 * and dismiss() then look the review up again through the services, since the card may show
 * something already decided. Approving is a coroutine that can outlive the panel, so it holds the
 * panel through a QPointer.
 */
#include "views/director/proof_review_panel.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/sync_service.h"
#include "views/director/delivery_notices.h"
#include "views/director/director_dashboard_snapshot.h"
#include "views/director/proof_photo_dialog.h"
#include "views/director/proof_review_card.h"
#include "views/director/queue_confirmations.h"
#include "views/director/reject_proof_dialog.h"
#include "widgets/adaptive_row.h"
#include "widgets/base64_image_view.h"
#include "widgets/card.h"
#include "widgets/card_list_impl.h"
#include "widgets/floating_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// _cards receives _list while it is being constructed, so _list must stay declared before _cards
// in the class: members are initialised in declaration order, whatever order is written here. The
// two callbacks make a card for an order and refresh an existing card from one.
ProofReviewPanel::ProofReviewPanel(AppServices* services, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _list(new QVBoxLayout),
      _cards(
          _list, [this](const ActiveOrder& order) { return _makeCard(order); },
          [](ProofReviewCard* card, const ActiveOrder& order) { card->setOrder(order); }) {
    setObjectName(QStringLiteral("proofReviewPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // The caption at the left, its button at the right; in a narrow window the button goes below it.
    auto* headRow = new AdaptiveRow(this, 4);
    _header = new QLabel(headRow);
    _header->setObjectName(QStringLiteral("reviewsHeader"));
    _header->setTextFormat(Qt::PlainText);
    _header->setProperty("role", QStringLiteral("caption"));
    headRow->addWidget(_header, 1);
    _clearAll = new QPushButton(QStringLiteral("Clear All Reviews"), headRow);
    _clearAll->setObjectName(QStringLiteral("reviewsClearAll"));
    _clearAll->setAccessibleName(_clearAll->text());
    _clearAll->setProperty("variant", QStringLiteral("text"));
    // Its text ends where the cards below end, as the caption starts where they start.
    _clearAll->setProperty("flushEnd", true);
    connect(_clearAll, &QPushButton::clicked, this, [this] { QueueConfirmations::clearAllReviews(this, _services); });
    headRow->addWidget(_clearAll, 0, Qt::AlignRight);
    layout->addWidget(headRow);

    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(12);
    layout->addLayout(_list);

    _empty = new Card(this);
    _empty->setObjectName(QStringLiteral("reviewsEmpty"));
    auto* emptyText = new QLabel(QStringLiteral("No pending submissions to review."), _empty);
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    _empty->body()->addWidget(emptyText);
    layout->addWidget(_empty);
}

ProofReviewPanel::~ProofReviewPanel() = default;

// This overload hides QWidget::update(), so a plain repaint of the panel has to be asked for as
// QWidget::update().
void ProofReviewPanel::update(const DirectorDashboardSnapshot& snapshot) {
    const QString header = QStringLiteral("PENDING PROOF REVIEWS (%1)").arg(snapshot.reviews.size());
    if (_header->text() != header)
        _header->setText(header);
    _clearAll->setVisible(!snapshot.reviews.isEmpty());
    // With no reviews but ownOrdersPending set, the empty text stays hidden too and the header
    // alone shows, with a count of 0.
    _empty->setVisible(snapshot.reviews.isEmpty() && !snapshot.ownOrdersPending);
    // This comes before the loop below, so that cards made by this very call also get the player's
    // name.
    _cards.update(snapshot.reviews, [](const ActiveOrder& order) { return order.id; });
    for (ProofReviewCard* card : _cards.cards())
        card->setPlayerName(snapshot.playerName);
}

ProofReviewCard* ProofReviewPanel::_makeCard(const ActiveOrder& order) {
    auto* card = new ProofReviewCard(order, this);
    connect(card, &ProofReviewCard::approveRequested, this, &ProofReviewPanel::approve);
    connect(card, &ProofReviewCard::dismissRequested, this, &ProofReviewPanel::dismiss);
    connect(card, &ProofReviewCard::rejectRequested, this, &ProofReviewPanel::reject);
    connect(card, &ProofReviewCard::photoRequested, this, &ProofReviewPanel::inspectPhoto);
    return card;
}

void ProofReviewPanel::approve(const QString& activeOrderId) {
    const std::optional<ActiveOrder> review = DirectorDashboardSnapshot::findReview(_services, activeOrderId);
    if (!review || _approving.contains(activeOrderId))
        return;  // decided meanwhile, or the approval is still out
    _approveAndReport(QPointer<ProofReviewPanel>(this), _services, *review);  // not waited for
}

// The parameters are taken by value because they live on in the coroutine while it is suspended; a
// reference to the caller's review would dangle once approve() returns.
QCoro::Task<void> ProofReviewPanel::_approveAndReport(QPointer<ProofReviewPanel> self, AppServices* services,
                                                      ActiveOrder review) {
    // The link first (it tells the Player and updates the mirrors), then this
    // device's own order, which exists only for a directive given to itself.
    const QString id = review.id;
    const bool own = deliverynotice::isOwnEntry(services, review);
    // Marked before the first suspension, so approve() already finds the id when a second press
    // arrives. It has to come out again on resuming, or a review that was not delivered could not
    // be approved again.
    self->_approving.insert(id);
    auto approving = services->sync()->orderLink()->approvePlayerProof(id);
    const bool delivered = co_await approving;
    // The panel may have been destroyed during the wait; its set of ids and its notices are then
    // out of reach.
    if (!self)
        co_return;
    self->_approving.remove(id);
    // A failed delivery stops the approval just for someone else's order. For an own entry the
    // engine call below still goes ahead, because the order lives on this device.
    if (!delivered && !own) {
        FloatingNotice::show(self,
                             deliverynotice::verdictNotDelivered(review.order.title, deliverynotice::playerOf(review)));
        co_return;
    }
    services->engine()->approveProof(id);
}

void ProofReviewPanel::dismiss(const QString& activeOrderId) {
    const std::optional<ActiveOrder> order = DirectorDashboardSnapshot::findReview(_services, activeOrderId);
    if (!order)
        return;
    _services->sync()->orderLink()->clearRemoteReviewOrder(order->id, order->order.id, order->order.title);
    FloatingNotice::show(this, QStringLiteral("Dismissed review for \"%1\".").arg(order->order.title), 2000);
}

void ProofReviewPanel::reject(const QString& activeOrderId) { RejectProofDialog::open(this, _services, activeOrderId); }

// Works from the card rather than from a fresh lookup, as the photo and title to show are the ones
// on screen. An id with no card, or a card whose photo did not decode to a valid image, opens
// nothing.
void ProofReviewPanel::inspectPhoto(const QString& activeOrderId) {
    ProofReviewCard* card = _cards.card(activeOrderId);
    if (!card || !card->photo()->hasValidImage())
        return;
    ProofPhotoDialog::open(this, card->photo()->base64(), card->order().order.title);
}
