#pragma once

#include <QPlainTextEdit>

// The conversation's message field: multi-line, growing from one to four
// visible lines. The main Return key without Shift asks for a send instead of
// breaking the line; a held Return asks once (its repeats are swallowed).
// Shift+Return and the keypad's Enter break the line as usual.
class ChatMessageField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatMessageField(QWidget* parent = nullptr);

    static constexpr int minimumLines = 1;
    static constexpr int maximumLines = 4;
    // The visible lines the field is sized for now.
    int visibleLines() const { return _visibleLines; }

signals:
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _updateHeight();
    int _visibleLines = 1;
};
