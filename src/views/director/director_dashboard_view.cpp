/*
 * Builds the Director's dashboard once and afterwards only feeds it. The constructor stacks the
 * link card, two rows of action buttons and three sections in a scroll area, then ties the change
 * signals of the sync service, the order engine and the partner service to refresh(). That method
 * takes one snapshot of the services and hands it to the card and the sections. Clicks run the
 * other way: the buttons and the card's signals reach the open methods and runQueueAction(), which
 * show dialogs, push pages on the surrounding PageStack or go through QueueConfirmations.
 */
#include "views/director/director_dashboard_view.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/directives_in_progress_section.h"
#include "views/director/director_dashboard_snapshot.h"
#include "views/director/director_link_card.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/privilege_requests_section.h"
#include "views/director/proof_review_panel.h"
#include "views/director/queue_confirmations.h"
#include "views/director/token_adjustment_dialog.h"
#include "views/shell/placeholder_page.h"
#include "views/shell/screen_factories.h"
#include "views/shell/screens.h"
#include "widgets/adaptive_row.h"
#include "widgets/floating_notice.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The caption doubles as the accessible name. An empty variant leaves the property unset, as for
// Dispatch Order. The property is set before the button is first shown, because Qt does not
// re-evaluate style sheet rules on a property by itself once a widget is styled.
QPushButton* actionButton(const QString& text, const QString& objectName, const QString& variant, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    if (!variant.isEmpty())
        button->setProperty("variant", variant);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// The service pointer is kept but not owned and is used again by later refreshes and clicks, so it
// must not be null and must outlive the view.
DirectorDashboardView::DirectorDashboardView(AppServices* services, QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("directorDashboard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("dashboardScroll"));
    // The content follows the viewport's width. With the horizontal bar off, anything wider than
    // the viewport could not be scrolled to.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);

    // Made where they are shown, so that each is styled once.
    auto* centring = new QWidget(_scroll->viewport());
    auto* content = new QWidget(centring);
    content->setObjectName(QStringLiteral("dashboardContent"));
    content->setMaximumWidth(920);
    // The layout centres a widget that may not fill its cell: in a viewport 1200 wide the content
    // stops at 920 and leaves 140 free on either side.
    auto* centringLayout = new QHBoxLayout(centring);
    centringLayout->setContentsMargins(0, 0, 0, 0);
    centringLayout->addWidget(content);
    _scroll->setWidget(centring);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(16);

    _linkCard = new DirectorLinkCard(services, content);
    layout->addWidget(_linkCard);

    // Two by two, or one under the other where two do not fit side by side.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(12);
    auto* firstActions = new AdaptiveRow(content, 12);
    auto* secondActions = new AdaptiveRow(content, 12);
    actions->addWidget(firstActions);
    actions->addWidget(secondActions);
    auto* dispatch = actionButton(QStringLiteral("Dispatch Order"), QStringLiteral("dashboardDispatch"), {}, content);
    auto* schedule = actionButton(QStringLiteral("Schedule Order"), QStringLiteral("dashboardSchedule"),
                                  QStringLiteral("outlined"), content);
    auto* tokens = actionButton(QStringLiteral("Adjust Tokens"), QStringLiteral("dashboardAdjustTokens"),
                                QStringLiteral("outlined"), content);
    auto* shop = actionButton(QStringLiteral("Privilege Shop"), QStringLiteral("dashboardPrivilegeShop"),
                              QStringLiteral("outlined"), content);
    firstActions->addWidget(dispatch);
    firstActions->addWidget(schedule);
    secondActions->addWidget(tokens);
    secondActions->addWidget(shop);
    layout->addLayout(actions);
    connect(dispatch, &QPushButton::clicked, this, &DirectorDashboardView::openDispatchDialog);
    connect(schedule, &QPushButton::clicked, this, &DirectorDashboardView::openScheduleDialog);
    connect(tokens, &QPushButton::clicked, this, &DirectorDashboardView::openTokenDialog);
    connect(shop, &QPushButton::clicked, this, &DirectorDashboardView::openPrivilegeShop);

    _requests = new PrivilegeRequestsSection(services, content);
    layout->addWidget(_requests);
    _inProgress = new DirectivesInProgressSection(services, _scroll, content);
    layout->addWidget(_inProgress);
    _reviews = new ProofReviewPanel(services, content);
    layout->addWidget(_reviews);
    // Takes up the spare height, so that the sections stay at the top when there is little to
    // show.
    layout->addStretch(1);

    // The card only reports what was asked for; opening pages and confirmations is left to this
    // view, which can find the page stack.
    connect(_linkCard, &DirectorLinkCard::chatRequested, this, &DirectorDashboardView::openChat);
    connect(_linkCard, &DirectorLinkCard::pairingRequested, this, &DirectorDashboardView::openPairing);
    connect(_linkCard, &DirectorLinkCard::queueActionChosen, this, &DirectorDashboardView::runQueueAction);

    // One action may make several services announce a change and so run several refreshes. That
    // does no harm, as each one starts from a fresh snapshot and the last one stands.
    connect(services->sync(), &SyncService::changed, this, &DirectorDashboardView::refresh);
    connect(services->engine(), &OrderEngine::changed, this, &DirectorDashboardView::refresh);
    connect(services->partners(), &PartnerService::changed, this, &DirectorDashboardView::refresh);
    // Comes last: refresh() goes through the card and section pointers, which have no value until
    // they are made above.
    refresh();
}

// One snapshot serves all four widgets, so they show the same moment and cannot disagree about who
// the active partner is.
void DirectorDashboardView::refresh() {
    ++_refreshCount;
    const DirectorDashboardSnapshot snapshot = DirectorDashboardSnapshot::take(_services);
    _linkCard->update(snapshot);
    _requests->update(snapshot);
    _inProgress->update(snapshot);
    _reviews->update(snapshot);
}

void DirectorDashboardView::openDispatchDialog() { OrderDispatchDialog::show(this, _services); }

// A false result means that no dialog was opened, and the notice tells the user so instead of
// leaving the click without an answer.
void DirectorDashboardView::openScheduleDialog() {
    if (!ScreenFactories::openScheduleDialog(this, _services, AppRole::director))
        FloatingNotice::show(this, QStringLiteral("Scheduling is not available yet."));
}

void DirectorDashboardView::openTokenDialog() { TokenAdjustmentDialog::open(this, _services); }

// The stack is looked up before the manager is made, so no page is built when there is nowhere to
// push it.
void DirectorDashboardView::openPrivilegeShop() {
    PageStack* stack = PageStack::of(this);
    if (!stack)
        return;
    // The page's header carries the manager's title; the manager does not repeat it.
    QWidget* manager = ScreenFactories::rewardManager(_services);
    // Found by object name, so renaming that label brings the second title back without any error;
    // a manager without such a label is pushed as it is.
    if (auto* title = manager->findChild<QLabel*>(QStringLiteral("rewardManagerTitle")))
        title->hide();
    stack->push(
        Screens::page(QStringLiteral("Reward Packs & Privileges"), manager, QStringLiteral("privilegeShopPage")));
}

// The partner is read at the moment of the click, not taken from the last snapshot, and copied for
// the rest of the method. This device itself has no conversation, so in self mode nothing opens.
void DirectorDashboardView::openChat() {
    PageStack* stack = PageStack::of(this);
    const PartnerContact partner = _services->partners()->activePartner();
    if (!stack || partner.isSelf())
        return;
    stack->push(ScreenFactories::chatConversation(_services, partner.id));
}

void DirectorDashboardView::openPairing() {
    if (PageStack* stack = PageStack::of(this))
        stack->push(Screens::pairingPage(_services));
}

// The values are the ones the link card's menu emits, compared letter for letter; a value that
// matches none of the three does nothing.
void DirectorDashboardView::runQueueAction(const QString& value) {
    if (value == QLatin1String("clear_active"))
        QueueConfirmations::clearAllDirectives(this, _services);
    else if (value == QLatin1String("clear_reviews"))
        QueueConfirmations::clearAllReviews(this, _services);
    else if (value == QLatin1String("purge_all"))
        QueueConfirmations::purgeQueue(this, _services);
}
