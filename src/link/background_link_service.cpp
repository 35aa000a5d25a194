/*
 * Keeps one process-wide battery-saver flag and store pointer, passes a changed flag on to the
 * store when one is installed, and answers requests to start or stop the link task with fixed
 * values.
 */
#include "link/background_link_service.h"

#include "platform/preferences_store.h"

namespace {
struct State {
    PreferencesStore* store = nullptr;
    bool batterySaver = BackgroundLinkService::kDefaultBatterySaver;
};

State& state() {
    static State s;
    return s;
}
}  // namespace

void BackgroundLinkService::setStore(PreferencesStore* store) { state().store = store; }

bool BackgroundLinkService::batterySaver() { return state().batterySaver; }

void BackgroundLinkService::setBatterySaver(bool enabled) {
    // Set before the write, so batterySaver() already reports the new value if the store throws.
    state().batterySaver = enabled;
    try {
        if (state().store)
            state().store->setBool(QString::fromLatin1(kBatterySaverKey), enabled);
    } catch (...) {
        // The flag in memory is what the settings screen reads; a lost write costs nothing else.
    }
    if (enabled)
        stopService();
    else
        startService();
}

bool BackgroundLinkService::startService() { return kRunsBackgroundService; }

bool BackgroundLinkService::stopService() { return false; }

bool BackgroundLinkService::isServiceRunning() { return false; }

void BackgroundLinkService::reset() { state() = State{}; }
