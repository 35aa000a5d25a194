#include "widgets/theme_colors.h"

#include <QApplication>

namespace {

AppThemeConfig& currentConfig() {
    static AppThemeConfig config = AppThemes::getByPreset(AppThemePreset::obsidianCyberpunk);
    return config;
}

}  // namespace

namespace ThemeColors {

const AppThemeConfig& current() { return currentConfig(); }

void apply(const ThemeData& theme) {
    // Widgets repaint from current() when the palette change reaches them,
    // so the colours are in place before the palette is set.
    currentConfig() = theme.config;
    if (!qApp)
        return;
    QApplication::setPalette(theme.palette);
    // Setting the same sheet again would re-polish every widget for nothing.
    if (qApp->styleSheet() != theme.styleSheet)
        qApp->setStyleSheet(theme.styleSheet);
}

}  // namespace ThemeColors
