#pragma once

#include "views/director/director_palette.h"

#include <QLabel>

// A plain-text label written in one of the Director's accents; it follows
// theme changes by itself.
class AccentLabel : public QLabel {
    Q_OBJECT
public:
    AccentLabel(const QString& text, Accent accent, QWidget* parent = nullptr);
    void setAccent(Accent accent);
    Accent accent() const { return _accent; }
    // The font: "font-size: <n>px" and "bold" are understood.
    void setExtraStyle(const QString& declarations);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _restyle();
    Accent _accent;
    QString _extra;
    bool _restyling = false;
};
