#include "widgets/eliding_button.h"

#include <QEvent>
#include <QResizeEvent>
#include <QShowEvent>

namespace {
// Narrower than this, too little of the text would be left to tell what the button does.
constexpr int kMinimumWidth = 120;
}  // namespace

ElidingButton::ElidingButton(QWidget* parent) : QPushButton(parent) {
    // It may be given less than its text needs.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void ElidingButton::setFullText(const QString& text) {
    _fullText = text;
    updateGeometry();
    _elide();
}

void ElidingButton::setElideMode(Qt::TextElideMode mode) {
    _mode = mode;
    _elide();
}

QSize ElidingButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    hint.rwidth() += fontMetrics().horizontalAdvance(_fullText) - fontMetrics().horizontalAdvance(_shown);
    return hint;
}

QSize ElidingButton::minimumSizeHint() const {
    return {qMin(kMinimumWidth, sizeHint().width()), QPushButton::minimumSizeHint().height()};
}

void ElidingButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    _elide();
}

void ElidingButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    _elide();
}

void ElidingButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Another font (a theme's) measures the text anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        _elide();
    }
}

void ElidingButton::_elide() {
    // The room for the text: the button less its icon and the padding around them.
    const int padding = QPushButton::sizeHint().width() - fontMetrics().horizontalAdvance(_shown);
    const int room = width() - padding;
    // Not shown yet: the whole text, until the button has its width.
    const QString shown = !isVisible() || fontMetrics().horizontalAdvance(_fullText) <= room
                              ? _fullText
                              : fontMetrics().elidedText(_fullText, _mode, qMax(0, room));
    if (shown == _shown && text() == QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")))
        return;
    _shown = shown;
    setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
}
