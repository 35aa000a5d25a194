#pragma once

#include "widgets/overlay_panel.h"

#include <QPoint>
#include <QPointer>

#include <functional>

class WrappingLabel;
class QLabel;
class QScrollArea;
class QToolButton;
class OverlayDialog;

// The editors' dialog: a panel with a title bar to drag it by, a scrolling body
// holding the caller's content, and a close button. The close button, a press
// outside the panel and Esc are close attempts; with an unsaved-changes test
// that answers true, a close attempt asks first. The caller closes the dialog
// with done(value) when the user saves or confirms; a close attempt that closes
// gives finished(QVariant()).
// objectNames: "draggableDialogTitleBar", "draggableDialogHandle", "draggableDialogTitle",
// "draggableDialogClose", "draggableDialogBody" (the scroll area); the question's
// buttons "unsavedKeepEditing" and "unsavedCloseWithoutSaving".
class DraggableDialog : public OverlayPanel {
    Q_OBJECT
public:
    using QWidget::show;
    DraggableDialog(const QString& title, int requestedWidth, QWidget* content,
                    std::function<bool()> hasUnsavedChanges = {}, QWidget* parent = nullptr);
    // Builds the dialog and opens it on the context's window.
    static DraggableDialog* show(QWidget* context, const QString& title, int requestedWidth, QWidget* content,
                                 std::function<bool()> hasUnsavedChanges = {});

    void attemptClose() override;

    QWidget* content() const { return _content; }
    QString title() const;
    void setTitle(const QString& title);
    int requestedWidth() const { return _requestedWidth; }
    QPoint dragOffset() const { return _dragOffset; }
    QScrollArea* body() const { return _body; }
    // The "Unsaved Changes" question while it is open, else nullptr.
    OverlayDialog* unsavedChangesQuestion() const;

    // The requested width; in a window narrower than that + 24, the window width − 24,
    // kept between 240 and the requested width.
    static int dialogWidth(int windowWidth, int requestedWidth);
    // 94 % of the available height, never below 160.
    static int maximumHeight(int availableHeight);
    // Centred in the window and moved by the drag offset; as tall as the content up to
    // maximumHeight(), beyond which the body scrolls.
    QRect placement(const QRect& windowRect) const override;
    // The panel itself: Tab then walks from the close button into the content.
    QWidget* initialFocusWidget() override { return this; }

    static constexpr int bodyMargin = 20;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _schedulePlacement();
    int _contentHeight(int width) const;

    int _requestedWidth = 0;
    std::function<bool()> _hasUnsavedChanges;
    QPointer<QWidget> _content;
    QWidget* _titleBar = nullptr;
    QLabel* _handle = nullptr;
    WrappingLabel* _title = nullptr;
    QToolButton* _close = nullptr;
    QScrollArea* _body = nullptr;
    QWidget* _bodyInner = nullptr;
    QPointer<OverlayDialog> _question;
    QPoint _dragOffset;
    QPoint _lastDragPoint;
    bool _dragging = false;
    bool _placementQueued = false;
};
