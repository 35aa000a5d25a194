#pragma once

class QAbstractItemView;

// A list that takes the keyboard focus tells a reader its current entry, not
// only that it is a list: the entry the arrows move on from. A list without
// one makes its first entry current as it takes the focus, so the first Down
// goes to the second entry only after the first was heard.
namespace ListEntryAnnouncer {
// Once per process; does nothing before the application is made.
void install();
// Tells a reader that `view`'s current entry has the focus, as the view does
// itself when its current entry changes: after the entry's name changed in
// place (a painted button of the entry took the keyboard), say.
void announceCurrent(QAbstractItemView* view);
}  // namespace ListEntryAnnouncer
