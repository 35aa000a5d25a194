/*
 * Paints a history row straight from the model's roles, with no widget per row. Each call draws
 * the card, then the badge at the left, then the token change at the right, and last the three
 * text lines in the width left between them. The order of the measurements matters, since the
 * change's width decides where the text is cut. Colours come from the current theme and fonts from
 * the option at every paint, so nothing has to be refreshed when they change.
 */
#include "views/player/stats/stats_history_delegate.h"

#include "views/player/stats/stats_history_model.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QPainter>
#include <QPainterPath>

const QColor StatsHistoryDelegate::accentGreen(0x00, 0xE6, 0x76);
const QColor StatsHistoryDelegate::accentRed(0xFF, 0x52, 0x52);

namespace {

constexpr int kGap = 8;
constexpr int kPadding = 14;
constexpr int kBadge = 36;
constexpr int kBadgeIcon = 20;

// The colour is taken by value, so the shared accent constants and the theme's colours keep their
// own alpha.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

QFont sized(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

StatsHistoryDelegate::StatsHistoryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The answer depends on neither the option nor the index; StatsView relies on this when it turns
// on uniform item sizes.
QSize StatsHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Narrow on purpose: the row then takes the view's width, whatever it is now.
    return {120, rowHeight};
}

void StatsHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const AppThemeConfig& theme = ThemeColors::current();
    const bool success = index.data(StatsHistoryModel::successRole).toBool();
    const bool gain = index.data(StatsHistoryModel::deltaNonNegativeRole).toBool();
    const QColor state = success ? accentGreen : accentRed;
    const QColor figure = gain ? accentGreen : accentRed;

    // The view hands the same painter to row after row; without the matching restore, this row's
    // pen, brush and font would carry over to the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the 1 px outline on pixel centres, which keeps it sharp. The bottom also
    // gives up kGap, so a row of 86 px holds a card 77 px high with the gap under it.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - kGap);
    painter->setPen(QPen(withAlpha(theme.border, 0.4), 1.0));
    painter->setBrush(theme.surface);
    painter->drawRoundedRect(card, 16, 16);

    const QRect inner = card.toAlignedRect().adjusted(kPadding, 0, -kPadding, 0);
    // Centred on the card rather than on option.rect, whose middle lies lower because it includes
    // the gap.
    const QRectF badge(inner.left(), card.center().y() - kBadge / 2.0, kBadge, kBadge);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(state, 0.16));
    painter->drawEllipse(badge);
    // The icon is requested at the device's pixel ratio to stay sharp on dense screens; a painter
    // without a device counts as 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap mark =
        Icons::pixmap(success ? QStringLiteral("check") : QStringLiteral("close"), state, kBadgeIcon, ratio);
    painter->drawPixmap(QPointF(badge.center().x() - kBadgeIcon / 2.0, badge.center().y() - kBadgeIcon / 2.0), mark);

    const QString delta = index.data(StatsHistoryModel::deltaTextRole).toString();
    const QFont deltaFont = sized(option.font, 16, true);
    const QFontMetrics deltaMetrics(deltaFont);
    // The change is measured first and drawn in full; the other texts give way to it.
    const int deltaWidth = deltaMetrics.horizontalAdvance(delta);
    const QRect deltaRect(inner.right() - deltaWidth, inner.top(), deltaWidth, inner.height());
    painter->setFont(deltaFont);
    painter->setPen(figure);
    painter->drawText(deltaRect, Qt::AlignRight | Qt::AlignVCenter, delta);

    const int textLeft = int(badge.right()) + 12;
    // On a very narrow row the subtraction goes below zero, so the width stops at 0. With the row
    // at x = 0 the badge ends at 50 and the text starts at 62.
    const int textWidth = qMax(0, deltaRect.left() - 12 - textLeft);
    const QFont titleFont = sized(option.font, 15, true);
    const QFont detailFont = sized(option.font, 13, false);
    const QFont timeFont = sized(option.font, 12, false);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics detailMetrics(detailFont);
    const QFontMetrics timeMetrics(timeFont);
    // The height of all three lines with 2 px between them, used to centre them as a block; the
    // steps of y below must add the same 2 px.
    const int lines = titleMetrics.height() + 2 + detailMetrics.height() + 2 + timeMetrics.height();
    int y = int(card.center().y()) - lines / 2;

    painter->setFont(titleFont);
    painter->setPen(theme.textPrimary);
    painter->drawText(QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 2;
    painter->setFont(detailFont);
    painter->setPen(theme.textSecondary);
    painter->drawText(
        QRect(textLeft, y, textWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        detailMetrics.elidedText(index.data(StatsHistoryModel::detailRole).toString(), Qt::ElideRight, textWidth));
    y += detailMetrics.height() + 2;
    painter->setFont(timeFont);
    painter->setPen(withAlpha(theme.textSecondary, 0.8));
    painter->drawText(
        QRect(textLeft, y, textWidth, timeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        timeMetrics.elidedText(index.data(StatsHistoryModel::timeRole).toString(), Qt::ElideRight, textWidth));
    painter->restore();
}
