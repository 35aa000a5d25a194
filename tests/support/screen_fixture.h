#pragma once

#include "app/app_services.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/closed_port.h"

#include <QApplication>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

// Every application service on an in-memory store with a hand-set clock, the
// link pointed at an address where nothing listens, ready for a screen to be
// built on. Values put in the store before start() are what the services load.
struct ScreenFixture {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    std::unique_ptr<AppServices> services;

    // `relayHost` is where the link publishes (a TestRelay's host, say); by
    // default an address where nothing listens, so every send fails.
    AppServices* start(const QString& relayHost = closedLocalHost()) {
        qputenv("QUENVIX_DEFAULT_RELAY", relayHost.toUtf8());
        qputenv("QUENVIX_FALLBACK_RELAY", relayHost.toUtf8());
        services = std::make_unique<AppServices>(store.get(), &clock);
        QCoro::waitFor(services->start());
        return services.get();
    }

    // Shows a top-level widget at a logical size and lets it lay itself out.
    static void showAt(QWidget* window, int width, int height) {
        window->resize(width, height);
        window->show();
        QApplication::processEvents();
    }
};
