#include "support/contrast_audit.h"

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
#include <QWidget>

#include <algorithm>
#include <optional>

namespace ContrastAudit {

namespace {

// A colour in a single pixel is a stray pixel of antialiasing, not the text.
constexpr int kTextPixels = 2;
// The frame and rounded corners of a control lie this far inside its edge.
constexpr int kControlFrame = 3;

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

// The rows a list paints, each read as one text.
void readRows(QAbstractItemView* view, QWidget* window, const QImage& shown, double minimum, QStringList& below) {
    if (!view->model() || !readableArea(view, window))
        return;
    QWidget* viewport = view->viewport();
    const QRect room = viewport->rect();
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        const QRect rect = view->visualRect(index);
        // A row scrolled partly out of sight is read once scrolled in.
        if (rect.height() < 8 || rect.top() < room.top() || rect.bottom() > room.bottom())
            continue;
        const QRect inWindow =
            rect.intersected(room).translated(viewport->mapTo(window, QPoint(0, 0))).intersected(window->rect());
        const double ratio = textContrast(shown.copy(inWindow));
        if (ratio < minimum)
            below.append(entry(view, QStringLiteral("row %1: %2").arg(row).arg(index.data().toString()), ratio));
    }
}

}  // namespace

double textContrast(const QImage& picture) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= kTextPixels)
            best = std::max(best, FocusMark::contrast(background, it.key()));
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

}  // namespace ContrastAudit
