/*
 * Lists a pack's directives at their full height inside a scrolling page, and turns mouse,
 * keyboard and menu input into signals with the directive's id. The model holds the rows and the
 * delegate paints them; _hit uses the delegate's geometry to find the control under a point. Hover
 * and press state is kept here, copied to the delegate, and followed by an update of the rows it
 * touches. Clicks, keys and menu entries all end in _emitFor, which changes no data: new state
 * arrives through setOrders.
 */
#include "views/director/packs/pack_directive_list.h"

#include "views/director/packs/pack_directive_model.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

PackDirectiveList::PackDirectiveList(QWidget* parent)
    : QListView(parent), _model(new PackDirectiveModel(this)), _delegate(new PackDirectiveDelegate(this)) {
    setObjectName(QStringLiteral("packDirectiveList"));
    setAccessibleName(QStringLiteral("Directives"));
    setAccessibleDescription(
        QStringLiteral("Enter dispatches the directive, Space switches its random draw, "
                       "the menu key offers every action."));
    setFrameShape(QFrame::NoFrame);
    // The list is as tall as its rows, so there is nothing for scroll bars of its own to do.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Nothing is ever selected; the current index alone marks the row the keys act on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // A press on a row must not move the page before its release lands.
    setAutoScroll(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    setModel(_model);
    setItemDelegate(_delegate);
    // A changed row count changes the total height. Edits within a row do not, since all rows of
    // one width are equally tall.
    connect(_model, &QAbstractItemModel::rowsInserted, this, [this] { _fitHeight(); });
    connect(_model, &QAbstractItemModel::rowsRemoved, this, [this] { _fitHeight(); });
    connect(_model, &QAbstractItemModel::modelReset, this, [this] { _fitHeight(); });
    _fitHeight();
}

void PackDirectiveList::setOrders(const QList<OrderItem>& orders) { _model->setOrders(orders); }

// Looks the page up on each call, so moving the card to another parent needs no notice. The
// nearest scroll area wins; outside of one the result is null, which callers must handle.
QScrollArea* PackDirectiveList::_page() const {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    return nullptr;
}

// Ten rows take 660 px at width 600 and 1040 px at width 400; no rows give 0. The check ends the
// cycle with resizeEvent, because setting the height causes another resize. The minimum is
// compared too, as a height that matches by chance is not yet fixed.
void PackDirectiveList::_fitHeight() {
    const int height = _model->rowCount() * PackDirectiveDelegate::itemHeight(width());
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void PackDirectiveList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows change height only where the controls go under the texts; the
    // rows are laid out again at once then, so what is drawn and what a
    // click finds agree (a width alone needs no new layout: rows are as wide
    // as the list).
    if (PackDirectiveDelegate::itemHeight(event->size().width()) !=
        PackDirectiveDelegate::itemHeight(event->oldSize().width()))
        doItemsLayout();
    // The width may have crossed the point where rows change height, so the total is worked out
    // anew after each resize.
    _fitHeight();
}

// In viewport coordinates; empty for a row the view does not know or for Control::none.
QRect PackDirectiveList::controlRect(int row, Control control) const {
    const QRect item = visualRect(_model->index(row));
    if (!item.isValid())
        return {};
    const auto g = PackDirectiveDelegate::geometry(item.width(), font());
    return PackDirectiveDelegate::controlRect(g, control).translated(item.topLeft());
}

// A point on the texts or in the gap below a row gives that row with Control::none; a point on no
// item gives row -1.
std::pair<int, PackDirectiveList::Control> PackDirectiveList::_hit(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return {-1, Control::none};
    const QRect item = visualRect(index);
    const auto g = PackDirectiveDelegate::geometry(item.width(), font());
    return {index.row(), PackDirectiveDelegate::controlAt(g, at - item.topLeft())};
}

// Takes an id rather than a row, so a menu entry can still call it after the rows have moved.
void PackDirectiveList::_emitFor(const QString& orderId, Control control) {
    switch (control) {
    case Control::randomDraw:
        emit randomDrawToggled(orderId);
        break;
    case Control::customize:
        emit customizeRequested(orderId);
        break;
    case Control::dispatch:
        emit dispatchRequested(orderId);
        break;
    case Control::none:
        break;
    }
}

// Does nothing if the model has no directive for the row.
void PackDirectiveList::activate(int row, Control control) {
    if (const OrderItem* order = _model->order(row))
        _emitFor(order->id, control);
}

QMenu* PackDirectiveList::showActionsMenu(int row, const QPoint& globalPosition) {
    const OrderItem* order = _model->order(row);
    if (!order)
        return nullptr;
    // Closes an earlier menu first, so two are never open together; WA_DeleteOnClose then frees
    // it.
    if (_menu)
        _menu->close();
    // The menu acts on the directive it was opened for, wherever it has moved since.
    const QString orderId = order->id;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("packDirectiveMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The connection holds its own copy of the id and the control, as it runs long after this
    // function has returned.
    const auto add = [&](const char* name, const QString& text, Control control) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, orderId, control] { _emitFor(orderId, control); });
        return action;
    };
    QAction* draw = add("directiveMenuRandomDraw", QStringLiteral("Random Draw"), Control::randomDraw);
    draw->setCheckable(true);
    // Shows the state at the time of opening. Triggering the entry only sends the signal; the
    // directive itself is changed elsewhere.
    draw->setChecked(order->allowRandomDraw);
    draw->setToolTip(PackDirectiveDelegate::toolTip(*order, Control::randomDraw));
    // "&&": a single "&" would make the space after it the entry's shortcut.
    add("directiveMenuCustomize", QStringLiteral("Customize && Dispatch"), Control::customize);
    QAction* dispatch = add("directiveMenuDispatch", QStringLiteral("Dispatch"), Control::dispatch);
    // Highlights the dispatch entry, so Enter in a freshly opened menu does the same as Enter on
    // the row.
    menu->setActiveAction(dispatch);
    _menu = menu;
    const QRect item = visualRect(_model->index(row));
    // A null position stands for a menu opened by key, which goes to the middle of its row.
    // popup() returns at once, so the caller gets the menu while it is open.
    menu->popup(globalPosition.isNull() ? viewport()->mapToGlobal(item.center()) : globalPosition);
    return menu;
}

