#pragma once

#include <QPointer>
#include <QWidget>

class AppServices;
class QStackedLayout;

// The window's root: shows the calculator decoy while the panic disguise is
// up, the home screen when no PIN is enabled or it was entered, and the lock
// screen otherwise. Applies the theme to the whole application and catches
// up the link and the schedule when the application returns to the front.
class Quenvix : public QWidget {
    Q_OBJECT
public:
    enum class Screen { decoy, lock, home };
    static constexpr int themeChangeMs = 200;

    explicit Quenvix(AppServices* services, QWidget* parent = nullptr);
    ~Quenvix() override;

    static Screen chooseScreen(bool panicMode, bool pinEnabled, bool unlocked);
    Screen shownScreen() const { return _shown; }
    QWidget* shownWidget() const { return _current; }

private:
    void _rebuild();
    void _applyTheme(bool animated);
    void _onApplicationStateChanged(Qt::ApplicationState state);
    static void _setCoverShown(Screen shown);

    AppServices* _services;
    QStackedLayout* _stack = nullptr;
    QWidget* _bannerHolder = nullptr;
    QPointer<QWidget> _current;
    Screen _shown = Screen::home;
    bool _hasShown = false;
    bool _activationAfterPaint = false;
};
