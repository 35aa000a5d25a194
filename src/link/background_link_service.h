#pragma once

#include "platform/store_keys.h"

#include <QString>

class PreferencesStore;

// The application's switch for the background link task. The desktop build
// runs no background service: start and stop requests do nothing and report
// false, so nothing fills the pending background queues and the application
// never claims that a link runs while its window is closed. The battery-saver
// flag therefore starts on.
//
// Static operations over one installed store (the application's), like the
// other static services.
class BackgroundLinkService {
public:
    BackgroundLinkService() = delete;

    static constexpr const char* kBatterySaverKey = storekeys::batterySaver.name;
    // What this build does with a start request.
    static constexpr bool kRunsBackgroundService = false;
    static constexpr bool kDefaultBatterySaver = true;

    // The store setBatterySaver writes to (not owned); null writes nothing.
    static void setStore(PreferencesStore* store);

    // The value last passed to setBatterySaver in this run (not read from the store).
    static bool batterySaver();
    // Keeps the flag, stores it under battery_saver_mode, then asks for the
    // task to stop (enabled) or start (disabled); neither request does
    // anything here. Never throws.
    static void setBatterySaver(bool enabled);

    // Always false: the task never runs on the desktop.
    static bool startService();
    static bool stopService();
    static bool isServiceRunning();

    // Back to the start-up state (tests).
    static void reset();
};
