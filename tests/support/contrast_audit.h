#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

// Reads the texts of a shown window as its user sees them: from the pixels
// rendered, each text's colour against what lies behind it.
namespace ContrastAudit {

// The contrast of the text in `picture` against its background: the
// background is the colour most pixels have, the text the colour that stands
// out from it most (small type is antialiased: its own colour may show whole
// in a pixel or two only).
double textContrast(const QImage& picture);

// The texts of `window` (labels, buttons and chips, fields, drop-downs and the
// pieces of text a list paints in its rows) that read below `minimum` against
// what is behind them, and the icons a list paints that read below 3:1, each
// described with its ratio. Texts covered by something above them (a dialog's
// dimmed barrier), disabled or cut by a scrolled viewport are not read.
QStringList textsBelow(QWidget* window, double minimum);

// The fields of `window` (line and text fields, spin boxes, drop-downs) whose
// outline, or else whose fill, stands out from what lies next to them below
// `minimum`, each described with its ratio. A field that draws no outline of
// its own (its container does) and a focused one (the focus mark is measured
// apart) are passed over.
QStringList outlinesBelow(QWidget* window, double minimum);

}  // namespace ContrastAudit
