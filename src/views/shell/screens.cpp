/*
 * Turns a role and a tab index into a freshly built screen, and wraps a bare body into a page with
 * a header. The building itself is left to ScreenFactories; what is decided here is which factory
 * belongs to which index. Nothing is cached, so each call makes a new widget.
 */
#include "views/shell/screens.h"

#include "views/shell/home_tabs.h"
#include "views/shell/screen_factories.h"
#include "widgets/page_header.h"

#include <QVBoxLayout>

namespace {

// Index 0 and any index outside 1 to 6 give the dashboard, so the result is never left unchosen.
QWidget* playerTab(int index, AppServices* services, QWidget* parent) {
    switch (index) {
    case 1:
        return ScreenFactories::questsHub(services, AppRole::player, parent);
    case 2:
        return ScreenFactories::inventory(services, parent);
    case 3:
        return ScreenFactories::rewardsShop(services, parent);
    case 4:
        return ScreenFactories::messengerInbox(services, parent);
    case 5:
        return ScreenFactories::stats(services, parent);
    case 6:
        return ScreenFactories::settings(services, parent);
    default:
        return ScreenFactories::playerDashboard(services, parent);
    }
}

// The same index means another screen than for the Player: 2 is the pack manager here but the
// inventory there.
QWidget* directorTab(int index, AppServices* services, QWidget* parent) {
    switch (index) {
    case 1:
        return ScreenFactories::questsHub(services, AppRole::director, parent);
    case 2:
        return ScreenFactories::packManager(services, parent);
    case 3:
        return ScreenFactories::partnerDirectory(services, parent);
    case 4:
        return ScreenFactories::messengerInbox(services, parent);
    case 5:
        return ScreenFactories::settings(services, parent);
    default:
        return ScreenFactories::directorDashboard(services, parent);
    }
}

}  // namespace

QWidget* Screens::tab(AppRole role, int index, AppServices* services, QWidget* parent) {
    return role == AppRole::director ? directorTab(index, services, parent) : playerTab(index, services, parent);
}

QWidget* Screens::pairingPage(AppServices* services) { return ScreenFactories::pairingView(services); }

QWidget* Screens::rewardsShopPage(AppServices* services) {
    // The shop is made without a parent here, since page() adopts it.
    return page(QStringLiteral("Rewards Shop"), ScreenFactories::rewardsShop(services),
                QStringLiteral("rewardsShopPage"));
}

QWidget* Screens::lockScreen(AppServices* services) { return ScreenFactories::lockScreen(services); }

QWidget* Screens::panicDecoy(AppServices* services) { return ScreenFactories::panicDecoy(services); }

QWidget* Screens::page(const QString& title, QWidget* body, const QString& objectName) {
    // Has no parent yet: the caller owns the page until it places it somewhere. The header and the
    // body belong to it and are deleted with it.
    auto* page = new QWidget;
    page->setObjectName(objectName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageHeader(title, page));
    body->setParent(page);
    // The body takes all the height the header leaves.
    layout->addWidget(body, 1);
    return page;
}
