/*
 * Puts a short text over the foot of a window as a direct child of it, and takes it away by timer,
 * click or replacement. The static show clears older notices, then builds, polishes, places and
 * raises the new one before starting the timer. Timeout and click both go through dismiss, which
 * fades and ends in _removeNow; a newer notice calls _removeNow directly. The _dismissing flag
 * keeps a second dismiss from starting another fade.
 */
#include "widgets/floating_notice.h"

#include "widgets/screen_cover.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVariantAnimation>

FloatingNotice::FloatingNotice(QWidget* window, const QString& text, int durationMs)
    : QFrame(window), _window(window), _text(text), _durationMs(durationMs) {
    setObjectName(QStringLiteral("floatingNotice"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);

    // The style sheet's padding is the space around the text.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _label = new QLabel(text, this);
    _label->setObjectName(QStringLiteral("floatingNoticeText"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    // A press on the text passes through to the notice, whose mousePressEvent dismisses it.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    layout->addWidget(_label);

    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &FloatingNotice::dismiss);
    window->installEventFilter(this);
}

FloatingNotice* FloatingNotice::show(QWidget* context, const QString& text, int durationMs) {
    // Behind the disguise or the lock screen a notice is dropped.
    if (!context || ScreenCover::hides(context))
        return nullptr;
    QWidget* window = context->window();
    for (FloatingNotice* older : window->findChildren<FloatingNotice*>(QString(), Qt::FindDirectChildrenOnly))
        older->_removeNow();
    auto* notice = new FloatingNotice(window, text, durationMs);
    // The style sheet's font and padding must be applied before _place measures with them.
    notice->ensurePolished();
    notice->_place();
    notice->QWidget::show();
    notice->raise();
    // A negative duration counts as 0 and fires in the next event-loop turn; durationMs() still
    // returns the number passed in.
    notice->_timer.start(qMax(0, durationMs));
    return notice;
}

FloatingNotice* FloatingNotice::current(QWidget* context) {
    if (!context)
        return nullptr;
    for (FloatingNotice* notice :
         context->window()->findChildren<FloatingNotice*>(QString(), Qt::FindDirectChildrenOnly))
        if (!notice->_dismissing && notice->isVisible())
            return notice;
    return nullptr;
}

void FloatingNotice::dismiss() {
    if (_dismissing)
        return;
    _dismissing = true;
    _timer.stop();
    if (fadeMs <= 0) {
        _removeNow();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(fadeMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toReal()); });
    connect(fade, &QVariantAnimation::finished, this, &FloatingNotice::_removeNow);
    _fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Can run more than once, also in the middle of a fade. Stopping an unfinished fade does not emit
// finished, so this is not entered again from there. Hiding takes the notice off the screen now,
// while deleteLater lets the handler or loop that called it finish first.
void FloatingNotice::_removeNow() {
    _dismissing = true;
    _timer.stop();
    if (_fade)
        _fade->stop();
    hide();
    deleteLater();
}

void FloatingNotice::_place() {
    const int available = qMax(1, _window->width() - 2 * sideMargin);
    // As wide as the text on one line, up to the limit; the label's own hint for wrapped
    // text would break a sentence that still fits.
    int natural = 0;
    const QFontMetrics metrics = _label->fontMetrics();
    for (const QString& line : _text.split(QLatin1Char('\n')))
        natural = qMax(natural, metrics.horizontalAdvance(line));
    const QMargins frame = contentsMargins();
    const QMargins labelFrame = _label->contentsMargins();
    natural += frame.left() + frame.right() + labelFrame.left() + labelFrame.right() + 2 * _label->margin() + 2;
    // In a window 1000 wide, a text needing 300 gets 300 and starts at x = 350. In one 400 wide, a
    // text needing 700 gets min(560, 368) = 368, starts at x = 16 and wraps, so the height is
    // asked for only once the width is known.
    const int width = qMin(qMin(maximumWidth, available), natural);
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    setGeometry((_window->width() - width) / 2, _window->height() - bottomMargin - height, width, height);
}

bool FloatingNotice::eventFilter(QObject* watched, QEvent* event) {
    // The notice is in no layout of the window, so it follows a resize only through this filter.
    // The event is passed on for the window to handle.
    if (watched == _window && event->type() == QEvent::Resize)
        _place();
    return QFrame::eventFilter(watched, event);
}

void FloatingNotice::mousePressEvent(QMouseEvent* event) {
    event->accept();
    dismiss();
}
