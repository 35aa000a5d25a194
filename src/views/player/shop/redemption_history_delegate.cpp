#include "views/player/shop/redemption_history_delegate.h"

#include "views/player/shop/redemption_history_model.h"
#include "widgets/theme_colors.h"

#include <QPainter>

namespace {

constexpr int kGap = 8;
constexpr int kPadding = 14;
constexpr int kLineGap = 3;
constexpr int kChipHeight = 24;

QFont sized(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

}  // namespace

RedemptionHistoryDelegate::RedemptionHistoryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize RedemptionHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics title(sized(option.font, 15, true));
    const QFontMetrics line(sized(option.font, 13, false));
    int height = 2 * kPadding + title.height() + kLineGap + line.height();
    if (!index.data(RedemptionHistoryModel::noteRole).toString().isEmpty())
        height += kLineGap + line.height();
    if (!index.data(RedemptionHistoryModel::directorNoteRole).toString().isEmpty())
        height += kLineGap + line.height();
    // Narrow on purpose: the row then takes the view's width, whatever it is now.
    return {120, qMax(height, 2 * kPadding + kChipHeight) + kGap};
}

void RedemptionHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor status = index.data(RedemptionHistoryModel::statusColourRole).value<QColor>();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - kGap);
    painter->setPen(QPen(withAlpha(theme.border, 0.4), 1.0));
    painter->setBrush(theme.surface);
    painter->drawRoundedRect(card, 16, 16);
    const QRect inner = card.toAlignedRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);

    // The status chip, top right.
    const QString statusText = index.data(RedemptionHistoryModel::statusTextRole).toString();
    const QFont chipFont = sized(option.font, 12, true);
    const QFontMetrics chipMetrics(chipFont);
    const int chipWidth = chipMetrics.horizontalAdvance(statusText) + 20;
    const QRectF chip(inner.right() - chipWidth, inner.top(), chipWidth, kChipHeight);
    painter->setPen(QPen(withAlpha(status, 0.45), 1.0));
    painter->setBrush(withAlpha(status, 0.15));
    painter->drawRoundedRect(chip, kChipHeight / 2.0, kChipHeight / 2.0);
    painter->setFont(chipFont);
    painter->setPen(status);
    painter->drawText(chip, Qt::AlignCenter, statusText);

    const QFont titleFont = sized(option.font, 15, true);
    const QFont lineFont = sized(option.font, 13, false);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics lineMetrics(lineFont);
    const int left = inner.left();
    const int topWidth = qMax(0, int(chip.left()) - 12 - left);
    int y = inner.top();
    painter->setFont(titleFont);
    painter->setPen(theme.textPrimary);
    painter->drawText(QRect(left, y, topWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, topWidth));
    y += titleMetrics.height() + kLineGap;
    painter->setFont(lineFont);
    painter->setPen(theme.textSecondary);
    painter->drawText(
        QRect(left, y, topWidth, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        lineMetrics.elidedText(index.data(RedemptionHistoryModel::costTimeRole).toString(), Qt::ElideRight, topWidth));
    y += lineMetrics.height() + kLineGap;
    const int width = inner.width();
    const QString note = index.data(RedemptionHistoryModel::noteRole).toString();
    if (!note.isEmpty()) {
        QFont italic = lineFont;
        italic.setItalic(true);
        painter->setFont(italic);
        painter->setPen(theme.textPrimary);
        painter->drawText(QRect(left, y, width, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(italic).elidedText(note, Qt::ElideRight, width));
        y += lineMetrics.height() + kLineGap;
    }
    const QString directorNote = index.data(RedemptionHistoryModel::directorNoteRole).toString();
    if (!directorNote.isEmpty()) {
        painter->setFont(lineFont);
        painter->setPen(status);
        painter->drawText(QRect(left, y, width, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          lineMetrics.elidedText(directorNote, Qt::ElideRight, width));
    }
    painter->restore();
}
