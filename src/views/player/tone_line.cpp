#include "views/player/tone_line.h"

#include "widgets/icons.h"

#include <QEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

// Between the icon and the text.
constexpr int kIconGap = 6;

}  // namespace

ToneLine::ToneLine(const QString& text, Accent tone, const QString& iconName, QWidget* parent)
    : WrappingLabel(text, parent), _tone(tone), _iconName(iconName) {
    setTextFormat(Qt::PlainText);
    // One line unless asked: a wrapped label asks its layouts for its height
    // at every width, and a card holds many of these lines.
    setWordWrap(false);
    _apply();
}

void ToneLine::setTone(Accent tone) {
    if (tone == _tone)
        return;
    _tone = tone;
    _apply();
}

void ToneLine::setIconName(const QString& iconName) {
    if (iconName == _iconName)
        return;
    _iconName = iconName;
    _applyMargins();
    update();
}

void ToneLine::setTextStyle(const QString& declarations) {
    QFont lineFont = font();
    static const QRegularExpression size(QStringLiteral("font-size:\\s*(\\d+)px"));
    static const QRegularExpression spacing(QStringLiteral("letter-spacing:\\s*([\\d.]+)px"));
    if (const QRegularExpressionMatch match = size.match(declarations); match.hasMatch())
        lineFont.setPixelSize(match.captured(1).toInt());
    if (const QRegularExpressionMatch match = spacing.match(declarations); match.hasMatch())
        lineFont.setLetterSpacing(QFont::AbsoluteSpacing, match.captured(1).toDouble());
    lineFont.setBold(declarations.contains(QStringLiteral("font-weight: bold")));
    lineFont.setItalic(declarations.contains(QStringLiteral("font-style: italic")));
    setFont(lineFont);
    _applyMargins();
}

void ToneLine::setIconSize(int size) {
    if (size == _iconSize)
        return;
    _iconSize = size;
    _applyMargins();
    update();
}

void ToneLine::changeEvent(QEvent* event) {
    WrappingLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !_applying &&
        palette().color(QPalette::WindowText) != PlayerColours::tone(_tone))
        _apply();
}

void ToneLine::paintEvent(QPaintEvent* event) {
    WrappingLabel::paintEvent(event);
    if (_iconName.isEmpty() || _iconSize <= 0)
        return;
    const QPixmap pixmap = Icons::pixmap(_iconName, PlayerColours::tone(_tone), _iconSize, devicePixelRatioF());
    if (pixmap.isNull())
        return;
    // At the top, beside the first line.
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, _iconSize, _iconSize), pixmap);
}

void ToneLine::_apply() {
    _applying = true;
    const QColor colour = PlayerColours::tone(_tone);
    // A palette rather than a style sheet of its own: a card holds many
    // lines, and every style sheet costs a polish of its widget.
    QPalette lineColours = palette();
    lineColours.setColor(QPalette::WindowText, colour);
    lineColours.setColor(QPalette::Text, colour);
    setPalette(lineColours);
    _applyMargins();
    update();  // the icon too: the tone may be another one
    _applying = false;
}

void ToneLine::_applyMargins() {
    const bool icon = !_iconName.isEmpty() && _iconSize > 0;
    const QMargins margins(icon ? _iconSize + kIconGap : 0, 0, 0, 0);
    if (contentsMargins() != margins)
        setContentsMargins(margins);
    // A line of text shorter than the icon is centred beside it.
    setMinimumHeight(icon ? _iconSize : 0);
}
