#include "app/app_services.h"
#include "app/profile_opening.h"
#include "link/tls_preparation.h"
#include "platform/background_loader.h"
#include "platform/font_database_warm_up.h"
#include "platform/heap_retention.h"
#include "platform/local_time_zone.h"
#include "platform/profile.h"
#include "platform/quit_signals.h"
#include "platform/shared_thread_pool.h"
#include "platform/sqlite_preferences_store.h"
#include "views/shell/quenvix_root.h"
#include "widgets/accessible_roles.h"
#include "widgets/app_style.h"
#include "widgets/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// With --quit-after-first-frame the application ends once the root has been
// painted, and says when on standard output (the steady clock, in
// nanoseconds): how start-up is timed, and how an installed copy is
// smoke-tested.
class QuitAfterFirstFrame : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-frame %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
            // The CPU time of this (the UI) thread so far: on a
            // busy machine a steadier measure than the clock, and what the other
            // threads do meanwhile (the alarm synthesis, a background load)
            // does not hold the first frame.
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            const long long cpuUs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                                    usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
            std::printf("first-frame-cpu-us %lld\n", cpuUs);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _seen = false;
};

constexpr int kLoaderWaitsForPaintAtMostMs = 1000;

qint64 steadyNanoseconds() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// With --quit-after-ms N the application ends N milliseconds after the root is
// shown, and says on standard output when the quit began ("quit <ns>") and
// when everything was ended ("stopped <ns>", the steady clock): how quitting
// is timed in whatever state the link is in at that moment.
QString valueOf(const QStringList& arguments, const QString& option) {
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return {};
    return arguments.at(at + 1);
}

int quitAfterMs(const QStringList& arguments) {
    bool ok = false;
    const int ms = valueOf(arguments, QStringLiteral("--quit-after-ms")).toInt(&ok);
    return ok && ms >= 0 ? ms : -1;
}

// With --hold-writes-of KEY the queued writes of that preference are committed
// only when the store closes, the last step of quitting, and each one held
// back is said on standard output ("held KEY"): how a test knows a save is
// still pending when it ends the process.
void holdWritesWhenAsked(const QStringList& arguments, SqlitePreferencesStore& store) {
    const QString key = valueOf(arguments, QStringLiteral("--hold-writes-of"));
    if (key.isEmpty())
        return;
    store.holdQueuedWritesUntilClose(key, [said = "held " + key.toUtf8()] {
        std::printf("%s\n", said.constData());
        std::fflush(stdout);
    });
}

