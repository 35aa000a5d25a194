/*
 * Makes a new pack manager on each call for the given parent.
 */
#include "views/director/packs/pack_manager_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::packManager(AppServices* services, QWidget* parent) {
    return new PackManagerView(services, parent);
}
