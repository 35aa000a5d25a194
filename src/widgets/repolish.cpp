/*
 * Drops and retakes a widget's style rules, and compares sheet text so that an unchanged sheet is
 * left alone.
 */
#include "widgets/repolish.h"

#include <QStyle>
#include <QWidget>

void repolish(QWidget* widget) {
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->updateGeometry();
    widget->update();
}

void setStyleSheetIfChanged(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
