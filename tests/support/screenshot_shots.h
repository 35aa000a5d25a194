#pragma once

#include "views/shell/app_role.h"

#include <QDir>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppServices;
class HomeScreen;
class Quenvix;

// Drives the real root through the screens and dialogs and saves each as a
// PNG. Each group of shots (the shell, later each workspace) is one function
// in the list runAll() walks; a shot opens what it shows itself.
class ScreenshotRunner {
public:
    static constexpr QSize standardWide{1180, 780};
    static constexpr QSize standardNarrow{420, 820};
    // The narrowest window every screen must work in.
    static constexpr QSize narrowest{360, 780};

    // What a shot does with the window it shows, in place of writing a PNG:
    // a test looks at the widgets instead.
    using Inspector = std::function<void(QWidget* window, const QString& name)>;

    ScreenshotRunner(AppServices* services, QDir out);
    ~ScreenshotRunner();

    // Every shot in the narrowest window (the wide and the narrow form alike).
    void useNarrowestWindow() { wide = narrow = narrowest; }
    // Hands every shot to `inspector` and writes no file; settles briefly.
    void setInspector(Inspector inspector) { _inspector = std::move(inspector); }

    // Every shot; the number of files written (or shots inspected). A shot
    // that looks exactly like one already taken is left out.
    int runAll();
    // The names of the shots taken, in order.
    QStringList names() const { return _names; }

    // A fresh root in the role, at the size, on the home screen.
    HomeScreen* openHome(AppRole role, QSize size);
    HomeScreen* openHome(AppRole role) { return openHome(role, wide); }
    // Lets layouts, animations and notices settle.
    void settle(int ms = 260);
    // Saves what the window shows now as OUT/<name>.png.
    bool save(const QString& name);
    // Saves what `window` (a window of its own, not the root) shows now.
    bool capture(QWidget* window, const QString& name);

    AppServices* services() const { return _services; }
    Quenvix* root() const { return _root.get(); }

private:
    // One group per workspace, each in its own screenshot_shots_<group>.cpp.
    void _shellShots();
    void _securityShots();
    void _playerShots();
    void _playerPeripheryShots();
    void _directorShots();
    void _messengerShots();
    void _orderPackShots();
    void _packSharingShots();
    void _rewardPackShots();
    void _scheduleShots();
    void _questShots();

    QSize wide = standardWide;
    QSize narrow = standardNarrow;
    AppServices* _services;
    QDir _out;
    Inspector _inspector;
    QStringList _names;
    QSet<size_t> _taken;
    std::unique_ptr<Quenvix> _root;
    int _written = 0;
};
