#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QWidget;

// Looks at a shown window the way a user at its edge would: which controls
// cannot be seen whole, and which an assistive technology cannot name.
namespace LayoutAudit {

// The visible controls (buttons, fields, drop-downs, sliders, anything that
// takes focus) whose geometry reaches past `window` or past one of their
// parents. Sideways nothing may be cut; up and down a scrolled viewport may
// hide part of its content, since scrolling brings it into view. Each entry
// names the control, its text and where it lies.
QStringList controlsOutside(QWidget* window);

// The visible controls of `window` that have no accessible name, each
// described as in controlsOutside().
QStringList controlsWithoutName(QWidget* window);

// The visible, enabled controls of `window` that Tab never reaches (they
// take no keyboard focus), apart from chips that only show a fact and parts
// of a larger control that pass their clicks on to it.
QStringList controlsBeyondTab(QWidget* window);

// The texts of `window` shown cut short: a label, button or chip showing its
// text with an ellipsis, a plain one-line label narrower than its text, and a
// navigation label that does not fit its tab. Each entry names the widget,
// its whole text and its width.
QStringList textsCut(QWidget* window);

// The separators ("•") of `window` with nothing beside them on one side of
// their line: they stand at a line's start or end, or alone on a line.
QStringList separatorsAlone(QWidget* window);

// Whether `button` is one of an exclusive group (radio buttons, segments) whose
// Tab stop another member holds: the group is one stop, the arrows move in it.
bool groupHasTabStop(const QAbstractButton* button);

// How a control is named in a report: class, objectName, text.
QString describe(const QWidget* control);

}  // namespace LayoutAudit
