/*
 * Shows one directive as a painted row with three real controls at its right, or below the texts
 * when the row is narrow. resizeEvent() picks the arrangement, _measure() works out elided texts
 * and widths for the room that leaves, and paintEvent() draws from those measurements. Clicks
 * leave as signals carrying the directive's id. setOrder() swaps the directive in place, so the
 * widget can be reused.
 */
#include "views/director/packs/pack_directive_row.h"

#include "views/director/accent_button.h"
#include "views/director/director_palette.h"
#include "views/director/packs/pack_texts.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

constexpr int kPadding = 10;
constexpr int kRowHeight = 60;
// Serves both as the height the texts are painted in and as the layout's top margin when stacked,
// which keeps the controls clear of the texts.
constexpr int kStackedTextHeight = 54;
// 54 for the texts, 36 for the customize button and 8 of bottom margin.
constexpr int kStackedRowHeight = 98;
constexpr int kMinTextWidth = 96;

QFont withSize(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void fillRounded(QPainter& p, const QRectF& box, qreal radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, colour);
}

}  // namespace

PackDirectiveRow::PackDirectiveRow(const OrderItem& order, QWidget* parent) : QWidget(parent), _order(order) {
    setObjectName(QStringLiteral("packDirectiveRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, 0, 6, 0);
    layout->setSpacing(4);
    layout->addStretch(1);  // the painted part

    _randomDraw = new Switch(this);
    _randomDraw->setObjectName(QStringLiteral("directiveRandomDrawSwitch"));
    _randomDraw->setAccessibleName(QStringLiteral("Random Draw"));
    layout->addWidget(_randomDraw, 0, Qt::AlignVCenter);

    _customize = new QToolButton(this);
    _customize->setObjectName(QStringLiteral("directiveCustomize"));
    _customize->setAccessibleName(QStringLiteral("Customize & Dispatch"));
    _customize->setToolTip(QStringLiteral("Customize & Dispatch"));
    _customize->setAutoRaise(true);
    _customize->setIconSize(QSize(20, 20));
    _customize->setFixedSize(36, 36);
    _customize->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_customize, 0, Qt::AlignVCenter);

    _dispatch = new AccentButton(QStringLiteral("Dispatch"), DirectorPalette::Accent::primary, true, this);
    _dispatch->setObjectName(QStringLiteral("directiveDispatch"));
    layout->addWidget(_dispatch, 0, Qt::AlignVCenter);

    setFixedHeight(kRowHeight);
    // The id is read at the moment of the click, so after setOrder() the signals name the new
    // directive without reconnecting.
    connect(_randomDraw, &Switch::clicked, this, [this] { emit randomDrawToggled(_order.id); });
    connect(_customize, &QToolButton::clicked, this, [this] { emit customizeRequested(_order.id); });
    connect(_dispatch, &QPushButton::clicked, this, [this] { emit dispatchRequested(_order.id); });
    _updateControls();
}

void PackDirectiveRow::setOrder(const OrderItem& order) {
    if (order == _order)
        return;
    _order = order;
    // Marks the measurements as stale. _measure() compares just the room and the font, so without
    // this a new title would be painted with the old one's elided text.
    _measured.textRight = -1;
    _updateControls();
    update();
}

QString PackDirectiveRow::detailText() const {
    return QStringLiteral("%1 • +%2 / -%3 Tok")
        .arg(_order.formattedTiming())
        .arg(_order.rewardTokens)
        .arg(_order.penaltyTokens);
}

QString PackDirectiveRow::badgeText() const {
    return _order.allowRandomDraw ? PackTexts::kRandomPool : PackTexts::kManualOnly;
}

QSize PackDirectiveRow::sizeHint() const { return {kMinTextWidth + 220, kRowHeight}; }

QSize PackDirectiveRow::minimumSizeHint() const { return {kMinTextWidth + 180, kRowHeight}; }

// Brings the controls in line with the directive and the theme. The icon is made with the text
// colour of the moment, which is why a palette change has to come through here too.
void PackDirectiveRow::_updateControls() {
    // Not blocked: the knob follows toggled(); only clicked() acts.
    _randomDraw->setChecked(_order.allowRandomDraw);
    _randomDraw->setToolTip(PackTexts::randomDrawTooltip(_order.allowRandomDraw));
    _customize->setIcon(Icons::icon(QStringLiteral("tune"), ThemeColors::current().textPrimary));
}

// Where the texts must end: the row's padding when stacked, otherwise 8 pixels before the switch.
// The latter depends on where the layout has put the switch.
int PackDirectiveRow::_textRight() const {
    return _stacked ? width() - kPadding : _randomDraw->geometry().left() - 8;
}

int PackDirectiveRow::_textAreaHeight() const { return _stacked ? kStackedTextHeight : height(); }

void PackDirectiveRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool stacked = width() < kStackedBelow;
    // setFixedHeight() below can trigger another resize; the width is then unchanged, so this ends
    // it. A width of 479 stacks, 480 does not.
    if (stacked == _stacked)
        return;
    _stacked = stacked;
    layout()->setContentsMargins(kPadding, stacked ? kStackedTextHeight : 0, 6, stacked ? 8 : 0);
    setFixedHeight(stacked ? kStackedRowHeight : kRowHeight);
}

