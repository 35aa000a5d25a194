#include "platform/local_time_zone.h"
#include "platform/profile.h"
#include "platform/sqlite_preferences_store.h"
#include "views/placeholder_window.h"

#include <QApplication>
#include <QMessageBox>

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

    PlaceholderWindow window;
    window.setStatusText(QStringLiteral("Profile: %1").arg(profileDir));
    window.show();
    return app.exec();
}
