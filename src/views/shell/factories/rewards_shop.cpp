/*
 * Makes a new rewards shop on each call for the given parent.
 */
#include "views/player/shop/rewards_shop_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::rewardsShop(AppServices* services, QWidget* parent) {
    return new RewardsShopView(services, parent);
}