const PackDirectiveRow::Measured& PackDirectiveRow::_measure() {
    const int textRight = _textRight();
    // Font changes need no handling of their own, as the font is part of what is compared here.
    if (_measured.textRight == textRight && _measured.font == font())
        return _measured;
    Measured& m = _measured;
    m.textRight = textRight;
    m.font = font();
    m.tierWidth = QFontMetrics(withSize(font(), 11, true)).horizontalAdvance(tierText()) + 14;
    // Must match the left edge paintEvent() derives from QRect::right(), which is left + width -
    // 1. A tier badge 30 wide gives 10 + 30 - 1 + 10 = 49 in both places.
    const int left = kPadding + m.tierWidth - 1 + 10;  // right of the tier badge, as painted
    const int textWidth = std::max(0, textRight - left);
    const QFontMetrics titleMetrics(withSize(font(), 14, true));
    m.title = titleMetrics.elidedText(_order.title, Qt::ElideRight, textWidth);
    const QFontMetrics detailMetrics(withSize(font(), 12, false));
    m.badgeWidth = QFontMetrics(withSize(font(), 10, true)).horizontalAdvance(badgeText()) + 30;
    const QString detail = detailText();
    // The pool badge gets its room first and the detail line is cut to what remains. With 200
    // pixels for text and a badge of 90, the detail gets at most 200 - 90 - 8 = 102.
    const int detailRoom = std::max(0, textWidth - m.badgeWidth - 8);
    m.detailWidth = std::min(detailMetrics.horizontalAdvance(detail) + 2, detailRoom);
    m.detail = detailMetrics.elidedText(detail, Qt::ElideRight, m.detailWidth);
    return m;
}

void PackDirectiveRow::paintEvent(QPaintEvent*) {
    const Measured& m = _measure();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeConfig& theme = ThemeColors::current();
    const bool inPool = _order.allowRandomDraw;
    fillRounded(p, QRectF(rect()).adjusted(0, 1, 0, -1), 10,
                DirectorPalette::withAlpha(theme.border, inPool ? 0.32 : 0.10));

    // The tier badge.
    const QColor amber = DirectorPalette::colour(DirectorPalette::Accent::amber);
    p.setFont(withSize(font(), 11, true));
    // Centred on the text area rather than the row: top 19 in a plain row of 60, top 16 in the 54
    // of a stacked one.
    const QRect tier(kPadding, (_textAreaHeight() - 22) / 2, m.tierWidth, 22);
    fillRounded(p, tier, 6, DirectorPalette::withAlpha(amber, 0.18));
    p.setPen(amber);
    p.drawText(tier, Qt::AlignCenter, tierText());

    const int left = tier.right() + 10;
    const int textWidth = std::max(0, m.textRight - left);

    // The title, dimmed outside the random pool.
    const QFont titleFont = withSize(font(), 14, true);
    p.setFont(titleFont);
    const QRect titleBox(left, 9, textWidth, QFontMetrics(titleFont).height());
    p.setPen(inPool ? theme.textPrimary : theme.textSecondary);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, m.title);

    // The timing and tokens, then the pool badge when there is room for it.
    const int detailTop = titleBox.bottom() + 5;
    p.setFont(withSize(font(), 12, false));
    p.setPen(theme.textSecondary);
    const QRect detailBox(left, detailTop, m.detailWidth, 18);
    p.drawText(detailBox, Qt::AlignLeft | Qt::AlignVCenter, m.detail);
    // Too little room for the whole badge means no badge at all. If it fits but leaves nothing for
    // the detail line, it starts at the left edge instead.
    if (textWidth >= m.badgeWidth) {
        const QColor accent = inPool ? theme.primary : DirectorPalette::colour(DirectorPalette::Accent::grey);
        const QRect chip(m.detailWidth > 0 ? detailBox.right() + 8 : left, detailTop, m.badgeWidth, 18);
        fillRounded(p, chip, 9, DirectorPalette::withAlpha(accent, 0.15));
        const QPixmap icon = Icons::pixmap(inPool ? QStringLiteral("casino") : QStringLiteral("lock"), accent, 12,
                                           devicePixelRatioF());
        p.drawPixmap(chip.left() + 7, chip.top() + 3, icon);
        p.setFont(withSize(font(), 10, true));
        p.setPen(accent);
        // The text starts after the icon, which takes 7 to 19 of the chip. These insets total 28
        // of the 30 pixels that _measure() adds to the text's width.
        p.drawText(chip.adjusted(22, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, badgeText());
    }
}

// The theme's colours are read while painting, so a repaint is enough for the painted part; the
// button's icon has to be made anew.
void PackDirectiveRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _updateControls();
        update();
    }
}
