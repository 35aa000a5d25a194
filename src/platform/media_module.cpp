/*
 * Finds the media module on first need and passes calls on to its entry points. createPlayer and
 * hasCamera both go through load(), which searches the directories in order and keeps the first
 * module that fits. The outcome, good or bad, stays in one shared record, so a failed search is
 * not repeated until the program restarts.
 */
#include "platform/media_module.h"

#include "platform/media_module_interface.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>

namespace mediamodule {
namespace {

Q_LOGGING_CATEGORY(mediaLog, "quenvix.media")

const QString kModuleName = QStringLiteral("quenvix_media");

struct Module {
    bool tried = false;
    CreatePlayerFunction createPlayer = nullptr;
    HasCameraFunction hasCamera = nullptr;
};

Module& module() {
    static Module loaded;
    return loaded;
}

bool resolveFrom(QLibrary& library, Module& into) {
    // The version is checked before the other entry points are resolved, because the casts below
    // rely on signatures that only a matching version promises.
    const auto version = reinterpret_cast<InterfaceVersionFunction>(library.resolve("quenvix_media_interface_version"));
    if (!version || version() != kInterfaceVersion) {
        qCWarning(mediaLog) << "ignoring" << library.fileName() << ": another interface version";
        return false;
    }
    into.createPlayer = reinterpret_cast<CreatePlayerFunction>(library.resolve("quenvix_media_create_player"));
    into.hasCamera = reinterpret_cast<HasCameraFunction>(library.resolve("quenvix_media_has_camera"));
    return into.createPlayer && into.hasCamera;
}

}  // namespace

QStringList searchDirectories() {
    const QString here = QCoreApplication::applicationDirPath();
    QStringList directories{here, QDir(here).filePath(QStringLiteral("../lib/quenvix"))};
#ifdef Q_OS_WIN
    // A Visual Studio build keeps each configuration's programs a folder deeper.
    directories.append(QDir(here).filePath(QStringLiteral("../../lib/quenvix")));
#endif
    return directories;
}

bool load() {
    Module& m = module();
    if (m.tried)
        return m.createPlayer != nullptr;
    // Set before the search, so that a failure is remembered too.
    m.tried = true;
    for (const QString& directory : searchDirectories()) {
        // Never unloaded: the players it made live until the application ends.
        auto* library = new QLibrary(QDir(directory).filePath(kModuleName));
        if (library->load() && resolveFrom(*library, m))
            return true;
        // Drops any pointer a rejected module left behind; otherwise later calls would take a
        // non-null createPlayer for success.
        m = Module{.tried = true};
        delete library;
    }
    qCWarning(mediaLog) << "no media module in" << searchDirectories() << ": sounds stay silent";
    return false;
}

Player createPlayer(QObject* parent) {
    if (!load())
        return {};
    Player player;
    player.object = module().createPlayer(parent, &player.output);
    return player.output ? player : Player{};
}

// The order matters: the pointer may be null unless load() succeeded.
bool hasCamera() { return load() && module().hasCamera(); }

}  // namespace mediamodule
