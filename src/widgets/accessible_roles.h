#pragma once

// How the program's own containers and drop-downs show themselves to assistive
// technology. Qt exposes a QFrame (and so every card and in-window panel built
// on one) with the role of a frame, which the desktop's accessibility bridge
// carries as a window's role: a screen reader then takes the card for an
// inactive window and drops the focus inside it. And Qt's bridge carries only
// what a text or value interface says, so a drop-down that answers its current
// entry through text(Value) alone is read as "combo box" and nothing more.
//
// install() puts in place, once per process:
// - cards and plain frames inside a window: a grouping (a line: a separator);
// - in-window panels (OverlayPanel and what derives from it): a dialog,
//   named by its title and modal;
// - every non-editable QComboBox: its current entry as value and as read-only
//   text, named by its accessible name or its buddy label, not by the entry;
// - a list that takes the focus tells its current entry (ListEntryAnnouncer);
// - floating notices, the store banner and every widget marked as a notice: a
//   notification, named by its text, which readers speak as it shows.
class QWidget;

namespace AccessibleRoles {
void install();
// A line that shows as the outcome of an action (a photo attached, say) is
// told as a notice is. Called before anything asks for the widget's
// accessible interface (setting its accessible name does): Qt keeps the first.
void markAsNotice(QWidget* widget);
}  // namespace AccessibleRoles
