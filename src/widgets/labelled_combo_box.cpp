/*
 * Separates looking through a combo box's entries from choosing one. When choices need confirming,
 * keys and the wheel on the closed box run inside _browse(), which mutes activated() and remembers
 * the entry chosen before. Enter or a pick from the open list then emits choiceConfirmed(), while
 * losing the focus restores the remembered entry.
 */
#include "widgets/labelled_combo_box.h"

#include "widgets/accessible_roles.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>

LabelledComboBox::LabelledComboBox(QLabel* label, QWidget* parent) : QComboBox(parent) {
    AccessibleRoles::install();
    setFocusPolicy(Qt::StrongFocus);
    if (label) {
        label->setBuddy(this);
        setAccessibleName(label->text());
    }
    connect(this, &QComboBox::activated, this, &LabelledComboBox::_activated);
}

void LabelledComboBox::_activated(int index) {
    // QComboBox emits activated() for key and wheel steps as well; those are not a choice yet.
    if (_browsing)
        return;
    _chosenBeforeBrowsing = -1;
    emit choiceConfirmed(index);
}

template <typename Step>
void LabelledComboBox::_browse(Step step) {
    const int before = currentIndex();
    _browsing = true;
    step();
    _browsing = false;
    // Only the first step away is remembered: going from chosen entry 2 to 3 and then 4 keeps 2 as
    // the one to return to.
    if (currentIndex() != before && _chosenBeforeBrowsing < 0)
        _chosenBeforeBrowsing = before;
}

void LabelledComboBox::keyPressEvent(QKeyEvent* event) {
    if (!_confirmsChoice || view()->isVisible()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && _chosenBeforeBrowsing >= 0) {
        _chosenBeforeBrowsing = -1;
        event->accept();
        emit choiceConfirmed(currentIndex());
        return;
    }
    _browse([&] { QComboBox::keyPressEvent(event); });
}

void LabelledComboBox::wheelEvent(QWheelEvent* event) {
    if (!_confirmsChoice || view()->isVisible()) {
        QComboBox::wheelEvent(event);
        return;
    }
    _browse([&] { QComboBox::wheelEvent(event); });
}

void LabelledComboBox::showChosen(int index) {
    // While the user browses, only the entry to return to is replaced, so the one on show does not
    // jump.
    if (_chosenBeforeBrowsing >= 0)
        _chosenBeforeBrowsing = index;
    else if (index != currentIndex())
        setCurrentIndex(index);
}

void LabelledComboBox::focusOutEvent(QFocusEvent* event) {
    // The list taking the focus is part of choosing; anything else leaves the entry unchosen.
    if (_chosenBeforeBrowsing >= 0 && !view()->isVisible() && _chosenBeforeBrowsing < count()) {
        const int chosen = _chosenBeforeBrowsing;
        // Cleared before the index changes, so that code run by the change finds no browsing
        // pending.
        _chosenBeforeBrowsing = -1;
        setCurrentIndex(chosen);
    }
    QComboBox::focusOutEvent(event);
}
