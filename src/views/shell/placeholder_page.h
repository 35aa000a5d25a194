#pragma once

#include <QWidget>

// Stands in for a screen that a later workspace fills: the screen's name and
// a line saying it is on its way, in the theme's look.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& name, QWidget* parent = nullptr);
    QString name() const { return _name; }

private:
    QString _name;
};
