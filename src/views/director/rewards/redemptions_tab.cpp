/*
 * Builds one scrolling page: requests awaiting an answer as cards, decided ones as a list below.
 * refresh() carries the data to the widgets: it fetches the pending requests through
 * RedemptionLookup, has the card list match them by id, then feeds history() to the model and
 * sizes the list to its rows. A card's signals bring back a redemption id; grant() looks that
 * request up again and either approves it in the engine or sends the answer over the link.
 */
#include "views/director/rewards/redemptions_tab.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/accent_label.h"
#include "views/director/director_dashboard_snapshot.h"
#include "views/director/rewards/decline_redemption_dialog.h"
#include "views/director/rewards/pending_redemption_card.h"
#include "views/director/rewards/recent_redemptions_delegate.h"
#include "views/director/rewards/recent_redemptions_model.h"
#include "views/director/rewards/redemption_lookup.h"
#include "widgets/card_list_impl.h"
#include "widgets/floating_notice.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

// `_list` has to exist before `_cards`, which is handed it, so the two must stay declared in this
// order in the class. The first function makes a card for a redemption, the second puts newer data
// into an existing card.
RedemptionsTab::RedemptionsTab(AppServices* services, QWidget* parent)
    : QScrollArea(parent),
      _services(services),
      _list(new QVBoxLayout),
      _cards(
          _list, [this](const ActiveRedemption& redemption) { return _makeCard(redemption); },
          [](PendingRedemptionCard* card, const ActiveRedemption& redemption) { card->setRedemption(redemption); }) {
    setObjectName(QStringLiteral("redemptionsTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(12);
    // Has to come before refresh(): _makeCard() parents the cards to widget(), which is null until
    // the content is set.
    setWidget(content);

    _pendingHeader = new AccentLabel({}, Accent::amber, content);
    _pendingHeader->setObjectName(QStringLiteral("pendingHeader"));
    _pendingHeader->setExtraStyle(QStringLiteral("font-size: 12px; font-weight: bold;"));
    layout->addWidget(_pendingHeader);
    _pendingEmpty = new QLabel(QStringLiteral("No pending redemption requests from your submissive."), content);
    _pendingEmpty->setObjectName(QStringLiteral("pendingEmpty"));
    _pendingEmpty->setProperty("role", QStringLiteral("secondary"));
    _pendingEmpty->setWordWrap(true);
    layout->addWidget(_pendingEmpty);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(12);
    layout->addLayout(_list);

    layout->addSpacing(12);
    auto* historyHeader = new QLabel(QStringLiteral("RECENT REDEMPTIONS HISTORY"), content);
    historyHeader->setObjectName(QStringLiteral("historyHeader"));
    historyHeader->setProperty("role", QStringLiteral("caption"));
    QFont bold = historyHeader->font();
    bold.setBold(true);
    historyHeader->setFont(bold);
    layout->addWidget(historyHeader);
    _historyEmpty = new QLabel(QStringLiteral("No past redemption history."), content);
    _historyEmpty->setObjectName(QStringLiteral("historyEmpty"));
    _historyEmpty->setProperty("role", QStringLiteral("secondary"));
    layout->addWidget(_historyEmpty);

    _model = new RecentRedemptionsModel(this);
    _history = new QListView(content);
    _history->setObjectName(QStringLiteral("historyList"));
    _history->setAccessibleName(QStringLiteral("Recent redemptions history"));
    _history->setModel(_model);
    _history->setItemDelegate(new RecentRedemptionsDelegate(_history));
    _history->setFrameShape(QFrame::NoFrame);
    _history->setSelectionMode(QAbstractItemView::NoSelection);
    _history->setFocusPolicy(Qt::NoFocus);
    _history->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _history->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view take one row's size for the others, which is right only while the delegate
    // gives every row the same height.
    _history->setUniformItemSizes(true);
    _history->viewport()->setAutoFillBackground(false);
    _history->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    layout->addWidget(_history);
    layout->addStretch(1);

    refresh();
}

// Defined here because the header only forward-declares PendingRedemptionCard, while destroying
// the card list may need the full type.
RedemptionsTab::~RedemptionsTab() = default;

void RedemptionsTab::refresh() {
    const QList<ActiveRedemption> pending = RedemptionLookup::pendingToAnswer(_services);
    const QString header = QStringLiteral("PENDING APPROVALS (%1)").arg(pending.size());
    if (_pendingHeader->text() != header)
        _pendingHeader->setText(header);
    _pendingEmpty->setVisible(pending.isEmpty());
    _cards.update(pending, [](const ActiveRedemption& redemption) { return redemption.id; });
    // Named as on the dashboard: the active Player's, once there is more than one.
    ActivePartnerContext context;
    context.activePartner = _services->partners()->activePartner();
    const QString player =
        DirectorDashboardSnapshot::playerNameFor(context, _services->partners()->unblockedContacts());
    // Runs after the update so that new cards are covered too. The answered mark and the Player's
    // name are not part of the redemption, so a card that was kept would go on showing old ones.
    for (PendingRedemptionCard* card : _cards.cards()) {
        card->setAnswered(_services->sync()->orderLink()->hasAnsweredRedemption(card->redemption().id));
        card->setPlayerName(player);
    }
    // The model is filled first, since the visibility and the height below are worked out from its
    // rows.
    _model->setRedemptions(history(_services));
    _historyEmpty->setVisible(_model->rowCount() == 0);
    _history->setVisible(_model->rowCount() > 0);
    _fitHistory();
}

QList<ActiveRedemption> RedemptionsTab::history(const AppServices* services) {
    // This device's own are Myself's; a Player's are the ones this device answered for it.
    const PartnerContact active = services->partners()->activePartner();
    if (active.isSelf())
        return services->engine()->redemptions();
    QList<ActiveRedemption> answered = services->sync()->orderLink()->mirrorOf(active.id).decidedRedemptions;
    // The model keeps the first ten decided rows it is given, so the order decides which ones are
    // shown. Requests made at 10:00, 12:00 and 11:00 come out as 12:00, 11:00, 10:00; equal times
    // keep the order they had in the mirror.
    std::stable_sort(answered.begin(), answered.end(), [](const ActiveRedemption& a, const ActiveRedemption& b) {
        return a.requestedAt > b.requestedAt;
    });
    return answered;
}

void RedemptionsTab::_fitHistory() {
    // The page scrolls, not the list: the view is as tall as its ten rows.
    int height = 0;
    // Three rows of 50 pixels give a height of 150, and an empty model gives 0. sizeHintForRow()
    // can return -1, which is why the sum is held at 0 or more before it becomes the height.
    for (int row = 0; row < _model->rowCount(); ++row)
        height += _history->sizeHintForRow(row);
    _history->setFixedHeight(std::max(0, height));
}

PendingRedemptionCard* RedemptionsTab::_makeCard(const ActiveRedemption& redemption) {
    auto* card = new PendingRedemptionCard(redemption, widget());
    connect(card, &PendingRedemptionCard::grantRequested, this, &RedemptionsTab::grant);
    connect(card, &PendingRedemptionCard::declineRequested, this, &RedemptionsTab::showDeclineDialog);
    return card;
}

// The card may be showing an older state, so the id is looked up again first. This installation's
// own pending request is approved in the engine at once; otherwise a reported request is answered
// over the link; if neither is found, the notice says it was already answered.
void RedemptionsTab::grant(const QString& redemptionId) {
    const std::optional<ActiveRedemption> redemption = RedemptionLookup::findPending(_services, redemptionId);
    if (!redemption) {
        // The window, not this tab, is passed for the notice: the answer arrives later, and the
        // tab may be gone by then while the window is still there.
        if (const std::optional<ActiveRedemption> reported = RedemptionLookup::findReported(_services, redemptionId))
            RedemptionLookup::answerReported(_services, window(), *reported, true);  // not waited for
        else
            FloatingNotice::show(this, DeclineRedemptionDialog::kAlreadyAnswered);
        return;
    }
    // Held as a QPointer so that a window destroyed during the approval is noticed before a notice
    // is put on it. `redemption` is a copy, so its title can still be read afterwards.
    QPointer<QWidget> window(this->window());
    _services->engine()->approveRedemption(redemptionId);
    // Success is judged by the status the engine now holds, not by the call having returned: a
    // request that has vanished or is not approved gives the failure notice.
    const std::optional<ActiveRedemption> after = RedemptionLookup::find(_services, redemptionId);
    if (!window)
        return;
    if (after && after->status == RedemptionStatus::approved)
        FloatingNotice::show(window, QStringLiteral("Granted \"%1\"!").arg(redemption->reward.title));
    else
        FloatingNotice::show(window, QStringLiteral("Could not grant the request."));
}

DeclineRedemptionDialog* RedemptionsTab::showDeclineDialog(const QString& redemptionId) {
    return DeclineRedemptionDialog::open(this, _services, redemptionId);
}
