/*
 * Makes a new inventory screen on each call for the given parent.
 */
#include "views/player/inventory/inventory_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::inventory(AppServices* services, QWidget* parent) {
    return new InventoryView(services, parent);
}
