#pragma once

#include <QStyledItemDelegate>

// Paints one decided redemption as a compact card row: the title, under it a
// green check with "Granted • <time>" or a red cross with "Declined • <time>",
// and the cost at the right.
class RecentRedemptionsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RecentRedemptionsDelegate(QObject* parent = nullptr);

    static constexpr int kGap = 8;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
