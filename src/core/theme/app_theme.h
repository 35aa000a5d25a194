#pragma once

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

#include <optional>

// The five built-in colour presets, in the order the settings screen lists them.
enum class AppThemePreset { obsidianCyberpunk, minimalistNoir, velvetCrimson, slateTerminal, discreetLight };

QString appThemePresetName(AppThemePreset preset);
// The preset with that value name, or none for a name outside the enumeration.
std::optional<AppThemePreset> appThemePresetFromName(const QString& name);

struct ThemeData;

// One colour preset; a plain value. Every colour is opaque.
struct AppThemeConfig {
    AppThemePreset preset = AppThemePreset::obsidianCyberpunk;
    QString name;
    QColor primary;
    QColor secondary;
    QColor background;
    QColor surface;
    QColor border;
    QColor textPrimary;
    QColor textSecondary;
    QColor success;
    QColor warning;
    QColor danger;
    bool isDark = true;

    // Text and icons drawn on the primary colour: black on the dark presets, white on the light one,
    // unless that one does not read on it (the other then does).
    QColor onPrimary() const;
    // Text and icons drawn on the danger colour: white, unless it does not read there.
    QColor onDanger() const;
    // `colour` as the colour of text on this theme's page and cards, on its own
    // tint too (a chip, a tinted line): the nearest shade of it that reads there.
    QColor readable(const QColor& colour) const;
    // The outline of a field: the border tone, in the shade that is seen at
    // 3:1 next to the page and a card.
    QColor fieldOutline() const;
    AppThemeConfig withPrimary(const QColor& colour) const;
    // The palette and the application style sheet for this preset.
    ThemeData toThemeData() const;
};

// What the window shows for a theme: the palette, one generated style sheet
// for the whole application, and the colours it was made from (for widgets
// that paint themselves).
struct ThemeData {
    AppThemeConfig config;
    QPalette palette;
    QString styleSheet;
};

namespace AppThemes {
const QList<AppThemeConfig>& all();
// The record of that preset, or the obsidianCyberpunk record.
AppThemeConfig getByPreset(AppThemePreset preset);
}  // namespace AppThemes
