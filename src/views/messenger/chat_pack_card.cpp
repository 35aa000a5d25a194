/*
 * Draws a compact card for a shared pack: a tinted rounded frame holding an icon with a heading,
 * the title and the item count. The size is the same for every message, and the rows are placed at
 * fixed offsets that rely on it. Clicks and share requests are declined, which leaves them to
 * overriding classes.
 */
#include "views/messenger/chat_pack_card.h"

#include "core/utils/text_formats.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

ChatPackCard::~ChatPackCard() = default;

// The rows in paint() start 10, 30 and 48 pixels down and the last ends at 64, so moving them
// means revisiting this height.
QSize ChatPackCard::size(const ChatMessage&) const { return {cardWidth, 72}; }

void ChatPackCard::paint(QPainter* painter, const QRect& rect, const ChatMessage& message, bool) const {
    const AppThemeConfig& theme = ThemeColors::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor frame = theme.primary;
    frame.setAlphaF(0.6f);
    QColor fill = theme.primary;
    fill.setAlphaF(0.08f);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
    // `rect`.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->fillPath(path, fill);
    painter->setPen(QPen(frame, 1));
    painter->drawPath(path);

    const QRect inner = rect.adjusted(12, 10, -12, -10);
    painter->drawPixmap(
        QRect(inner.left(), inner.top(), 16, 16),
        Icons::pixmap(QStringLiteral("inventory"), ThemeRole::primary, 16, painter->device()->devicePixelRatioF()));
    QFont label = painter->font();
    label.setPixelSize(11);
    label.setBold(true);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    painter->setFont(label);
    painter->setPen(theme.readable(theme.primary));
    // The icon's 16 pixels and a gap of 6 make the indent of 22.
    painter->drawText(QRect(inner.left() + 22, inner.top(), inner.width() - 22, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("SHARED PACK"));

    // Copied from the heading's font, so it is still bold; the letter spacing has to be set back
    // to 0.
    QFont title = painter->font();
    title.setPixelSize(14);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    painter->setFont(title);
    painter->setPen(theme.textPrimary);
    const QString name = message.packTitle.value_or(QStringLiteral("Shared Pack"));
    const QFontMetrics metrics(title);
    // At the card's width of 260 the title has 236 pixels before it is cut with an ellipsis.
    painter->drawText(QRect(inner.left(), inner.top() + 20, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(name, Qt::ElideRight, inner.width()));

    QFont small = title;
    small.setBold(false);
    small.setPixelSize(12);
    painter->setFont(small);
    painter->setPen(theme.textSecondary);
    // A message without a count shows as zero items.
    painter->drawText(
        QRect(inner.left(), inner.top() + 38, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
        TextFormats::count(message.packItemCount.value_or(0), QStringLiteral("item"), QStringLiteral("items")));
    painter->restore();
}

bool ChatPackCard::click(const ChatMessage&, const QPoint&, QWidget*) { return false; }

bool ChatPackCard::share(const QString&, const PartnerContact&, QWidget*) { return false; }
