#pragma once

#include <QString>

class QDBusConnection;

// The Linux desktop's toast layer: each toast goes to the desktop's
// notification service (org.freedesktop.Notifications on the session bus),
// under the application's name and icon.
//
// Nothing here waits for the bus. A toast first asks the service what it
// can do (whether it reads markup in a body, where a partner's "<" or "&"
// must be escaped), then sends the notification; both calls are
// asynchronous and their answers arrive on the thread that showed the toast.
// Without a bus, or without a service on it, nothing shows and nothing fails.
class FreedesktopToast {
public:
    FreedesktopToast() = delete;

    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kApplicationName = "Quenvix";
    // The icon's name in the icon theme, and the menu entry's, as installed.
    static constexpr const char* kIconName = "quenvix";
    static constexpr const char* kDesktopEntry = "quenvix";
    // A service that stops answering holds each call until the bus gives up
    // on it; past this many toasts waiting so, further ones are dropped.
    static constexpr int kMostToastsInFlight = 16;

    // The body as the service reads it: with markup, the three characters
    // that markup gives a meaning written as entities.
    static QString bodyFor(const QString& body, bool serviceReadsMarkup);

    // One toast on the session bus; never throws, never waits.
    static void show(const QString& title, const QString& body);
    // One toast on the given bus (tests bring their own).
    static void showOn(const QDBusConnection& bus, const QString& title, const QString& body);

    // Toasts sent whose service has not answered yet.
    static int toastsInFlight();
};
