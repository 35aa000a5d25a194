#include "widgets/wrapping_label.h"

WrappingLabel::WrappingLabel(QWidget* parent) : WrappingLabel(QString(), parent) {}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    _heights.fill({-1, 0});
}

bool WrappingLabel::_cacheHolds() const {
    return text() == _cachedText && font() == _cachedFont && contentsMargins() == _cachedMargins;
}

int WrappingLabel::heightForWidth(int width) const {
    if (!_cacheHolds()) {
        _cachedText = text();
        _cachedFont = font();
        _cachedMargins = contentsMargins();
        _heights.fill({-1, 0});
    }
    for (const auto& [knownWidth, height] : _heights)
        if (knownWidth == width)
            return height;
    const int height = QLabel::heightForWidth(width);
    _heights[_next] = {width, height};
    _next = (_next + 1) % int(_heights.size());
    return height;
}
