#include "widgets/page_stack.h"

#include "widgets/overlay_dialog_host.h"
#include "widgets/screen_cover.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Interceptors live beside their pages rather than on them, so a page needs no base class.
QHash<QWidget*, PageStack::BackInterceptor>& interceptors() {
    static QHash<QWidget*, PageStack::BackInterceptor> table;
    return table;
}

}  // namespace

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("pageStack"));
    // A page deleted by its owner leaves the stack by itself; the top may change then.
    connect(this, &QStackedWidget::widgetRemoved, this, [this] {
        if (count() > 0 && currentIndex() != count() - 1)
            setCurrentIndex(count() - 1);
        for (auto it = _focusBeforePush.begin(); it != _focusBeforePush.end();)
            it = indexOf(it.key()) < 0 ? _focusBeforePush.erase(it) : std::next(it);
        _announceTop();
    });
    // The mouse's back button goes to whatever widget is under the pointer, and many
    // widgets accept every button, so the press is looked at before they see it.
    qApp->installEventFilter(this);
}

PageStack::~PageStack() { qApp->removeEventFilter(this); }

QWidget* PageStack::topPage() const { return count() > 0 ? widget(count() - 1) : nullptr; }

void PageStack::setRootPage(QWidget* page) {
    QSignalBlocker blocker(this);
    while (count() > 0) {
        QWidget* old = widget(count() - 1);
        removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    _focusBeforePush.clear();
    if (page) {
        addWidget(page);
        setCurrentWidget(page);
    }
    blocker.unblock();
    _announceTop();
}

void PageStack::push(QWidget* page) {
    if (!page || indexOf(page) >= 0)
        return;
    // Behind the disguise or the lock screen no page comes up.
    if (ScreenCover::hides(this)) {
        page->hide();
        page->setParent(this);
        page->deleteLater();
        return;
    }
    if (count() == 0) {
        setRootPage(page);
        return;
    }
    _focusBeforePush.insert(page, window()->focusWidget());
    addWidget(page);
    setCurrentWidget(page);
    // Keys (Esc, Alt+Left) then reach this stack through the new page.
    if (!page->isAncestorOf(window()->focusWidget()))
        page->setFocus(Qt::OtherFocusReason);
    _announceTop();
}

bool PageStack::back() {
    if (count() <= 1)
        return false;
    QWidget* top = topPage();
    const auto found = interceptors().constFind(top);
    if (found != interceptors().constEnd() && *found) {
        const BackInterceptor interceptor = *found;  // the call may replace the table's entry
        QPointer<QWidget> guard(top);
        QPointer<PageStack> self(this);
        if (!interceptor())
            return false;
        if (!self || !guard || topPage() != guard)
            return false;
    }
    _removeTop();
    return true;
}

void PageStack::pop() {
    if (count() > 1)
        _removeTop();
}

void PageStack::_removeTop() {
    QWidget* top = topPage();
    const QPointer<QWidget> previousFocus = _focusBeforePush.take(top);
    {
        const QSignalBlocker blocker(this);
        removeWidget(top);
        setCurrentIndex(count() - 1);
    }
    top->hide();
    // Later: the back action often runs inside one of the page's own widgets.
    top->deleteLater();
    _focusTop(previousFocus);
    _announceTop();
}

void PageStack::_focusTop(QWidget* previousFocus) {
    QWidget* top = topPage();
    if (!top)
        return;
    if (previousFocus && top->isAncestorOf(previousFocus) && previousFocus->isVisible())
        previousFocus->setFocus(Qt::OtherFocusReason);
    else if (!top->isAncestorOf(window()->focusWidget()))
        top->setFocus(Qt::OtherFocusReason);
}

void PageStack::_announceTop() {
    QWidget* top = topPage();
    if (_announcedTop == top)
        return;
    _announcedTop = top;
    emit topPageChanged(top);
}

PageStack* PageStack::of(QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    return nullptr;
}

void PageStack::setBackInterceptor(QWidget* page, BackInterceptor interceptor) {
    if (!page)
        return;
    if (!interceptor) {
        interceptors().remove(page);
        return;
    }
    const bool known = interceptors().contains(page);
    interceptors().insert(page, std::move(interceptor));
    if (!known)
        QObject::connect(page, &QObject::destroyed, [page] { interceptors().remove(page); });
}

void PageStack::keyPressEvent(QKeyEvent* event) {
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const bool altLeft = event->key() == Qt::Key_Left && (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
    const bool backKey = event->key() == Qt::Key_Back;
    if ((escape || altLeft || backKey) && depth() > 1 && !OverlayDialogHost::hasOpenPanel(this)) {
        event->accept();
        back();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

bool PageStack::_handlesBackFor(QWidget* receiver) const {
    if (!receiver || !isVisible() || (receiver != this && !isAncestorOf(receiver)))
        return false;
    // The innermost stack that can go back takes the press.
    for (QWidget* w = receiver->parentWidget(); w && w != this; w = w->parentWidget())
        if (auto* inner = qobject_cast<PageStack*>(w); inner && inner->depth() > 1)
            return false;
    return depth() > 1 && !OverlayDialogHost::hasOpenPanel(const_cast<PageStack*>(this));
}

bool PageStack::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::BackButton && _handlesBackFor(static_cast<QWidget*>(watched))) {
            back();
            return true;
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}
