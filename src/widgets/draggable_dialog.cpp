/*
 * Builds a panel from a title bar and a scrolling body, sizes it to its content and lets the user
 * drag it. The placement is worked out afresh from the window, the content's height and the
 * accumulated drag offset; dragging and content changes ask for a new placement instead of setting
 * the geometry themselves. Both are noticed in the event filter, which the constructor installs on
 * the title bar and on the body's inner widget. A close attempt either ends the dialog at once or
 * opens a question whose answer decides.
 */
#include "widgets/draggable_dialog.h"

#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kHandleSize = 20;
constexpr int kCloseIconSize = 18;
constexpr int kNarrowWindowMargin = 24;
constexpr int kMinimumWidth = 240;
constexpr int kMinimumMaximumHeight = 160;
}  // namespace

DraggableDialog::DraggableDialog(const QString& title, int requestedWidth, QWidget* content,
                                 std::function<bool()> hasUnsavedChanges, QWidget* parent)
    : OverlayPanel(parent),
      _requestedWidth(requestedWidth),
      _hasUnsavedChanges(std::move(hasUnsavedChanges)),
      _content(content) {
    setObjectName(QStringLiteral("draggableDialog"));
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _titleBar = new QWidget(this);
    _titleBar->setObjectName(QStringLiteral("draggableDialogTitleBar"));
    _titleBar->setCursor(Qt::OpenHandCursor);
    // The bar is a plain widget, so its mouse events are turned into a drag in eventFilter().
    _titleBar->installEventFilter(this);
    auto* bar = new QHBoxLayout(_titleBar);
    bar->setContentsMargins(14, 8, 8, 8);
    bar->setSpacing(8);
    _handle = new IconLabel(QStringLiteral("drag_indicator"), ThemeRole::textSecondary, kHandleSize, _titleBar);
    _handle->setObjectName(QStringLiteral("draggableDialogHandle"));
    _handle->setFixedSize(kHandleSize, kHandleSize);
    bar->addWidget(_handle);
    // A title longer than a narrow window goes on two lines rather than being cut.
    _title = new WrappingLabel(title, _titleBar);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setObjectName(QStringLiteral("draggableDialogTitle"));
    _title->setProperty("role", QStringLiteral("heading"));
    bar->addWidget(_title, 1);
    _close = new QToolButton(_titleBar);
    _close->setObjectName(QStringLiteral("draggableDialogClose"));
    _close->setToolTip(QStringLiteral("Close"));
    _close->setAccessibleName(QStringLiteral("Close"));
    _close->setCursor(Qt::PointingHandCursor);
    _close->setIconSize(QSize(kCloseIconSize, kCloseIconSize));
    _close->setIcon(Icons::icon(QStringLiteral("close"), ThemeRole::textSecondary));
    _close->setAutoRaise(true);
    connect(_close, &QToolButton::clicked, this, &DraggableDialog::attemptClose);
    bar->addWidget(_close);
    layout->addWidget(_titleBar);

    _body = new QScrollArea(this);
    _body->setObjectName(QStringLiteral("draggableDialogBody"));
    _body->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the width of the viewport, so the content wraps to the panel; with
    // the horizontal bar off, anything wider could not be scrolled to.
    _body->setWidgetResizable(true);
    _body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Touch drags in the body scroll it; a mouse scrolls with the wheel and the bar, so
    // presses keep working for the content's own controls.
    QScroller::grabGesture(_body->viewport(), QScroller::TouchGesture);
    // Created without a parent because setWidget() below takes ownership of it.
    _bodyInner = new QWidget;
    _bodyInner->setObjectName(QStringLiteral("draggableDialogBodyContent"));
    auto* inner = new QVBoxLayout(_bodyInner);
    inner->setContentsMargins(bodyMargin, bodyMargin, bodyMargin, bodyMargin);
    inner->setSpacing(0);
    // Adding the content to the layout hands it to the dialog, which then deletes it along with
    // itself. A null content leaves an empty body.
    if (content)
        inner->addWidget(content);
    _body->setWidget(_bodyInner);
    // The scroll area's own size hint ignores its content; the content's changes of size
    // re-place the panel instead.
    _bodyInner->installEventFilter(this);
    layout->addWidget(_body, 1);

    // The question makes no sense over a dialog that has gone.
    connect(this, &OverlayPanel::finished, this, [this] {
        if (OverlayDialog* question = unsavedChangesQuestion())
            question->done();
    });
}

