#include "views/director/accent_label.h"

#include <QEvent>
#include <QRegularExpression>

// The colour goes through the palette rather than a style sheet of the
// label's own: the application sheet sets no colour on plain labels, and a
// sheet per label would be restyled on its own at every polish.
AccentLabel::AccentLabel(const QString& text, Accent accent, QWidget* parent) : QLabel(text, parent), _accent(accent) {
    setTextFormat(Qt::PlainText);
    _restyle();
}

void AccentLabel::setAccent(Accent accent) {
    if (_accent == accent)
        return;
    _accent = accent;
    _restyle();
}

void AccentLabel::setExtraStyle(const QString& declarations) {
    _extra = declarations;
    QFont f = font();
    if (declarations.contains(QStringLiteral("bold")))
        f.setBold(true);
    static const QRegularExpression size(QStringLiteral("font-size:\\s*(\\d+)px"));
    const QRegularExpressionMatch match = size.match(declarations);
    if (match.hasMatch())
        f.setPixelSize(match.captured(1).toInt());
    setFont(f);
}

void AccentLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !_restyling)
        _restyle();
}

void AccentLabel::_restyle() {
    _restyling = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, DirectorPalette::colour(_accent));
    setPalette(p);
    _restyling = false;
}
