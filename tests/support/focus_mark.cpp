/*
 * Captures the same patch of a window with and without the focus, then counts the pixels whose
 * contrast changed enough. Pixels are matched by position, so both captures need the same
 * rectangle.
 */
#include "support/focus_mark.h"

#include "core/theme/contrast.h"

#include <QWidget>

#include <algorithm>

namespace FocusMark {

namespace {

constexpr int kAround = 4;

}  // namespace

double contrast(QRgb a, QRgb b) { return Contrast::ratio(QColor(a), QColor(b)); }

QRect area(QWidget* control, QWidget* window) {
    // A 100 by 30 control in the window's top left corner gives 104 by 34: the margin beyond the
    // window is cut off.
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    return inWindow.adjusted(-kAround, -kAround, kAround, kAround).intersected(window->rect());
}

QImage render(QWidget* window, const QRect& area) {
    // strongPixels() reads the rows as QRgb, which needs 32-bit pixels.
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

int strongPixels(const QImage& focused, const QImage& unfocused) {
    int strong = 0;
    const int width = std::min(focused.width(), unfocused.width());
    const int height = std::min(focused.height(), unfocused.height());
    for (int y = 0; y < height; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(focused.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(unfocused.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (a[x] != b[x] && contrast(a[x], b[x]) >= 3.0)
                ++strong;
    }
    return strong;
}

bool isVisible(const QImage& focused, const QImage& unfocused, const QSize& control) {
    // A 120 by 32 control needs 120 strong pixels, wherever they lie.
    return strongPixels(focused, unfocused) >= std::max(control.width(), control.height());
}

}  // namespace FocusMark
