#include "views/shell/home_screen.h"

#include "app/app_services.h"
#include "core/security/security_service.h"
#include "core/theme/theme_provider.h"
#include "link/link_pairing.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/preferences_store.h"
#include "views/shell/home_tabs.h"
#include "views/shell/home_title_bar.h"
#include "views/shell/incoming_order_dialog.h"
#include "views/shell/incoming_pairing_dialog.h"
#include "views/shell/screens.h"
#include "widgets/count_badge.h"
#include "widgets/first_paint.h"
#include "widgets/floating_notice.h"
#include "widgets/focus_fallback.h"
#include "widgets/nav_bar.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QGridLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kRequestBadgeAmber(0xFF, 0xB3, 0x00);

QList<NavBar::Destination> destinationsOf(AppRole role) {
    QList<NavBar::Destination> destinations;
    for (const HomeTab& tab : HomeTabs::of(role))
        destinations.append(NavBar::Destination{tab.label, tab.icon, tab.selectedIcon, tab.objectName});
    return destinations;
}

}  // namespace

HomeScreen::HomeScreen(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("homeScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _pages = new PageStack(this);
    _pages->setObjectName(QStringLiteral("homePages"));
    outer->addWidget(_pages);

    // Made inside the stack it goes into, so it is styled once.
    _homePage = new QWidget(_pages);
    _homePage->setObjectName(QStringLiteral("homePage"));
    auto* column = new QVBoxLayout(_homePage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _titleBar = new HomeTitleBar(_homePage);
    column->addWidget(_titleBar);
    auto* body = new QWidget(_homePage);
    _body = new QGridLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    _body->setColumnStretch(1, 1);
    _body->setRowStretch(0, 1);
    column->addWidget(body, 1);

    _nav = new NavBar(body);
    _nav->setObjectName(QStringLiteral("homeNav"));
    _tabArea = new QWidget(body);
    _tabArea->setObjectName(QStringLiteral("homeTabArea"));
    auto* tabLayout = new QVBoxLayout(_tabArea);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    _body->addWidget(_tabArea, 0, 1);
    _pages->setRootPage(_homePage);

    connect(_nav, &NavBar::destinationSelected, this, &HomeScreen::selectTab);
    connect(_titleBar, &HomeTitleBar::roleBadgeClicked, this, [this] { _toggleRole(); });
    connect(_titleBar, &HomeTitleBar::linkClicked, this, [this] { _pages->push(Screens::pairingPage(_services)); });
    connect(_titleBar, &HomeTitleBar::panicClicked, this, [this] {
        if (_services->security())
            _services->security()->triggerPanic();
    });
    connect(_services->sync(), &SyncService::changed, this, &HomeScreen::_refreshLink);
    connect(_services->partners(), &PartnerService::changed, this, [this] {
        _refreshBadges();
        _closeAnsweredRequestDialog();
        _scheduleRequestCheck();
        _refreshLink();
    });

    _loadSavedRole();
    _updateLayoutMode();
    _refreshLink();
    _refreshBadges();
    _scheduleRequestCheck();
}

HomeScreen::~HomeScreen() { disconnect(_orderSubscription); }

int HomeScreen::currentTabIndex() const {
    const int index = _currentRole == AppRole::director ? _directorTabIndex : _playerTabIndex;
    return index >= 0 && index < HomeTabs::of(_currentRole).size() ? index : 0;
}

// The stored role is read at once, so a Director never sees the Player's tabs
// flash by. A first start stores nothing until the role badge is tapped.
void HomeScreen::_loadSavedRole() {
    const std::optional<QString> stored = _services->store()->getString(QString::fromLatin1(roleKey));
    _setRole(stored ? appRoleFromName(*stored) : AppRole::player);
    _services->sync()->setAppRole(toConnectionRole(_currentRole));
}

QCoro::Task<void> HomeScreen::_toggleRole() {
    const AppRole next = _currentRole == AppRole::player ? AppRole::director : AppRole::player;
    _setRole(next);
    _services->sync()->setAppRole(toConnectionRole(next));
    _services->store()->setString(QString::fromLatin1(roleKey), appRoleName(next));
    co_return;
}

void HomeScreen::_setRole(AppRole role) {
    _currentRole = role;
    _playerTabIndex = 0;
    _directorTabIndex = 0;
    _titleBar->setRole(role);
    _nav->setDestinations(destinationsOf(role));
    _refreshBadges();
    _showCurrentTab();
}

void HomeScreen::selectTab(int index) {
    if (index < 0 || index >= HomeTabs::of(_currentRole).size())
        index = 0;
    (_currentRole == AppRole::director ? _directorTabIndex : _playerTabIndex) = index;
    _showCurrentTab();
}

// Only the visible tab's screen exists; a tab shown again starts afresh.
void HomeScreen::_showCurrentTab() {
    const int index = currentTabIndex();
    _nav->setCurrentIndex(index);
    // Made inside the tab area: a screen made apart and moved in is styled
    // twice, every one of its widgets again for its new parent.
    QWidget* screen = Screens::tab(_currentRole, index, _services, _tabArea);
    // A focus inside the screen that goes moves to the new one, not along the
    // window's chain to wherever it wraps.
    const bool focusInOld = _tabScreen && _tabScreen->isAncestorOf(QApplication::focusWidget());
    const QString label = HomeTabs::of(_currentRole).at(index).label;
    screen->setProperty(tabLabelProperty, label);
    if (_tabScreen) {
        _tabArea->layout()->replaceWidget(_tabScreen, screen);
        // The old screen goes once this turn is over: tearing down its
        // widgets is not part of showing the new one.
        _tabScreen->hide();
        _tabScreen->deleteLater();
    } else {
        _tabArea->layout()->addWidget(screen);
    }
    _tabScreen = screen;
    screen->show();
    if (focusInOld)
        if (QWidget* first = FocusFallback::firstSafeStop(screen))
            first->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _updateLayoutMode();
}

// Crossing the width moves the navigation; the tab's screen stays the same
// widget, so what is typed and where it is scrolled survive.
void HomeScreen::_updateLayoutMode() {
    const bool rail = width() >= railMinimumWidth;
    if (rail == _usesRail && _nav->parentWidget() && _body->indexOf(_nav) >= 0)
        return;
    _usesRail = rail;
    _body->removeWidget(_nav);
    _nav->setMode(rail ? NavBar::Mode::rail : NavBar::Mode::bar);
    if (rail)
        _body->addWidget(_nav, 0, 0);  // the rail draws its own divider on its inner edge
    else
        _body->addWidget(_nav, 1, 0, 1, 2);
}

void HomeScreen::_refreshLink() {
    const SyncService* sync = _services->sync();
    const QList<PartnerContact> contacts = _services->partners()->unblockedContacts();
    const bool paired = std::any_of(contacts.cbegin(), contacts.cend(),
                                    [](const PartnerContact& contact) { return contact.isAccepted; });
    _titleBar->setLinkStatus(sync->status(), HomeTitleBar::linkTooltip(sync->statusMessage(), paired));
}

void HomeScreen::_refreshBadges() {
    const PartnerService* partners = _services->partners();
    if (CountBadge* chat = _nav->badge(HomeTabs::chatIndex))
        chat->setCount(partners->totalUnreadCount());
    if (CountBadge* requests = _nav->badge(HomeTabs::partnersIndex)) {
        // Only the Director's "Partners" tab counts requests; the Player's
        // tab at that place carries no badge.
        const bool director = _currentRole == AppRole::director;
        requests->setColours(kRequestBadgeAmber, Qt::black);
        requests->setCount(director ? int(partners->pendingRequests().size()) : 0);
    }
}

void HomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_ordersSubscribed) {
        _ordersSubscribed = true;
        // After the first frame: directives announced before it are not kept.
        QTimer::singleShot(0, this, &HomeScreen::_subscribeToOrders);
        // A request found at start is asked about over the painted window:
        // making its dialog must not hold up the first frame.
        firstpaint::afterWindowPainted(this, this, [this] { _scheduleRequestCheck(); });
    }
}

