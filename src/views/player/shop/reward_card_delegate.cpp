/*
 * Draws reward rows as cards and turns mouse and key input on them into redeem requests, without a
 * widget per row. Measuring and painting share one geometry calculation, which stacks the parts
 * from the top down, so a painted card fills the height its row was given. Text widths, row
 * heights and fonts are cached on first use and stay until forgotten, so a changed row, font or
 * style must be followed by the matching forgetHeights(). A hidden push button supplies the look
 * and height of the drawn one. Hovered and pressed rows are held as persistent indexes, which
 * follow their rows through model changes.
 */
#include "views/player/shop/reward_card_delegate.h"

#include "views/player/shop/reward_list_model.h"
#include "views/player/shop/shop_colours.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

#include <array>
#include <cmath>

namespace {

// The card's inner edge: the body's margins plus the card's one-pixel border.
constexpr int kPaddingX = 19;
constexpr int kPaddingY = 17;
constexpr int kSpacing = 8;
constexpr int kNameSpacing = 2;
constexpr int kTopGap = 12;
// Also the least height of the title and category block, and the least width of the pill.
constexpr int kPillHeight = 30;
constexpr int kPillPadding = 12;
constexpr int kIconSize = 16;
constexpr int kIconGap = 6;
constexpr int kRadius = 16;

QFont sized(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

// Latin text measured by adding up its letters' advances, without shaping
// it: kerning moves such a width by a few pixels at most. Letters beyond the
// table (and any text with them) are shaped as usual.
class QuickAdvances {
public:
    // -1 marks a letter not measured yet; of() fills in advances as letters turn up.
    explicit QuickAdvances(const QFont& font) : _metrics(font) { _advances.fill(-1.0f); }

    // -1 when the text needs shaping.
    qreal of(const QString& text) const {
        qreal sum = 0;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            // Control characters are refused too. A line feed is one of them, so a text with line
            // breaks is measured by shaping and its width counts as sure.
            if (code >= _advances.size() || code < 0x20 || (code >= 0x7F && code < 0xA0))
                return -1;
            // A reference into the table, so that the advance measured here is kept for the next
            // text.
            float& advance = _advances[code];
            if (advance < 0)
                advance = float(_metrics.horizontalAdvance(c));
            sum += advance;
        }
        return sum;
    }

private:
    QFontMetricsF _metrics;
    mutable std::array<float, 0x250> _advances;
};

// One line's width, exact or by adding up letters (`sure` false).
struct LineWidth {
    int width = 0;
    bool sure = true;
};

// Tries the cheap sum first and shapes the text only when the sum is refused. Sums are rounded up,
// so a fraction of a pixel is not lost.
LineWidth lineWidth(const QFontMetrics& metrics, const QuickAdvances& quick, const QString& text) {
    if (text.isEmpty())
        return {0, true};
    const qreal added = quick.of(text);
    if (added < 0)
        return {metrics.horizontalAdvance(text), true};
    return {int(std::ceil(added)), false};
}

// The height of `text` wrapped at `width`. Most titles and descriptions fit
// on one line, which needs no line breaking at all. An estimate takes the
// lines the text fills end to end, without breaking it: near enough for a
// width the card is not shown at.
int wrappedHeight(const QFontMetrics& metrics, const QString& text, LineWidth oneLine, int width, bool estimate) {
    // No room at all counts as one line; this also keeps the estimate below from dividing by zero.
    if (width <= 0)
        return metrics.height();
    const bool multiLine = text.contains(QLatin1Char('\n'));
    // A width from added letters fits for sure with a margin for kerning.
    const int margin = oneLine.sure ? 0 : 2 + oneLine.width / 25;
    // An added width of 200 gets a margin of 2 + 200 / 25 = 10, so it passes as one line only from
    // a width of 210. Below that the text is measured properly further down.
    if (!multiLine && oneLine.width + margin <= width)
        return metrics.height();
    if (estimate) {
        // Rounds the division up: a text 450 wide in a width of 200 gives (450 + 199) / 200 = 3
        // lines. Line feeds are added on top. Words that move whole to the next line are not
        // accounted for, so the real count can be higher.
        const int lines = int(text.count(QLatin1Char('\n'))) + std::max(1, (oneLine.width + width - 1) / width);
        return lines * metrics.height() + (lines - 1) * std::max(0, metrics.leading());
    }
    // The margin may have turned away a text that does fit, so its exact width is tried before the
    // costlier line breaking.
    if (!multiLine && !oneLine.sure && metrics.horizontalAdvance(text) <= width)
        return metrics.height();
    // The rectangle is made very tall so that only the width constrains the text. The flags match
    // those paint() draws the title and description with; if they differ, the text no longer fits
    // its measured height.
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
        .height();
}

}  // namespace

