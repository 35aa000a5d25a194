// quenvix-demo-profile DIR [--heavy] [--history N] [--scale N]: writes a
// demo profile into DIR, for trying the screens (`quenvix --profile DIR`),
// for the screenshots, and (heavy) for measuring start-up and saving at
// scale. `--history N` writes a heavy profile whose statistics history holds
// N entries instead of the usual heavy size; `--scale N` writes a heavy
// profile N times the usual heavy size in history, chat, order packs,
// running orders and schedule rules.
//
// Exit codes: 0 written, 1 the profile could not be opened or written,
// 2 bad arguments.

#include "platform/sqlite_preferences_store.h"
#include "support/demo_profile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

namespace {

constexpr int kWritten = 0;
constexpr int kNotWritten = 1;
constexpr int kBadArguments = 2;

const char kUsage[] = "usage: quenvix-demo-profile DIR [--heavy] [--history N] [--scale N]\n";

// More than this would take hours to write and more memory than a desktop has.
constexpr int kLargestScale = 100;

QCoro::Task<void> writeAndQuit(PreferencesStore* store, DemoProfileOptions options, QString dir) {
    QElapsedTimer elapsed;
    elapsed.start();
    auto writing = DemoProfileWriter::write(store, options);
    const bool written = co_await writing;
    QTextStream out(written ? stdout : stderr);
    if (written)
        out << "Wrote a " << (options.heavy ? "heavy " : "") << "demo profile to " << dir << " in " << elapsed.elapsed()
            << " ms\n";
    else
        out << "quenvix-demo-profile: could not write a demo profile to " << dir
            << " (it must be a new or empty profile folder)\n";
    out.flush();
    QCoreApplication::exit(written ? kWritten : kNotWritten);
}

}  // namespace

int main(int argc, char** argv) {
    // The link must stay offline while the profile is written: nothing listens here.
    qputenv("QUENVIX_DEFAULT_RELAY", DemoProfileWriter::kOfflineRelay.toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", DemoProfileWriter::kOfflineRelay.toUtf8());
    // The photos are painted and encoded without a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QString dir;
    DemoProfileOptions options;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--heavy")) {
            options.heavy = true;
        } else if (argument == QLatin1String("--history")) {
            bool ok = false;
            const int entries = i + 1 < arguments.size() ? arguments.at(i + 1).toInt(&ok) : 0;
            if (!ok || entries < DemoProfileWriter::kHistoryEntries) {
                std::fputs(kUsage, stderr);
                return kBadArguments;
            }
            options.heavy = true;
            options.historyEntries = entries;
            ++i;
        } else if (argument == QLatin1String("--scale")) {
            bool ok = false;
            const int scale = i + 1 < arguments.size() ? arguments.at(i + 1).toInt(&ok) : 0;
            if (!ok || scale < 1 || scale > kLargestScale) {
                std::fputs(kUsage, stderr);
                return kBadArguments;
            }
            options.heavy = true;
            options.scale = scale;
            ++i;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return kWritten;
        } else if (argument.startsWith(QLatin1Char('-')) || !dir.isEmpty()) {
            std::fputs(kUsage, stderr);
            return kBadArguments;
        } else {
            dir = argument;
        }
    }
    if (dir.isEmpty()) {
        std::fputs(kUsage, stderr);
        return kBadArguments;
    }

    QString error;
    const std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir, &error);
    if (!store) {
        QTextStream(stderr) << "quenvix-demo-profile: cannot open the profile in " << dir << ": " << error << '\n';
        return kNotWritten;
    }

    options.now = QDateTime::currentDateTime();
    // Started inside the event loop, so its closing exit() ends the loop.
    QTimer::singleShot(0, &app, [&store, options, dir] { writeAndQuit(store.get(), options, dir); });
    return app.exec();
}
