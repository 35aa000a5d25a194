#pragma once

#include "core/theme/app_theme.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/theme_colors.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

// Windows for the overlay tests, shown offscreen under the application's real theme
// (its style sheet gives the panels their frames and the buttons their sizes).
namespace OverlayFixture {

inline void applyTheme() {
    ThemeColors::apply(AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk).toThemeData());
}

inline void show(QWidget* window, int width, int height) {
    window->resize(width, height);
    window->show();
    QApplication::processEvents();
}

inline std::unique_ptr<QWidget> window(int width, int height) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("testWindow"));
    show(window.get(), width, height);
    return window;
}

// Shows the window as the one with the keyboard focus, for the tests that follow the focus.
inline void activate(QWidget* window, int width, int height) {
    show(window, width, height);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}

// A press (and release) on the barrier at a point of the window outside every panel.
inline void pressOutside(QWidget* window, QPoint point = QPoint(3, 3)) {
    OverlayDialogHost* host = OverlayDialogHost::of(window);
    QWidget* target = host->childAt(point);
    if (!target)
        target = host;
    const QPoint local = target->mapFrom(host, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, local);
}

}  // namespace OverlayFixture