void HomeScreen::_subscribeToOrders() {
    _orderSubscription = connect(_services->sync(), &SyncService::orderReceived, this, &HomeScreen::_onOrderReceived);
}

void HomeScreen::_onOrderReceived(const ActiveOrder& order) {
    const bool dashboardVisible =
        _currentRole == AppRole::player && currentTabIndex() == HomeTabs::playerDashboardIndex;
    if (dashboardVisible)
        return;
    _showIncomingOrderDialog(order);
}

void HomeScreen::_showIncomingOrderDialog(const ActiveOrder& order) {
    auto* dialog = new IncomingOrderDialog(order);
    connect(dialog, &IncomingOrderDialog::viewInOrdersRequested, this, &HomeScreen::_viewInOrders);
    OverlayDialogHost::of(this)->open(dialog);
}

// Shows the Player's orders without making the Player the stored role: the
// next start opens the role last chosen on the role badge.
void HomeScreen::_viewInOrders() {
    while (_pages->depth() > 1 && _pages->back()) {
    }
    if (_currentRole != AppRole::player)
        _setRole(AppRole::player);
    else
        selectTab(HomeTabs::playerDashboardIndex);
    _services->sync()->setAppRole(ConnectionRole::player);
    // The user asked for the orders: the keyboard goes there too.
    if (QWidget* first = FocusFallback::firstSafeStop(_tabScreen))
        first->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::_scheduleRequestCheck() {
    if (!firstpaint::windowPainted(this) || _requestCheckQueued || _isRequestDialogOpen ||
        _services->partners()->pendingRequests().isEmpty())
        return;
    _requestCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        _requestCheckQueued = false;
        _checkAndShowIncomingRequestDialog();
    });
}

