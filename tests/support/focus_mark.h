#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

class QWidget;

// How well a keyboard user sees where the focus is, measured on what the
// window renders: the pixels that the focus changes, and by how much.
namespace FocusMark {

// The contrast ratio of two colours, 1 to 21, as text legibility is measured.
double contrast(QRgb a, QRgb b);

// The part of `window` where the mark of `control` lies: the control and a
// few pixels around it (a ring may be drawn just outside its edge).
QRect area(QWidget* control, QWidget* window);
// What `window` shows there now.
QImage render(QWidget* window, const QRect& area);

// The pixels that differ by at least 3:1 between the two renderings.
int strongPixels(const QImage& focused, const QImage& unfocused);
// A mark is seen when at least a line along the control's longer side changes by 3:1.
bool isVisible(const QImage& focused, const QImage& unfocused, const QSize& control);

}  // namespace FocusMark
