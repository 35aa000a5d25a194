/*
 * Lays out, measures, paints and hit-tests the rows of the message list. _buildMessageBubble turns
 * a message and a view width into rectangles for card, photo, text and footer and keeps them per
 * message id; sizeHint, paint and hitTest all work from it, so they agree only when given the same
 * width. The day label lies outside that layout: sizeHint and paint add bubbleTop to make room for
 * it. Photos come from the photo cache, which may not have a thumbnail yet when a row is painted.
 */
#include "views/messenger/chat_message_delegate.h"

#include "core/theme/contrast.h"
#include "core/utils/text_formats.h"
#include "views/messenger/chat_message_model.h"
#include "views/messenger/chat_pack_card.h"
#include "views/messenger/chat_photo_cache.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Breaks at word boundaries where possible and inside a word that is wider than the line, so a
// long link cannot run out of the bubble.
QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out in lines no wider than `width`; the size it takes.
QSize layoutText(QTextLayout& layout, int width) {
    layout.setTextOption(wrapping());
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    while (true) {
        QTextLine line = layout.createLine();
        // An invalid line means the whole text has been laid out.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        // The width really used, not the width allowed, so a short message gets a narrow bubble.
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Rounded up, since rounding down could cut the last pixels of a line.
    return {static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height))};
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

bool hasPhoto(const ChatMessage& message) { return message.imageBase64.has_value(); }

// A pack message's text is never shown as text; without a pack card such a message has only its
// footer and a photo, if it carries one.
bool showsText(const ChatMessage& message) { return !message.text.isEmpty() && !message.isPackTransfer(); }

}  // namespace

// The cache is used without a null check for messages with a photo, so it has to be set and
// outlive the painting.
ChatMessageDelegate::ChatMessageDelegate(ChatPhotoCache* photos, QObject* parent)
    : QStyledItemDelegate(parent), _photos(photos) {}

QFont ChatMessageDelegate::_bodyFont() const {
    QFont font;
    font.setPixelSize(14);
    return font;
}

// Italic changes the advances, so measuring and painting must pass the same flag.
QFont ChatMessageDelegate::_footerFont(bool edited) const {
    QFont font;
    font.setPixelSize(11);
    font.setItalic(edited);
    return font;
}

QString ChatMessageDelegate::footerText(const ChatMessage& message) {
    const QString sent = TextFormats::timeOfDay(message.timestamp.time());
    // The flag alone is not enough: without an edit time the footer stays the plain sent time.
    if (message.isEdited && message.editedTimestamp)
        return QStringLiteral("Edited \u2022 ") + TextFormats::timeOfDay(message.editedTimestamp->time()) +
               QStringLiteral("  \u00B7  Sent \u2022 ") + sent;
    return sent;
}

