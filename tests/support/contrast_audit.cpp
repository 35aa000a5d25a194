#include "support/contrast_audit.h"

#include "core/theme/contrast.h"
#include "support/focus_mark.h"
#include "widgets/token_badge.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace ContrastAudit {

namespace {

// The frame and rounded corners of a control lie this far inside its edge.
constexpr int kControlFrame = 3;
// What an icon or another mark that is no text needs against its ground, and the sizes icons come in.
constexpr double kMarkContrast = 3.0;
constexpr int kIconLeast = 10;
constexpr int kIconMost = 24;

// The parts of a compound control show what the control shows; the calendar
// is read on its own (its days are a painted table).
bool isPartOfControl(const QWidget* widget) {
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
            qobject_cast<const QLineEdit*>(parent) || qobject_cast<const QCalendarWidget*>(parent))
            return true;
    return false;
}

// The text `widget` shows itself, empty for one that shows none.
QString shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->pixmap().isNull() ? label->text() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->currentText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->text();
    return {};
}

// Where `widget` shows in `window`, unless part of it is scrolled away or
// something else lies over it.
std::optional<QRect> readableArea(QWidget* widget, QWidget* window) {
    const QRect shown = widget->visibleRegion().boundingRect();
    if (shown.isEmpty() || shown.height() < widget->height() - 1)
        return std::nullopt;
    const QRect inWindow = shown.translated(widget->mapTo(window, QPoint(0, 0))).intersected(window->rect());
    const QWidget* hit = window->childAt(inWindow.center());
    if (hit && hit != widget && !widget->isAncestorOf(hit) && !hit->isAncestorOf(widget))
        return std::nullopt;
    return inWindow;
}

QString entry(const QWidget* widget, const QString& text, double ratio) {
    return QStringLiteral("%1 '%2' \"%3\" %4:1")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.simplified().left(48))
        .arg(ratio, 0, 'f', 2);
}

QRgb dominantColour(const QImage& picture) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    QRgb dominant = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            dominant = it.key();
        }
    return dominant;
}

// What a painted row shows apart from its background, in pieces: the pixels
// unlike the background, joined where they lie a letter's gap apart (a word,
// a line of text, a chip with its text). Pieces taller than a line of text
// (pictures, a card's frame) are left out.
QList<QRect> paintedPieces(const QImage& row) {
    constexpr int kLetterGap = 6;
    constexpr int kLineGap = 1;
    constexpr int kTallestLine = 40;
    constexpr int kLowestLine = 5;
    const QRgb ground = dominantColour(row);
    const int width = row.width();
    const int height = row.height();
    QList<bool> marked(qsizetype(width) * height, false);
    QList<bool> seen(qsizetype(width) * height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            marked[qsizetype(y) * width + x] = (row.pixel(x, y) | 0xFF000000u) != ground;
    QList<QRect> pieces;
    QList<QPoint> stack;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const qsizetype at = qsizetype(y) * width + x;
            if (!marked[at] || seen[at])
                continue;
            QRect bounds(x, y, 1, 1);
            seen[at] = true;
            stack = {QPoint(x, y)};
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                bounds |= QRect(p, QSize(1, 1));
                for (int dy = -kLineGap; dy <= kLineGap; ++dy)
                    for (int dx = -kLetterGap; dx <= kLetterGap; ++dx) {
                        const int nx = p.x() + dx;
                        const int ny = p.y() + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        const qsizetype next = qsizetype(ny) * width + nx;
                        if (marked[next] && !seen[next]) {
                            seen[next] = true;
                            stack.append(QPoint(nx, ny));
                        }
                    }
            }
            // What touches the row's edge is the frame of what the row paints (the ground at a card's rounded corners).
            const bool atEdge =
                bounds.left() == 0 || bounds.top() == 0 || bounds.right() == width - 1 || bounds.bottom() == height - 1;
            if (!atEdge && bounds.height() >= kLowestLine && bounds.height() <= kTallestLine)
                pieces.append(bounds);
        }
    return pieces;
}

