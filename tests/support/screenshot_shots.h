#pragma once

#include "views/shell/app_role.h"

#include <QDir>
#include <QSize>
#include <QString>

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
    static constexpr QSize wide{1180, 780};
    static constexpr QSize narrow{420, 820};

    ScreenshotRunner(AppServices* services, QDir out);
    ~ScreenshotRunner();

    // Every shot; the number of files written.
    int runAll();

    // A fresh root in the role, at the size, on the home screen.
    HomeScreen* openHome(AppRole role, QSize size = wide);
    // Lets layouts, animations and notices settle.
    void settle(int ms = 260);
    // Saves what the window shows now as OUT/<name>.png.
    bool save(const QString& name);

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

    AppServices* _services;
    QDir _out;
    std::unique_ptr<Quenvix> _root;
    int _written = 0;
};
