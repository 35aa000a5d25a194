/*
 * Draws library results as cards and turns mouse releases on their two painted buttons into
 * signals. A card holds no widgets, so geometry() alone decides where things are: sizeHint()
 * measures with it, paint() draws with it, and buttonRect() and editorEvent() find the buttons
 * with it, each laying the card out afresh. Measured heights are kept per row, for one width at a
 * time, until the width changes or clearCache() is called. The keyboard's place on a button is a
 * single value for the whole view, shown on the card that has the focus.
 */
#include "views/director/library_card_delegate.h"

#include "views/director/library_model.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPad = 16;
// The gap and the last card's extra count towards the item's height but lie below the painted
// card, so they show as empty space.
constexpr int kCardGap = 12;
constexpr int kLastExtra = 24;
constexpr int kChipHeight = 24;
constexpr int kChipGap = 6;
constexpr int kChipIcon = 14;
constexpr int kButtonHeight = 36;

// Sizes are in pixels so that text keeps its proportion to the layout's pixel constants. The
// family comes from `base`, while its weight and slant are overridden.
QFont sized(const QFont& base, int px, QFont::Weight weight, bool italic = false) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

// Built from a base font in both geometry() and paint(), so each text is measured in the same
// style it is drawn in.
struct Fonts {
    QFont badge, from, title, description, chip, button;
    explicit Fonts(const QFont& base)
        : badge(sized(base, 11, QFont::Bold)),
          from(sized(base, 12, QFont::Normal)),
          title(sized(base, 16, QFont::Bold)),
          description(sized(base, 14, QFont::Normal)),
          chip(sized(base, 12, QFont::DemiBold)),
          button(sized(base, 14, QFont::Bold)) {}
};

// 28 covers the 10 px that paint() leaves at each end plus 8 px of slack. A 50 px text with an
// icon gives 28 + 50 + 18 = 96, of which paint() leaves 58 for the text, so it fits without being
// cut.
int chipWidth(const QFontMetrics& metrics, const LibraryCardDelegate::ChipBox& chip) {
    return 28 + metrics.horizontalAdvance(chip.text) + (chip.icon.isEmpty() ? 0 : kChipIcon + 4);
}

// 40 for the sides, 18 for the icon and 6 between icon and label; the last two must match what
// drawButton in paint() uses.
int buttonWidth(const QFontMetrics& metrics, const QString& text) {
    return 40 + 18 + 6 + metrics.horizontalAdvance(text);
}

// The half pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and inside
// `rect`.
void drawPill(QPainter* p, const QRect& rect, const QColor& accent, qreal radius) {
    p->setPen(QPen(DirectorPalette::withAlpha(accent, 0.45), 1));
    p->setBrush(DirectorPalette::withAlpha(accent, 0.15));
    p->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Measured, painted and returned by buttonName() from the same strings, so a button's width and
// its name follow its label.
const QString kCustomize = QStringLiteral("Customize");
const QString kDispatch = QStringLiteral("Dispatch Now");

}  // namespace

LibraryCardDelegate::LibraryCardDelegate(QListView* view, QObject* parent) : QStyledItemDelegate(parent), _view(view) {}

// The boxes leave here without rects; geometry() places them. The first three chips are
// unconditional, so there is at least one row of chips, which geometry() counts on when it adds
// the last row's height.
QList<LibraryCardDelegate::ChipBox> LibraryCardDelegate::chipsFor(const OrderItem& order) {
    QList<ChipBox> chips;
    chips.append({{}, order.formattedTiming(), QStringLiteral("timer"), Accent::grey});
    // The sign is in the text: the symbol is the token's, not a second sign.
    chips.append({{}, QStringLiteral("+%1 Tok").arg(order.rewardTokens), QStringLiteral("token"), Accent::success});
    chips.append({{}, QStringLiteral("-%1 Tok").arg(order.penaltyTokens), QStringLiteral("token"), Accent::danger});
    if (!order.requiredEquipment.isEmpty())
        chips.append({{}, order.requiredEquipment.join(QStringLiteral(", ")), QStringLiteral("lock"), Accent::blue});
    // An honor check adds no chip. With no default case, a compiler can warn here when the enum
    // gains a value.
    switch (order.verificationType) {
    case VerificationType::honorCheck:
        break;
    case VerificationType::noteProof:
        chips.append({{}, QStringLiteral("Note"), QStringLiteral("shield"), Accent::purple});
        break;
    case VerificationType::photoProof:
        chips.append({{}, QStringLiteral("Photo Proof"), QStringLiteral("camera"), Accent::purple});
        break;
    case VerificationType::timerOnly:
        chips.append({{}, QStringLiteral("Timer Only"), QStringLiteral("shield"), Accent::purple});
        break;
    }
    if (!order.allowRandomDraw)
        chips.append({{}, QStringLiteral("Manual Only"), QStringLiteral("casino"), Accent::amber});
    return chips;
}

