#pragma once

#include "core/theme/app_theme.h"

// The theme the application shows right now. Widgets that paint themselves
// read their colours here (and repaint on QEvent::PaletteChange, which every
// theme change sends); everything else is styled by the application style sheet.
namespace ThemeColors {
// The applied theme's colours; the obsidianCyberpunk preset before any theme was applied.
const AppThemeConfig& current();
// Sets the application palette and style sheet and makes `theme` the current one.
// Every open widget is restyled at once.
void apply(const ThemeData& theme);
}  // namespace ThemeColors