// Finds the row at the page's upper edge. If the list starts 200 px above that edge and rows are
// 66 px tall, the point at 200 lies in row 3, counted from 0. A list that starts further down
// gives a negative value, raised to 0.
int PackDirectiveList::_firstRowInView() const {
    QScrollArea* page = _page();
    if (!page)
        return 0;
    const int top = std::max(0, viewport()->mapFrom(page->viewport(), QPoint(0, 0)).y());
    const QModelIndex index = indexAt(QPoint(1, top));
    return index.isValid() ? index.row() : 0;
}

void PackDirectiveList::focusInEvent(QFocusEvent* event) {
    // Coming in starts on the first directive the page shows.
    if (!currentIndex().isValid() && _model->rowCount() > 0)
        selectionModel()->setCurrentIndex(_model->index(_firstRowInView()), QItemSelectionModel::NoUpdate);
    // Called after the current row is set, because the base class would otherwise pick a row
    // itself, regardless of what the page shows.
    QListView::focusInEvent(event);
    const bool keyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                          event->reason() == Qt::ShortcutFocusReason;
    // Focus gained by mouse draws no ring and leaves the page where it is, so the row under the
    // pointer does not move away during a click.
    _showFocusRing(keyboard);
    if (keyboard && currentIndex().isValid())
        scrollTo(currentIndex());
}

void PackDirectiveList::_showFocusRing(bool shown) {
    if (_delegate->showsFocusRing() == shown)
        return;
    _delegate->setShowsFocusRing(shown);
    // The ring is drawn on the row that has the focus, so updating the current one is enough.
    viewport()->update(visualRect(currentIndex()));
}

// Moves the outer page instead of the list, and ignores the hint.
void PackDirectiveList::scrollTo(const QModelIndex& index, ScrollHint) {
    // The list shows all of its rows; the page scrolls to the current one.
    QScrollArea* page = _page();
    const QRect item = visualRect(index);
    if (!page || !page->widget() || !item.isValid())
        return;
    const QPoint centre = viewport()->mapTo(page->widget(), item.center());
    // The margin is counted from the row's centre: half a row of 66 px plus 4 gives 37 px above
    // and below, so the entire row comes into view.
    page->ensureVisible(centre.x(), centre.y(), 0, item.height() / 2 + 4);
}

