/*
 * Takes a PIN from the on-screen keypad or the keyboard and has SecurityService check it. Digits
 * pass through _onDigit() into _enteredPin; once that is full, _verify() awaits the answer while
 * further digits gather in _typedDuringCheck. A wrong PIN leads to _triggerError(), which shakes
 * the dots and starts the timer that clears the entry; an accepted one gets only a haptic pulse
 * here. _refresh() redraws badge, message, dots and keys from the current state, so it must follow
 * a change to _enteredPin or _hasError. _refreshWait() does the same and also runs the countdown
 * timer.
 */
#include "views/shell/lock_screen.h"

#include "core/security/security_service.h"
#include "core/sound/sound_service.h"
#include "widgets/icons.h"
#include "widgets/repolish.h"
#include "widgets/theme_colors.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

// The row of dots: one per entered digit, at least four. Each dot eases
// between empty and filled over 120 ms; the whole row moves by the shake.
class PinDots final : public QWidget {
public:
    explicit PinDots(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("lockDots"));
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _fade = new QVariantAnimation(this);
        _fade->setDuration(120);
        _fade->setStartValue(0.0);
        _fade->setEndValue(1.0);
        // Each dot moves in a straight line from its level at the last setState() to its target:
        // going from 0 to 1, it stands at 0.5 halfway through.
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const qreal t = v.toReal();
            for (int i = 0; i < _fill.size(); ++i)
                _fill[i] = _from.value(i) + (_target.value(i) - _from.value(i)) * t;
            update();
        });
    }

    // Starts a new fade from whatever is on screen, so quick typing does not make dots jump. Two
    // digits give four dots with targets 1, 1, 0, 0; six digits give six dots, all with target 1.
    void setState(int entered, bool error) {
        const int count = std::max(4, entered);
        _error = error;
        _from = _fill;
        // Resizing keeps the levels of the dots that remain and adds new ones at 0. It also keeps
        // _from, _target and _fill the same length, which the painting and the fade rely on.
        _from.resize(count);
        _target = QList<qreal>(count, 0.0);
        for (int i = 0; i < entered; ++i)
            _target[i] = 1.0;
        _fill = _from;
        // These dynamic properties make the counts readable through QObject, without access to
        // this class.
        setProperty("dotCount", count);
        setProperty("filledDots", entered);
        _fade->stop();
        _fade->start();
        update();
    }
    void setOffset(qreal offset) {
        _offset = offset;
        update();
    }
    int dotCount() const { return int(_target.size()); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeConfig& theme = ThemeColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int count = int(_fill.size());
        const qreal diameter = 16;
        const qreal gap = 20;
        // Four dots take 4 * 16 + 3 * 20 = 124 pixels; in a width of 328 the row starts at 102,
        // plus the shake offset.
        const qreal total = count * diameter + (count - 1) * gap;
        qreal x = (width() - total) / 2 + _offset;
        const qreal y = height() / 2.0;
        const QColor on = _error ? theme.danger : theme.primary;
        QColor outline = theme.textPrimary;
        outline.setAlphaF(0.35);
        for (int i = 0; i < count; ++i) {
            const QPointF centre(x + diameter / 2, y);
            const qreal fill = _fill[i];
            // Filled disc and empty ring cross-fade: in mid-fade both are drawn, each with its
            // share of the opacity. The thresholds skip the one that would be invisible.
            if (fill > 0.01) {
                QColor glow = on;
                glow.setAlphaF(0.25 * fill);
                p.setPen(Qt::NoPen);
                p.setBrush(glow);
                // The glow grows with the fill, from the dot's radius of 8 to 13 when full.
                p.drawEllipse(centre, diameter / 2 + 5 * fill, diameter / 2 + 5 * fill);
                QColor body = on;
                body.setAlphaF(fill);
                p.setBrush(body);
                p.drawEllipse(centre, diameter / 2, diameter / 2);
            }
            if (fill < 0.99) {
                QColor ring = outline;
                ring.setAlphaF(outline.alphaF() * (1 - fill));
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(ring, 2));
                // With a 2-pixel pen, a radius of 7 puts the ring's outer edge at 8, level with
                // the filled disc.
                p.drawEllipse(centre, diameter / 2 - 1, diameter / 2 - 1);
            }
            x += diameter + gap;
        }
    }
    // Colours are looked up at paint time, so a repaint is enough to follow a theme change.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            update();
        QWidget::changeEvent(event);
    }

