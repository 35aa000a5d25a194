#include "views/director/rewards/recent_redemptions_delegate.h"

#include "models/redemption_status.h"
#include "views/director/director_palette.h"
#include "views/director/rewards/recent_redemptions_model.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QPainter>

namespace {

constexpr int kPadding = 12;
constexpr int kLineGap = 3;
constexpr int kIcon = 16;

QFont sized(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

RecentRedemptionsDelegate::RecentRedemptionsDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize RecentRedemptionsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics title(sized(option.font, 14, true));
    const QFontMetrics line(sized(option.font, 12, false));
    const int height = 2 * kPadding + title.height() + kLineGap + std::max(line.height(), kIcon);
    // Narrow on purpose: the row then takes the view's width, whatever it is now.
    return {120, height + kGap};
}

void RecentRedemptionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const AppThemeConfig& theme = ThemeColors::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - kGap);
    painter->setPen(QPen(DirectorPalette::withAlpha(theme.border, 0.4), 1.0));
    painter->setBrush(theme.surface);
    painter->drawRoundedRect(card, 12, 12);
    const QRect inner = card.toAlignedRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);

    const QFont costFont = sized(option.font, 13, true);
    const QFontMetrics costMetrics(costFont);
    const QString cost = index.data(RecentRedemptionsModel::costRole).toString();
    const int costWidth = costMetrics.horizontalAdvance(cost);
    painter->setFont(costFont);
    painter->setPen(DirectorPalette::colour(Accent::amber));
    painter->drawText(QRect(inner.right() - costWidth, inner.top(), costWidth, inner.height()),
                      Qt::AlignRight | Qt::AlignVCenter, cost);

    const int textWidth = std::max(0, inner.width() - costWidth - 12);
    const QFont titleFont = sized(option.font, 14, true);
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(theme.textPrimary);
    int y = inner.top();
    painter->drawText(QRect(inner.left(), y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += titleMetrics.height() + kLineGap;

    const auto status = RedemptionStatus(index.data(RecentRedemptionsModel::statusRole).toInt());
    QString icon = QStringLiteral("check_circle");
    QColor colour = theme.success;
    if (status == RedemptionStatus::rejected) {
        icon = QStringLiteral("cancel");
        colour = theme.danger;
    } else if (status == RedemptionStatus::claimed) {
        icon = QStringLiteral("bolt");
        colour = theme.primary;
    }
    const QFont lineFont = sized(option.font, 12, false);
    const QFontMetrics lineMetrics(lineFont);
    const int lineHeight = std::max(lineMetrics.height(), kIcon);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(QRect(inner.left(), y + (lineHeight - kIcon) / 2, kIcon, kIcon),
                        Icons::pixmap(icon, colour, kIcon, ratio));
    const int lineLeft = inner.left() + kIcon + 6;
    const int lineWidth = std::max(0, textWidth - kIcon - 6);
    painter->setFont(lineFont);
    painter->setPen(colour);
    painter->drawText(QRect(lineLeft, y, lineWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      lineMetrics.elidedText(index.data(RecentRedemptionsModel::statusLineRole).toString(),
                                             Qt::ElideRight, lineWidth));
    painter->restore();
}
