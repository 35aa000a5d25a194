#include "widgets/overlay_dialog_host.h"

#include "widgets/floating_notice.h"
#include "widgets/focus_fallback.h"
#include "widgets/overlay_panel.h"
#include "widgets/screen_cover.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// Marks the host that stands in while a cover hides the window: it shows
// nothing, and what opens on it closes unanswered.
constexpr const char* kDropsPanels = "dropsPanels";

bool dropsPanels(const QWidget* host) { return host->property(kDropsPanels).toBool(); }

constexpr int kBarrierAlpha = 115;  // about 45 % of the palette's shadow colour (black)
constexpr int kShadowSpread = 18;
constexpr qreal kPanelRadius = 20.0;

// Dims everything beneath its panel and draws the panel's soft drop shadow.
// Presses fall through to the host, which decides what they mean.
class OverlayBarrier final : public QWidget {
public:
    OverlayBarrier(OverlayPanel* panel, QWidget* parent) : QWidget(parent), _panel(panel) {
        setObjectName(QStringLiteral("overlayBarrier"));
        setAttribute(Qt::WA_NoSystemBackground, true);
    }

    QRect shadowRect() const {
        if (!_panel || !_panel->isVisible())
            return {};
        return _panel->geometry().adjusted(-kShadowSpread, -kShadowSpread / 2, kShadowSpread, kShadowSpread * 3 / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor dim = palette().color(QPalette::Shadow);
        dim.setAlpha(kBarrierAlpha);
        painter.fillRect(rect(), dim);
        if (!_panel || !_panel->isVisible())
            return;
        // A few widening rounded outlines of falling opacity read as a soft shadow.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        const QRectF base = QRectF(_panel->geometry()).translated(0, 6);
        QColor shade = palette().color(QPalette::Shadow);
        constexpr int steps = 6;
        for (int i = steps; i >= 1; --i) {
            const qreal grow = kShadowSpread * i / qreal(steps);
            shade.setAlpha(6 + (steps - i) * 2);
            QPainterPath path;
            path.addRoundedRect(base.adjusted(-grow, -grow / 2, grow, grow), kPanelRadius + grow, kPanelRadius + grow);
            painter.fillPath(path, shade);
        }
    }

    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }

private:
    QPointer<OverlayPanel> _panel;
};

}  // namespace

OverlayDialogHost::OverlayDialogHost(QWidget* window) : QWidget(window), _window(window) {
    setObjectName(QStringLiteral("overlayDialogHost"));
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    hide();
    window->installEventFilter(this);
}

OverlayDialogHost::~OverlayDialogHost() {
    // The panels are children and go with the host; none of them needs placing or focusing now.
    _entries.clear();
}

OverlayDialogHost* OverlayDialogHost::existing(QWidget* anyWidgetInTheWindow) {
    if (!anyWidgetInTheWindow)
        return nullptr;
    QWidget* window = anyWidgetInTheWindow->window();
    for (OverlayDialogHost* host : window->findChildren<OverlayDialogHost*>(QString(), Qt::FindDirectChildrenOnly))
        if (!dropsPanels(host))
            return host;
    return nullptr;
}

// While the window has a cover (the disguise, the lock screen) that the widget
// is not part of, the host returned is the stand-in that shows nothing.
OverlayDialogHost* OverlayDialogHost::of(QWidget* anyWidgetInTheWindow) {
    if (!anyWidgetInTheWindow)
        return nullptr;
    QWidget* window = anyWidgetInTheWindow->window();
    if (ScreenCover::hides(anyWidgetInTheWindow)) {
        for (OverlayDialogHost* host : window->findChildren<OverlayDialogHost*>(QString(), Qt::FindDirectChildrenOnly))
            if (dropsPanels(host))
                return host;
        auto* dropper = new OverlayDialogHost(window);
        dropper->setObjectName(QStringLiteral("overlayDialogDropper"));
        dropper->setProperty(kDropsPanels, true);
        return dropper;
    }
    if (OverlayDialogHost* host = existing(anyWidgetInTheWindow))
        return host;
    return new OverlayDialogHost(window);
}

bool OverlayDialogHost::hasOpenPanel(QWidget* anyWidgetInTheWindow) {
    const OverlayDialogHost* host = existing(anyWidgetInTheWindow);
    return host && host->topPanel();
}

void OverlayDialogHost::open(OverlayPanel* panel) {
    if (!panel || panel->_finished)
        return;
    if (dropsPanels(this)) {
        // Never shown: the caller may still fill the panel in this turn, and
        // then hears it closed without an answer.
        panel->setParent(this, Qt::Widget);
        panel->hide();
        QPointer<OverlayPanel> dropped(panel);
        QTimer::singleShot(0, this, [dropped] {
            if (dropped)
                dropped->done();
        });
        return;
    }
    for (const Entry& entry : std::as_const(_entries))
        if (entry.panel == panel)
            return;

    Entry entry;
    entry.panel = panel;
    entry.previousFocus = _window->focusWidget();
    entry.previousLineage = FocusFallback::lineage(entry.previousFocus);

    auto* barrier = new OverlayBarrier(panel, this);
    barrier->setGeometry(rect());
    entry.barrier = barrier;

    // Never a window of its own, whatever flags it was made with.
    panel->setParent(this, Qt::Widget);
    panel->_open = true;
    _entries << entry;

    setGeometry(_window->rect());
    show();
    barrier->show();
    barrier->raise();
    panel->ensurePolished();
    panel->setGeometry(panel->placement(rect()));
    panel->show();
    panel->raise();
    _restack();

    if (QWidget* focus = panel->initialFocusWidget())
        focus->setFocus(Qt::OtherFocusReason);
    // A panel opened first and filled afterwards (OverlayDialog::open) shows its new widgets
    // on the next turn; the focus then moves into them unless the user moved it already.
    QPointer<OverlayPanel> opened(panel);
    QTimer::singleShot(0, this, [this, opened] {
        if (!opened || opened != topPanel())
            return;
        QWidget* focus = _window->focusWidget();
        if (focus && focus != opened && opened->isAncestorOf(focus))
            return;
        if (QWidget* initial = opened->initialFocusWidget())
            initial->setFocus(Qt::OtherFocusReason);
    });
    emit panelsChanged();
}

