#pragma once

#include <QFrame>
#include <QList>
#include <QVariant>

class OverlayDialogHost;

// A modal panel inside the window, shown by OverlayDialogHost over a dimmed
// barrier. It is never a window of its own and never runs an event loop: the
// caller opens it and reacts to finished(). Styled by the style-sheet class
// selector OverlayPanel.
class OverlayPanel : public QFrame {
    Q_OBJECT
public:
    explicit OverlayPanel(QWidget* parent = nullptr);
    ~OverlayPanel() override;

    // What a press on the barrier, Esc and a close button do. The default closes without a result.
    virtual void attemptClose();
    // Leaves the host (hidden at once, deleted later) and emits finished(result) once;
    // later calls do nothing.
    void done(const QVariant& result = {});
    // True from the moment a host shows the panel until done().
    bool isOpen() const { return _open; }

    // Where the host puts the panel inside the window rectangle (host coordinates).
    // The default centres the panel at its size hint, clamped to the window.
    virtual QRect placement(const QRect& windowRect) const;
    // Asks the host to place the panel again after something placement() reads has changed.
    void updatePlacement();

    // Whether a press on the barrier / Esc start a close attempt (both by default).
    void setClosesOnOutsidePress(bool closes) { _closesOnOutsidePress = closes; }
    bool closesOnOutsidePress() const { return _closesOnOutsidePress; }
    void setClosesOnEscape(bool closes) { _closesOnEscape = closes; }
    bool closesOnEscape() const { return _closesOnEscape; }

    // The widget that takes the keyboard focus when the panel opens: by default the
    // first widget Tab reaches, or the panel itself.
    virtual QWidget* initialFocusWidget();
    // The panel's widgets that Tab reaches, in Tab order.
    QList<QWidget*> tabChain() const;

signals:
    // An invalid QVariant means the panel was closed without a result.
    void finished(const QVariant& result);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Tab and Backtab cycle inside the panel: the window behind is modal-blocked.
    bool focusNextPrevChild(bool next) override;

private:
    friend class OverlayDialogHost;
    OverlayDialogHost* _host() const;

    bool _open = false;
    bool _finished = false;
    bool _closesOnOutsidePress = true;
    bool _closesOnEscape = true;
};
