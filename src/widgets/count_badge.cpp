/*
 * Draws a count as a pill as wide as its text needs. setCount() stores the number before anything
 * else, because the text, the size and the painting are all worked out from it. Colours stay
 * invalid until set and are resolved each time they are asked for.
 */
#include "widgets/count_badge.h"

#include "widgets/theme_colors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kHeight = 18;
constexpr int kHorizontalPadding = 5;
}  // namespace

CountBadge::CountBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void CountBadge::setCount(int count) {
    m_count = count;
    setAccessibleName(text());
    if (count < 1) {
        hide();
        return;
    }
    updateGeometry();
    // The badge takes its new size itself, as going from "9" to "99+" can need a wider pill.
    resize(sizeHint());
    show();
    update();
}

QString CountBadge::text() const {
    if (m_count < 1)
        return {};
    if (m_count > 99)
        return QStringLiteral("99+");
    return QString::number(m_count);
}

void CountBadge::setColours(const QColor& background, const QColor& text) {
    m_background = background;
    m_text = text;
    update();
}

void CountBadge::resetColours() {
    m_background = QColor();
    m_text = QColor();
    update();
}

// The theme is looked up on each call, so a repaint is enough to pick up another danger colour.
QColor CountBadge::backgroundColour() const {
    return m_background.isValid() ? m_background : ThemeColors::current().danger;
}

QColor CountBadge::textColour() const { return m_text.isValid() ? m_text : QColor(Qt::white); }

QFont CountBadge::badgeFont() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

QSize CountBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont());
    // Text() is empty below 1, so a hidden badge is measured as if it showed one digit.
    const QString shown = m_count < 1 ? QStringLiteral("0") : text();
    // Never narrower than high: a 6 px digit gives 6 + 2 * 5 = 16, raised to 18, a circle; a 20 px
    // text gives 30.
    const int width = std::max(kHeight, metrics.horizontalAdvance(shown) + 2 * kHorizontalPadding);
    return {width, kHeight};
}

void CountBadge::paintEvent(QPaintEvent*) {
    if (m_count < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColour());
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(textColour());
    painter.setFont(badgeFont());
    painter.drawText(pill, Qt::AlignCenter, text());
}

void CountBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}
