/*
 * Draws a pill-shaped button with a token count and, while the streak is above zero, a divider, a
 * flame and a second number. The numbers change through setValues(), which rewrites the accessible
 * description and then asks for a new layout and a repaint. sizeHint(), streakRect() and
 * paintEvent() walk the same left-to-right row of paddings, icons and text widths separately, so a
 * spacing changed in one has to be changed in the others. A click ends in _openPage(), which does
 * nothing without a page factory and an enclosing page stack.
 */
#include "widgets/token_badge.h"

#include "core/utils/text_formats.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"
#include "widgets/rounded_fill.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIconSize = 18;
constexpr int kPadding = 12;
constexpr int kGap = 6;
constexpr int kDividerGap = 10;
constexpr int kHeight = 36;
const QColor kAmber(0xFF, 0xB3, 0x00);

}  // namespace

TokenBadge::TokenBadge(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("tokenBadge"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Tokens"));
    connect(this, &QAbstractButton::clicked, this, &TokenBadge::_openPage);
    // Both values are 0 already, but the description is still empty, so this call passes the early
    // return and fills in the description and tooltip.
    setValues(0, 0);
}

void TokenBadge::setValues(qint64 tokens, qint64 streak) {
    if (tokens == _tokens && streak == _streak && !accessibleDescription().isEmpty())
        return;
    _tokens = tokens;
    _streak = streak;
    setAccessibleDescription(showsStreak() ? TextFormats::count(_tokens, tr("token"), tr("tokens")) +
                                                 tr(", streak %1").arg(_streak)
                                           : TextFormats::count(_tokens, tr("token"), tr("tokens")));
    setToolTip(tr("Open the rewards shop"));
    updateGeometry();
    update();
}

QString TokenBadge::displayText() const {
    const QString count = QString::number(_tokens);
    return showsStreak() ? count + QStringLiteral(" · ") + QString::number(_streak) : count;
}

QFont TokenBadge::_numberFont() const {
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(15);
    return bold;
}

QSize TokenBadge::sizeHint() const {
    const QFontMetrics metrics(_numberFont());
    // With a count 30 pixels wide this is 12 + 18 + 6 + 30 + 12 = 78; a streak 10 pixels wide adds
    // 10 + 1 + 10 + 18 + 4 + 10 = 53, 131 in all.
    int width = kPadding + kIconSize + kGap + metrics.horizontalAdvance(QString::number(_tokens)) + kPadding;
    if (showsStreak())
        width += kDividerGap + 1 + kDividerGap + kIconSize + 4 + metrics.horizontalAdvance(QString::number(_streak));
    return {width, kHeight};
}

QRect TokenBadge::streakRect() const {
    if (!showsStreak())
        return {};
    const QFontMetrics metrics(_numberFont());
    // For the same 30-pixel count x is 109; the 10-pixel streak and the right padding of 12 then
    // end at 131, the width sizeHint() asks for.
    const int x = kPadding + kIconSize + kGap + metrics.horizontalAdvance(QString::number(_tokens)) + kDividerGap + 1 +
                  kDividerGap + kIconSize + 4;
    return {x, 0, metrics.horizontalAdvance(QString::number(_streak)) + 1, height()};
}

void TokenBadge::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At the height of 36 the pill is 35 high and the radius 17.5, so the ends are half circles;
    // the cap of 20 matters only for a taller badge.
    const qreal radius = qMin<qreal>(20, pill.height() / 2);
    QColor outline = theme.primary;
    outline.setAlphaF(isDown() || hasFocus() ? 0.7 : 0.3);
    QColor fill = theme.surface;
    if (underMouse() || isDown())
        fill = theme.isDark ? fill.lighter(125) : fill.darker(104);
    drawRoundedFill(painter, pill, radius, fill, outline);

    const qreal dpr = devicePixelRatioF();
    int x = kPadding;
    const int iconTop = (height() - kIconSize) / 2;
    painter.drawPixmap(x, iconTop, Icons::pixmap(QStringLiteral("token"), ThemeRole::primary, kIconSize, dpr));
    x += kIconSize + kGap;

    painter.setFont(_numberFont());
    const QFontMetrics metrics(painter.font());
    const QString count = QString::number(_tokens);
    painter.setPen(theme.textPrimary);
    painter.drawText(QRect(x, 0, metrics.horizontalAdvance(count) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     count);
    // Advances by the measured width without the spare pixel of the text's rectangle, as
    // streakRect() counts it.
    x += metrics.horizontalAdvance(count);
    if (!showsStreak())
        return;

    x += kDividerGap;
    QColor divider = theme.border;
    painter.setPen(QPen(divider, 1));
    painter.drawLine(QPointF(x + 0.5, height() * 0.28), QPointF(x + 0.5, height() * 0.72));
    x += 1 + kDividerGap;
    painter.drawPixmap(x, iconTop, Icons::pixmap(QStringLiteral("flame"), theme.readable(kAmber), kIconSize, dpr));
    painter.setPen(theme.readable(kAmber));
    // Placed by streakRect() and not by x: the two agree only while the flame is drawn 18 + 4
    // pixels before that rectangle.
    painter.drawText(streakRect(), Qt::AlignVCenter | Qt::AlignLeft, QString::number(_streak));
}

void TokenBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QAbstractButton::changeEvent(event);
}

void TokenBadge::_openPage() {
    if (!_pageFactory)
        return;
    PageStack* stack = PageStack::of(this);
    if (!stack)
        return;
    // The factory runs only once a stack is found, so no page is made that has nowhere to go.
    stack->push(_pageFactory());
}
