#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>
#include <utility>

// A word-wrapped label that remembers the heights it gave for the last few
// widths. While a column of cards is laid out, the layouts ask each wrapped
// label for its height at the same widths again and again, and QLabel shapes
// the whole text anew for every answer; that shaping was most of what opening
// a dashboard cost. The remembered heights hold while the text, the font and
// the margins stay as they were, so setText() through a plain QLabel pointer
// needs no care.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

private:
    bool _cacheHolds() const;

    mutable QString _cachedText;
    mutable QFont _cachedFont;
    mutable QMargins _cachedMargins;
    mutable std::array<std::pair<int, int>, 4> _heights{};  // (width, height); width -1 = unused
    mutable int _next = 0;
};
