#include "views/player/tone_line.h"

#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

ToneLine::ToneLine(const QString& text, Accent tone, const QString& iconName, QWidget* parent)
    : QWidget(parent), _tone(tone), _iconName(iconName) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    _icon = new IconLabel(
        QString(), [this] { return PlayerColours::tone(_tone); }, _iconSize, this);
    _icon->setObjectName(QStringLiteral("toneLineIcon"));
    _icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    _label = new WrappingLabel(text, this);
    _label->setObjectName(QStringLiteral("toneLineText"));
    _label->setTextFormat(Qt::PlainText);
    // One line unless asked: a wrapped label asks its layouts for its height
    // at every width, and a card holds many of these lines.
    _label->setWordWrap(false);
    layout->addWidget(_icon, 0, Qt::AlignTop);
    layout->addWidget(_label, 1);
    _label->installEventFilter(this);
    _apply();
}

void ToneLine::setText(const QString& text) {
    if (_label->text() != text)
        _label->setText(text);
}

QString ToneLine::text() const { return _label->text(); }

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
    _apply();
}

void ToneLine::setTextStyle(const QString& declarations) {
    _textStyle = declarations;
    QFont font = _label->font();
    static const QRegularExpression size(QStringLiteral("font-size:\\s*(\\d+)px"));
    static const QRegularExpression spacing(QStringLiteral("letter-spacing:\\s*([\\d.]+)px"));
    if (const QRegularExpressionMatch match = size.match(declarations); match.hasMatch())
        font.setPixelSize(match.captured(1).toInt());
    if (const QRegularExpressionMatch match = spacing.match(declarations); match.hasMatch())
        font.setLetterSpacing(QFont::AbsoluteSpacing, match.captured(1).toDouble());
    font.setBold(declarations.contains(QStringLiteral("font-weight: bold")));
    font.setItalic(declarations.contains(QStringLiteral("font-style: italic")));
    _label->setFont(font);
    _apply();
}

void ToneLine::setWordWrap(bool wrap) { _label->setWordWrap(wrap); }

void ToneLine::setIconSize(int size) {
    _iconSize = size;
    _apply();
}

void ToneLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !_applying)
        _apply();
}

bool ToneLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _label && event->type() == QEvent::PaletteChange && !_applying &&
        _label->palette().color(QPalette::WindowText) != PlayerColours::tone(_tone))
        _apply();
    return QWidget::eventFilter(watched, event);
}

void ToneLine::_apply() {
    _applying = true;
    const QColor colour = PlayerColours::tone(_tone);
    // A palette and a font rather than a style sheet of its own: a card holds
    // many lines, and every style sheet costs a polish of its widget.
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    _label->setPalette(palette);
    _icon->setVisible(!_iconName.isEmpty());
    if (!_iconName.isEmpty()) {
        _icon->setFixedSize(_iconSize, qMax(_iconSize, _label->fontMetrics().height()));
        _icon->setIconName(_iconName);
        _icon->setIconSize(_iconSize);
        _icon->update();  // the tone may be another one
    }
    _applying = false;
}
