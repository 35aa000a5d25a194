/*
 * Draws a directive's row and tells where its controls lie, without a widget per row. geometry()
 * works out the positions from width and font alone; painting, tooltips and the list's hit tests
 * all use it, so a control is found where it is drawn. The list passes hover and press state in
 * through setHovered and setPressed, which store it without repainting: the caller must update the
 * rows concerned. The directive comes from a PackDirectiveModel, and an index of another model is
 * not painted.
 */
#include "views/director/packs/pack_directive_delegate.h"

#include "views/director/accent_button.h"
#include "views/director/director_palette.h"
#include "views/director/packs/pack_directive_model.h"
#include "views/director/packs/pack_texts.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

constexpr int kPadding = 10;
constexpr int kRightMargin = 6;
constexpr int kControlGap = 4;
// The heights depend on each other: a stacked row is 98 = 54 for the texts + 36 for the controls +
// 8 below them. Change one and the others must follow.
constexpr int kRowHeight = 60;
constexpr int kStackedTextHeight = 54;
constexpr int kStackedRowHeight = 98;
constexpr int kStackedBottom = 8;
constexpr int kRowGap = 6;
constexpr int kIconButton = 36;
constexpr int kIcon = 20;

// Used both to measure the button in geometry() and to draw it in paint(), so the box fits the
// text.
const QString kDispatch = QStringLiteral("Dispatch");
const QString kCustomize = QStringLiteral("Customize & Dispatch");

// Sets sizes in pixels because the row heights are fixed in pixels too; the family still comes
// from the view's font.
QFont withSize(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Filling a path leaves the painter's pen and brush as they are, so callers need not set them
// again.
void fillRounded(QPainter& p, const QRectF& box, qreal radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, colour);
}

// A control of `size` centred on the line at `middle`, its right edge at `right`.
QRect placed(int right, int middle, const QSize& size) {
    // The right edge is exclusive: a box 36 wide with right = 100 covers the pixels 64 to 99.
    return {right - size.width(), middle - size.height() / 2, size.width(), size.height()};
}

}  // namespace

PackDirectiveDelegate::PackDirectiveDelegate(QListView* view) : QStyledItemDelegate(view), _view(view) {}

// Height of a whole item including the gap to the next: 104 at width 479, 66 at width 480. The
// list multiplies it by the row count, so all rows of one width must have this height.
int PackDirectiveDelegate::itemHeight(int width) {
    return (width < kStackedBelow ? kStackedRowHeight : kRowHeight) + kRowGap;
}

// Places the controls from right to left. At width 600 the dispatch button ends at 594; if it is
// 90 wide it starts at 504, the customize button then covers 464 to 500 and the switch ends at
// 460.
PackDirectiveDelegate::Geometry PackDirectiveDelegate::geometry(int width, const QFont& font) {
    Geometry g;
    const bool stacked = width < kStackedBelow;
    g.row = QRect(0, 0, width, stacked ? kStackedRowHeight : kRowHeight);
    // The controls' centre line is at 30 in a plain row. Stacked it is (54 + 98 - 8) / 2 = 72, so
    // a 36 px button reaches from 54 to 90.
    g.textHeight = stacked ? kStackedTextHeight : kRowHeight;
    // The controls sit at the right, in a row of their own below the texts when narrow.
    const int middle = stacked ? (kStackedTextHeight + kStackedRowHeight - kStackedBottom) / 2 : kRowHeight / 2;
    // The button's width depends on the font, and the other two controls shift with it. Callers
    // must therefore pass the font the row is painted with.
    const QSize dispatch = AccentButton::sizeFor(QFontMetrics(AccentButton::buttonFont(font)), kDispatch);
    g.dispatch = placed(width - kRightMargin, middle, dispatch);
    g.customize = placed(g.dispatch.left() - kControlGap, middle, {kIconButton, kIconButton});
    g.randomDraw = placed(g.customize.left() - kControlGap, middle, Switch::boxSize());
    // Stacked texts may run to the padding, as the controls are below them; otherwise they stop 8
    // px before the switch.
    g.textRight = stacked ? width - kPadding : g.randomDraw.left() - 8;
    return g;
}

