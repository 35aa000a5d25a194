#pragma once

#include <QString>

#include <memory>

class DirectiveSyncTaskHandler;
class PreferencesStore;

// What the background link task needs from the platform's foreground-service
// host: a place to register its handler (the host then calls onStart once,
// onRepeatEvent at its own interval and onDestroy at the end), the store the
// application writes, and the persistent notification beside the service.
//
// The desktop build has no such host and nothing starts the task there; a
// platform that runs one implements this, and the tests simulate it.
class BackgroundTaskHost {
public:
    virtual ~BackgroundTaskHost() = default;

    // The preferences store shared with the application; every read goes to
    // what is stored now. Null when it cannot be opened.
    virtual PreferencesStore* preferencesStore() = 0;

    // Takes over the task handler.
    virtual void setTaskHandler(std::unique_ptr<DirectiveSyncTaskHandler> handler) = 0;

    // Sets the title and text of the persistent notification. False when the
    // host refuses, as it does while its service is not running.
    virtual bool updateNotification(const QString& title, const QString& text) = 0;
};
