/*
 * Keeps one card per pending privilege request and routes each answer to the place where the
 * request lives. update() brings the header and cards in line with a dashboard snapshot. A card's
 * signal goes to grant() or decline(), and both end in _answer(). That asks the engine directly
 * for this device's own requests and uses the partner link for reported ones. Answering does not
 * touch the cards; they change with the next snapshot.
 */
#include "views/director/privilege_requests_section.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/accent_label.h"
#include "views/director/director_dashboard_snapshot.h"
#include "views/director/privilege_request_card.h"
#include "views/director/rewards/redemption_lookup.h"
#include "widgets/card_list_impl.h"

#include <QVBoxLayout>

// _list is declared before _cards in the class and so is initialised first, which matters because
// _cards receives it. It gets its place in the widget only at the end of the constructor body.
PrivilegeRequestsSection::PrivilegeRequestsSection(AppServices* services, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _list(new QVBoxLayout),
      _cards(
          _list, [this](const ActiveRedemption& request) { return _makeCard(request); },
          [](PrivilegeRequestCard* card, const ActiveRedemption& request) { card->setRequest(request); }) {
    setObjectName(QStringLiteral("privilegeRequestsSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _header = new AccentLabel({}, Accent::amber, this);
    _header->setObjectName(QStringLiteral("requestsHeader"));
    _header->setExtraStyle(QStringLiteral("font-size: 12px; font-weight: bold;"));
    layout->addWidget(_header);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(12);
    layout->addLayout(_list);
}

// Defined here, where the card type is complete; the header only forward-declares it.
PrivilegeRequestsSection::~PrivilegeRequestsSection() = default;

// Has the same name as QWidget::update() and hides it for callers of this class; this one takes
// data and does not just schedule a repaint.
void PrivilegeRequestsSection::update(const DirectorDashboardSnapshot& snapshot) {
    setVisible(!snapshot.requests.isEmpty());
    const QString header = QStringLiteral("PENDING PRIVILEGE REQUESTS (%1)").arg(snapshot.requests.size());
    if (_header->text() != header)
        _header->setText(header);
    // The id identifies a request from one snapshot to the next.
    _cards.update(snapshot.requests, [](const ActiveRedemption& request) { return request.id; });
    // Runs after the list is updated, so new cards get their state too. Setting a request on a
    // card does not set these two values.
    for (PrivilegeRequestCard* card : _cards.cards()) {
        card->setAnswered(snapshot.answeredRequestIds.contains(card->request().id));
        card->setPlayerName(snapshot.playerName);
    }
}

PrivilegeRequestCard* PrivilegeRequestsSection::_makeCard(const ActiveRedemption& request) {
    auto* card = new PrivilegeRequestCard(request, this);
    connect(card, &PrivilegeRequestCard::grantRequested, this, &PrivilegeRequestsSection::grant);
    connect(card, &PrivilegeRequestCard::declineRequested, this, &PrivilegeRequestsSection::decline);
    return card;
}

// Asks the services at the time of the answer and does not rely on the last snapshot, which may be
// out of date by then. While another partner is active the result is false, even if the id is
// among this device's own requests.
bool PrivilegeRequestsSection::_isOwnPending(const QString& redemptionId) const {
    // This device's own requests are shown, and answered, while it is itself the active partner.
    if (!_services->partners()->activePartner().isSelf())
        return false;
    const QList<ActiveRedemption> own = _services->engine()->pendingRedemptions();
    return std::any_of(own.begin(), own.end(), [&](const ActiveRedemption& r) { return r.id == redemptionId; });
}

// Own requests are tried first and end the call. An id found neither there nor among the reported
// requests is ignored.
void PrivilegeRequestsSection::_answer(const QString& redemptionId, bool grant) {
    if (_isOwnPending(redemptionId)) {
        if (grant)
            _services->engine()->approveRedemption(redemptionId);
        else
            _services->engine()->rejectRedemption(redemptionId);
        return;
    }
    // A linked Player's request is answered on its device, over the link.
    if (const std::optional<ActiveRedemption> reported = RedemptionLookup::findReported(_services, redemptionId))
        RedemptionLookup::answerReported(_services, window(), *reported, grant);  // not waited for
}

void PrivilegeRequestsSection::grant(const QString& redemptionId) { _answer(redemptionId, true); }

void PrivilegeRequestsSection::decline(const QString& redemptionId) { _answer(redemptionId, false); }
