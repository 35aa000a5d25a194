#include "views/player/shop/reward_list_view.h"

#include "views/player/shop/reward_card_delegate.h"
#include "views/player/shop/reward_list_model.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

RewardListView::RewardListView(QWidget* parent) : QListView(parent), _delegate(new RewardCardDelegate(this)) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // A press on a card must not move the page before its release lands.
    setAutoScroll(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The cards paint their own surfaces on the page's background.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    setItemDelegate(_delegate);
    connect(_delegate, &RewardCardDelegate::redeemRequested, this,
            [this](const QModelIndex& index) { emit redeemRequested(index.row()); });
}

void RewardListView::setRewardModel(RewardListModel* model) {
    if (_model)
        disconnect(_model, nullptr, this, nullptr);
    _model = model;
    setModel(model);
    _delegate->forgetHeights();
    if (model) {
        const auto all = [this] {
            _delegate->forgetHeights();
            _rowsChanged();
        };
        connect(model, &QAbstractItemModel::modelReset, this, all);
        connect(model, &QAbstractItemModel::rowsInserted, this, all);
        connect(model, &QAbstractItemModel::rowsRemoved, this, all);
        connect(model, &QAbstractItemModel::rowsMoved, this, all);
        connect(model, &QAbstractItemModel::layoutChanged, this, all);
        // A new cost or text may change a card's height.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& first, const QModelIndex& last) {
                    _delegate->forgetHeights(first.row(), last.row());
                    scheduleDelayedItemsLayout();
                    _rowsChanged();
                });
    }
    _rowsChanged();
}

void RewardListView::_rowsChanged() {
    _knownWidths[0] = _knownWidths[1] = -1;
    _estimatedWidth = -1;
    updateGeometry();
}

int RewardListView::contentHeight(int width) const {
    if (!_model)
        return 0;
    for (int i = 0; i < 2; ++i)
        if (_knownWidths[i] == width)
            return _knownHeights[i];
    qint64 height = 0;
    const int rows = _model->rowCount();
    for (int row = 0; row < rows; ++row)
        height += _delegate->rowHeight(_model->index(row), width);
    // The last card's gap is the column's spacing.
    if (rows > 0)
        height -= RewardCardDelegate::cardGap;
    _remember(width, height);
    return _knownHeights[_newestKnown];
}

void RewardListView::_remember(int width, qint64 height) const {
    // A widget cannot be taller than this; a shop of tens of thousands of rewards would be cut.
    _newestKnown = 1 - _newestKnown;
    _knownWidths[_newestKnown] = width;
    _knownHeights[_newestKnown] = int(std::min<qint64>(height, QWIDGETSIZE_MAX));
}

bool RewardListView::hasHeightForWidth() const { return true; }

// Exact at the view's own width. Other widths are asked while the column
// works out its minimum or its next layout; they get an estimate that breaks
// no lines (exact too while every text fits its line), and the view corrects
// its height once it has the width it is given.
int RewardListView::heightForWidth(int width) const {
    if (!_model)
        return 0;
    if (width == this->width())
        return contentHeight(width);
    for (int i = 0; i < 2; ++i)
        if (_knownWidths[i] == width)
            return _knownHeights[i];
    if (_estimatedWidth != width) {
        qint64 height = 0;
        const int rows = _model->rowCount();
        for (int row = 0; row < rows; ++row)
            height += _delegate->estimatedRowHeight(_model->index(row), width);
        if (rows > 0)
            height -= RewardCardDelegate::cardGap;
        _estimatedWidth = width;
        _estimatedHeight = int(std::min<qint64>(height, QWIDGETSIZE_MAX));
    }
    return _estimatedHeight;
}

// Only a hint: the column asks heightForWidth for the height it gives. Measuring
// every card at a width the view does not have yet would cost as much again.
QSize RewardListView::sizeHint() const {
    const int known = _knownWidths[_newestKnown] >= 0 ? _knownHeights[_newestKnown] : 0;
    return {QListView::sizeHint().width(), known};
}

QSize RewardListView::minimumSizeHint() const { return {0, 0}; }

QRect RewardListView::redeemButtonRect(int row) const {
    if (!_model || row < 0 || row >= _model->rowCount())
        return {};
    return _delegate->redeemButtonRect(visualRect(_model->index(row)));
}

// The view shows all of its rows; "visible" is the page's column's business.
void RewardListView::scrollTo(const QModelIndex& index, ScrollHint) {
    if (!index.isValid())
        return;
    for (QWidget* holder = parentWidget(); holder; holder = holder->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(holder);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this))
            continue;
        const QRect row = visualRect(index).adjusted(0, 0, 0, -RewardCardDelegate::cardGap);
        const QPoint centre = viewport()->mapTo(area->widget(), row.center());
        area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 8);
        return;
    }
}

void RewardListView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && currentIndex().isValid()) {
        // Through the delegate, as a click on the row's button would go.
        if (edit(currentIndex(), AnyKeyPressed, event)) {
            event->accept();
            return;
        }
    }
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (currentIndex() != before) {
        _delegate->setShowsFocusRing(true);
        scrollTo(currentIndex());
        viewport()->update();
    }
}

void RewardListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    const bool keyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                          event->reason() == Qt::ShortcutFocusReason;
    _delegate->setShowsFocusRing(keyboard);
    if (keyboard && currentIndex().isValid())
        scrollTo(currentIndex());
}

void RewardListView::mousePressEvent(QMouseEvent* event) {
    _delegate->setShowsFocusRing(false);
    QListView::mousePressEvent(event);
}

void RewardListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    _delegate->clearPress();
}

void RewardListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    const bool overButton = index.isValid() && index.data(RewardListModel::affordableRole).toBool() &&
                            redeemButtonRect(index.row()).contains(position);
    _delegate->setHoveredButton(overButton ? index : QModelIndex());
    if (overButton)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QListView::mouseMoveEvent(event);
}

bool RewardListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        _delegate->setHoveredButton(QModelIndex());
        viewport()->unsetCursor();
    }
    return QListView::viewportEvent(event);
}

// The view never scrolls itself: the wheel belongs to the page's column.
void RewardListView::wheelEvent(QWheelEvent* event) { event->ignore(); }

void RewardListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Cards wrap their texts at the new width, so the rows take new heights;
    // the column had only an estimate of them.
    if (event->size().width() != event->oldSize().width()) {
        scheduleDelayedItemsLayout();
        if (contentHeight(width()) != height())
            updateGeometry();
    }
}

void RewardListView::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        _delegate->forgetHeights();
        _rowsChanged();
        scheduleDelayedItemsLayout();
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}
