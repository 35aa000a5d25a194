#include "platform/local_time_zone.h"
#include "platform/profile.h"
#include "platform/sqlite_preferences_store.h"
#include "app/app_services.h"
#include "domain/schedule_service.h"
#include "link/sync_service.h"
#include "views/placeholder_window.h"

#include <QApplication>
#include <QMessageBox>

#include <QCoro/QCoroTask>

namespace {

// Services first (the link's init included), then the window, so no screen
// ever sees the placeholder identity the link holds before it has read its own.
QCoro::Task<void> startUp(AppServices& services, PlaceholderWindow& window) {
    window.setStatusText(QStringLiteral("Starting..."));
    co_await services.start();
    window.attach(&services);
}

}  // namespace

int main(int argc, char* argv[]) {
    pinLocalTimeZoneLookup();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quenvix"));
    QApplication::setApplicationName(QStringLiteral("Quenvix"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    const QString profileDir = resolveProfileDir(QApplication::arguments());
    QString error;
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openProfile(profileDir, &error);
    if (!store) {
        QMessageBox::critical(nullptr, QStringLiteral("Quenvix"),
                              QStringLiteral("The profile at %1 cannot be opened: %2").arg(profileDir, error));
        return 1;
    }

    AppServices services(store.get());
    PlaceholderWindow window;
    window.show();
    QCoro::Task<void> starting = startUp(services, window);

    // Coming back to the foreground: catch up on the link and run due rules.
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &services, [&services](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive || !services.schedule())
            return;
        services.sync()->onAppResumed();
        services.schedule()->checkDueRules();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &services, &AppServices::stop);

    return app.exec();
}