OverlayPanel* OverlayDialogHost::topPanel() const { return _entries.isEmpty() ? nullptr : _entries.last().panel; }

QList<OverlayPanel*> OverlayDialogHost::panels() const {
    QList<OverlayPanel*> list;
    list.reserve(_entries.size());
    for (const Entry& entry : _entries)
        list << entry.panel;
    return list;
}

void OverlayDialogHost::placePanels() {
    for (const Entry& entry : std::as_const(_entries)) {
        auto* barrier = static_cast<OverlayBarrier*>(entry.barrier.data());
        const QRect oldShadow = barrier ? barrier->shadowRect() : QRect();
        entry.panel->setGeometry(entry.panel->placement(rect()));
        if (barrier) {
            barrier->setGeometry(rect());
            // Only the shadow moves, so only the strip it covered and covers now is repainted.
            barrier->update(oldShadow.united(barrier->shadowRect()));
        }
    }
}

void OverlayDialogHost::_removePanel(OverlayPanel* panel) {
    int index = -1;
    for (int i = 0; i < _entries.size(); ++i)
        if (_entries.at(i).panel == panel)
            index = i;
    if (index < 0)
        return;
    const bool wasTop = index == _entries.size() - 1;
    const Entry entry = _entries.takeAt(index);
    if (entry.barrier) {
        entry.barrier->hide();
        entry.barrier->deleteLater();
    }
    // The panel opened over this one came back to a widget inside it; it now returns
    // where this one would have.
    if (!wasTop && index < _entries.size()) {
        Entry& above = _entries[index];
        if (!above.previousFocus || panel->isAncestorOf(above.previousFocus)) {
            above.previousFocus = entry.previousFocus;
            above.previousLineage = entry.previousLineage;
        }
    }

    if (_entries.isEmpty()) {
        hide();
        if (wasTop)
            _giveFocusBack(entry);
    } else if (wasTop) {
        QWidget* target = entry.previousFocus;
        OverlayPanel* top = _entries.last().panel;
        if (!target || !target->isVisible() || !top->isAncestorOf(target))
            target = top->initialFocusWidget();
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
    emit panelsChanged();
}

void OverlayDialogHost::_giveFocusBack(const Entry& entry) {
    if (entry.previousFocus && entry.previousFocus->isVisible()) {
        entry.previousFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // What had the focus left meanwhile (its card went, its page was switched
    // away): the nearest control still shown takes it, so Qt does not hand it
    // to the window's first control.
    if (QWidget* nearest = FocusFallback::nearestSafeStop(entry.previousLineage))
        nearest->setFocus(Qt::OtherFocusReason);
}

void OverlayDialogHost::_restack() {
    if (!isVisible())
        return;
    raise();
    // Notices stay readable above any dialog.
    for (FloatingNotice* notice : _window->findChildren<FloatingNotice*>(QString(), Qt::FindDirectChildrenOnly))
        notice->raise();
}

void OverlayDialogHost::_scheduleRestack() {
    if (_restackQueued)
        return;
    _restackQueued = true;
    QTimer::singleShot(0, this, [this] {
        _restackQueued = false;
        _restack();
    });
}

bool OverlayDialogHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(_window->rect());
            placePanels();
            break;
        case QEvent::ChildAdded:
            // A widget added to the window later would otherwise cover the open dialogs.
            if (isVisible())
                _scheduleRestack();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool OverlayDialogHost::event(QEvent* event) {
    // A panel whose size hint changed asks its parent, this host, to lay it out again.
    if (event->type() == QEvent::LayoutRequest) {
        placePanels();
        return true;
    }
    return QWidget::event(event);
}

void OverlayDialogHost::mousePressEvent(QMouseEvent* event) {
    event->accept();
    OverlayPanel* top = topPanel();
    if (!top || top->geometry().contains(event->position().toPoint()))
        return;
    if (top->closesOnOutsidePress())
        top->attemptClose();
}

void OverlayDialogHost::mouseReleaseEvent(QMouseEvent* event) {
    // The barrier swallows the whole click, not only its press.
    event->accept();
}

void OverlayDialogHost::keyPressEvent(QKeyEvent* event) {
    OverlayPanel* top = topPanel();
    if (top && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted even when the panel ignores Esc, so the page behind does not go back.
        event->accept();
        if (top->closesOnEscape())
            top->attemptClose();
        return;
    }
    QWidget::keyPressEvent(event);
}
