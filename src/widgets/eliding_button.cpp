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

void ElidingButton::setWrapsText(bool wraps) {
    if (_wraps == wraps)
        return;
    _wraps = wraps;
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(wraps ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
    _elide();
}

namespace {

int lineCount(const QString& text) { return static_cast<int>(text.count(QLatin1Char('\n'))) + 1; }

}  // namespace

QSize ElidingButton::sizeHint() const {
    // As the whole text on one line needs.
    QSize hint = QPushButton::sizeHint();
    hint.rwidth() += fontMetrics().horizontalAdvance(_fullText) - fontMetrics().size(0, _shown).width();
    hint.rheight() -= (lineCount(_shown) - 1) * fontMetrics().lineSpacing();
    return hint;
}

QSize ElidingButton::minimumSizeHint() const {
    const QSize hint = sizeHint();
    if (!_wraps)
        return {qMin(kMinimumWidth, hint.width()), hint.height()};
    // Wrapped, as narrow as its longest word.
    int widest = 0;
    for (const QString& word : _fullText.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = qMax(widest, fontMetrics().horizontalAdvance(word));
    return {qMin(hint.width(), widest + hint.width() - fontMetrics().horizontalAdvance(_fullText)), hint.height()};
}

int ElidingButton::heightForWidth(int width) const {
    if (!_wraps)
        return QPushButton::heightForWidth(width);
    return sizeHint().height() + (lineCount(_fitted(_room(width))) - 1) * fontMetrics().lineSpacing();
}

int ElidingButton::_room(int width) const {
    // The padding around the text and its icon: the button less the text it shows now.
    return width - (QPushButton::sizeHint().width() - fontMetrics().size(0, _shown).width());
}

QString ElidingButton::_fitted(int room) const {
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(_fullText) <= room)
        return _fullText;
    if (!_wraps)
        return metrics.elidedText(_fullText, _mode, qMax(0, room));
    QStringList lines;
    for (const QString& word : _fullText.split(QLatin1Char(' '))) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= room)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines.append(word);
    }
    for (QString& line : lines)
        line = metrics.elidedText(line, _mode, qMax(0, room));
    return lines.join(QLatin1Char('\n'));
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
    // Not shown yet: the whole text, until the button has its width.
    const QString shown = !isVisible() ? _fullText : _fitted(_room(width()));
    if (shown == _shown && text() == QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")))
        return;
    const bool linesChanged = lineCount(shown) != lineCount(_shown);
    _shown = shown;
    setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
    if (linesChanged)
        updateGeometry();
}
