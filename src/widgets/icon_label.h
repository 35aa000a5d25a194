#pragma once

#include "core/theme/theme_role.h"
#include "widgets/icons.h"

#include <QColor>
#include <QLabel>
#include <QString>

// A label that shows one of the bundled icons, drawn in its ink each time it
// is painted: in a role of the theme, or in whatever colour `ink` gives then
// (an accent of the theme in force). A change of theme repaints it in the new
// colour, and a move to a screen of another pixel ratio draws it crisp there,
// without any code of the screen's. Nothing is shown while the name is empty.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    // The colour to draw in, asked for at each paint.
    using Ink = Icons::Ink;

    IconLabel(const QString& name, ThemeRole role, int size, QWidget* parent = nullptr);
    IconLabel(const QString& name, Ink ink, int size, QWidget* parent = nullptr);

    void setIcon(const QString& name, ThemeRole role);
    void setIcon(const QString& name, Ink ink);
    void setIconName(const QString& name);
    QString iconName() const { return _name; }
    void setIconSize(int size);
    int iconSize() const { return _size; }
    // The colour the icon is drawn in now.
    QColor inkColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _changed();

    QString _name;
    Ink _ink;
    int _size;
};