DraggableDialog* DraggableDialog::show(QWidget* context, const QString& title, int requestedWidth, QWidget* content,
                                       std::function<bool()> hasUnsavedChanges) {
    auto* dialog = new DraggableDialog(title, requestedWidth, content, std::move(hasUnsavedChanges));
    // With no host for the context, the caller still gets the dialog, built but not opened.
    if (OverlayDialogHost* host = OverlayDialogHost::of(context))
        host->open(dialog);
    return dialog;
}

QString DraggableDialog::title() const { return _title->text(); }

void DraggableDialog::setTitle(const QString& title) {
    _title->setText(title);
    setAccessibleName(title);
}

// Null both when no question was asked and when the last one has closed but still exists. The
// guarded pointer clears itself once the question is deleted.
OverlayDialog* DraggableDialog::unsavedChangesQuestion() const {
    return _question && _question->isOpen() ? _question.data() : nullptr;
}

void DraggableDialog::attemptClose() {
    // A second attempt while the question is open is ignored, so questions do not pile up.
    if (!isOpen() || unsavedChangesQuestion())
        return;
    // An empty function counts as nothing to lose. The test is run anew at each attempt, so it
    // sees the current state of the content.
    if (!_hasUnsavedChanges || !_hasUnsavedChanges()) {
        done();
        return;
    }
    auto* question = new OverlayDialog(QStringLiteral("Unsaved Changes"));
    question->setObjectName(QStringLiteral("unsavedChangesQuestion"));
    question->setText(QStringLiteral("Are you sure you want to close without saving your changes?"));
    QPushButton* keep = question->addButton(QStringLiteral("Keep Editing"), false, QStringLiteral("text"));
    keep->setObjectName(QStringLiteral("unsavedKeepEditing"));
    QPushButton* discard = question->addButton(QStringLiteral("Close without Saving"), true, QStringLiteral("danger"));
    discard->setObjectName(QStringLiteral("unsavedCloseWithoutSaving"));
    // Enter keeps the work; throwing it away takes a deliberate choice.
    question->setDefaultButton(keep);
    _question = question;
    QPointer<DraggableDialog> self(this);
    // A press outside the question and Esc close it without an answer: the dialog stays.
    connect(question, &OverlayPanel::finished, this, [self](const QVariant& answer) {
        // The dialog can finish by another path while the question is up, and that closes the
        // question too; an answer arriving then must not finish the dialog again.
        if (!self || !self->isOpen())
            return;
        if (answer.isValid() && answer.toBool())
            self->done();
    });
    OverlayDialogHost* host = qobject_cast<OverlayDialogHost*>(parentWidget());
    if (!host)
        host = OverlayDialogHost::of(this);
    host->open(question);
}

// For a requested width of 500, a window of 524 or more gives 500, one of 400 gives 376, and one
// of 250 gives 226, raised to 240.
int DraggableDialog::dialogWidth(int windowWidth, int requestedWidth) {
    if (windowWidth >= requestedWidth + kNarrowWindowMargin)
        return requestedWidth;
    // A dialog asked for at less than 240 keeps its own width as the lower bound; otherwise the
    // lower bound would exceed the upper one, which qBound() does not allow.
    const int lower = qMin(kMinimumWidth, requestedWidth);
    return qBound(lower, windowWidth - kNarrowWindowMargin, requestedWidth);
}

// The fraction is cut off: 510 gives 479.4 and so 479, while 150 gives 141, raised to 160.
int DraggableDialog::maximumHeight(int availableHeight) {
    return qMax(kMinimumMaximumHeight, int(availableHeight * 0.94));
}

