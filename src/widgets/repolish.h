#pragma once

class QString;
class QWidget;

// Styles a widget again after a property its style-sheet rules select on
// changed (a variant, a role, a mode): the style takes the rules anew, and
// the layouts hear of the size a new padding or font gives it.
void repolish(QWidget* widget);

// Gives a widget its own style sheet unless it has that one already: a sheet
// set again, even the same, is parsed and styles the widget and all beneath
// it anew, and the views that restyle on every change would pay that each time.
void setStyleSheetIfChanged(QWidget* widget, const QString& sheet);