// Works downwards with `y` as the top of the next block, so a block must add its height and gap
// before the next one is placed. The result depends on the arguments alone, which is why
// measuring, painting and finding a button agree when given the same width and font. `last`
// affects nothing but the height.
LibraryCardDelegate::Geometry LibraryCardDelegate::geometry(const LibraryResult& result, int width, const QFont& font,
                                                            bool last) {
    const Fonts fonts(font);
    Geometry g;
    const int cardWidth = std::max(width, 200);
    const int inner = cardWidth - 2 * kPad;
    int y = 14;

    const QFontMetrics badge(fonts.badge);
    g.categoryText = result.order.category.toUpper();
    // Half the inner width at most, so a long category leaves room for the tier badge; paint()
    // elides what does not fit.
    const int categoryWidth = std::min(badge.horizontalAdvance(g.categoryText) + 24, inner / 2);
    g.category = QRect(kPad, y, categoryWidth, 22);
    const int tierWidth = badge.horizontalAdvance(QStringLiteral("Tier %1").arg(result.order.tier)) + 24;
    g.tier = QRect(kPad + inner - tierWidth, y, tierWidth, 22);
    // Keeps 8 px to either badge. With 368 px inside the padding and badges of 80 and 60, 212 px
    // remain; a wider pack title moves below and makes the card 24 px taller.
    g.from = QRect(g.category.right() + 9, y, std::max(0, g.tier.left() - g.category.right() - 17), 22);
    y += 22;
    // A pack title too long for the room between the badges gets a line of its
    // own under them, the card's width: a narrow window cuts it no more than it must.
    const int fromWidth = QFontMetrics(fonts.from).horizontalAdvance(QStringLiteral("From: ") + result.packTitle);
    if (fromWidth > g.from.width()) {
        y += 4;
        g.from = QRect(kPad, y, inner, 20);
        y += 20;
    }
    y += 10;

    const QFontMetrics title(fonts.title);
    // The 10000 is only room to wrap into; what counts is the height the text takes up. An empty
    // title still gets the height of one line.
    const int titleHeight =
        title.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, result.order.title).height();
    g.title = QRect(kPad, y, inner, std::max(titleHeight, title.height()));
    y += g.title.height();
    // An empty description takes no room and leaves its rect null, which paint() tests before
    // drawing.
    if (!result.order.description.isEmpty()) {
        const QFontMetrics description(fonts.description);
        y += 4;
        const int h =
            description.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, result.order.description).height();
        g.description = QRect(kPad, y, inner, h);
        y += h;
    }
    y += 10;

    const QFontMetrics chip(fonts.chip);
    int x = kPad;
    g.chips = chipsFor(result.order);
    for (ChipBox& box : g.chips) {
        const int w = std::min(chipWidth(chip, box), inner);
        // Testing x > kPad keeps a chip that already starts a row from wrapping again and leaving
        // an empty row. With 168 px inside the padding, a 100 px chip moves x to 122; an 80 px
        // chip would then end at 202, past 184, so it starts a new row 30 px lower.
        if (x > kPad && x + w > kPad + inner) {
            x = kPad;
            y += kChipHeight + kChipGap;
        }
        box.rect = QRect(x, y, w, kChipHeight);
        x += w + kChipGap;
    }
    // The loop moves `y` only when a row breaks, so the last row's height is added here.
    y += kChipHeight + 12;

    const QFontMetrics button(fonts.button);
    const int customizeWidth = buttonWidth(button, kCustomize);
    const int dispatchWidth = buttonWidth(button, kDispatch);
    // Buttons of 140 and 160 px need 308 with their gap, so they would share a row from a card
    // width of 340.
    if (customizeWidth + dispatchWidth + 8 <= inner) {
        g.dispatch = QRect(kPad + inner - dispatchWidth, y, dispatchWidth, kButtonHeight);
        g.customize = QRect(g.dispatch.left() - 8 - customizeWidth, y, customizeWidth, kButtonHeight);
    } else {
        // Too narrow for both side by side: one under the other, each the full width, so neither is cut.
        g.customize = QRect(kPad, y, inner, kButtonHeight);
        y += kButtonHeight + 8;
        g.dispatch = QRect(kPad, y, inner, kButtonHeight);
    }
    // In both arrangements `y` is now the top of the lowest button, so one addition closes the
    // card.
    y += kButtonHeight + 14;
    g.card = QRect(0, 0, cardWidth, y);
    g.height = y + kCardGap + (last ? kLastExtra : 0);
    return g;
}