// What a card's parts look like, read from the view's font and the style sheet.
struct RewardCardFonts {
    // Members are initialised in the order they are declared, so the fonts have to stand before
    // the metrics and letter tables built from them.
    QFont title;
    QFont category;
    QFont pill;
    QFont description;
    QFont approval;
    QFontMetrics titleMetrics;
    QFontMetrics categoryMetrics;
    QFontMetricsF pillMetrics;
    QFontMetrics descriptionMetrics;
    QuickAdvances titleQuick;
    QuickAdvances pillQuick;
    QuickAdvances descriptionQuick;
    // At least the icon's height, so the lock fits into the line even with a small font.
    int approvalLine;
    int buttonHeight;

    RewardCardFonts(const QFont& base, int buttonHeight)
        : title(sized(base, 16, QFont::Bold)),
          category(spaced(sized(base, 12, QFont::Normal))),
          pill(sized(base, 13, QFont::DemiBold)),
          description(base),
          approval(sized(base, 12, QFont::Bold)),
          titleMetrics(title),
          categoryMetrics(category),
          pillMetrics(pill),
          descriptionMetrics(description),
          titleQuick(title),
          pillQuick(pill),
          descriptionQuick(description),
          approvalLine(std::max(kIconSize, QFontMetrics(approval).height())),
          buttonHeight(buttonHeight) {}

    // The category's metrics are taken from the font with this spacing, so eliding in paint()
    // counts the extra pixel per letter.
    static QFont spaced(QFont font) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        return font;
    }

    // Padding on both sides, the icon, its gap and the text: an advance of 22.3 gives 24 + 23 + 16
    // + 6 = 69.
    int pillWidth(const QString& text) const {
        // Digits and a sign: no kerning to speak of.
        qreal advance = pillQuick.of(text);
        if (advance < 0)
            advance = pillMetrics.horizontalAdvance(text);
        const int width = 2 * kPillPadding + int(std::ceil(advance)) + kIconSize + kIconGap;
        return std::max(width, kPillHeight);
    }
};

namespace {

// Where each part of one card lies, top to bottom as a column of widgets
// would put them.
struct CardGeometry {
    // A part the reward lacks keeps its default, null rectangle; paint() tests for that to skip
    // the category, description and approval line.
    QRect card;
    QRect title;
    QRect category;
    QRect pill;
    QRect description;
    QRect approval;
    QRect button;
    int height = 0;  // of the row, gap included

    // The delegate's TextWidths is private and can't be named here, so its type is deduced
    // instead.
    template <typename Widths>
    CardGeometry(const QRect& row, const RewardItem& reward, const RewardCardFonts& fonts, const Widths& widths,
                 bool estimate = false) {
        // Only the row's left, top and width are used. The card's height is not known until the
        // column is complete, which is why measuring can pass a row of height 0.
        card = QRect(row.left(), row.top(), row.width(), 0);
        const QRect inner = row.adjusted(kPaddingX, kPaddingY, -kPaddingX, 0);
        const int pillWide = widths.pill;
        // right() is the last pixel inside, hence the + 1. In a row 400 wide starting at 0, inner
        // spans 19 to 380, so a pill of 69 starts at 381 - 69 = 312.
        pill = QRect(inner.right() + 1 - pillWide, inner.top(), pillWide, kPillHeight);
        // The title wraps beside the pill, not under it: 362 - 12 - 69 = 281 in the same row.
        const int titleWidth = std::max(0, inner.width() - kTopGap - pillWide);
        int y = inner.top();
        const int titleHeight =
            wrappedHeight(fonts.titleMetrics, reward.title, {widths.title, widths.titleSure}, titleWidth, estimate);
        title = QRect(inner.left(), y, titleWidth, titleHeight);
        y += titleHeight;
        if (!reward.category.isEmpty()) {
            y += kNameSpacing;
            category = QRect(inner.left(), y, titleWidth, fonts.categoryMetrics.height());
            y += category.height();
        }
        // A short title must not pull the description up into the pill. With a title 20 high and
        // no category, y would be 37 but the pill ends at 47, so the column goes on from 47.
        y = std::max(y, inner.top() + kPillHeight);
        if (!reward.description.isEmpty()) {
            y += kSpacing;
            const int textHeight = wrappedHeight(fonts.descriptionMetrics, reward.description,
                                                 {widths.description, widths.descriptionSure}, inner.width(), estimate);
            description = QRect(inner.left(), y, inner.width(), textHeight);
            y += textHeight;
        }
        if (reward.requiresDirectorApproval) {
            y += kSpacing;
            approval = QRect(inner.left(), y, inner.width(), fonts.approvalLine);
            y += fonts.approvalLine;
        }
        y += kSpacing;
        button = QRect(inner.left(), y, inner.width(), fonts.buttonHeight);
        y += fonts.buttonHeight + kPaddingY;
        // y is one past the last pixel of the card, while a QRect's bottom is the last pixel
        // itself.
        card.setBottom(y - 1);
        height = card.height() + RewardCardDelegate::cardGap;
    }
};

// The cast is unchecked: the delegate works only on indexes that come straight from a
// RewardListModel, not through a proxy. The reference points into the model's own list, so don't
// hold it across a change of the model.
const RewardItem& rewardOf(const QModelIndex& index) {
    return static_cast<const RewardListModel*>(index.model())->rewardAt(index.row());
}

}  // namespace

