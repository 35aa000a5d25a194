#pragma once

#include <QSize>
#include <QString>

class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

// The small parts the forms and cards of every screen are built from. The
// builders that take more than one text take them as named fields, so a call
// reads as what it sets and two texts cannot trade places unnoticed (every
// field has an initializer, so a call names only what it sets):
//
//     FormKit::lineField({.objectName = "studioTitle", .accessibleName = "Pack Title",
//                         .placeholder = "e.g. Morning Routine"}, parent);
namespace FormKit {

// A plain-text label set above a field: bold, 13 px, wrapped when the form is narrow.
QLabel* fieldLabel(const QString& text, QWidget* parent);

struct LineFieldSpec {
    QString objectName{};
    QString accessibleName{};
    QString placeholder{};
    // The text the field starts with.
    QString text{};
};
QLineEdit* lineField(const LineFieldSpec& spec, QWidget* parent);

struct IconButtonSpec {
    QString objectName{};
    QString accessibleName{};
    // The accessible name is also shown as the button's tool tip.
    bool toolTip = true;
    int iconSize = 22;
    // Empty: the button takes the size its icon and padding ask for.
    QSize fixedSize{};
    // Without a frame of its own: the button's background shows only under the pointer.
    bool autoRaise = true;
};
// A button showing only an icon (set by the caller, mostly in a role of the theme).
QToolButton* iconButton(const IconButtonSpec& spec, QWidget* parent);

}  // namespace FormKit
