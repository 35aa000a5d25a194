#pragma once

#include "views/director/director_palette.h"

#include <QFrame>

class QVBoxLayout;

// A rounded box on a light tint of an accent with a thin border of it: the
// timer verdicts and the notes. As a callout (the reject dialog's outcomes)
// it is a faint tint with a bar of the accent at its left edge and no
// border, so it reads as an explanation rather than as a choice to click.
class TintedBox : public QFrame {
    Q_OBJECT
public:
    explicit TintedBox(DirectorPalette::Accent accent, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return _body; }
    void setAccent(DirectorPalette::Accent accent);
    DirectorPalette::Accent accent() const { return _accent; }
    // Neutral shading (the notes): the border colour instead of an accent.
    void setNeutral(bool neutral);
    void setCallout(bool callout);
    bool isCallout() const { return _callout; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DirectorPalette::Accent _accent;
    bool _neutral = false;
    bool _callout = false;
    QVBoxLayout* _body;
};
