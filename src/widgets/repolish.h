#pragma once

class QWidget;

// Styles a widget again after a property its style-sheet rules select on
// changed (a variant, a role, a mode): the style takes the rules anew, and
// the layouts hear of the size a new padding or font gives it.
void repolish(QWidget* widget);
