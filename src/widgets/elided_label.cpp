/*
 * Keeps the full text apart from the text the label shows, and cuts the shown one afresh from it
 * whenever the text, width, font or style changes.
 */
#include "widgets/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // An ignored width lets a layout squeeze the label below its hint, which is what makes cutting
    // necessary.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    _fullText = text;
    _updateElision();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("W…")), QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    // Measured on the full text, as the shown one may already be cut.
    return {fontMetrics().horizontalAdvance(_fullText) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _updateElision();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _updateElision();
}

void ElidedLabel::_updateElision() {
    const QString shown = fontMetrics().elidedText(_fullText, Qt::ElideRight, qMax(0, contentsRect().width()));
    if (shown != text())
        setText(shown);
    setToolTip(shown == _fullText ? QString() : _fullText);
}