// Null when the index belongs to another kind of model or its row is out of range; callers then
// draw nothing or return an empty value. The pointer leads into the model's own list, so use it
// within the call and do not store it.
const LibraryResult* LibraryCardDelegate::_result(const QModelIndex& index) const {
    const auto* model = qobject_cast<const LibraryModel*>(index.model());
    return model ? model->result(index.row()) : nullptr;
}

// The item's rect follows from the size hint, so measuring goes by the viewport, which leaves out
// the scroll bar.
int LibraryCardDelegate::_width() const { return _view->viewport()->width(); }

// Repaints just the current card, the one that can show the ring. The value is stored before the
// signal goes out, so a listener calling focusedButton() gets the new one; setting the same button
// again announces nothing.
void LibraryCardDelegate::setFocusedButton(std::optional<Button> button) {
    if (_focusedButton == button)
        return;
    _focusedButton = button;
    if (_view->currentIndex().isValid())
        _view->viewport()->update(_view->visualRect(_view->currentIndex()));
    emit focusedButtonChanged();
}

QString LibraryCardDelegate::buttonName(Button button) { return button == Button::customize ? kCustomize : kDispatch; }

// Heights are stored by row number, so they mean nothing once the rows hold other results. No
// viewport is -1 wide, so the next sizeHint() starts afresh.
void LibraryCardDelegate::clearCache() {
    _heights.clear();
    _heightsWidth = -1;
}

// Wrapping text is the slow part, so a row is measured once per width and looked up afterwards. A
// new width drops all the heights, since any card may wrap differently.
QSize LibraryCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LibraryResult* result = _result(index);
    if (!result)
        return {};
    const int width = _width();
    if (width != _heightsWidth) {
        _heights.clear();
        _heightsWidth = width;
    }
    // The extra is added on the way out and kept out of the cache: a stored 200 is returned as 224
    // for the last row.
    const bool last = index.row() == index.model()->rowCount() - 1;
    auto cached = _heights.constFind(index.row());
    if (cached == _heights.constEnd())
        cached = _heights.insert(index.row(), geometry(*result, width, option.font, false).height);
    return {width, *cached + (last ? kLastExtra : 0)};
}

// Asks the view where the item is now, so the rect holds only until the list scrolls or is laid
// out again. A row out of range gives an empty rect.
QRect LibraryCardDelegate::buttonRect(int row, Button button) const {
    const QModelIndex index = _view->model()->index(row, 0);
    const LibraryResult* result = _result(index);
    if (!result)
        return {};
    const QRect item = _view->visualRect(index);
    const Geometry g = geometry(*result, item.width(), _view->font(), false);
    return (button == Button::customize ? g.customize : g.dispatch).translated(item.topLeft());
}

void LibraryCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LibraryResult* result = _result(index);
    if (!result)
        return;
    const AppThemeConfig& theme = ThemeColors::current();
    const Fonts fonts(option.font);
    const Geometry g = geometry(*result, option.rect.width(), option.font, false);
    // Moving the origin to the item's corner lets geometry()'s rects be used as they are;
    // restore() at the end keeps that shift from reaching whatever is painted next.
    p->save();
    p->translate(option.rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing);

    p->setPen(QPen(DirectorPalette::withAlpha(theme.border, 0.4), 1));
    p->setBrush(theme.surface);
    p->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    p->setFont(fonts.badge);
    const QColor primaryText = theme.readable(theme.primary);
    drawPill(p, g.category, primaryText, 6);
    p->setPen(primaryText);
    p->drawText(g.category.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(fonts.badge).elidedText(g.categoryText, Qt::ElideRight, g.category.width() - 16));
    const QColor amber = DirectorPalette::colour(Accent::amber);
    drawPill(p, g.tier, amber, 6);
    p->setPen(amber);
    p->drawText(g.tier, Qt::AlignCenter, QStringLiteral("Tier %1").arg(result->order.tier));
    p->setFont(fonts.from);
    p->setPen(theme.readable(theme.textSecondary));
    p->drawText(g.from, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(fonts.from)
                    .elidedText(QStringLiteral("From: ") + result->packTitle, Qt::ElideRight, g.from.width()));

    p->setFont(fonts.title);
    p->setPen(theme.textPrimary);
    p->drawText(g.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, result->order.title);
    if (!g.description.isEmpty()) {
        p->setFont(fonts.description);
        p->setPen(theme.readable(theme.textSecondary));
        p->drawText(g.description, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, result->order.description);
    }

    p->setFont(fonts.chip);
    const QFontMetrics chipMetrics(fonts.chip);
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    for (const ChipBox& chip : g.chips) {
        const QColor accent = DirectorPalette::colour(chip.accent);
        drawPill(p, chip.rect, accent, chip.rect.height() / 2.0);
        int x = chip.rect.left() + 10;
        if (!chip.icon.isEmpty()) {
            p->drawPixmap(QRect(x, chip.rect.top() + (kChipHeight - kChipIcon) / 2, kChipIcon, kChipIcon),
                          Icons::pixmap(chip.icon, accent, kChipIcon, ratio));
            x += kChipIcon + 4;
        }
        p->setPen(accent);
        // right() is the last pixel inside the chip, hence the + 1; the text may run to 10 px from
        // the chip's end.
        const QRect textRect(x, chip.rect.top(), chip.rect.right() - 10 - x + 1, chip.rect.height());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    chipMetrics.elidedText(chip.text, Qt::ElideRight, textRect.width()));
    }

    p->setFont(fonts.button);
    // Icon and label are centred as one group with 4 px of slack. On a narrow button the group is
    // held to the button's width less 16 and the label is elided.
    const auto drawButton = [&](const QRect& rect, const QString& text, const QString& icon, bool filled) {
        const QColor fg = filled ? theme.onPrimary() : primaryText;
        p->setPen(filled ? Qt::NoPen : QPen(theme.primary, 1));
        p->setBrush(filled ? QBrush(theme.primary) : QBrush(Qt::NoBrush));
        p->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const int textWidth = QFontMetrics(fonts.button).horizontalAdvance(text);
        const int contentWidth = std::min(18 + 6 + textWidth + 4, rect.width() - 16);
        const int left = rect.left() + (rect.width() - contentWidth) / 2;
        p->drawPixmap(QRect(left, rect.top() + (rect.height() - 18) / 2, 18, 18), Icons::pixmap(icon, fg, 18, ratio));
        p->setPen(fg);
        p->drawText(QRect(left + 24, rect.top(), contentWidth - 24, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(fonts.button).elidedText(text, Qt::ElideRight, contentWidth - 24));
    };
    drawButton(g.customize, kCustomize, QStringLiteral("edit"), false);
    drawButton(g.dispatch, kDispatch, QStringLiteral("send"), true);

    // The view sets this state on its current item while it has the keyboard, so the one
    // _focusedButton value shows on one card. A button's ring covers 2 to 4 px outside its edge,
    // within the 8 px gap to its neighbour.
    if (option.state & QStyle::State_HasFocus) {
        // The focused button is ringed just outside its edge in the text colour, which
        // stands out from the card whatever the button's own fill; else the card is ringed.
        p->setBrush(Qt::NoBrush);
        if (_focusedButton) {
            p->setPen(QPen(theme.textPrimary, 2));
            const QRect button = *_focusedButton == Button::customize ? g.customize : g.dispatch;
            p->drawRoundedRect(QRectF(button).adjusted(-3, -3, 3, 3), 14, 14);
        } else {
            p->setPen(QPen(theme.primary, 2));
            p->drawRoundedRect(QRectF(g.card).adjusted(1, 1, -1, -1), 16, 16);
        }
    }
    p->restore();
}

// Lays the card out as paint() does and makes the pointer's position relative to the item, as the
// rects are. Returning true tells the view the release has been used; events that hit neither
// button go on to the base class.
bool LibraryCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const LibraryResult* result = _result(index);
        if (result && mouse->button() == Qt::LeftButton) {
            const Geometry g = geometry(*result, option.rect.width(), option.font, false);
            const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
            if (g.customize.contains(at)) {
                emit customizeClicked(index.row());
                return true;
            }
            if (g.dispatch.contains(at)) {
                emit dispatchClicked(index.row());
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
