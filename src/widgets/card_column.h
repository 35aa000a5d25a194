#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QScrollArea;

// A column of rows, one per record id, inside a scroll area, of which only the
// rows in and near the viewport have a card: with a hundred records a card
// each costs tens of milliseconds to make, style and lay out, and tens of
// megabytes of widgets that nobody sees. A card that scrolls away is kept
// aside and given to the next row that scrolls in (the bind callback points
// it at its new record); a card keeps its row while it holds the focus. Rows
// without a card take the height their card last had, or the average of the
// cards measured, so the scroll range stays close to the real one. The rows
// just outside the view get their cards a few per turn once the window has
// been painted. The cards that exist follow the rows in the Tab order.
// Placing, scrolling and resizing cost what the cards in and near the view
// cost (a row is found by a binary search over the rows' running heights);
// a new list of rows that differs from the last one in a stretch (a row added
// at the top, say) costs that stretch and a pass of plain additions. A card
// whose size hint changes (it opens, its text grows) is measured again on the
// next turn, and the rows below it move. A column moved within its page
// places its cards again.
class CardColumn : public QWidget {
public:
    // `row` is the index into the list last given to setRows().
    using MakeCard = std::function<QWidget*(qsizetype row)>;
    using BindCard = std::function<void(QWidget* card, qsizetype row)>;

    // Cards kept aside for rows that scroll in.
    static constexpr int kSpareCards = 4;
    // New cards made per turn for the rows just outside the view.
    static constexpr int kNearbyCardsPerTurn = 2;

    CardColumn(QScrollArea* scroll, MakeCard make, BindCard bind, int spacing, int estimatedRowHeight,
               QWidget* parent = nullptr);

    // The rows, in order; a repeated id keeps its first place. Every card that
    // stays is bound to its record again.
    void setRows(const QStringList& ids);

    QStringList rowIds() const;
    qsizetype rowCount() const { return _rows.size(); }
    // The cards that exist, in row order.
    QList<QWidget*> cards() const { return _placed; }
    QWidget* card(const QString& id) const { return _bound.value(id); }
    // The same cards, in no particular order.
    QList<QWidget*> boundCards() const { return _bound.values(); }
    // Where the row stands in the column; empty for an unknown id.
    QRect rowRect(const QString& id) const;
    // Scrolls the row into view; its card exists when this returns.
    void scrollToRow(const QString& id);
    // Every row in the viewport has its card.
    bool coversViewport() const;
    // Its rows, with a card or not, are at least as tall as the viewport: at
    // the top of the scroll, nothing below the column is in view.
    // Before it is shown the viewport's size is not its own yet; it is taken
    // to be at least as tall as the window.
    bool fillsViewport() const;
    // Cards made so far, recycled ones counted once.
    int cardsMade() const { return _made; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QString id;
        qsizetype source;  // index in the list given to setRows()
        int height = -1;   // measured at _measuredWidth; -1: not measured
    };
    // A span of rows, [first, last).
    struct Span {
        qsizetype first = 0;
        qsizetype last = 0;
        bool contains(qsizetype row) const { return row >= first && row < last; }
    };
    // setRows() when the new list differs from the last one only in the
    // stretch between an unchanged start and an unchanged end; false (and
    // nothing changed) when it does not apply.
    bool _replaceStretch(const QStringList& ids);
    void _rebuildRows(const QStringList& ids);
    void _forgetHeight(const QString& id);
    // Gives up the cards of rows that are no longer in the list.
    void _releaseCardsOfGoneRows();
    // The span of the column's pixels that should have cards: the viewport and,
    // once the window has been painted, half a viewport either side.
    std::pair<int, int> _wantedSpan() const;
    // The viewport alone.
    std::pair<int, int> _viewSpan() const;
    // The rows that meet the pixels from `top` to `bottom`.
    Span _rowsMeeting(int top, int bottom) const;
    int _viewportHeight() const;
    int _estimate() const;
    int _rowHeight(qsizetype row) const;
    int _rowTop(qsizetype row) const;
    int _totalHeight() const;
    void _updateRunningHeights() const;
    int _width() const;
    qsizetype _rowOf(const QString& id) const;
    void _place();
    // The scroll range follows a new height of the column in this turn (as it
    // otherwise does a few turns later, through the layouts between them).
    void _passHeightToScroll();
    void _rebindPlaced(Span wanted);
    // The bound cards with their rows, in row order.
    QList<std::pair<qsizetype, QWidget*>> _boundRows(Span wanted) const;
    bool _measure(const QList<std::pair<qsizetype, QWidget*>>& bound, int width);
    bool _heightsChangedSincePlacing(int width) const;
    void _chainFocus();
    QWidget* _focusAnchor() const;
    QWidget* _takeCard(const Row& row);
    void _release(QWidget* card);

    QPointer<QScrollArea> _scroll;
    MakeCard _make;
    BindCard _bind;
    int _spacing;
    int _estimatedRowHeight;
    QStringList _lastIds;  // as given to setRows(), repeats included
    QList<Row> _rows;
    QSet<QString> _rowIds;
    // Each row's index by its id, made when first asked after new rows.
    mutable QHash<QString, qsizetype> _rowIndex;
    mutable bool _rowIndexStale = true;
    QHash<QString, int> _heights;  // measured at _measuredWidth, kept across setRows()
    qint64 _heightSum = 0;         // of _heights: their average is every unmeasured row's height
    int _measuredWidth = -1;
    // Per row, the measured heights and the count of unmeasured rows above
    // it (one more entry for the end), made again when a height or the rows change.
    mutable std::vector<qint64> _measuredAbove;
    mutable std::vector<qsizetype> _unmeasuredAbove;
    mutable bool _runningHeightsStale = true;
    bool _rebindOwed = false;
    QHash<QString, QWidget*> _bound;
    QList<QWidget*> _placed;  // the bound cards in row order
    QList<QWidget*> _spare;
    QList<QWidget*> _chained;  // the controls in the order last put in the focus chain
    bool _placing = false;
    // How deep _place() has called itself again for cards that changed height
    // when they took their width; bounded, so two cards that keep changing
    // each other cannot loop.
    int _settleRounds = 0;
    static constexpr int kSettleRounds = 2;
    bool _nearbyToo = false;
    bool _nearbyQueued = false;
    bool _morePlacingQueued = false;
    int _made = 0;
};