// Stacks the parts downwards from paddingY, with x counted from the content's left edge, then
// moves them into place once the widest part has fixed the bubble's width. Absent parts keep a
// null rectangle, which paint and hitTest read as "not there". The result is relative to the row
// without its day label.
ChatMessageDelegate::BubbleLayout ChatMessageDelegate::_buildMessageBubble(const ChatMessage& message,
                                                                           int viewWidth) const {
    const auto found = _layouts.constFind(message.id);
    const QChar* photoData = message.imageBase64 ? message.imageBase64->constData() : nullptr;
    // Text and photo are compared by buffer address, which spares comparing a long Base64 string
    // on each paint. A change of width, edited flag or delivery state also leads to a new layout.
    if (found != _layouts.constEnd() && found->viewWidth == viewWidth && found->text == message.text.constData() &&
        found->photo == photoData && found->edited == message.isEdited && found->delivery == message.delivery)
        return found->layout;

    // In a narrow view the limit stops shrinking at 120 px.
    const int maxBubble = std::max(120, static_cast<int>(viewWidth * maxBubbleShare));
    const int maxContent = maxBubble - 2 * paddingX;
    int contentWidth = 0;
    int y = paddingY;
    BubbleLayout layout;

    if (message.isPackTransfer() && _packCard) {
        // Only the width is really limited; 10000 leaves the height practically free.
        const QSize card = _packCard->size(message).boundedTo(QSize(maxContent, 10000));
        layout.pack = QRect(0, y, card.width(), card.height());
        contentWidth = std::max(contentWidth, card.width());
        y += card.height() + partGap;
    }
    if (hasPhoto(message)) {
        QSize shown = _photos->displaySize(message.id, *message.imageBase64);
        // Scales the height with the width: with maxContent 200, a photo of 400 by 300 becomes 200
        // by 150.
        if (shown.width() > maxContent)
            shown = QSize(maxContent, shown.height() * maxContent / std::max(1, shown.width()));
        layout.photo = QRect(0, y, shown.width(), shown.height());
        contentWidth = std::max(contentWidth, shown.width());
        y += shown.height() + partGap;
    }
    if (showsText(message)) {
        QTextLayout text(message.text, _bodyFont());
        const QSize size = layoutText(text, maxContent);
        layout.text = QRect(0, y, size.width(), size.height());
        contentWidth = std::max(contentWidth, size.width());
        y += size.height() + 2;
    }
    const QFontMetrics footerMetrics(_footerFont(message.isEdited && message.editedTimestamp));
    // A little slack: advances are rounded, and a footer cut by a pixel would lose its time.
    int footerWidth = footerMetrics.horizontalAdvance(footerText(message)) + 6;
    // Room for the tick and the 4 px gap that paint leaves before it.
    if (message.isOutgoing)
        footerWidth += 4 + tickSize;
    // For an outgoing message this adds to the tick's room above: the error icon takes the tick's
    // place, followed by a 3 px gap and the words. Paint subtracts the same amounts, so change
    // both together.
    if (showsNotDelivered(message))
        footerWidth += 3 + QFontMetrics(_footerFont(false)).horizontalAdvance(notDeliveredText()) + 2;
    // A footer wider than the content is cut here and elided by paint.
    footerWidth = std::min(footerWidth, maxContent);
    const int footerHeight = std::max(footerMetrics.height(), message.isOutgoing ? tickSize : 0);
    layout.footer = QRect(0, y, footerWidth, footerHeight);
    contentWidth = std::max(contentWidth, footerWidth);
    y += footerHeight + paddingY;

    const int bubbleWidth = contentWidth + 2 * paddingX;
    // Outgoing bubbles are measured back from the right edge: with a view of 400, a margin of 10
    // and a bubble of 150, left is 240.
    const int left = message.isOutgoing ? viewWidth - sideMargin - bubbleWidth : sideMargin;
    layout.bubble = QRect(left, rowSpacing, bubbleWidth, y);
    const QPoint offset(left + paddingX, rowSpacing);
    const auto place = [&](QRect& part) {
        if (!part.isNull())
            part.translate(offset);
    };
    place(layout.pack);
    place(layout.photo);
    place(layout.text);
    layout.footer.translate(offset);
    // The footer stands at the bubble's far edge.
    layout.footer.moveRight(layout.bubble.right() - paddingX);
    // One rowSpacing above the bubble and one below.
    layout.rowHeight = y + 2 * rowSpacing;

    // Replaces the message's earlier entry, so a message has one layout at a time and alternating
    // between two widths would rebuild it each time.
    _layouts.insert(message.id,
                    Cached{viewWidth, message.text.constData(), photoData, message.isEdited, message.delivery, layout});
    return layout;
}

// Measures with the viewport's width, without the frame and scroll bar, because paint lays out
// with the row's own width and the two have to match.
QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    if (!model)
        return {};
    const int width = option.widget ? qobject_cast<const QAbstractItemView*>(option.widget)
                                          ? static_cast<const QAbstractItemView*>(option.widget)->viewport()->width()
                                          : option.widget->width()
                                    : option.rect.width();
    const BubbleLayout layout = _buildMessageBubble(model->messageAt(index.row()), width);
    return {width, layout.rowHeight + bubbleTop(index)};
}

// The order of the checks matters around New Year: on 1 January, 31 December is still "Yesterday",
// while 30 December is named with its year.
QString ChatMessageDelegate::dayName(const QDate& day, const QDate& today) {
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return day.year() == today.year() ? TextFormats::monthDay(day) : TextFormats::monthDayYear(day);
}

// Names the day on the first row and wherever the local date differs from the row above, else
// gives an empty string. Only the neighbour is compared, so the labels rely on the messages being
// in time order.
QString ChatMessageDelegate::dayLabel(const QModelIndex& index) const {
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    if (!model || !index.isValid())
        return {};
    const QDate day = model->messageAt(index.row()).timestamp.toLocalTime().date();
    if (index.row() > 0 && model->messageAt(index.row() - 1).timestamp.toLocalTime().date() == day)
        return {};
    return dayName(day, _today());
}

