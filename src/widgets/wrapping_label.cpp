#include "widgets/wrapping_label.h"

#include <QHash>

namespace {

struct Measured {
    QSize hint;
    QSize minimum;
    bool hasHints = false;
    QHash<int, int> heights;  // width -> height
};

struct Measurements {
    QHash<QString, Measured> byKey;
    int taken = 0;
};

Measurements& measurements() {
    static Measurements shared;
    return shared;
}

// Far more than a few screens of cards hold; beyond it the table starts afresh
// rather than growing with every text the program ever showed.
constexpr qsizetype kMaxKeys = 4096;
constexpr qsizetype kMaxWidthsPerKey = 16;

Measured& entryFor(const QString& key) {
    Measurements& all = measurements();
    if (all.byKey.size() >= kMaxKeys && !all.byKey.contains(key))
        all.byKey.clear();
    return all.byKey[key];
}

// A long text stands in the key as its length and two hashes: the key stays
// short, and building and comparing it costs nothing like the text's length.
constexpr qsizetype kLongestTextInKey = 256;

QString textKey(const QString& text) {
    if (text.size() <= kLongestTextInKey)
        return text;
    return QStringLiteral("#%1:%2:%3").arg(text.size()).arg(qHash(text, 0x9e3779b9u)).arg(qHash(text, 0x85ebca6bu));
}

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : WrappingLabel(QString(), parent) {}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    _heights.fill({-1, 0});
}

int WrappingLabel::measuredCount() { return measurements().taken; }

void WrappingLabel::clearMeasurements() {
    measurements().byKey.clear();
    measurements().taken = 0;
}

QString WrappingLabel::_key() const {
    // A label showing a pixmap or a movie has no text to measure.
    if (text().isEmpty() || !pixmap().isNull() || movie())
        return {};
    const QMargins m = contentsMargins();
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
               .arg(font().toString())
               .arg(int(textFormat()))
               .arg(wordWrap() ? 1 : 0)
               .arg(int(alignment()))
               .arg(indent())
               .arg(margin())
               .arg(frameWidth())
               .arg(maximumWidth())
               .arg(QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom())) +
           QLatin1Char('|') + textKey(text());
}

WrappingLabel::Inputs WrappingLabel::_inputs() const {
    return Inputs{.text = text(),
                  .font = font(),
                  .margins = contentsMargins(),
                  .format = int(textFormat()),
                  .wrap = wordWrap() ? 1 : 0,
                  .align = int(alignment()),
                  .indent = indent(),
                  .margin = margin(),
                  .frame = frameWidth(),
                  .maxWidth = maximumWidth(),
                  .plain = pixmap().isNull() && !movie()};
}

const QString& WrappingLabel::_currentKey() const {
    Inputs now = _inputs();
    if (!_keyValid || !(now == _keyInputs)) {
        _keyInputs = std::move(now);
        _key_ = _key();
        _keyValid = true;
    }
    return _key_;
}

QSize WrappingLabel::minimumSizeHint() const {
    // The style (and a style sheet) may set the font: the key is read after it did.
    ensurePolished();
    const QString key = _currentKey();
    if (key.isEmpty())
        return QLabel::minimumSizeHint();
    Measured& entry = entryFor(key);
    if (!entry.hasHints) {
        ++measurements().taken;
        const QSize minimum = QLabel::minimumSizeHint();
        const QSize hint = QLabel::sizeHint();
        // QLabel's sizeHint() asks minimumSizeHint(), this function: the entry is filled again.
        Measured& filled = entryFor(key);
        filled.minimum = minimum;
        filled.hint = hint;
        filled.hasHints = true;
        return minimum;
    }
    return entry.minimum;
}

QSize WrappingLabel::sizeHint() const {
    ensurePolished();
    const QString key = _currentKey();
    if (key.isEmpty())
        return QLabel::sizeHint();
    {
        const Measured& entry = entryFor(key);
        if (entry.hasHints)
            return entry.hint;
    }
    minimumSizeHint();
    return entryFor(key).hint;
}

int WrappingLabel::heightForWidth(int width) const {
    ensurePolished();
    const QString& key = _currentKey();
    if (key != _cachedKey) {
        _cachedKey = key;
        _heights.fill({-1, 0});
    }
    for (const auto& [knownWidth, height] : _heights)
        if (knownWidth == width)
            return height;
    int height = 0;
    if (key.isEmpty()) {
        height = QLabel::heightForWidth(width);
    } else {
        Measured& entry = entryFor(key);
        const auto found = entry.heights.constFind(width);
        if (found != entry.heights.constEnd()) {
            height = *found;
        } else {
            height = QLabel::heightForWidth(width);
            Measured& filled = entryFor(key);
            if (filled.heights.size() >= kMaxWidthsPerKey)
                filled.heights.clear();
            filled.heights.insert(width, height);
        }
    }
    _heights[_next] = {width, height};
    _next = (_next + 1) % int(_heights.size());
    return height;
}
