#include "widgets/focus_ring.h"

#include "core/theme/contrast.h"
#include "widgets/overlay_panel.h"
#include "widgets/theme_colors.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {

// How far the ring lies outside the control, and how thick it is.
constexpr int kGap = 1;
constexpr int kWidth = 2;

// Whether the focus came by keyboard, as the style decides for its own mark.
bool cameByKeyboard(const QWidget* control) {
    const QWidget* window = control->window();
    return window && window->testAttribute(Qt::WA_KeyboardFocusChange);
}

// A list's rows may hold controls of their own (a row's check box, its edit
// button): the list scrolls to the row whose widget holds the control.
void bringRowIntoView(QAbstractItemView* view, QWidget* control) {
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        if (QWidget* holder = view->indexWidget(index);
            holder && (holder == control || holder->isAncestorOf(control))) {
            view->scrollTo(index);
            return;
        }
    }
}

// A control reached by keyboard is brought into sight in every scroll area
// around it, innermost first: Qt does so only when Tab starts inside the
// area, so a Tab into a scrolled page from outside it (the header, the
// navigation) would land on a control out of view.
void bringIntoView(QWidget* control) {
    for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(control))
            area->ensureWidgetVisible(control, 0, 0);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->viewport()->isAncestorOf(control))
            bringRowIntoView(view, control);
    }
}

constexpr const char* kOwnMark = "quenvixOwnFocusMark";

// The controls the application's style sheet outlines when they have the
// focus; a sheet of the control's own may drop that outline, so then the ring serves.
bool outlinedBySheet(const QWidget* control) {
    if (!qApp->styleSheet().isEmpty() && control->styleSheet().isEmpty())
        return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QAbstractSpinBox*>(control) ||
               qobject_cast<const QComboBox*>(control) || qobject_cast<const QPlainTextEdit*>(control) ||
               qobject_cast<const QTextEdit*>(control) || qobject_cast<const QToolButton*>(control);
    return false;
}

bool takesRing(const QWidget* control) {
    if (!control || control->isWindow() || !control->parentWidget())
        return false;
    // A dialog holding the focus itself (it has no control) is not a control.
    return !qobject_cast<const OverlayPanel*>(control) && !FocusRing::marksItself(control);
}

}  // namespace

// Drawn over the control's parent, never taking a click or the focus. A
// focus frame to Qt, so a screen reader is not told of it: it is a mark, not
// a part of the screen.
class FocusRing::Ring : public QFocusFrame {
public:
    explicit Ring(QWidget* parent) : QFocusFrame(parent) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // What the ring is drawn on: the parent around the control, or the control
    // itself when the ring lies inside its edge.
    void setSurface(QWidget* surface) { _surface = surface; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeConfig& theme = ThemeColors::current();
        // The text colour reads on the theme's surfaces; should it not on this one, black or white does.
        // The theme's own page colour stands for the surface when the parent's palette is not yet the theme's.
        QColor around = (_surface ? _surface.data() : parentWidget())->palette().color(QPalette::Window);
        if (Contrast::ratio(theme.textPrimary, around) < 3.0 &&
            Contrast::ratio(theme.textPrimary, theme.background) >= 3.0 &&
            Contrast::ratio(theme.textPrimary, theme.surface) >= 3.0 && theme.isDark != (around.lightnessF() < 0.5))
            around = theme.background;
        QColor colour = theme.textPrimary;
        if (Contrast::ratio(colour, around) < 3.0)
            colour = Contrast::textOn(around);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, kWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal half = kWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 6, 6);
    }

private:
    QPointer<QWidget> _surface;
};

FocusRing::FocusRing(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { _focusChanged(now); });
}

FocusRing::~FocusRing() {
    _release();
    delete _ring.data();
}

void FocusRing::leaveMarkTo(QWidget* control) { control->setProperty(kOwnMark, true); }

bool FocusRing::marksItself(const QWidget* control) {
    return control->property(kOwnMark).toBool() || outlinedBySheet(control);
}

QWidget* FocusRing::target() const { return _ring && _ring->isVisible() ? _target.data() : nullptr; }

void FocusRing::_focusChanged(QWidget* now) {
    if (now && cameByKeyboard(now) && !now->isWindow())
        bringIntoView(now);
    if (now && takesRing(now) && cameByKeyboard(now))
        _follow(now);
    else
        _release();
}

// The ring lies outside the control: it is drawn on the nearest parent with
// room for it all around, so a control its own holder wraps tightly is ringed too.
QWidget* FocusRing::_holderFor(QWidget* control) {
    const int out = kGap + kWidth;
    QWidget* holder = control->parentWidget();
    for (QWidget* parent = holder; parent; parent = parent->parentWidget()) {
        const QRect around =
            QRect(control->mapTo(parent, QPoint(0, 0)), control->size()).adjusted(-out, -out, out, out);
        if (parent->rect().contains(around))
            return parent;
        if (parent->isWindow())
            break;
    }
    return holder;
}

void FocusRing::_follow(QWidget* control) {
    _release();
    _target = control;
    QWidget* holder = _holderFor(control);
    // The control and whatever lies between it and the ring's parent: a move of any of them moves the control.
    for (QWidget* w = control; w && w != holder; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched.append(w);
    }
    if (!_ring || _ring->parentWidget() != holder) {
        delete _ring.data();
        _ring = new Ring(holder);
    }
    _place();
}

void FocusRing::_place() {
    if (!_ring || !_target)
        return;
    if (!_target->isVisible()) {
        _ring->hide();
        return;
    }
    const int out = kGap + kWidth;
    const QRect control(_target->mapTo(_ring->parentWidget(), QPoint(0, 0)), _target->size());
    const QRect outside = control.adjusted(-out, -out, out, out);
    // A control that fills what holds it, with no room around it further out
    // (the lock screen, the disguise, a list filling its page): there the ring
    // lies just inside its edge, or none of it showed.
    const bool inside =
        !_ring->parentWidget()->rect().contains(outside) && control.contains(_ring->parentWidget()->rect());
    _ring->setSurface(inside ? _target.data() : _ring->parentWidget());
    _ring->setGeometry(inside ? control : outside);
    _ring->raise();
    _ring->show();
}

void FocusRing::_release() {
    for (const QPointer<QWidget>& watched : std::as_const(_watched))
        if (watched)
            watched->removeEventFilter(this);
    _watched.clear();
    _target = nullptr;
    if (_ring)
        _ring->hide();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (_target &&
        std::any_of(_watched.cbegin(), _watched.cend(), [&](const QPointer<QWidget>& w) { return w == watched; })) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            _place();
            break;
        case QEvent::ParentChange:
            // Not while the event is being sent: the filter list changes.
            QMetaObject::invokeMethod(
                this,
                [this, target = _target] {
                    if (target && target == _target)
                        _follow(target);
                },
                Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
