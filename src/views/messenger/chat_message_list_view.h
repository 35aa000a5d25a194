#pragma once

#include <QListView>
#include <QPersistentModelIndex>

// The conversation's message list. Rows are measured a batch at a time when
// the list first fills, so a long conversation opens at the cost of its first
// screen. Later changes (a message arriving, a partner's edit, a new width)
// would restart that layout from the first batch and clip the scroll position
// to it; instead they lay the list out in one pass and put the reader back
// where they were: the same message at the same height, or, when they were
// reading the newest message, the new end.
class ChatMessageListView : public QListView {
    Q_OBJECT
public:
    static constexpr int batchRows = 60;

    explicit ChatMessageListView(QWidget* parent = nullptr);

    void doItemsLayout() override;

    // Whether the reader's place is the end of the list.
    bool followsNewest() const { return _atEnd; }

private:
    void _notePlace();
    void _restorePlace();
    bool _fullyLaidOut() const;

    QPersistentModelIndex _topRow;
    int _topOffset = 0;
    bool _atEnd = false;
    bool _placeKnown = false;
    bool _laying = false;
};
