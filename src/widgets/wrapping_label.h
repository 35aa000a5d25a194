#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>

#include <array>
#include <utility>

// A word-wrapped label whose sizes are measured once. While a column of cards
// is laid out, the layouts ask each wrapped label for its size hints and its
// height at the same widths again and again, and QLabel shapes the whole text
// anew for every answer (five times for its two size hints); that shaping was
// most of what opening a dashboard cost. The answers depend only on the text
// and on how it is set (font, margins, indent, alignment, format, wrapping,
// maximum width), so they are kept for all labels together: the cards of a
// list repeat most of their texts (captions, descriptions, notes), and a label
// showing a text another one measured before costs nothing (a long text is
// keyed by its hash). A label's own last widths are remembered as well.
// setText() through a plain QLabel pointer needs no care: the key is read
// again at every question.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // The shared measurements, for tests: how many were taken from QLabel, and emptying them.
    static int measuredCount();
    static void clearMeasurements();

private:
    // Everything QLabel's answers depend on; empty when this label is not a
    // plain text one (a pixmap, a movie) and QLabel answers itself.
    QString _key() const;
    // _key(), built again only when one of its parts changed (building it
    // costs more than comparing them, and the layouts ask very often).
    const QString& _currentKey() const;

    struct Inputs {
        QString text;
        QFont font;
        QMargins margins;
        int format = -1, wrap = -1, align = -1, indent = -1, margin = -1, frame = -1, maxWidth = -1;
        bool plain = false;
        bool operator==(const Inputs&) const = default;
    };
    Inputs _inputs() const;

    mutable Inputs _keyInputs;
    mutable QString _key_;
    mutable bool _keyValid = false;
    mutable QString _cachedKey;
    mutable std::array<std::pair<int, int>, 4> _heights{};  // (width, height); width -1 = unused
    mutable int _next = 0;
};
