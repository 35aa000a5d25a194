#include "widgets/chip.h"

#include "core/theme/contrast.h"
#include "widgets/icons.h"
#include "widgets/rounded_fill.h"
#include "widgets/theme_colors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kHeight = 30;
constexpr int kHorizontalPadding = 12;
constexpr int kIconSize = 16;
constexpr int kIconGap = 6;
// Above and below the lines of a wrapped text: one line stands as in a one-line chip.
constexpr int kWrappedPadding = 6;
// The corners of a chip taller than one line stay those of a one-line chip.
constexpr qreal kMostRadius = (kHeight - 3) / 2.0;

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Black or white, whichever reads better on `background`.
QColor contrastingText(const QColor& background) { return Contrast::textOn(background); }
}  // namespace

namespace {

// A choice reads as one, checked or not; a chip clicked on as a button; a chip
// that only shows a fact as text, not offered as a button. Decided each time
// the reader asks: the interface is made as the chip is built, before it is
// made checkable or connected, and kept for the chip's life.
class ChipAccessible : public QAccessibleWidget {
public:
    explicit ChipAccessible(Chip* chip) : QAccessibleWidget(chip, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        if (chip()->isCheckable())
            return chip()->autoExclusive() || (chip()->group() && chip()->group()->exclusive())
                       ? QAccessible::RadioButton
                       : QAccessible::CheckBox;
        return chip()->isInteractive() ? QAccessible::Button : QAccessible::StaticText;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (chip()->isCheckable()) {
            state.checkable = true;
            state.checked = chip()->isChecked();
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return chip()->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        if (!chip()->isInteractive())
            return {};
        QStringList names{chip()->isCheckable() ? toggleAction() : pressAction()};
        if (chip()->focusPolicy() != Qt::NoFocus)
            names.append(setFocusAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (!chip()->isEnabled())
            return;
        if (action == pressAction() || action == toggleAction())
            chip()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    Chip* chip() const { return static_cast<Chip*>(widget()); }
};

QAccessibleInterface* chipAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("Chip"))
        return nullptr;
    auto* chip = qobject_cast<Chip*>(object);
    return chip ? new ChipAccessible(chip) : nullptr;
}

}  // namespace

Chip::Chip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    static const bool accessibleChips = (QAccessible::installFactory(&chipAccessible), true);
    Q_UNUSED(accessibleChips);
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

bool Chip::isInteractive() const {
    // The chip itself listens to toggled to repaint; anyone else makes it a control.
    return isCheckable() || isSignalConnected(QMetaMethod::fromSignal(&QAbstractButton::clicked)) ||
           isSignalConnected(QMetaMethod::fromSignal(&QAbstractButton::pressed)) ||
           receivers(SIGNAL(toggled(bool))) > 1;
}

bool Chip::event(QEvent* event) {
    // Whether anyone acts on the chip is known once it is set up, when it is first shown.
    if (event->type() == QEvent::Show && !isInteractive()) {
        setFocusPolicy(Qt::NoFocus);
        unsetCursor();
    }
    return QAbstractButton::event(event);
}

void Chip::setIconName(const QString& name) {
    if (m_iconName == name)
        return;
    m_iconName = name;
    updateGeometry();
    update();
}

void Chip::setAccent(const QColor& colour) {
    m_accent = colour;
    update();
}

QColor Chip::effectiveAccent() const { return m_accent.isValid() ? m_accent : ThemeColors::current().primary; }

QFont Chip::chipFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize Chip::sizeHint() const {
    const QFontMetricsF metrics(chipFont());
    int width = 2 * kHorizontalPadding + static_cast<int>(std::ceil(metrics.horizontalAdvance(text())));
    if (!m_iconName.isEmpty())
        width += kIconSize + (text().isEmpty() ? 0 : kIconGap);
    return {std::max(width, kHeight), kHeight};
}

void Chip::setWrapsText(bool wraps) {
    if (m_wraps == wraps)
        return;
    m_wraps = wraps;
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

int Chip::textRoom(int width) const {
    return width - 2 * kHorizontalPadding - (m_iconName.isEmpty() ? 0 : kIconSize + kIconGap);
}

bool Chip::hasHeightForWidth() const { return m_wraps; }

int Chip::heightForWidth(int width) const {
    if (!m_wraps)
        return QAbstractButton::heightForWidth(width);
    if (text().isEmpty() || width >= sizeHint().width())
        return kHeight;
    const QFontMetrics metrics(chipFont());
    const QRect lines =
        metrics.boundingRect(QRect(0, 0, std::max(1, textRoom(width)), 1 << 16), Qt::TextWordWrap, text());
    return std::max(kHeight, lines.height() + 2 * kWrappedPadding);
}

QSize Chip::minimumSizeHint() const {
    const QSize full = sizeHint();
    if (text().isEmpty())
        return full;
    const QFontMetricsF metrics(chipFont());
    if (m_wraps) {
        // Short of room a wrapping chip is as narrow as its longest word.
        qreal widest = 0;
        for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        const int width = static_cast<int>(std::ceil(widest)) + (full.width() - textRoom(full.width()));
        return {std::min(full.width(), width), kHeight};
    }
    // Short of room (a narrow window) a chip elides its text rather than reach past its row.
    int width =
        2 * kHorizontalPadding + static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("Wo\u2026"))));
    if (!m_iconName.isEmpty())
        width += kIconSize + kIconGap;
    return {std::min(full.width(), width), kHeight};
}