// Every service first (the link's init included), then the root, so no screen
// ever sees the placeholder identity the link holds before it has read its own.
QCoro::Task<void> startUp(AppServices& services, SqlitePreferencesStore& store, BackgroundLoader& loader,
                          std::unique_ptr<Quenvix>& root, QObject* firstFrameWatcher, int quitAfter,
                          SqlitePreferencesStore::IntegrityProblem storeProblem) {
    store.beginStartUp();
    co_await services.start();
    root = std::make_unique<Quenvix>(&services);
    if (firstFrameWatcher)
        root->installEventFilter(firstFrameWatcher);
    root->resize(1100, 760);
    root->show();
    // The one wait for the disk that start-up's writes owe comes after the
    // first frame, as do reading the long lists and checking the store's
    // pages, so that none of them holds it up; a window that is not painted
    // (started hidden) lets them come a moment later. Quitting first syncs
    // as well. Whichever comes first does it; each step does nothing a
    // second time.
    const auto afterFirstFrame = [&loader, &store, storeProblem = std::move(storeProblem)] {
        store.endStartUp();
        loader.resume();
        store.checkIntegrityLater(qApp, storeProblem);
    };
    firstpaint::afterWindowPainted(root.get(), &loader, afterFirstFrame);
    QTimer::singleShot(kLoaderWaitsForPaintAtMostMs, &loader, afterFirstFrame);
    if (quitAfter >= 0) {
        QTimer::singleShot(quitAfter, qApp, [] {
            std::printf("quit %lld\n", static_cast<long long>(steadyNanoseconds()));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
}

// Whether there is a screen to show a question on; offscreen there is no one
// to answer it.
bool hasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void tellOnStandardError(const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

// Asks a start-up question in a message box. A signal to end the process
// while it shows ends it as "Quit" would: the main loop is not running yet,
// so quitting it would not end the box.
std::optional<QString> askInMessageBox(QuitOnSignals& quitOnSignals, const ProfileOpening::Question& question) {
    QMessageBox box(question.critical ? QMessageBox::Critical : QMessageBox::Information, QStringLiteral("Quenvix"),
                    question.text);
    box.setObjectName(QStringLiteral("startUpQuestion"));
    QList<QPushButton*> buttons;
    for (const QString& choice : question.choices)
        buttons.append(box.addButton(choice, buttons.isEmpty() && question.choices.size() > 1
                                                 ? QMessageBox::AcceptRole
                                                 : QMessageBox::RejectRole));
    // The safe choice (the last) is what Enter and Esc do.
    box.setDefaultButton(buttons.last());
    box.setEscapeButton(buttons.last());
    bool ended = false;
    const QMetaObject::Connection onSignal =
        QObject::connect(&quitOnSignals, &QuitOnSignals::quitRequested, &box, [&box, &ended] {
            ended = true;
            box.done(QDialog::Rejected);
        });
    box.exec();
    QObject::disconnect(onSignal);
    const auto chosen = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    if (ended || chosen < 0)
        return std::nullopt;
    return question.choices.at(chosen);
}

// The store is closed: the profile is given up and a new run starts on it,
// with the damaged file moved aside first when the user asked for a fresh start.
int startAgain(std::unique_ptr<QLockFile> profileLock, const QString& profileDir, ProfileOpening::LateAnswer answer) {
    profileLock.reset();
    if (answer == ProfileOpening::LateAnswer::startFresh) {
        QString error;
        if (!ProfileOpening::keepStoreAside(profileDir, &error)) {
            tellOnStandardError(QStringLiteral("The profile at %1 cannot be opened: %2").arg(profileDir, error));
            return 1;
        }
    }
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)) ? 0
                                                                                                                  : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any thread allocates: freed large blocks go back to the system.
    limitHeapRetention();
    // Before anything else: a signal to end the process from the very first
    // moment takes the quit path once the event loop runs.
    QuitOnSignals::catchSignals();
    pinLocalTimeZoneLookup();
    QApplication app(argc, argv);
    limitSharedThreadPool();
    FontDatabaseWarmUp fontDatabase;
    // Setting up TLS runs beside the rest of start-up; the link's first
    // connections wait for it without holding the window.
    TlsPreparation tlsSetUp;
    QApplication::setOrganizationName(QStringLiteral("Quenvix"));
    QApplication::setApplicationName(QStringLiteral("Quenvix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quenvix"));
    QApplication::setStyle(new AppStyle);
    AccessibleRoles::install();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // From here a signal to end the process quits as closing the window does.
    QuitOnSignals quitOnSignals;

    const QString profileDir = resolveProfileDir(QApplication::arguments());
    ProfileOpening::Ask ask;
    if (hasDisplay())
        ask = [&quitOnSignals](const ProfileOpening::Question& question) {
            return askInMessageBox(quitOnSignals, question);
        };
    ProfileOpening::Opened opened =
        ProfileOpening(profileDir, ask, tellOnStandardError, SqlitePreferencesStore::IntegrityCheck::later).open();
    if (!opened.store)
        return opened.exitCode;
    std::unique_ptr<QLockFile> profileLock = std::move(opened.lock);
    std::unique_ptr<SqlitePreferencesStore> store = std::move(opened.store);

    holdWritesWhenAsked(QApplication::arguments(), *store);
    const int quitAfter = quitAfterMs(QApplication::arguments());
    int exitCode = 0;
    // The store's pages are checked once the window is up; what that finds
    // is asked about as the open would have, and the session ends.
    std::optional<ProfileOpening::LateAnswer> lateAnswer;
    const SqlitePreferencesStore::IntegrityProblem storeProblem = [&](const QString& problem,
                                                                      SqlitePreferencesStore::OpenFailure failure) {
        if (lateAnswer)
            return;
        lateAnswer = ProfileOpening(profileDir, ask, tellOnStandardError).askAboutLateProblem(problem, failure);
        QCoreApplication::exit(*lateAnswer == ProfileOpening::LateAnswer::quit ? 1 : 0);
    };
    {
        // The long stored lists are read on it while the window is already up.
        BackgroundLoader loader;
        loader.pause();
        AppServices services(store.get());
        services.setBackgroundLoader(&loader);
        std::unique_ptr<Quenvix> root;
        QuitAfterFirstFrame* firstFrame = nullptr;
        if (QApplication::arguments().contains(QStringLiteral("--quit-after-first-frame")))
            firstFrame = new QuitAfterFirstFrame(&app);
        QCoro::Task<void> starting = startUp(services, *store, loader, root, firstFrame, quitAfter, storeProblem);
        // A start-up that never shows the window (a damaged file may keep a
        // service from starting) still has its store checked.
        QTimer::singleShot(kLoaderWaitsForPaintAtMostMs, &app,
                           [&store, &storeProblem] { store->checkIntegrityLater(qApp, storeProblem); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &services, [&] {
            root.reset();
            services.stop();
            store->endStartUp();  // when quitting cut start-up short
        });
        exitCode = app.exec();
    }
    store.reset();  // the last pending saves are written here
    if (quitAfter >= 0) {
        std::printf("stopped %lld\n", static_cast<long long>(steadyNanoseconds()));
        std::fflush(stdout);
    }
    if (lateAnswer && *lateAnswer != ProfileOpening::LateAnswer::quit)
        return startAgain(std::move(profileLock), profileDir, *lateAnswer);
    return exitCode;
}
