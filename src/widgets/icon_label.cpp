/*
 * Draws a named icon in a square of `_size` logical pixels, asking the ink for its colour at each
 * paint and keeping no pixmap here. The setters store their value and ask for a repaint; a changed
 * name or size also renews the layout's hint through _changed(). paintEvent() then fetches the
 * pixmap from Icons and places it by the label's alignment.
 */
#include "widgets/icon_label.h"

#include "widgets/icons.h"

#include <QPainter>
#include <QStyle>

IconLabel::IconLabel(const QString& name, ThemeRole role, int size, QWidget* parent)
    : IconLabel(name, Icons::roleInk(role), size, parent) {}

IconLabel::IconLabel(const QString& name, Ink ink, int size, QWidget* parent)
    : QLabel(parent), _name(name), _ink(std::move(ink)), _size(size) {
    setAlignment(Qt::AlignCenter);
}

void IconLabel::setIcon(const QString& name, ThemeRole role) { setIcon(name, Icons::roleInk(role)); }

void IconLabel::setIcon(const QString& name, Ink ink) {
    _ink = std::move(ink);
    setIconName(name);
    // Two inks cannot be compared, and setIconName() returns early for an unchanged name, so
    // without this a new ink alone would stay unpainted.
    update();
}

void IconLabel::setIconName(const QString& name) {
    if (name == _name)
        return;
    _name = name;
    _changed();
}

void IconLabel::setIconSize(int size) {
    if (size == _size)
        return;
    _size = size;
    _changed();
}

QColor IconLabel::inkColour() const { return _ink ? _ink() : QColor(); }

QSize IconLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // A 24 pixel icon with margins of 4 all round asks for 32 by 32.
    return QSize(_size + margins.left() + margins.right(), _size + margins.top() + margins.bottom());
}

QSize IconLabel::minimumSizeHint() const { return sizeHint(); }

void IconLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);  // the frame and any style the label has
    if (_name.isEmpty() || _size <= 0)
        return;
    const QPixmap pixmap = Icons::pixmap(_name, inkColour(), _size, devicePixelRatioF());
    if (pixmap.isNull())
        return;
    const QRect target = QStyle::alignedRect(layoutDirection(), QStyle::visualAlignment(layoutDirection(), alignment()),
                                             QSize(_size, _size), contentsRect());
    QPainter painter(this);
    painter.drawPixmap(target, pixmap);
}

void IconLabel::_changed() {
    updateGeometry();
    update();
}