private:
    // Levels run from 0 (empty) to 1 (filled): _fill is what is painted, _from and _target are the
    // two ends of the running fade.
    QList<qreal> _fill{0, 0, 0, 0};
    QList<qreal> _from{0, 0, 0, 0};
    QList<qreal> _target{0, 0, 0, 0};
    bool _error = false;
    qreal _offset = 0;
    QVariantAnimation* _fade = nullptr;
};

namespace {

// Rounds up to whole seconds, so the text does not reach 0:00 while time remains: 1 ms shows 0:01,
// and 61001 ms becomes 62 seconds, shown as 1:02.
QString waitText(qint64 remainingMs) {
    const qint64 seconds = (remainingMs + 999) / 1000;
    return QStringLiteral("Too many wrong PINs. Try again in %1:%2")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Maps shake progress to a sideways offset in pixels, swinging between -10 and 10 and coming back
// to 0. At t = 0.25 the second segment is half done, so the offset is 0; at t = 0.5 the third is
// half done, giving 10 - 18 * 0.5 = 1.
qreal PinLockScreen::shakeOffsetAt(qreal t) {
    struct Segment {
        qreal from, to, end;
    };
    // Each segment begins where the one before ends, in both offset and progress. The end values
    // must rise and finish at 1.0, or the search below would pick the wrong segment or none.
    static constexpr Segment segments[] = {
        {0, -10, 0.125}, {-10, 10, 0.375}, {10, -8, 0.625}, {-8, 8, 0.875}, {8, 0, 1.0}};
    t = std::clamp<qreal>(t, 0, 1);
    qreal start = 0;
    for (const Segment& s : segments) {
        if (t <= s.end) {
            const qreal local = (t - start) / (s.end - start);
            return s.from + (s.to - s.from) * local;
        }
        start = s.end;
    }
    return 0;
}

PinLockScreen::PinLockScreen(SecurityService* security, QWidget* parent) : QWidget(parent), _security(security) {
    setObjectName(QStringLiteral("lockScreen"));
    setAccessibleName(QStringLiteral("PIN lock"));
    // The screen itself must be able to hold focus for keyPressEvent() to receive typed digits;
    // the scroll area is barred from taking it.
    setFocusPolicy(Qt::StrongFocus);
    // A plain child widget paints no background of its own, so without this whatever lies beneath
    // could show through.
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* canvas = new QWidget;
    scroll->setWidget(canvas);
    auto* centring = new QHBoxLayout(canvas);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(360);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(1);
    // The large stretch factor gives the column nearly all the width until it reaches its
    // 360-pixel maximum; the two side stretches then share the rest and keep it centred.
    centring->addWidget(column, 100);
    centring->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(0);
    layout->addStretch(1);

    _badge = new QLabel(column);
    _badge->setObjectName(QStringLiteral("lockBadge"));
    _badge->setFixedSize(88, 88);
    _badge->setAlignment(Qt::AlignCenter);
    layout->addWidget(_badge, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto* title = new QLabel(QStringLiteral("SECURITY LOCK"), column);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(20);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);

    _message = new QLabel(column);
    _message->setObjectName(QStringLiteral("lockMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setTextFormat(Qt::PlainText);
    layout->addWidget(_message);
    layout->addSpacing(28);

    _dots = new PinDots(column);
    layout->addWidget(_dots);
    layout->addSpacing(28);

    auto* keypad = new QWidget(column);
    auto* grid = new QGridLayout(keypad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(16);
    const char* faces[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 9; ++i) {
        const QString face = QString::fromLatin1(faces[i]);
        // Fills three rows of three: "6" has index 5 and lands in row 1, column 2. The keys are
        // created without a parent, and the grid hands them to the keypad widget.
        grid->addWidget(_buildKeypadButton(face, QStringLiteral("lockKey") + face), i / 3, i % 3);
    }
    grid->addWidget(_buildKeypadButton(QStringLiteral("0"), QStringLiteral("lockKey0")), 3, 1);
    QAbstractButton* backspace = _buildKeypadButton(QString(), QStringLiteral("lockBackspace"));
    backspace->setIcon(Icons::icon(QStringLiteral("backspace"), ThemeRole::textPrimary));
    grid->addWidget(backspace, 3, 2);
    layout->addWidget(keypad, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Runs after a wrong entry to empty the dots and restore the normal message. Typing or
    // deleting a digit stops it first, so it cannot wipe an entry the user has begun.
    _resetTimer.setSingleShot(true);
    connect(&_resetTimer, &QTimer::timeout, this, [this] {
        _enteredPin.clear();
        _hasError = false;
        _refresh();
    });

    _shakeController = new QVariantAnimation(this);
    _shakeController->setStartValue(0.0);
    _shakeController->setEndValue(1.0);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // The animation's progress is eased before it reaches shakeOffsetAt(), so the segment ends
    // there are points on the eased curve, not equal shares of the time.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    _shakeController->setEasingCurve(easeInOut);
    connect(_shakeController, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _shakeOffset = shakeOffsetAt(value.toReal());
        _dots->setOffset(_shakeOffset);
    });

    connect(&_waitTimer, &QTimer::timeout, this, &PinLockScreen::_refreshWait);
    _refresh();
    // Picks up a wait that is already running when the screen is created. It must come after the
    // widgets are built, because refreshing touches the badge, message, dots and keys.
    _refreshWait();
}

// Both callbacks use this object's fields and children, so they are stopped before any of those
// are destroyed.
PinLockScreen::~PinLockScreen() {
    _resetTimer.stop();
    _shakeController->stop();
}

// An empty face marks the backspace key, which gets an icon size, a spoken name and its own
// handler. A radius of 36 on a 72-pixel square makes the key round. Every key is also added to
// _keys, through which _refresh() enables and disables them.
QAbstractButton* PinLockScreen::_buildKeypadButton(const QString& face, const QString& objectName) {
    auto* key = new QPushButton(face);
    key->setObjectName(objectName);
    key->setProperty("variant", QStringLiteral("tonal"));
    key->setFixedSize(72, 72);
    key->setCursor(Qt::PointingHandCursor);
    key->setStyleSheet(
        QStringLiteral("QPushButton { border-radius: 36px; padding: 0px; font-size: 26px; font-weight: 500; }"));
    if (face.isEmpty()) {
        key->setAccessibleName(QStringLiteral("Backspace"));
        key->setIconSize(QSize(26, 26));
        connect(key, &QPushButton::clicked, this, &PinLockScreen::_onBackspace);
    } else {
        key->setAccessibleName(face);
        connect(key, &QPushButton::clicked, this, [this, face] { _onDigit(face); });
    }
    // The touch-down feedback comes before the tap is handled.
    connect(key, &QPushButton::pressed, this, [] { SoundService::requestHaptic(HapticFeedback::lightImpact); });
    _keys.append(key);
    return key;
}

QString PinLockScreen::message() const { return _message->text(); }

// The entry is as long as it can usefully get once it has as many digits as
// the stored PIN: it is checked then, once, and is one guess however it was typed.
int PinLockScreen::_checkedLength() const {
    const int stored = _security ? _security->pinLength() : maximumEntry;
    // A stored length of 6 means the check runs at the sixth digit; a length below 4 is treated as
    // 4. Without a service the limit is maximumEntry.
    return std::clamp(stored, 4, int(maximumEntry));
}

void PinLockScreen::_onDigit(const QString& digit) {
    // A digit typed while a full entry is being checked belongs to the next
    // entry: it waits for the answer, in the order typed.
    if (_checking) {
        // The queue is capped as well; digits beyond maximumEntry are dropped.
        if (_typedDuringCheck.size() < maximumEntry)
            _typedDuringCheck += digit;
        return;
    }
    // A digit after a wrong entry starts the next entry.
    if (!_hasError && _enteredPin.size() >= _checkedLength())
        return;
    // The keypad is disabled during a wait but the keyboard is not, so the wait has to be enforced
    // here too.
    if (_security && _security->isWaiting()) {
        _refreshWait();
        return;
    }
    SoundService::requestHaptic(HapticFeedback::lightImpact);
    // The pending clear belongs to the previous wrong entry and would otherwise erase the digit
    // being added now.
    _resetTimer.stop();
    if (_hasError)
        _enteredPin.clear();
    _enteredPin += digit;
    _hasError = false;
    _refresh();
    if (_enteredPin.size() < _checkedLength())
        return;
    _verify(_enteredPin);
}

// The answer may come after more digits were typed: it counts only for the
// entry it was asked about, and a newer entry has its own check under way.
QCoro::Task<void> PinLockScreen::_verify(QString entry) {
    // The screen or the service may be destroyed while the coroutine is suspended, so both are
    // held through QPointer and self is tested before any member is touched again. The entry is
    // taken by value because _enteredPin can change in the meantime.
    QPointer<PinLockScreen> self(this);
    QPointer<SecurityService> security = _security;
    if (!security)
        co_return;
    _checking = true;
    auto checking = security->verifyPin(entry);
    const SecurityService::PinCheck result = co_await checking;
    if (!self)
        co_return;
    // The flag is lowered and the queue emptied before the replay below; otherwise _onDigit()
    // would just queue the same digits again.
    self->_checking = false;
    const QString typedMeanwhile = std::exchange(self->_typedDuringCheck, QString());
    if (result == SecurityService::PinCheck::accepted) {
        SoundService::requestHaptic(HapticFeedback::mediumImpact);
        co_return;
    }
    // Backspace can shorten the entry during the check. If 1234 has become 123, its rejection
    // shows no error, and a queued 5 then completes 1235, which is checked in turn.
    if (self->_enteredPin == entry)
        self->_triggerError();
    self->_refreshWait();
    // The digits typed during the check start the next entry, as if typed
    // just after the error (a wait that began refuses them).
    for (const QChar digit : typedMeanwhile)
        if (self)
            self->_onDigit(QString(digit));
}

void PinLockScreen::_triggerError() {
    SoundService::requestHaptic(HapticFeedback::heavyImpact);
    _hasError = true;
    _refresh();
    // Stopping first makes a shake that is still running start over from the beginning, and
    // restarting the reset timer gives the new error its full display time.
    _shakeController->stop();
    _shakeController->setDuration(shakeDurationMs);
    _shakeController->start();
    _resetTimer.stop();
    _resetTimer.start(resetDelayMs);
}

void PinLockScreen::_onBackspace() {
    SoundService::requestHaptic(HapticFeedback::selectionClick);
    // During a check the newest digits are the queued ones, so they go first; with an empty queue
    // the entry itself is shortened.
    if (_checking && !_typedDuringCheck.isEmpty()) {
        _typedDuringCheck.chop(1);
        return;
    }
    // After a wrong entry this cancels the automatic clear, leaving the remaining digits to be
    // corrected: a rejected 1234 becomes 123 and stays.
    _resetTimer.stop();
    if (_enteredPin.isEmpty())
        return;
    _enteredPin.chop(1);
    _hasError = false;
    _refresh();
}

void PinLockScreen::_refresh() {
    const AppThemeConfig& theme = ThemeColors::current();
    const bool waiting = _security && _security->isWaiting();
    const bool alarmed = _hasError || waiting;
    const QColor badgeColour = alarmed ? theme.danger : theme.primary;
    // The pixmap is allocated in device pixels, 176 by 176 for the 88-pixel badge at a ratio of 2.
    // Setting the ratio on it lets the drawing below use logical coordinates.
    QPixmap badge(_badge->size() * devicePixelRatioF());
    badge.setDevicePixelRatio(devicePixelRatioF());
    badge.fill(Qt::transparent);
    {
        QPainter p(&badge);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = badgeColour;
        fill.setAlphaF(0.14);
        p.setBrush(fill);
        QColor ring = badgeColour;
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 2));
        p.drawEllipse(QRectF(1, 1, _badge->width() - 2, _badge->height() - 2));
        const QPixmap icon = Icons::pixmap(_hasError ? QStringLiteral("lock_open") : QStringLiteral("lock"),
                                           badgeColour, 40, devicePixelRatioF());
        p.drawPixmap(QPointF((_badge->width() - 40) / 2.0, (_badge->height() - 40) / 2.0), icon);
    }
    _badge->setPixmap(badge);

    QString text = QStringLiteral("Enter your PIN to access directives");
    // A wait takes precedence over the wrong-PIN text, so the countdown shows even while _hasError
    // is still set.
    if (waiting)
        text = waitText(_security->remainingWaitMs());
    else if (_hasError)
        text = QStringLiteral("Incorrect PIN, please try again");
    _message->setText(text);
    _message->setProperty("role", alarmed ? QStringLiteral("danger") : QStringLiteral("secondary"));
    // Style rules that depend on a property are not re-evaluated when it changes, so the label has
    // to be repolished.
    repolish(_message);
    _dots->setState(int(_enteredPin.size()), _hasError);

    for (QAbstractButton* key : _keys) {
        if (key->objectName() == QLatin1String("lockBackspace"))
            continue;  // it only removes digits, so it works during a wait too
        // True only when the key's state disagrees with the wait, so the effect is created or
        // removed once per change and not at each countdown tick.
        if (key->isEnabled() == waiting) {
            key->setEnabled(!waiting);
            // A key that takes no digit while the wait runs looks it.
            if (waiting) {
                auto* dim = new QGraphicsOpacityEffect(key);
                dim->setOpacity(0.3);
                key->setGraphicsEffect(dim);
            } else {
                // Qt deletes the installed effect when it is replaced by null.
                key->setGraphicsEffect(nullptr);
            }
        }
    }
}

// While a wait runs the message counts down; when it ends the keypad takes
// digits again.
void PinLockScreen::_refreshWait() {
    const bool waiting = _security && _security->isWaiting();
    // Starting an active timer would restart its interval, so it is started only when idle. Its
    // own timeout calls this method, and the first tick after the wait ends stops it.
    if (waiting && !_waitTimer.isActive())
        _waitTimer.start(waitRefreshMs);
    else if (!waiting)
        _waitTimer.stop();
    _refresh();
}

void PinLockScreen::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Ctrl and Alt combinations are passed on so they can serve as shortcuts; digits from the
    // numeric keypad are accepted, as their modifier is not excluded.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        SoundService::requestHaptic(HapticFeedback::lightImpact);
        _onDigit(QString(QChar('0' + (key - Qt::Key_0))));
        return;
    }
    if (key == Qt::Key_Backspace) {
        _onBackspace();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinLockScreen::changeEvent(QEvent* event) {
    // The badge is a pixmap with its colours painted in, so a theme change has to draw it again.
    if (event->type() == QEvent::PaletteChange)
        _refresh();
    QWidget::changeEvent(event);
}
