#include "widgets/overlay_panel.h"

#include "widgets/accessible_roles.h"
#include "widgets/overlay_dialog_host.h"

#include <QMouseEvent>

OverlayPanel::OverlayPanel(QWidget* parent) : QFrame(parent) {
    AccessibleRoles::install();
    setObjectName(QStringLiteral("overlayPanel"));
    // Style sheets paint the panel's background only when it asks for it.
    setAttribute(Qt::WA_StyledBackground, true);
    setFrameShape(QFrame::NoFrame);
    hide();
}

OverlayPanel::~OverlayPanel() {
    // A panel deleted without done() still has to leave the host's stack.
    if (OverlayDialogHost* host = _host())
        host->_removePanel(this);
}

OverlayDialogHost* OverlayPanel::_host() const { return qobject_cast<OverlayDialogHost*>(parentWidget()); }

void OverlayPanel::attemptClose() { done(); }

void OverlayPanel::done(const QVariant& result) {
    if (_finished)
        return;
    _finished = true;
    _open = false;
    hide();
    // The host lets go first, so whatever a receiver of finished() opens next is stacked
    // and focused correctly.
    if (OverlayDialogHost* host = _host())
        host->_removePanel(this);
    deleteLater();
    emit finished(result);
}

QRect OverlayPanel::placement(const QRect& windowRect) const {
    const QSize hint = sizeHint();
    const int width = qMin(hint.width(), windowRect.width());
    int height = hasHeightForWidth() ? heightForWidth(width) : hint.height();
    height = qMin(height, windowRect.height());
    QRect rect(0, 0, qMax(0, width), qMax(0, height));
    rect.moveCenter(windowRect.center());
    return rect;
}

void OverlayPanel::updatePlacement() {
    if (OverlayDialogHost* host = _host())
        host->placePanels();
}

QList<QWidget*> OverlayPanel::tabChain() const {
    QList<QWidget*> chain;
    auto* self = const_cast<OverlayPanel*>(this);
    // The focus chain is a ring over the whole window; the cap only guards against a broken ring.
    int guard = 0;
    for (QWidget* w = self->nextInFocusChain(); w && w != self && guard < 100000; w = w->nextInFocusChain(), ++guard) {
        if (!isAncestorOf(w) || w->focusProxy())
            continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(self))
            continue;
        chain << w;
    }
    return chain;
}

QWidget* OverlayPanel::initialFocusWidget() {
    const QList<QWidget*> chain = tabChain();
    return chain.isEmpty() ? this : chain.first();
}

void OverlayPanel::mousePressEvent(QMouseEvent* event) {
    // A press inside the panel does nothing, and in particular never reaches the barrier.
    event->accept();
}

bool OverlayPanel::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = tabChain();
    if (chain.isEmpty())
        return true;
    QWidget* current = window()->focusWidget();
    const int index = chain.indexOf(current);
    QWidget* target = nullptr;
    if (index < 0)
        target = next ? chain.first() : chain.last();
    else
        target = chain.at((index + (next ? 1 : chain.size() - 1)) % chain.size());
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
