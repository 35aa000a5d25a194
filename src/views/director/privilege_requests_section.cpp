#include "views/director/privilege_requests_section.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/sync_service.h"
#include "views/director/accent_label.h"
#include "widgets/card_list_impl.h"
#include "views/director/director_dashboard_snapshot.h"
#include "views/director/privilege_request_card.h"

#include <QVBoxLayout>

PrivilegeRequestsSection::PrivilegeRequestsSection(AppServices* services, QWidget* parent)
    : QWidget(parent), _services(services), _list(new QVBoxLayout),
      _cards(
          _list, [this](const Entry& entry) { return _makeCard(entry); },
          [](PrivilegeRequestCard* card, const Entry& entry) { card->setRequest(entry.request, entry.fromReport); }) {
    setObjectName(QStringLiteral("privilegeRequestsSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _header = new AccentLabel({}, DirectorPalette::Accent::amber, this);
    _header->setObjectName(QStringLiteral("requestsHeader"));
    _header->setExtraStyle(QStringLiteral("font-size: 12px; font-weight: bold;"));
    layout->addWidget(_header);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(12);
    layout->addLayout(_list);
}

PrivilegeRequestsSection::~PrivilegeRequestsSection() = default;

void PrivilegeRequestsSection::update(const DirectorDashboardSnapshot& snapshot) {
    setVisible(!snapshot.requests.isEmpty());
    const QString header = QStringLiteral("PENDING PRIVILEGE REQUESTS (%1)").arg(snapshot.requests.size());
    if (_header->text() != header)
        _header->setText(header);
    QList<Entry> entries;
    for (const ActiveRedemption& request : snapshot.requests)
        entries.append({request, snapshot.requestsFromReport});
    _cards.update(entries, [](const Entry& entry) { return entry.request.id; });
}

PrivilegeRequestCard* PrivilegeRequestsSection::_makeCard(const Entry& entry) {
    auto* card = new PrivilegeRequestCard(entry.request, entry.fromReport, this);
    connect(card, &PrivilegeRequestCard::grantRequested, this, &PrivilegeRequestsSection::grant);
    connect(card, &PrivilegeRequestCard::declineRequested, this, &PrivilegeRequestsSection::decline);
    return card;
}

bool PrivilegeRequestsSection::_isOwnPending(const QString& redemptionId) const {
    if (!_services->sync()->pendingRedemptions().isEmpty())
        return false;
    const QList<ActiveRedemption> own = _services->engine()->pendingRedemptions();
    return std::any_of(own.begin(), own.end(), [&](const ActiveRedemption& r) { return r.id == redemptionId; });
}

void PrivilegeRequestsSection::grant(const QString& redemptionId) {
    if (_isOwnPending(redemptionId))
        _services->engine()->approveRedemption(redemptionId);
}

void PrivilegeRequestsSection::decline(const QString& redemptionId) {
    if (_isOwnPending(redemptionId))
        _services->engine()->rejectRedemption(redemptionId);
}
