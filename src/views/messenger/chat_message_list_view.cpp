#include "views/messenger/chat_message_list_view.h"

#include <QScrollBar>

namespace {

// A reader within this many pixels of the end reads the newest message.
constexpr int kEndSlack = 2;

}  // namespace

ChatMessageListView::ChatMessageListView(QWidget* parent) : QListView(parent) {
    setLayoutMode(QListView::Batched);
    setBatchSize(batchRows);
    setUniformItemSizes(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _notePlace(); });
}

bool ChatMessageListView::_fullyLaidOut() const {
    if (!model())
        return false;
    const int rows = model()->rowCount(rootIndex());
    return rows == 0 || rectForIndex(model()->index(rows - 1, 0, rootIndex())).isValid();
}

// Called whenever the reader scrolls; the layout's own moves of the scroll bar
// while it runs are not the reader's and are not noted.
void ChatMessageListView::_notePlace() {
    if (_laying || !model())
        return;
    QModelIndex top;
    for (int y = 0; y < 24 && !top.isValid(); y += 4)
        top = indexAt(QPoint(1, y));
    if (!top.isValid()) {
        _placeKnown = false;
        return;
    }
    _topRow = top;
    _topOffset = visualRect(top).top();
    const QScrollBar* bar = verticalScrollBar();
    _atEnd = bar->value() >= bar->maximum() - kEndSlack && _fullyLaidOut();
    _placeKnown = true;
}

void ChatMessageListView::_restorePlace() {
    QScrollBar* bar = verticalScrollBar();
    if (_atEnd) {
        bar->setValue(bar->maximum());
        return;
    }
    if (!_topRow.isValid())
        return;
    const QRect rect = rectForIndex(_topRow);
    if (!rect.isValid())
        return;
    bar->setValue(rect.top() - _topOffset);
}

void ChatMessageListView::doItemsLayout() {
    if (_laying)
        return QListView::doItemsLayout();
    // The first layout of a list goes in batches; every later one has a
    // reader's place to keep, which only a whole layout can give back.
    const bool keepPlace = _placeKnown && _topRow.isValid();
    _laying = true;
    if (keepPlace) {
        setLayoutMode(QListView::SinglePass);
        QListView::doItemsLayout();
        setLayoutMode(QListView::Batched);
        _restorePlace();
    } else {
        QListView::doItemsLayout();
    }
    _laying = false;
    _notePlace();
}
