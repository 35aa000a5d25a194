#pragma once

#include "views/director/director_palette.h"

#include <QPushButton>

// A small outlined or flat button drawn in one of the Director's accents
// (amber while a directive is unconfirmed, red for a recall). It paints
// itself, so a list of many cards needs no style sheet per button.
class AccentButton : public QPushButton {
    Q_OBJECT
public:
    AccentButton(const QString& text, DirectorPalette::Accent accent, bool outlined, QWidget* parent = nullptr);
    void setAccent(DirectorPalette::Accent accent);
    DirectorPalette::Accent accent() const { return _accent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DirectorPalette::Accent _accent;
    bool _outlined;
};
