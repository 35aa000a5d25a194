// quenvix-screenshots PROFILE OUT: renders every screen and dialog of both
// roles from a profile (made by quenvix-demo-profile) into PNG files in OUT.
// Run offscreen; nothing is shown on a display and the link stays offline.

#include "app/app_services.h"
#include "core/theme/theme_provider.h"
#include "platform/local_time_zone.h"
#include "platform/sqlite_preferences_store.h"
#include "support/closed_port.h"
#include "support/demo_profile.h"
#include "support/screenshot_index.h"
#include "support/screenshot_shots.h"
#include "views/shell/quenvix_root.h"
#include "widgets/app_style.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTextStream>

#include <QCoro/QCoroTask>

int main(int argc, char* argv[]) {
    pinLocalTimeZoneLookup();
    qputenv("QUENVIX_DEFAULT_RELAY", closedLocalHost().toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", closedLocalHost().toUtf8());
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTextStream err(stderr);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        err << "usage: quenvix-screenshots PROFILE_DIR OUT_DIR\n";
        return 2;
    }
    QString error;
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openProfile(args.at(1), &error);
    if (!store) {
        err << "cannot open the profile: " << error << "\n";
        return 1;
    }
    if (!QDir().mkpath(args.at(2))) {
        err << "cannot create " << args.at(2) << "\n";
        return 1;
    }
    AppServices services(store.get());
    QCoro::waitFor(services.start());
    // What a running installation would know in memory (the Player's last report).
    QCoro::waitFor(DemoProfileWriter::applyLiveState(&services));
    const QDir out(args.at(2));
    ScreenshotRunner runner(&services, out);
    int written = runner.runAll();
    // The same screens again in the narrowest window, in a folder of their own.
    const QString narrowest = QString::number(ScreenshotRunner::narrowest.width());
    if (out.mkpath(narrowest)) {
        ScreenshotRunner narrow(&services, QDir(out.filePath(narrowest)));
        narrow.useNarrowestWindow();
        written += narrow.runAll();
    }
    if (!ScreenshotIndex::write(out))
        err << "could not write " << out.filePath(QStringLiteral("index.html")) << "\n";
    QTextStream(stdout) << written << " screenshots in " << out.absolutePath() << "\n";
    services.stop();
    return written > 0 ? 0 : 1;
}
