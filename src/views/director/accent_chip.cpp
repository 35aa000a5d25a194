/*
 * Turns an accent into a concrete colour for the base chip, and remembers the accent so the colour
 * can be looked up again when the palette changes.
 */
#include "views/director/accent_chip.h"

#include <QEvent>

AccentChip::AccentChip(const QString& text, Accent accent, const QString& iconName, QWidget* parent)
    : Chip(text, parent), _accent(accent) {
    setIconName(iconName);
    setAccent(DirectorPalette::colour(accent));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void AccentChip::setChipAccent(Accent accent) {
    _accent = accent;
    setAccent(DirectorPalette::colour(accent));
}

void AccentChip::setChipText(const QString& text) {
    if (text == this->text())
        return;
    setText(text);
    // A new text can need another width, so the layout is told to ask again.
    updateGeometry();
}

void AccentChip::changeEvent(QEvent* event) {
    Chip::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        setAccent(DirectorPalette::colour(_accent));
}