// The rows a list paints, each piece of a row read as one text.
void readRows(QAbstractItemView* view, QWidget* window, const QImage& shown, double minimum, QStringList& below) {
    if (!view->model() || !readableArea(view, window))
        return;
    QWidget* viewport = view->viewport();
    const QRect room = viewport->rect();
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        const QRect rect = view->visualRect(index);
        // A row scrolled partly out of sight is read once scrolled in; a row that
        // shows a widget of its own is read as that widget.
        if (rect.height() < 8 || rect.top() < room.top() || rect.bottom() > room.bottom() || view->indexWidget(index))
            continue;
        const QRect inWindow =
            rect.intersected(room).translated(viewport->mapTo(window, QPoint(0, 0))).intersected(window->rect());
        const QImage picture = shown.copy(inWindow);
        for (const QRect& piece : paintedPieces(picture)) {
            // A little of the background around the piece, so that a word's ground is the colour most pixels have.
            const double ratio = textContrast(picture.copy(piece.adjusted(-2, -2, 2, 2)));
            // A square piece no taller than an icon is a mark (an icon, a tick box), which needs 3:1.
            const bool mark =
                piece.height() >= kIconLeast && piece.height() <= kIconMost && piece.width() <= piece.height() * 5 / 4;
            if (ratio < (mark ? kMarkContrast : minimum)) {
                below.append(entry(view,
                                   QStringLiteral("row %1, %2 at %3,%4: %5")
                                       .arg(row)
                                       .arg(mark ? QStringLiteral("mark") : QStringLiteral("text"))
                                       .arg(piece.x())
                                       .arg(piece.y())
                                       .arg(index.data().toString()),
                                   ratio));
                break;
            }
        }
    }
}

}  // namespace

double textContrast(const QImage& picture) {
    const QRgb background = dominantColour(picture);
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y) | 0xFF000000u);
    double best = 1.0;
    for (const QRgb colour : std::as_const(colours))
        best = std::max(best, FocusMark::contrast(background, colour));
    return best;
}

QStringList textsBelow(QWidget* window, double minimum) {
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList below;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window || isPartOfControl(widget))
            continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            readRows(view, window, shown, minimum, below);
            continue;
        }
        // The balance badge paints its figures itself: the streak's is the coloured one.
        if (auto* badge = qobject_cast<TokenBadge*>(widget); badge && badge->showsStreak()) {
            if (const std::optional<QRect> area = readableArea(badge, window)) {
                const QRect streak = badge->streakRect().translated(area->topLeft());
                const double ratio = textContrast(shown.copy(streak));
                if (ratio < minimum)
                    below.append(entry(badge, QStringLiteral("streak %1").arg(badge->streak()), ratio));
            }
            continue;
        }
        const QString text = shownText(widget);
        if (text.trimmed().isEmpty())
            continue;
        const std::optional<QRect> area = readableArea(widget, window);
        if (!area)
            continue;
        const int frame = qobject_cast<QLabel*>(widget) ? 0 : kControlFrame;
        const QRect inside = area->adjusted(frame, frame, -frame, -frame);
        if (inside.isEmpty())
            continue;
        const double ratio = textContrast(shown.copy(inside));
        if (ratio < minimum)
            below.append(entry(widget, text, ratio));
    }
    return below;
}

namespace {

bool isField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget);
}

bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

}  // namespace

QStringList outlinesBelow(QWidget* window, double minimum) {
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList below;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!isField(widget) || !widget->isVisible() || !widget->isEnabled() || widget->hasFocus() ||
            widget->window() != window || isPartOfControl(widget))
            continue;
        const std::optional<QRect> area = readableArea(widget, window);
        if (!area || area->left() < 2 || area->height() < 8)
            continue;
        // Halfway down the left side the outline runs straight along the field's first column.
        const int y = area->center().y();
        const QRgb outside = shown.pixel(area->left() - 2, y);
        const QRgb inside = shown.pixel(area->left() + 4, y);
        QRgb outline = shown.pixel(area->left(), y);
        if (const QRgb next = shown.pixel(area->left() + 1, y);
            Contrast::ratio(QColor(next), QColor(outside)) > Contrast::ratio(QColor(outline), QColor(outside)))
            outline = next;
        if (sameColour(outline, inside))
            continue;
        const double ratio = std::max(Contrast::ratio(QColor(outline), QColor(outside)),
                                      Contrast::ratio(QColor(inside), QColor(outside)));
        if (ratio < minimum)
            below.append(entry(widget, QStringLiteral("outline"), ratio));
    }
    return below;
}

}  // namespace ContrastAudit
