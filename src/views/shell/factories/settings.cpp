#include "app/app_services.h"
#include "core/sound/sound_service.h"
#include "views/shell/screen_factories.h"
#include "views/shell/settings/settings_view.h"

QWidget* ScreenFactories::settings(AppServices* services, QWidget* parent) {
    // The sound settings live in static state over the application's store;
    // a page over another store (a new profile, a test) loads them afresh.
    if (SoundService::store() != services->store()) {
        SoundService::reset();
        SoundService::init(services->store());
    }
    return new SettingsView(services, parent);
}