// The view is the QObject parent and so owns the delegate. The button has no parent and belongs to
// the unique_ptr.
RewardCardDelegate::RewardCardDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), _view(view), _button(std::make_unique<QPushButton>(tr("Redeem Privilege"))) {
    _button->setObjectName(QStringLiteral("redeemButtonLook"));
    _button->setAttribute(Qt::WA_DontShowOnScreen);
    _button->hide();
}

// Defined here because the header only forward-declares the two types held by unique_ptr, and
// deleting them needs their full definitions.
RewardCardDelegate::~RewardCardDelegate() = default;

const RewardCardFonts& RewardCardDelegate::_cardFonts() const {
    if (!_fonts) {
        // The style sheet must be applied before the size hint is read, or the height would be
        // that of an unstyled button.
        _button->ensurePolished();
        _fonts = std::make_unique<RewardCardFonts>(_view->font(), _button->sizeHint().height());
    }
    return *_fonts;
}

void RewardCardDelegate::_keepFor(const QAbstractItemModel* model) const {
    // What is kept is kept by row: asked about another model's row, it starts again.
    if (model != _heightsModel) {
        // Clearing also sets _heightsModel to null, so the new model has to be stored afterwards.
        _clearHeights();
        _heightsModel = model;
    }
}

const RewardCardDelegate::TextWidths& RewardCardDelegate::_widthsOf(const QModelIndex& index) const {
    _keepFor(index.model());
    const int rows = index.model()->rowCount();
    // A different row count means the kept rows may no longer line up with the model, so they are
    // all dropped.
    if (_textWidths.size() != rows)
        _textWidths.fill(TextWidths{}, rows);
    TextWidths& widths = _textWidths[index.row()];
    // The title's width stands for the whole entry, since the fields are filled together. An empty
    // title measures 0, not -1, and so is not measured again.
    if (widths.title < 0) {
        const RewardCardFonts& fonts = _cardFonts();
        const RewardItem& reward = rewardOf(index);
        const LineWidth title = lineWidth(fonts.titleMetrics, fonts.titleQuick, reward.title);
        const LineWidth description = lineWidth(fonts.descriptionMetrics, fonts.descriptionQuick, reward.description);
        widths.title = title.width;
        widths.titleSure = title.sure;
        widths.description = description.width;
        widths.descriptionSure = description.sure;
        widths.pill = fonts.pillWidth(QString::number(reward.cost));
    }
    return widths;
}

int RewardCardDelegate::_measure(const QModelIndex& index, int width) const {
    return CardGeometry(QRect(0, 0, width, 0), rewardOf(index), _cardFonts(), _widthsOf(index)).height;
}

// The estimated height is not stored, so it can't end up among the exact heights of rowHeight();
// the text widths it needs are kept.
int RewardCardDelegate::estimatedRowHeight(const QModelIndex& index, int width) const {
    return CardGeometry(QRect(0, 0, width, 0), rewardOf(index), _cardFonts(), _widthsOf(index), true).height;
}

// Looks for the slot holding this width, takes over a slot if there is none, and measures the row
// only if its entry is still -1.
int RewardCardDelegate::rowHeight(const QModelIndex& index, int width) const {
    const int rows = index.model()->rowCount();
    _keepFor(index.model());
    Heights* slot = nullptr;
    for (Heights& heights : _heights)
        if (heights.width == width)
            slot = &heights;
    if (!slot) {
        // Switches between 0 and 1, so the slot filled longer ago is overwritten. When a layout
        // alternates between 300 and 320, each width keeps its slot and no row is measured twice.
        _newest = 1 - _newest;
        slot = &_heights[_newest];
        slot->width = width;
        slot->rows.fill(-1, rows);
    }
    if (slot->rows.size() != rows)
        slot->rows.fill(-1, rows);
    // A reference into the slot, so the measured height is stored by the assignment below.
    int& height = slot->rows[index.row()];
    if (height < 0)
        height = _measure(index, width);
    return height;
}