QRect PackDirectiveDelegate::controlRect(const Geometry& g, Control control) {
    switch (control) {
    case Control::randomDraw:
        return g.randomDraw;
    case Control::customize:
        return g.customize;
    case Control::dispatch:
        return g.dispatch;
    case Control::none:
        break;
    }
    // An empty rectangle contains no point, so the result for none can be used without a check.
    return {};
}

// The boxes are kept apart by kControlGap, so at most one matches and the order of the tests does
// not matter.
PackDirectiveDelegate::Control PackDirectiveDelegate::controlAt(const Geometry& g, const QPoint& at) {
    for (Control control : {Control::randomDraw, Control::customize, Control::dispatch})
        if (controlRect(g, control).contains(at))
            return control;
    return Control::none;
}

// The dispatch button carries its text on its face and gets no tip; helpEvent hides the tooltip
// for an empty string.
QString PackDirectiveDelegate::toolTip(const OrderItem& order, Control control) {
    switch (control) {
    case Control::randomDraw:
        return PackTexts::randomDrawTooltip(order.allowRandomDraw);
    case Control::customize:
        return kCustomize;
    case Control::dispatch:
    case Control::none:
        break;
    }
    return {};
}

// Without a control the row becomes -1, so no painted row can match it.
void PackDirectiveDelegate::setHovered(int row, Control control) {
    _hoveredRow = control == Control::none ? -1 : row;
    _hovered = control;
}

void PackDirectiveDelegate::setPressed(int row, Control control) {
    _pressedRow = control == Control::none ? -1 : row;
    _pressed = control;
}

// Null for an index of a foreign model; paint and helpEvent both check for it.
const OrderItem* PackDirectiveDelegate::_order(const QModelIndex& index) const {
    const auto* model = qobject_cast<const PackDirectiveModel*>(index.model());
    return model ? model->order(index.row()) : nullptr;
}

// Measures the viewport instead of the option, so the height follows the same width rule as the
// list's own height.
QSize PackDirectiveDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const int width = _view->viewport()->width();
    return {width, itemHeight(width)};
}

void PackDirectiveDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const OrderItem* order = _order(index);
    if (!order)
        return;
    const Geometry g = geometry(option.rect.width(), option.font);
    const AppThemeConfig& theme = ThemeColors::current();
    const bool inPool = order->allowRandomDraw;
    const int row = index.row();
    const auto hovered = [&](Control c) { return _hoveredRow == row && _hovered == c; };
    const auto down = [&](Control c) { return _pressedRow == row && _pressed == c; };
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;

    // Geometry is relative to the item, hence the shift. The restore at the end undoes it along
    // with pen and font, so nothing leaks into the next row.
    p->save();
    p->translate(option.rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing);
    fillRounded(*p, QRectF(g.row).adjusted(0, 1, 0, -1), 10,
                DirectorPalette::withAlpha(theme.border, inPool ? 0.32 : 0.10));
    // Inset so that the 2 px pen stays inside the background: its line is centred at 2 and covers
    // 1 to 3, where the background begins at 1.
    if (_focusRing && option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(theme.primary, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(g.row).adjusted(1, 2, -1, -2), 9, 9);
    }

    // The tier badge.
    const QFont tierFont = withSize(option.font, 11, true);
    const QString tierText = PackDirectiveModel::tierText(*order);
    const QColor amber = DirectorPalette::colour(Accent::amber);
    // The badge is as wide as its text plus 7 px on each side, and centred on the text area, not
    // on the row, so it stays beside the title when stacked.
    const QRect tier(kPadding, (g.textHeight - 22) / 2, QFontMetrics(tierFont).horizontalAdvance(tierText) + 14, 22);
    fillRounded(*p, tier, 6, DirectorPalette::withAlpha(amber, 0.18));
    p->setFont(tierFont);
    p->setPen(amber);
    p->drawText(tier, Qt::AlignCenter, tierText);

    const int left = tier.right() + 10;
    // Clamped because a very narrow row could otherwise give a negative width.
    const int textWidth = std::max(0, g.textRight - left);

    // The title, dimmed outside the random pool.
    const QFont titleFont = withSize(option.font, 14, true);
    const QFontMetrics titleMetrics(titleFont);
    const QRect titleBox(left, 9, textWidth, titleMetrics.height());
    p->setFont(titleFont);
    p->setPen(inPool ? theme.textPrimary : theme.readable(theme.textSecondary));
    p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(order->title, Qt::ElideRight, textWidth));

    // The timing and tokens, then the pool badge when there is room for both:
    // the figures come first, and the switch beside them shows the pool too.
    const QString badgeText = PackDirectiveModel::badgeText(*order);
    // The 30 px are 7 before the icon, 12 for it, 3 after it, 6 at the right end and 2 to spare.
    // The font must equal the one the badge is drawn with below.
    const int badgeWidth = QFontMetrics(withSize(option.font, 10, true)).horizontalAdvance(badgeText) + 30;
    const QFont detailFont = withSize(option.font, 12, false);
    const QFontMetrics detailMetrics(detailFont);
    const QString detail = PackDirectiveModel::detailText(*order);
    const int fullDetailWidth = detailMetrics.horizontalAdvance(detail) + 2;
    // With 300 px for texts, 182 for the details and 100 for the badge, 182 + 8 + 100 = 290 fits.
    // With 280 the badge is dropped and the details keep their full 182.
    const bool badgeFits = fullDetailWidth + 8 + badgeWidth <= textWidth;
    const int detailWidth = std::min(fullDetailWidth, std::max(0, textWidth));
    // Measured from the title's box, so the line moves down with a taller title font.
    const int detailTop = titleBox.bottom() + 5;
    const QRect detailBox(left, detailTop, detailWidth, 18);
    p->setFont(detailFont);
    p->setPen(theme.readable(theme.textSecondary));
    p->drawText(detailBox, Qt::AlignLeft | Qt::AlignVCenter,
                detailMetrics.elidedText(detail, Qt::ElideRight, detailWidth));
    if (badgeFits) {
        const QColor accent = DirectorPalette::colour(inPool ? Accent::primary : Accent::grey);
        const QRect chip(detailBox.right() + 8, detailTop, badgeWidth, 18);
        fillRounded(*p, chip, 9, DirectorPalette::withAlpha(accent, 0.15));
        p->drawPixmap(chip.left() + 7, chip.top() + 3,
                      Icons::pixmap(inPool ? QStringLiteral("casino") : QStringLiteral("lock"), accent, 12, ratio));
        p->setFont(withSize(option.font, 10, true));
        p->setPen(accent);
        p->drawText(chip.adjusted(22, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, badgeText);
    }

    // The controls.
    Switch::paint(
        *p, g.randomDraw,
        {.knob = inPool ? 1.0 : 0.0, .hovered = hovered(Control::randomDraw), .down = down(Control::randomDraw)});
    _paintCustomize(p, g.customize, hovered(Control::customize), down(Control::customize));
    AccentButton::paint(*p, g.dispatch, kDispatch, AccentButton::buttonFont(option.font),
                        option.palette.color(QPalette::Disabled, QPalette::ButtonText),
                        {.accent = Accent::primary,
                         .outlined = true,
                         .hovered = hovered(Control::dispatch),
                         .down = down(Control::dispatch)});
    p->restore();
}

void PackDirectiveDelegate::_paintCustomize(QPainter* p, const QRect& box, bool hovered, bool down) const {
    const AppThemeConfig& theme = ThemeColors::current();
    // Pressed wins over hovered: the fill is twice as strong while the button is down.
    if (hovered || down)
        fillRounded(*p, QRectF(box).adjusted(2, 2, -2, -2), 8,
                    DirectorPalette::withAlpha(theme.textPrimary, down ? 0.16 : 0.08));
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QRect icon(box.left() + (box.width() - kIcon) / 2, box.top() + (box.height() - kIcon) / 2, kIcon, kIcon);
    p->drawPixmap(icon, Icons::pixmap(QStringLiteral("tune"), theme.textPrimary, kIcon, ratio));
}

bool PackDirectiveDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    const OrderItem* order = _order(index);
    if (!order || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Geometry g = geometry(option.rect.width(), option.font);
    // Both the event's position and the option's rectangle are in viewport coordinates; the
    // difference is the item-relative point controlAt expects.
    const Control control = controlAt(g, event->pos() - option.rect.topLeft());
    const QString tip = toolTip(*order, control);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view->viewport(),
                           controlRect(g, control).translated(option.rect.topLeft()));
    // Handled even without a tip, so the base class does not look for one of its own. The
    // rectangle given to showText makes the tip vanish once the mouse leaves that control.
    return true;
}
