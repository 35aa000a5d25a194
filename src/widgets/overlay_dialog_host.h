#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class OverlayPanel;

// The window's in-window modal layer: a child of the top-level window that
// covers it while at least one OverlayPanel is open. Each panel lies over a
// dimming barrier of its own, so a panel opened over another dims that one too.
// A press on the barrier and Esc are close attempts of the top panel; the
// keyboard focus moves into the top panel and Tab stays inside it.
// The host stays above its siblings but below the window's FloatingNotice.
class OverlayDialogHost : public QWidget {
    Q_OBJECT
public:
    // The host of that widget's top-level window, created on first use.
    static OverlayDialogHost* of(QWidget* anyWidgetInTheWindow);
    // The host of that widget's window if one was created, without creating one.
    static OverlayDialogHost* existing(QWidget* anyWidgetInTheWindow);
    // Whether a panel is open over that widget's window.
    static bool hasOpenPanel(QWidget* anyWidgetInTheWindow);
    ~OverlayDialogHost() override;

    // Takes ownership and shows the panel over every panel opened before.
    void open(OverlayPanel* panel);
    OverlayPanel* topPanel() const;
    // Bottom first.
    QList<OverlayPanel*> panels() const;
    // Places every panel again from its placement() (the window's resize does this by itself).
    void placePanels();

signals:
    void panelsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class OverlayPanel;
    explicit OverlayDialogHost(QWidget* window);
    void _removePanel(OverlayPanel* panel);
    void _restack();
    void _scheduleRestack();

    struct Entry {
        OverlayPanel* panel = nullptr;
        QPointer<QWidget> barrier;
        QPointer<QWidget> previousFocus;
        // Where the focus goes when the earlier focus is gone by the time the panel closes.
        QList<QPointer<QWidget>> previousLineage;
    };
    // Gives the focus back to what had it before the panel opened, else to the nearest safe control.
    static void _giveFocusBack(const Entry& entry);
    QWidget* _window = nullptr;
    QList<Entry> _entries;
    bool _restackQueued = false;
};