QModelIndex PackDirectiveList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (cursorAction != MovePageUp && cursorAction != MovePageDown)
        return QListView::moveCursor(cursorAction, modifiers);
    // A page is what the page's scroll area shows, not this list's whole height.
    QScrollArea* page = _page();
    const int shown = page ? page->viewport()->height() : height();
    // One row less than fits, so a row seen before stays in view: 600 px hold 9 rows of 66 px,
    // which gives a step of 8. At least 1, or a low page would leave the cursor stuck.
    const int step = std::max(1, shown / PackDirectiveDelegate::itemHeight(width()) - 1);
    const int from = currentIndex().isValid() ? currentIndex().row() : 0;
    const int to = std::clamp(from + (cursorAction == MovePageDown ? step : -step), 0, _model->rowCount() - 1);
    return _model->index(to);
}

void PackDirectiveList::keyPressEvent(QKeyEvent* event) {
    // Without a current row this is -1, and the shortcuts below are left to the base class.
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    const int key = event->key();
    const bool menuKey = key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier);
    if (row >= 0 && menuKey) {
        showActionsMenu(row);
        return;
    }
    // Repeats are excluded here and for Space, so holding the key down dispatches or switches
    // once.
    if (row >= 0 && !event->isAutoRepeat() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        activate(row, Control::dispatch);
        return;
    }
    if (row >= 0 && !event->isAutoRepeat() && key == Qt::Key_Space) {
        activate(row, Control::randomDraw);
        return;
    }
    // Comparing the current index before and after covers every key the base class moves with. A
    // key that moves nothing, such as Down on the last row, leaves ring and page alone.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (currentIndex() != before) {
        _showFocusRing(true);
        scrollTo(currentIndex());
    }
}

void PackDirectiveList::mousePressEvent(QMouseEvent* event) {
    // Using the mouse ends keyboard navigation, so the ring goes.
    _showFocusRing(false);
    QListView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const auto [row, control] = _hit(event->position().toPoint());
    // Remembered for mouseReleaseEvent, which acts if the release hits the same row and control. A
    // press on the texts stores Control::none and so never becomes a click.
    _pressedRow = row;
    _pressed = control;
    _delegate->setPressed(row, control);
    if (control != Control::none)
        viewport()->update(visualRect(_model->index(row)));
}

void PackDirectiveList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const auto [row, control] = _hit(event->position().toPoint());
    // The press is cleared here, before activate, so code that answers the signal finds no control
    // still held down.
    const int pressedRow = std::exchange(_pressedRow, -1);
    const Control pressed = std::exchange(_pressed, Control::none);
    _delegate->setPressed(-1, Control::none);
    viewport()->update(visualRect(_model->index(pressedRow)));
    // A click is a press and a release on the same control, as a button has it.
    if (control != Control::none && row == pressedRow && control == pressed)
        activate(row, control);
}

// Moving within one control returns early, which spares a repaint on each mouse move.
void PackDirectiveList::_setHovered(int row, Control control) {
    if (row == _hoveredRow && control == _hovered)
        return;
    const int before = _hoveredRow;
    _hoveredRow = control == Control::none ? -1 : row;
    _hovered = control;
    _delegate->setHovered(row, control);
    if (control == Control::none)
        viewport()->unsetCursor();
    else
        viewport()->setCursor(Qt::PointingHandCursor);
    // Both the row left and the row entered need painting. Either may be -1, which gives an
    // invalid index and an empty rectangle, and so no update.
    viewport()->update(visualRect(_model->index(before)));
    viewport()->update(visualRect(_model->index(_hoveredRow)));
}

void PackDirectiveList::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const auto [row, control] = _hit(event->position().toPoint());
    _setHovered(row, control);
}

// No move event follows once the mouse is outside, so the highlight and the hand cursor are
// removed on Leave.
bool PackDirectiveList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave)
        _setHovered(-1, Control::none);
    return QListView::viewportEvent(event);
}

// The list never scrolls itself: the wheel belongs to the page.
void PackDirectiveList::wheelEvent(QWheelEvent* event) { event->ignore(); }

void PackDirectiveList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (!index.isValid())
        return QListView::contextMenuEvent(event);
    // Makes the row under the menu current, so the keys carry on from there; NoUpdate leaves the
    // selection alone.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // The pointer's position counts only for a mouse request; any other reason passes a null
    // point, and the menu opens at the row's centre.
    showActionsMenu(index.row(), event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : QPoint());
}
