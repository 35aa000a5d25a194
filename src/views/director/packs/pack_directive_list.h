#pragma once

#include "models/order_item.h"
#include "views/director/packs/pack_directive_delegate.h"

#include <QListView>
#include <QPointer>

class PackDirectiveModel;
class QMenu;
class QScrollArea;

// The directives of an open pack card as one painted list, as tall as its
// rows: the page around it does the scrolling, so the list shows what the
// page shows and costs what is on screen. A click on a row's switch or
// buttons acts on that directive; by keyboard the list is one Tab stop whose
// arrows (and Page Up/Down, Home, End) move between directives, Space
// switches the current directive's random draw, Enter dispatches it, and the
// menu key (or Shift+F10, or a right click) offers all three actions.
// objectNames: "packDirectiveList"; the menu "packDirectiveMenu" with
// "directiveMenuRandomDraw", "directiveMenuCustomize", "directiveMenuDispatch".
class PackDirectiveList : public QListView {
    Q_OBJECT
public:
    using Control = PackDirectiveDelegate::Control;

    explicit PackDirectiveList(QWidget* parent = nullptr);

    void setOrders(const QList<OrderItem>& orders);
    PackDirectiveModel* directives() const { return _model; }
    PackDirectiveDelegate* delegate() const { return _delegate; }

    // A control of a row, in the viewport's coordinates (empty for a row out of range).
    QRect controlRect(int row, Control control) const;
    // What a click on that control does.
    void activate(int row, Control control);
    // The row's actions as a menu at the row; null for a row out of range.
    QMenu* showActionsMenu(int row, const QPoint& globalPosition = {});

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void randomDrawToggled(const QString& orderId);
    void customizeRequested(const QString& orderId);
    void dispatchRequested(const QString& orderId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    // The page's scroll area this list lies in, if any.
    QScrollArea* _page() const;
    void _fitHeight();
    // The row and control under a point of the viewport.
    std::pair<int, Control> _hit(const QPoint& at) const;
    void _emitFor(const QString& orderId, Control control);
    int _firstRowInView() const;
    void _setHovered(int row, Control control);
    // The current row's ring shows while the keyboard is in use, not after a click.
    void _showFocusRing(bool shown);

    PackDirectiveModel* _model;
    PackDirectiveDelegate* _delegate;
    int _pressedRow = -1;
    Control _pressed = Control::none;
    int _hoveredRow = -1;
    Control _hovered = Control::none;
    QPointer<QMenu> _menu;
};
