#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Paints one row of the statistics log as a card: a check on a green tint or
// a cross on a red tint (by the entry's success), the title, the detail line,
// the time, and the token change in green (0 or more) or red. The icon and
// the figure follow their own tests, so a redemption logged as a success shows
// a green check beside a red figure. Every row has the same height.
class StatsHistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit StatsHistoryDelegate(QObject* parent = nullptr);

    static const QColor accentGreen;
    static const QColor accentRed;
    static constexpr int rowHeight = 86;  // the card and the gap under it

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