QSize RewardCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Narrow on purpose: the row takes the view's width, whatever it is.
    return {120, rowHeight(index, _view->viewport()->width())};
}

QRect RewardCardDelegate::redeemButtonRect(const QRect& rowRect) const {
    // The button sits at the foot of the card, whatever is above it.
    const int height = _cardFonts().buttonHeight;
    // Works back from the row's end and must agree with CardGeometry, or clicks would miss the
    // drawn button. For a row from 0 to 211 the button ends before 212 - 12 - 17 = 183. This holds
    // only when rowRect has the full height from rowHeight().
    const int bottom = rowRect.bottom() + 1 - cardGap - kPaddingY;
    return {rowRect.left() + kPaddingX, bottom - height, std::max(0, rowRect.width() - 2 * kPaddingX), height};
}

// Const because the const measuring methods reach it through _keepFor(); what it changes is
// mutable.
void RewardCardDelegate::_clearHeights() const {
    _heightsModel = nullptr;
    _textWidths.clear();
    for (Heights& heights : _heights) {
        heights.width = -1;
        heights.rows.clear();
    }
}

// For a change of the view's font or the style sheet: the fonts go as well, and the next
// measurement reads them again. References obtained from _cardFonts() end here.
void RewardCardDelegate::forgetHeights() {
    _clearHeights();
    _fonts.reset();
}

void RewardCardDelegate::forgetHeights(int firstRow, int lastRow) {
    // lastRow is included, and rows outside a list are skipped. Each list is checked against its
    // own size because it may still be empty or cover fewer rows. The text widths must go together
    // with the heights, which are computed from them.
    for (int row = std::max(0, firstRow); row <= lastRow && row < _textWidths.size(); ++row)
        _textWidths[row] = TextWidths{};
    for (Heights& heights : _heights)
        for (int row = std::max(0, firstRow); row <= lastRow && row < heights.rows.size(); ++row)
            heights.rows[row] = -1;
}

// An invalid index means that no button is hovered. The old and the new row are both repainted,
// one to lose the shade and one to gain it.
void RewardCardDelegate::setHoveredButton(const QModelIndex& index) {
    if (QModelIndex(_hovered) == index)
        return;
    const QModelIndex before = _hovered;
    _hovered = index;
    if (before.isValid())
        _view->update(before);
    if (index.isValid())
        _view->update(index);
}

void RewardCardDelegate::clearPress() {
    if (!_pressed.isValid())
        return;
    const QModelIndex pressed = _pressed;
    // Cleared before the repaint is requested, so the button is drawn raised again.
    _pressed = QPersistentModelIndex();
    _view->update(pressed);
}

void RewardCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const AppThemeConfig& theme = ThemeColors::current();
    const RewardCardFonts& fonts = _cardFonts();
    const RewardItem& reward = rewardOf(index);
    // The same exact calculation as in _measure(), this time placed at the row's real position.
    const CardGeometry geometry(option.rect, reward, fonts, _widthsOf(index));
    const bool affordable = index.data(RewardListModel::affordableRole).toBool();
    // Pen, brush, font and render hint are put back at the end, so they don't leak into the next
    // row's painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // A one-pixel pen is centred on its path; moving the path in by half a pixel puts the border
    // exactly on the card's outermost pixels.
    const QRectF card = QRectF(geometry.card).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(withAlpha(theme.border, 0.4), 1.0));
    painter->setBrush(theme.surface);
    painter->drawRoundedRect(card, kRadius, kRadius);
    if (_showsFocusRing && (option.state & QStyle::State_HasFocus)) {
        painter->setPen(QPen(theme.primary, 2.0));
        painter->setBrush(Qt::NoBrush);
        // The pen is 2 wide, so an inset of 1 keeps the ring inside the card, and the radius
        // shrinks by the same 1.
        painter->drawRoundedRect(QRectF(geometry.card).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    painter->setFont(fonts.title);
    painter->setPen(theme.textPrimary);
    painter->drawText(geometry.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, reward.title);
    if (!geometry.category.isNull()) {
        painter->setFont(fonts.category);
        painter->setPen(theme.readable(theme.textSecondary));
        const QString category = index.data(RewardListModel::categoryRole).toString();
        // The geometry reserves a single line for the category, so a long one is cut with an
        // ellipsis instead of wrapped.
        painter->drawText(geometry.category, Qt::AlignLeft | Qt::AlignVCenter,
                          fonts.categoryMetrics.elidedText(category, Qt::ElideRight, geometry.category.width()));
    }

    // The cost pill, in the look of an accent chip.
    const QColor accent = theme.readable(index.data(RewardListModel::costColourRole).value<QColor>());
    const QRectF pill = QRectF(geometry.pill).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->setPen(QPen(withAlpha(accent, 0.40), 1.0));
    painter->setBrush(withAlpha(accent, 0.15));
    // Half the height as the radius makes the ends full semicircles.
    painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(
        QPointF(geometry.pill.left() + kPillPadding, geometry.pill.top() + (kPillHeight - kIconSize) / 2.0),
        Icons::pixmap(QStringLiteral("token"), accent, kIconSize, dpr));
    painter->setFont(fonts.pill);
    painter->setPen(accent);
    // The rectangle starts after the icon yet keeps the pill's full width. With left alignment the
    // extra room on the right does not move the text.
    painter->drawText(QRect(geometry.pill.left() + kPillPadding + kIconSize + kIconGap, geometry.pill.top(),
                            geometry.pill.width(), kPillHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(RewardListModel::costTextRole).toString());

    if (!geometry.description.isNull()) {
        painter->setFont(fonts.description);
        painter->setPen(theme.readable(theme.textSecondary));
        painter->drawText(geometry.description, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, reward.description);
    }
    if (!geometry.approval.isNull()) {
        const QRect& line = geometry.approval;
        painter->drawPixmap(QPointF(line.left(), line.top() + (line.height() - kIconSize) / 2.0),
                            Icons::pixmap(QStringLiteral("lock"), theme.readable(ShopColours::amber), kIconSize, dpr));
        painter->setFont(fonts.approval);
        painter->setPen(theme.readable(ShopColours::amber));
        painter->drawText(line.adjusted(kIconSize + kIconGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          tr("Approval Required"));
    }

    QStyleOptionButton button;
    // Takes palette, font metrics and state from the hidden button. Its state says nothing about
    // this row, so the flags that depend on the row are cleared and set again below.
    button.initFrom(_button.get());
    button.rect = geometry.button;
    button.text = _button->text();
    button.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_HasFocus | QStyle::State_Enabled);
    button.state |= QStyle::State_Raised;
    if (option.state & QStyle::State_Active)
        button.state |= QStyle::State_Active;
    if (affordable) {
        button.state |= QStyle::State_Enabled;
        // The press is tested first, so a button both pressed and hovered is drawn sunken.
        if (QModelIndex(_pressed) == index)
            button.state |= QStyle::State_Sunken;
        else if (QModelIndex(_hovered) == index)
            button.state |= QStyle::State_MouseOver;
    } else {
        button.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    // The button's text is drawn with the painter's font, which still belongs to an earlier part
    // of the card.
    painter->setFont(_button->font());
    _button->style()->drawControl(QStyle::CE_PushButton, &button, painter, _button.get());
    painter->restore();
}

// Returns true for input it has dealt with. A redeem by mouse takes a press and a release on the
// same button; a key press redeems at once.
bool RewardCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const bool affordable = index.data(RewardListModel::affordableRole).toBool();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of two quick clicks arrives as a double click. Without this case its
    // release would find no press to complete.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !redeemButtonRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        // A press on an unaffordable button is still consumed, but not remembered, so its release
        // can't redeem.
        if (affordable) {
            _pressed = index;
            _view->update(index);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !_pressed.isValid())
            return false;
        const bool wasPressed = QModelIndex(_pressed) == index;
        const QModelIndex pressed = _pressed;
        // The press is over wherever the release lands. It is cleared before the signal goes out,
        // so a receiver that changes the model or opens a dialog leaves no sunken button behind.
        _pressed = QPersistentModelIndex();
        _view->update(pressed);
        // Sliding off the button before letting go cancels the click, and affordability is read
        // afresh in case the balance fell in between.
        if (wasPressed && affordable && redeemButtonRect(option.rect).contains(mouse->position().toPoint()))
            emit redeemRequested(index);
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Holding the key down must not redeem again and again, so only the first press counts.
        if (key->isAutoRepeat() ||
            (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            return false;
        if (affordable)
            emit redeemRequested(index);
        return true;
    }
    default:
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
}
