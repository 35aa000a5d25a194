#pragma once

#include <QStyledItemDelegate>

// Paints one redemption as a card: the title, "<cost> Tokens • <time>", the
// Player's note and the Director's note (in the status colour) when there are
// any, and the status chip at the right. Rows with notes are taller, and so
// are rows whose texts wrap (a narrow window): nothing is cut short.
class RedemptionHistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RedemptionHistoryDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
