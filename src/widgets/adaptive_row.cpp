/*
 * Lays its widgets out in one QBoxLayout and flips that layout's direction between a row and a
 * stack. Adding a widget, a resize and a layout request each lead to _fit(), which compares the
 * width at hand with sideBySideWidth() and touches the layout only when the direction has to
 * change. The needed width is worked out from the widgets' own hints, not from the current
 * direction, so stacking cannot change the answer and make the row flip back and forth.
 */
#include "widgets/adaptive_row.h"

#include <QResizeEvent>

AdaptiveRow::AdaptiveRow(QWidget* parent, int spacing)
    : QWidget(parent), _layout(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(spacing);
}

void AdaptiveRow::addWidget(QWidget* widget, int stretch, Qt::Alignment stackedAlignment) {
    _layout->addWidget(widget, stretch, Qt::AlignVCenter);
    if (stackedAlignment)
        _stackedAlignments.insert(widget, stackedAlignment);
    _fit(width());
}

void AdaptiveRow::addStretch(int stretch) { _layout->addStretch(stretch); }

// Hidden widgets and stretches count for nothing, and spacing only falls between shown widgets:
// 100, 80 and 60 wide with spacing 10 need 240 + 2 * 10 = 260.
int AdaptiveRow::sideBySideWidth() const {
    int needed = 0;
    int shown = 0;
    for (int index = 0; index < _layout->count(); ++index) {
        QWidget* widget = _layout->itemAt(index)->widget();
        if (!widget || widget->isHidden())
            continue;
        needed += widget->sizeHint().expandedTo(widget->minimumSize()).width();
        ++shown;
    }
    const QMargins margins = _layout->contentsMargins();
    return needed + std::max(0, shown - 1) * _layout->spacing() + margins.left() + margins.right();
}

QSize AdaptiveRow::minimumSizeHint() const {
    // Stacked, the row is as narrow as its narrowest-possible widest widget.
    int width = 0;
    for (int index = 0; index < _layout->count(); ++index)
        if (QWidget* widget = _layout->itemAt(index)->widget(); widget && !widget->isHidden())
            width = std::max(width, widget->minimumSizeHint().expandedTo(widget->minimumSize()).width());
    const QMargins margins = _layout->contentsMargins();
    // Asking for the side-by-side width here would keep a parent layout from ever making the row
    // narrow enough to stack.
    return {width + margins.left() + margins.right(), QWidget::minimumSizeHint().height()};
}

void AdaptiveRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fit(event->size().width());
}

bool AdaptiveRow::event(QEvent* event) {
    // A widget's new text (or one shown or hidden) asks the row's layout anew.
    if (event->type() == QEvent::LayoutRequest)
        _fit(width());
    return QWidget::event(event);
}

void AdaptiveRow::_fit(int width) {
    // An exact fit stays side by side: with 260 needed, 260 is a row and 259 a stack. A width of 0
    // counts as a row.
    const QBoxLayout::Direction direction =
        width > 0 && width < sideBySideWidth() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // setAlignment() below invalidates the layout, which posts another LayoutRequest to event();
    // this return ends that round.
    if (_layout->direction() == direction)
        return;
    _layout->setDirection(direction);
    const bool stacked = direction == QBoxLayout::TopToBottom;
    for (int index = 0; index < _layout->count(); ++index)
        if (QWidget* widget = _layout->itemAt(index)->widget())
            _layout->setAlignment(widget, stacked ? _stackedAlignments.value(widget) : Qt::AlignVCenter);
}
