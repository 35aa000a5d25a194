#pragma once

#include "models/active_order.h"
#include "platform/store_keys.h"
#include "views/shell/app_role.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class AppServices;
class HomeTitleBar;
class IncomingPairingDialog;
class NavBar;
class PageStack;
class QGridLayout;

// The main screen behind the lock: the role's tabs in a side rail (wide
// windows) or a bottom bar, the title bar, and the dialogs for a directive
// that just arrived and for a pairing request waiting for an answer.
// Pages such as the pairing screen and the shop are pushed over it.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    // Wider than this (strictly) shows the side rail.
    static constexpr int railMinimumWidth = 701;
    static constexpr const char* roleKey = storekeys::activeRole.name;
    // The label of the tab a screen was made for, set on the tab's screen.
    static constexpr char tabLabelProperty[] = "homeTabLabel";

    explicit HomeScreen(AppServices* services, QWidget* parent = nullptr);
    ~HomeScreen() override;

    AppRole currentRole() const { return _currentRole; }
    int currentTabIndex() const;
    QWidget* currentTabScreen() const { return _tabScreen; }
    void selectTab(int index);
    bool usesRail() const { return _usesRail; }
    bool isRequestDialogOpen() const { return _isRequestDialogOpen; }

    PageStack* pages() const { return _pages; }
    NavBar* navBar() const { return _nav; }
    HomeTitleBar* titleBar() const { return _titleBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _loadSavedRole();
    QCoro::Task<void> _toggleRole();
    void _setRole(AppRole role);
    void _showCurrentTab();
    void _updateLayoutMode();
    void _refreshLink();
    void _refreshBadges();
    void _subscribeToOrders();
    void _onOrderReceived(const ActiveOrder& order);
    void _showIncomingOrderDialog(const ActiveOrder& order);
    void _viewInOrders();
    void _scheduleRequestCheck();
    void _checkAndShowIncomingRequestDialog();
    QCoro::Task<void> _acceptRequest(QPointer<IncomingPairingDialog> dialog);
    void _declineRequest(QPointer<IncomingPairingDialog> dialog);
    // The open request dialog goes once its request was answered elsewhere.
    void _closeAnsweredRequestDialog();

    AppServices* _services;
    AppRole _currentRole = AppRole::player;
    int _playerTabIndex = 0;
    int _directorTabIndex = 0;
    bool _isRequestDialogOpen = false;
    QPointer<IncomingPairingDialog> _requestDialog;
    bool _ordersSubscribed = false;
    bool _requestCheckQueued = false;
    bool _usesRail = false;
    QMetaObject::Connection _orderSubscription;

    PageStack* _pages = nullptr;
    QWidget* _homePage = nullptr;
    HomeTitleBar* _titleBar = nullptr;
    QGridLayout* _body = nullptr;
    NavBar* _nav = nullptr;
    QWidget* _tabArea = nullptr;
    QWidget* _tabScreen = nullptr;
};
