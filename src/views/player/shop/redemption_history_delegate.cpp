#include "views/player/shop/redemption_history_delegate.h"

#include "views/player/shop/redemption_history_model.h"
#include "widgets/theme_colors.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

constexpr int kGap = 8;
constexpr int kPadding = 14;
constexpr int kLineGap = 3;
constexpr int kChipHeight = 24;
constexpr int kChipGap = 12;
constexpr int kTallest = 1 << 16;

QFont sized(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont italic(QFont font) {
    font.setItalic(true);
    return font;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

// One text of a card and where it stands.
struct Placed {
    QString text;
    QFont font;
    QRect rect;
    int kind = 0;  // 0 title, 1 cost and time, 2 the Player's note, 3 the Director's note
};

// Where a card `width` wide (the gap under it included) puts its status chip
// and its texts. Every text wraps in the room it has: the title and the cost
// line beside the chip, the notes under them across the card.
struct CardLayout {
    QString status;
    QFont chipFont;
    QRect chip;
    QList<Placed> texts;  // title, cost and time, note, Director's note (those there are)
    int height = 0;
};

CardLayout layOut(const QStyleOptionViewItem& option, const QModelIndex& index, int width) {
    CardLayout card;
    const QRect inner(kPadding, kPadding, std::max(0, width - 2 * kPadding), 0);
    card.status = index.data(RedemptionHistoryModel::statusTextRole).toString();
    card.chipFont = sized(option.font, 12, true);
    const int chipWidth = QFontMetrics(card.chipFont).horizontalAdvance(card.status) + 20;
    card.chip = QRect(inner.right() + 1 - chipWidth, inner.top(), chipWidth, kChipHeight);
    const int besideChip = std::max(0, card.chip.left() - kChipGap - inner.left());
    int y = inner.top();
    const auto place = [&](const QString& text, const QFont& font, int room, int kind) {
        const QFontMetrics metrics(font);
        const int height = std::max(metrics.height(),
                                    metrics.boundingRect(QRect(0, 0, room, kTallest), Qt::TextWordWrap, text).height());
        card.texts.append({text, font, QRect(inner.left(), y, room, height), kind});
        y += height + kLineGap;
    };
    const QFont lineFont = sized(option.font, 13, false);
    place(index.data(Qt::DisplayRole).toString(), sized(option.font, 15, true), besideChip, 0);
    place(index.data(RedemptionHistoryModel::costTimeRole).toString(), lineFont, besideChip, 1);
    // The notes start under the chip.
    y = std::max(y, card.chip.bottom() + 1 + kLineGap);
    for (const int role : {int(RedemptionHistoryModel::noteRole), int(RedemptionHistoryModel::directorNoteRole)}) {
        const QString note = index.data(role).toString();
        if (note.isEmpty())
            continue;
        const bool playersNote = role == RedemptionHistoryModel::noteRole;
        place(note, playersNote ? italic(lineFont) : lineFont, inner.width(), playersNote ? 2 : 3);
    }
    card.height = y - kLineGap + kPadding + kGap;
    return card;
}

// The width a row has: the view's, however wide it is now.
int rowWidth(const QStyleOptionViewItem& option) {
    if (option.rect.width() > 0)
        return option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return 360;
}

}  // namespace

RedemptionHistoryDelegate::RedemptionHistoryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize RedemptionHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Narrow on purpose: the row then takes the view's width, whatever it is now.
    return {120, layOut(option, index, rowWidth(option)).height};
}

void RedemptionHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const AppThemeConfig& theme = ThemeColors::current();
    // The status's hue in the shade that reads in the theme.
    const QColor status = theme.readable(index.data(RedemptionHistoryModel::statusColourRole).value<QColor>());
    const CardLayout card = layOut(option, index, option.rect.width());
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(QPointF(0, 0), QSizeF(option.rect.size())).adjusted(0.5, 0.5, -0.5, -0.5 - kGap);
    painter->setPen(QPen(withAlpha(theme.border, 0.4), 1.0));
    painter->setBrush(theme.surface);
    painter->drawRoundedRect(frame, 16, 16);

    // The status chip, top right.
    const QRectF chip(card.chip);
    painter->setPen(QPen(withAlpha(status, 0.45), 1.0));
    painter->setBrush(withAlpha(status, 0.15));
    painter->drawRoundedRect(chip, kChipHeight / 2.0, kChipHeight / 2.0);
    painter->setFont(card.chipFont);
    painter->setPen(status);
    painter->drawText(chip, Qt::AlignCenter, card.status);

    // Title, cost and time, the Player's note, the Director's note in the status colour.
    const QColor colours[] = {theme.textPrimary, theme.readable(theme.textSecondary), theme.textPrimary, status};
    for (const Placed& text : card.texts) {
        painter->setFont(text.font);
        painter->setPen(colours[text.kind]);
        painter->drawText(text.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text.text);
    }
    painter->restore();
}
