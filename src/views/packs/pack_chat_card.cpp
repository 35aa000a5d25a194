/*
 * Draws a shared pack in a chat as a card of fixed size and handles clicks on its Preview and
 * Import buttons. Painting and hit-testing use the same button rectangles, relative to the card,
 * so they cannot drift apart. The installed state is not cached: it is looked up for each paint
 * and each import click, and decides the tag, the button's look and what the import is told.
 */
#include "views/packs/pack_chat_card.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "views/packs/pack_chat_import.h"
#include "views/packs/pack_kind_style.h"
#include "views/packs/pack_share_pickers.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

// Pixels, with kButtonTop counted from the card's top edge. The buttons cover rows 84 to 115, so
// cardHeight must leave room for them.
constexpr int kPadding = 12;
constexpr int kButtonTop = 84;
constexpr int kButtonHeight = 32;
constexpr int kButtonGap = 8;

bool sameTitle(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

PackChatCard::PackChatCard(AppServices* services) : _services(services) {}

QSize PackChatCard::size(const ChatMessage&) const { return {cardWidth, cardHeight}; }

// Goes by title, not by id: for quests and quest packs "Night" matches "NIGHT", and a renamed one
// no longer counts as installed. A missing or unknown type ends in false.
bool PackChatCard::isInstalled(const ChatMessage& message) const {
    const QString type = message.packType.value_or(QString());
    const QString title = message.packTitle.value_or(QString());
    if (type == QLatin1String("orderPack"))
        return _services->engine()->isOrderPackInstalled(message.packTitle);
    if (type == QLatin1String("rewardPack"))
        return _services->engine()->isRewardPackInstalled(message.packTitle);
    if (type == QLatin1String("questPack")) {
        for (const QuestPack& pack : _services->quests()->questPacks())
            if (sameTitle(pack.title, title))
                return true;
        return false;
    }
    // A single quest is sought among all quests, whereas a quest pack is compared with pack titles
    // only.
    if (type == QLatin1String("quest")) {
        for (const Quest& quest : _services->quests()->allQuests())
            if (sameTitle(quest.title, title))
                return true;
        return false;
    }
    return false;
}

// Halves what the paddings and the gap leave: a card 300 wide gives (300 - 24 - 8) / 2 = 134. The
// result is relative to the card, so paint() has to shift it.
QRect PackChatCard::previewButtonRect(const ChatMessage& message) const {
    const int width = (size(message).width() - 2 * kPadding - kButtonGap) / 2;
    return {kPadding, kButtonTop, width, kButtonHeight};
}

QRect PackChatCard::importButtonRect(const ChatMessage& message) const {
    const QRect preview = previewButtonRect(message);
    // QRect::right() is the last column inside, hence the + 1: a preview 134 wide at x 12 ends at
    // 145, and this button starts at 154.
    return {preview.right() + 1 + kButtonGap, kButtonTop, preview.width(), kButtonHeight};
}

// Expects rect to have the size that size() reports, because the button rectangles are derived
// from that and only moved to rect's corner. Saving and restoring the painter keeps fonts, pens
// and hints from leaking into whatever is painted next.
void PackChatCard::paint(QPainter* painter, const QRect& rect, const ChatMessage& message, bool) const {
    const AppThemeConfig& theme = ThemeColors::current();
    const PackKindStyle style = PackKindStyle::of(message.packType.value_or(QString()));
    const bool installed = isInstalled(message);
    // Icons are requested at the device's pixel ratio so they stay sharp on dense screens; 1.0
    // serves a painter without a device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QColor fill = style.colour;
    fill.setAlphaF(0.10f);
    QPainterPath frame;
    // The half-pixel inset centres the 1 px pen on the outermost pixels, so the border is not cut
    // off at the card's edge.
    frame.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->fillPath(frame, fill);
    QColor border = style.colour;
    border.setAlphaF(0.7f);
    painter->setPen(QPen(border, 1));
    painter->drawPath(frame);

    const QRect inner = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter->drawPixmap(QRect(inner.left(), inner.top(), 16, 16), Icons::pixmap(style.icon, style.colour, 16, dpr));
    QFont label = painter->font();
    label.setPixelSize(11);
    label.setBold(true);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    painter->setFont(label);
    painter->setPen(style.colour);
    painter->drawText(QRect(inner.left() + 22, inner.top(), inner.width() - 22, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      style.label);

    if (installed) {
        QFont tagFont = label;
        tagFont.setPixelSize(9);
        tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        const QString tag = QStringLiteral("INSTALLED");
        // The extra 26 px cover the 19 before the text (5 margin, 12 icon, 2 gap), the 4 after it
        // and 3 of slack, so the text is not clipped.
        const int tagWidth = QFontMetrics(tagFont).horizontalAdvance(tag) + 26;
        const QRect tagRect(inner.right() - tagWidth + 1, inner.top(), tagWidth, 16);
        QColor tagFill = theme.success;
        tagFill.setAlphaF(0.18f);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(tagRect), 8, 8);
        painter->fillPath(pill, tagFill);
        painter->drawPixmap(QRect(tagRect.left() + 5, tagRect.top() + 2, 12, 12),
                            Icons::pixmap(QStringLiteral("check"), ThemeRole::success, 12, dpr));
        painter->setFont(tagFont);
        painter->setPen(theme.success);
        painter->drawText(tagRect.adjusted(19, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, tag);
    }

    // The painter holds the label font here, or the tag font when installed, so size, weight and
    // letter spacing are all set again.
    QFont title = painter->font();
    title.setPixelSize(15);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    painter->setFont(title);
    painter->setPen(theme.textPrimary);
    // The fallback applies only when the title is absent; an empty title is drawn as it is. Long
    // names are elided to the inner width.
    const QString name = message.packTitle.value_or(QStringLiteral("Shared Pack"));
    painter->drawText(QRect(inner.left(), rect.top() + 34, inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(name, Qt::ElideRight, inner.width()));

    QFont small = title;
    small.setBold(false);
    small.setPixelSize(12);
    painter->setFont(small);
    painter->setPen(theme.textSecondary);
    painter->drawText(QRect(inner.left(), rect.top() + 56, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                      style.countText(message.packItemCount.value_or(0)));

    QFont buttonFont = small;
    buttonFont.setBold(true);
    buttonFont.setPixelSize(13);
    painter->setFont(buttonFont);
    const QRect preview = previewButtonRect(message).translated(rect.topLeft());
    QPainterPath previewPath;
    previewPath.addRoundedRect(QRectF(preview).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->setPen(QPen(style.colour, 1));
    painter->drawPath(previewPath);
    painter->drawText(preview, Qt::AlignCenter, QStringLiteral("Preview"));

    const QRect importButton = importButtonRect(message).translated(rect.topLeft());
    QPainterPath importPath;
    importPath.addRoundedRect(QRectF(importButton), 8, 8);
    // Installed only changes the look and the wording: the button still takes clicks, and click()
    // passes the installed state on to the import.
    if (installed) {
        painter->fillPath(importPath, theme.surface);
        QColor outline = theme.border;
        painter->setPen(QPen(outline, 1));
        painter->drawPath(importPath);
        painter->setPen(theme.textSecondary);
        painter->drawText(importButton, Qt::AlignCenter, QStringLiteral("Reinstall"));
    } else {
        painter->fillPath(importPath, style.colour);
        painter->setPen(QColor(Qt::black));
        painter->drawText(importButton, Qt::AlignCenter, QStringLiteral("Import"));
    }
    painter->restore();
}

// Takes a position relative to the card, as the rectangles are not shifted here. Returns true when
// a button took the click and false anywhere else on the card.
bool PackChatCard::click(const ChatMessage& message, const QPoint& position, QWidget* context) {
    if (previewButtonRect(message).contains(position)) {
        PackChatImport::showPackPreviewDialog(context, _services, message);
        return true;
    }
    if (importButtonRect(message).contains(position)) {
        // Not awaited: the importButton reports through its own notices.
        PackChatImport::importPackFromMessage(context, _services, message, isInstalled(message));
        return true;
    }
    return false;
}

// Opens the picker for the given kind and returns false, opening nothing, for an unknown one.
// Quest packs go under "quest" here; "questPack", a message type that isInstalled() knows, is not
// accepted.
bool PackChatCard::share(const QString& kind, const PartnerContact& contact, QWidget* context) {
    if (kind == QLatin1String("orderPack"))
        PackSharePickers::showSendOrderPackPicker(context, _services, contact);
    else if (kind == QLatin1String("rewardPack"))
        PackSharePickers::showSendRewardPackPicker(context, _services, contact);
    else if (kind == QLatin1String("quest"))
        PackSharePickers::showSendQuestPackPicker(context, _services, contact);
    else
        return false;
    return true;
}
