#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

class QLabel;
class QVariantAnimation;

// The short notice at the foot of the window (objectName "floatingNotice"),
// above any open dialog. A window shows one at a time: a newer notice
// replaces the older. It leaves after its duration with a short fade, or at
// once when clicked. Styled by the style-sheet selector FloatingNotice.
class FloatingNotice : public QFrame {
    Q_OBJECT
public:
    using QFrame::show;
    // Shows `text` (plain text) at the foot of the context's window for `durationMs`.
    static FloatingNotice* show(QWidget* context, const QString& text, int durationMs = 4000);
    // The visible notice of that widget's window, or nullptr.
    static FloatingNotice* current(QWidget* context);

    QString text() const { return _text; }
    int durationMs() const { return _durationMs; }
    // Starts the fade-out; the notice deletes itself when it has faded.
    void dismiss();
    bool isDismissing() const { return _dismissing; }

    // The fade-out time; a field so tests can shorten it.
    int fadeMs = 160;

    static constexpr int maximumWidth = 560;
    static constexpr int sideMargin = 16;    // to each window edge, at the least
    static constexpr int bottomMargin = 24;  // above the window's lower edge

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    FloatingNotice(QWidget* window, const QString& text, int durationMs);
    void _place();
    void _removeNow();

    QWidget* _window = nullptr;
    QLabel* _label = nullptr;
    QString _text;
    int _durationMs = 0;
    bool _dismissing = false;
    QTimer _timer;
    QPointer<QVariantAnimation> _fade;
};