void HomeScreen::_checkAndShowIncomingRequestDialog() {
    const QList<IncomingPairingRequest> pending = _services->partners()->pendingRequests();
    if (pending.isEmpty() || _isRequestDialogOpen)
        return;
    _isRequestDialogOpen = true;
    const std::optional<PartnerContact> paired = _services->partners()->pairedContactOf(pending.first());
    auto* dialog =
        new IncomingPairingDialog(pending.first(), paired ? std::optional<QString>(paired->displayName) : std::nullopt);
    QPointer<IncomingPairingDialog> guard(dialog);
    _requestDialog = dialog;
    connect(dialog, &IncomingPairingDialog::acceptRequested, this, [this, guard] { _acceptRequest(guard); });
    connect(dialog, &IncomingPairingDialog::declineRequested, this, [this, guard] { _declineRequest(guard); });
    connect(dialog, &OverlayPanel::finished, this, [this] {
        _isRequestDialogOpen = false;
        _scheduleRequestCheck();
    });
    OverlayDialogHost::of(this)->open(dialog);
}

QCoro::Task<void> HomeScreen::_acceptRequest(QPointer<IncomingPairingDialog> dialog) {
    if (!dialog)
        co_return;
    QPointer<HomeScreen> self(this);
    const IncomingPairingRequest request = dialog->request();
    const QString alias = dialog->alias();
    dialog->setAnswering(true);
    const std::optional<QString> customName = alias.isEmpty() ? std::nullopt : std::optional<QString>(alias);
    SyncService* sync = _services->sync();
    auto accepting = sync->pairing()->acceptPairingRequest(request, customName);
    const bool answered = co_await accepting;
    if (!self)
        co_return;
    if (dialog)
        dialog->done();
    // The contact is kept either way; the notice says whether the partner
    // was told.
    const QString name = alias.isEmpty() ? request.senderName : alias;
    FloatingNotice::show(this, answered ? QStringLiteral("Connected with ") + name + QStringLiteral("!")
                                        : QStringLiteral("Saved ") + name +
                                              QStringLiteral(" as a partner, but the answer could not be sent."));
}

void HomeScreen::_closeAnsweredRequestDialog() {
    // Its own answer closes it when it is sent.
    if (!_requestDialog || _requestDialog->isAnswering())
        return;
    const QString senderId = _requestDialog->request().senderId;
    for (const IncomingPairingRequest& pending : _services->partners()->pendingRequests())
        if (pending.senderId == senderId)
            return;
    _requestDialog->done();
}

void HomeScreen::_declineRequest(QPointer<IncomingPairingDialog> dialog) {
    if (!dialog)
        return;
    _services->sync()->pairing()->declinePairingRequest(dialog->request());  // not waited for
    dialog->done();
}
