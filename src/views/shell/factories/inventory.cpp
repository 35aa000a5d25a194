#include "views/shell/screen_factories.h"

#include "views/player/inventory/inventory_view.h"

QWidget* ScreenFactories::inventory(AppServices* services, QWidget* parent) {
    return new InventoryView(services, parent);
}
