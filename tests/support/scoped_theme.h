#pragma once

#include "core/theme/app_theme.h"
#include "widgets/theme_colors.h"

#include <QApplication>
#include <QPalette>
#include <QString>

// Puts the application in a theme's palette and style sheet, as the window
// shows it, and gives back the ones it found when it goes: the other cases of
// a test run unstyled.
class ScopedTheme {
public:
    ScopedTheme() : _sheet(qApp->styleSheet()), _palette(QApplication::palette()), _config(ThemeColors::current()) {}
    explicit ScopedTheme(AppThemePreset preset) : ScopedTheme() { apply(preset); }
    ~ScopedTheme() { ThemeColors::apply(ThemeData{.config = _config, .palette = _palette, .styleSheet = _sheet}); }
    ScopedTheme(const ScopedTheme&) = delete;
    ScopedTheme& operator=(const ScopedTheme&) = delete;

    static void apply(AppThemePreset preset) { ThemeColors::apply(AppThemes::getByPreset(preset).toThemeData()); }

private:
    QString _sheet;
    QPalette _palette;
    AppThemeConfig _config;
};