// The height the panel needs to show everything without scrolling at this width. Title and content
// may both wrap, so each is asked for its height at the width it will really get, and the plain
// size hint serves only where height does not depend on width.
int DraggableDialog::_contentHeight(int width) const {
    const QMargins frame = contentsMargins();
    const int innerWidth = width - frame.left() - frame.right() - 2 * _body->frameWidth();
    const int bodyHeight =
        _bodyInner->hasHeightForWidth() ? _bodyInner->heightForWidth(innerWidth) : _bodyInner->sizeHint().height();
    const int barWidth = width - frame.left() - frame.right();
    const int barHeight =
        _titleBar->hasHeightForWidth() ? _titleBar->heightForWidth(barWidth) : _titleBar->sizeHint().height();
    return frame.top() + frame.bottom() + barHeight + 2 * _body->frameWidth() + bodyHeight;
}

QRect DraggableDialog::placement(const QRect& windowRect) const {
    // The width comes first, since the content's height depends on it.
    const int width = dialogWidth(windowRect.width(), _requestedWidth);
    // The desktop has no on-screen keyboard or system insets to take from the window, so the
    // whole window height is available and the vertical offset always applies.
    const int height = qMin(_contentHeight(width), maximumHeight(windowRect.height()));
    QRect rect(0, 0, width, height);
    rect.moveCenter(windowRect.center());
    // The offset is added to the centred position, so a dragged panel keeps its distance from the
    // centre when the window is resized. In a 1000 x 800 window at the origin, a 500 x 300 panel
    // starts at (250, 250); an offset of (10, -20) puts it at (260, 230).
    return rect.translated(_dragOffset);
}

// Merges a burst of layout requests into one placement, made once control is back in the event
// loop. The timer is bound to the dialog, so nothing runs if the dialog is deleted first.
void DraggableDialog::_schedulePlacement() {
    if (_placementQueued)
        return;
    _placementQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before placing, so that a layout request caused by the new size can queue
        // another round.
        _placementQueued = false;
        updatePlacement();
    });
}

// The mouse events handled for the title bar are swallowed here; everything else, the body's
// layout requests included, goes on to the base class.
bool DraggableDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _titleBar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                _dragging = true;
                _lastDragPoint = mouse->globalPosition().toPoint();
                _titleBar->setCursor(Qt::ClosedHandCursor);
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!_dragging)
                return true;
            // Global positions: the title bar moves under the pointer while it is dragged.
            const QPoint point = mouse->globalPosition().toPoint();
            const QPoint delta = point - _lastDragPoint;
            // Each move counts from the previous one: a press at x = 100 followed by moves to 110
            // and 125 adds 10 and then 15 to the offset.
            _lastDragPoint = point;
            if (!delta.isNull()) {
                _dragOffset += delta;
                updatePlacement();
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Letting go of another button does not end a drag with the left one.
            if (mouse->button() == Qt::LeftButton && _dragging) {
                _dragging = false;
                _titleBar->setCursor(Qt::OpenHandCursor);
            }
            return true;
        }
        // The second press of a double click arrives as this event, so it starts no drag.
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
        }
    } else if (watched == _bodyInner && event->type() == QEvent::LayoutRequest) {
        _schedulePlacement();
    }
    return OverlayPanel::eventFilter(watched, event);
}

void DraggableDialog::paintEvent(QPaintEvent* event) {
    OverlayPanel::paintEvent(event);
    // The faint line that sets the title bar off from the body.
    QPainter painter(this);
    QColor line = ThemeColors::current().border;
    line.setAlphaF(0.6);
    // The line lies on the bottom row of the title bar's own area. Children paint over their
    // parent, so it shows only as long as the bar leaves that row unfilled.
    const int y = _titleBar->geometry().bottom();
    const QMargins frame = contentsMargins();
    painter.fillRect(QRect(frame.left(), y, width() - frame.left() - frame.right(), 1), line);
}