// Draws from back to front: day label, bubble, focus outline, card, photo, text, footer. The
// layout's rectangles are moved by one origin, the row's top left plus bubbleTop.
void ChatMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ChatMessageModel*>(index.model());
    if (!model)
        return;
    const ChatMessage& message = model->messageAt(index.row());
    const int width = option.rect.width();
    BubbleLayout layout = _buildMessageBubble(message, width);
    const AppThemeConfig& theme = ThemeColors::current();
    const qreal dpr = painter->device()->devicePixelRatioF();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (const QString day = dayLabel(index); !day.isEmpty()) {
        // A centred pill with the day's name.
        QFont font = _footerFont(false);
        font.setBold(true);
        const QFontMetrics metrics(font);
        const int pillWidth = metrics.horizontalAdvance(day) + 24;
        // Starts 8 px down and is 12 px lower than the separator, which leaves 4 px below the
        // pill.
        const QRectF pill(option.rect.left() + (width - pillWidth) / 2.0, option.rect.top() + 8, pillWidth,
                          daySeparatorHeight - 12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(theme.border, 0.35));
        painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        // What follows is drawn as on a row without a day label.
        painter->setBrush(Qt::NoBrush);
        painter->setFont(font);
        // The 0.35 here repeats the pill's fill, so that the contrast is worked out against the
        // colour really behind the text.
        painter->setPen(
            Contrast::readableOn(theme.textSecondary, {Contrast::over(theme.background, theme.border, 0.35)}));
        painter->drawText(pill, Qt::AlignCenter, day);
    }
    const QPoint origin = option.rect.topLeft() + QPoint(0, bubbleTop(index));
    const QRect bubble = layout.bubble.translated(origin);
    // The 0.22 tint and the surface fill are repeated in bubbleFill below, which picks readable
    // footer colours; they must change together.
    if (message.isOutgoing)
        _bubbles.paint(painter, bubble, true, withAlpha(theme.primary, 0.22), withAlpha(theme.primary, 0.45));
    else
        _bubbles.paint(painter, bubble, false, theme.surface, withAlpha(theme.border, 0.6));
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's current message.
        painter->setPen(QPen(theme.primary, 2));
        painter->setBrush(Qt::NoBrush);
        // The path runs 1.5 px outside the bubble, so the 2 px pen covers 0.5 to 2.5 px beyond its
        // edge and leaves the fill alone.
        painter->drawPath(ChatBubblePainter::path(QRectF(bubble).adjusted(-1.5, -1.5, 1.5, 1.5), message.isOutgoing));
    }

    if (!layout.pack.isNull() && _packCard)
        _packCard->paint(painter, layout.pack.translated(origin), message, message.isOutgoing);

    if (!layout.photo.isNull()) {
        const QRect photo = layout.photo.translated(origin);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(photo), 12, 12);
        // A null thumbnail can mean still decoding or undecodable; isKnownInvalid tells which.
        const QPixmap thumb = _photos->thumbnail(message.id, *message.imageBase64, dpr);
        if (thumb.isNull() && !_photos->isKnownInvalid(message.id, *message.imageBase64)) {
            // Still being decoded: the photo's own place, tinted, until the row is painted again with it.
            painter->fillPath(clip, withAlpha(theme.border, 0.35));
        } else if (!thumb.isNull()) {
            // Keeps the rounded clip to the photo; without the restore it would also cut off the
            // text and footer.
            painter->save();
            painter->setClipPath(clip);
            // Thumbnails are in device pixels: 400 by 300 at a ratio of 2 is drawn as 200 by 150.
            const QSizeF logical = QSizeF(thumb.size()) / thumb.devicePixelRatio();
            // QRect::center() names a whole pixel, hence the added half: for a photo and thumbnail
            // both 201 wide at x 0, 100 - 100.5 + 0.5 gives 0.
            const QPointF topLeft(photo.center().x() - logical.width() / 2.0 + 0.5,
                                  photo.center().y() - logical.height() / 2.0 + 0.5);
            painter->drawPixmap(topLeft, thumb);
            painter->restore();
        } else {
            painter->fillPath(clip, withAlpha(theme.border, 0.35));
            const int icon = 32;
            // Raised by 10 px to make room for the caption below.
            const QRect iconRect(photo.center().x() - icon / 2, photo.center().y() - icon / 2 - 10, icon, icon);
            painter->drawPixmap(iconRect,
                                Icons::pixmap(QStringLiteral("broken_image"), ThemeRole::textSecondary, icon, dpr));
            QFont caption = _footerFont(false);
            caption.setPixelSize(12);
            painter->setFont(caption);
            painter->setPen(theme.textSecondary);
            painter->drawText(QRect(photo.left(), iconRect.bottom() + 4, photo.width(), 18), Qt::AlignCenter,
                              QStringLiteral("Invalid image"));
        }
    }

    if (!layout.text.isNull()) {
        // The cache holds only rectangles, so the lines are laid out again for drawing.
        QTextLayout text(message.text, _bodyFont());
        // Must stay the same formula as in _buildMessageBubble; with another width the lines would
        // break differently and no longer fit the measured rectangle.
        const int maxContent = std::max(120, static_cast<int>(width * maxBubbleShare)) - 2 * paddingX;
        layoutText(text, maxContent);
        painter->setPen(theme.textPrimary);
        text.draw(painter, layout.text.translated(origin).topLeft());
    }

    // The same condition that chose the font when the footer was measured.
    const bool edited = message.isEdited && message.editedTimestamp.has_value();
    const QRect footer = layout.footer.translated(origin);
    QRect footerTextRect = footer;
    // What the footer's words lie on: the bubble, tinted over the page or a card where the chat shows.
    const QList<QColor> bubbleFill = message.isOutgoing
                                         ? QList<QColor>{Contrast::over(theme.background, theme.primary, 0.22),
                                                         Contrast::over(theme.surface, theme.primary, 0.22)}
                                         : QList<QColor>{theme.surface};
    if (showsNotDelivered(message)) {
        // In the ticks' place: nothing here claims the partner has it.
        const QFont markFont = _footerFont(false);
        const int markWidth = QFontMetrics(markFont).horizontalAdvance(notDeliveredText()) + 2;
        // The 1 is there because QRect::right() is the last pixel inside: with right 199 and width
        // 50, the mark spans 150 to 199.
        const QRect mark(footer.right() - markWidth + 1, footer.top(), markWidth, footer.height());
        painter->setFont(markFont);
        painter->setPen(Contrast::readableOn(theme.danger, bubbleFill));
        painter->drawText(mark, Qt::AlignRight | Qt::AlignVCenter, notDeliveredText());
        const QRect icon(mark.left() - 3 - tickSize, footer.center().y() - tickSize / 2, tickSize, tickSize);
        painter->drawPixmap(icon, Icons::pixmap(QStringLiteral("error"), ThemeRole::danger, tickSize, dpr));
        // The time gets what is left of the icon, less a 4 px gap.
        footerTextRect.setRight(icon.left() - 4);
    } else if (message.isOutgoing) {
        footerTextRect.setRight(footer.right() - tickSize - 4);
        const QRect tick(footer.right() - tickSize + 1, footer.center().y() - tickSize / 2, tickSize, tickSize);
        const bool sending = message.delivery == ChatMessage::Delivery::sending;
        // A clock while sending; every other state that reaches this branch shows the double tick.
        painter->drawPixmap(tick, Icons::pixmap(sending ? QStringLiteral("schedule") : QStringLiteral("done_all"),
                                                sending ? theme.textSecondary : theme.primary, tickSize, dpr));
    }
    const QFont footerFont = _footerFont(edited);
    painter->setFont(footerFont);
    // The time in the quieter colour, in the shade of it that reads on the bubble.
    painter->setPen(Contrast::readableOn(theme.textSecondary, bubbleFill));
    const QFontMetrics metrics(footerFont);
    // Elided on the left, so a footer that is too long loses its beginning and keeps the sent time
    // at its end.
    painter->drawText(footerTextRect, Qt::AlignRight | Qt::AlignVCenter,
                      metrics.elidedText(footerText(message), Qt::ElideLeft, footerTextRect.width()));
    painter->restore();
}

// Takes a position relative to the row below its day label, so the caller has to subtract
// bubbleTop first. When given, local receives the position inside the part that was hit, and stays
// untouched on a miss.
ChatMessageDelegate::Hit ChatMessageDelegate::hitTest(const ChatMessage& message, int viewWidth, const QPoint& position,
                                                      QPoint* local) const {
    const BubbleLayout layout = _buildMessageBubble(message, viewWidth);
    if (!layout.bubble.contains(position))
        return Hit::none;
    if (!layout.pack.isNull() && layout.pack.contains(position)) {
        if (local)
            *local = position - layout.pack.topLeft();
        return Hit::pack;
    }
    if (!layout.photo.isNull() && layout.photo.contains(position)) {
        if (local)
            *local = position - layout.photo.topLeft();
        return Hit::photo;
    }
    // Text, footer and padding all count as the bubble itself.
    if (local)
        *local = position - layout.bubble.topLeft();
    return Hit::bubble;
}