void Chip::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor accent = effectiveAccent();
    QColor fill;
    QColor outline;
    QColor foreground;
    if (isCheckable() && isChecked()) {
        fill = accent;
        outline = accent;
        foreground = contrastingText(accent);
    } else if (isCheckable()) {
        fill = Qt::transparent;
        outline = theme.border;
        foreground = theme.textPrimary;
    } else {
        // The text is the accent's shade that reads on the chip's own tint, whatever accent it was given.
        foreground = theme.readable(accent);
        fill = withAlpha(foreground, 0.15);
        outline = withAlpha(foreground, 0.40);
    }
    if (!isEnabled()) {
        fill = withAlpha(fill, fill.alphaF() * 0.5);
        outline = withAlpha(outline, outline.alphaF() * 0.5);
        foreground = withAlpha(theme.textSecondary, 0.7);
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = std::min(pill.height() / 2, kMostRadius);
    drawRoundedFill(painter, pill, radius, fill, outline);

    // Hover and press feedback: a veil in the text colour over the chip.
    if (isEnabled() && (m_hovered || isDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(foreground, isDown() ? 0.16 : 0.08));
        painter.drawRoundedRect(pill, radius, radius);
    }
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(theme.primary, 2.0));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal ringRadius = std::min(ring.height() / 2, kMostRadius + 1);
        painter.drawRoundedRect(ring, ringRadius, ringRadius);
    }

    const QFont f = chipFont();
    const QFontMetricsF metrics(f);
    const qreal textWidth = std::ceil(metrics.horizontalAdvance(text()));
    const bool hasIcon = !m_iconName.isEmpty();
    const qreal contentWidth = textWidth + (hasIcon ? kIconSize + (text().isEmpty() ? 0 : kIconGap) : 0);
    const qreal available = width() - 2 * kHorizontalPadding;
    qreal x = kHorizontalPadding + std::max<qreal>(0.0, (available - contentWidth) / 2);
    if (hasIcon) {
        const QPixmap pm = Icons::pixmap(m_iconName, foreground, kIconSize, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, (height() - kIconSize) / 2.0), pm);
        x += kIconSize + kIconGap;
    }
    if (!text().isEmpty()) {
        painter.setFont(f);
        painter.setPen(foreground);
        // Room for the whole text: drawn as is (eliding by a fraction of a pixel would cut it).
        const bool fits = x + textWidth <= width() - kHorizontalPadding + 0.5;
        if (m_wraps && !fits) {
            painter.drawText(QRectF(x, 0, width() - kHorizontalPadding - x, height()),
                             Qt::AlignCenter | Qt::TextWordWrap, text());
            return;
        }
        const QRectF textRect(x, 0, std::max<qreal>(width() - kHorizontalPadding - x, textWidth), height());
        const QString shown =
            fits ? text() : metrics.elidedText(text(), Qt::ElideRight, width() - kHorizontalPadding - x);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
}

void Chip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
    else if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void Chip::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void Chip::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void Chip::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Chip::keyPressEvent(QKeyEvent* event) {
    // Enter acts like Space, as on the other buttons of a form.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        m_keyboardFocus = true;
        animateClick();
        return;
    }
    if (event->key() == Qt::Key_Space)
        m_keyboardFocus = true;
    QAbstractButton::keyPressEvent(event);
}
