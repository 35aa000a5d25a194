/*
 * Sizes a plain-text editor to its content and turns the main Return key into a send request.
 * Edits, a changed document layout, resizes and font or style changes all end in one height
 * computation, which fixes the widget's height. Fixing the height brings another resize and so the
 * same computation again, which stops once the height no longer changes.
 */
#include "views/messenger/chat_message_field.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

ChatMessageField::ChatMessageField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("chatMessageField"));
    setAccessibleName(QStringLiteral("Message"));
    setPlaceholderText(QStringLiteral("Type to message"));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &ChatMessageField::_updateHeight);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ChatMessageField::_updateHeight);
    _updateHeight();
}

void ChatMessageField::keyPressEvent(QKeyEvent* event) {
    // Shift is the only modifier that holds back a send, so Ctrl+Return sends too.
    const bool mainReturn = event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier);
    if (mainReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        if (!event->isAutoRepeat())
            emit sendRequested();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatMessageField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    _updateHeight();
}

void ChatMessageField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _updateHeight();
}

void ChatMessageField::_updateHeight() {
    // The plain-text layout measures its document in visual lines.
    int lines = static_cast<int>(document()->documentLayout()->documentSize().height());
    // An empty document still gets one line; past four the height stays put and the text scrolls.
    lines = std::clamp(lines, minimumLines, maximumLines);
    const int lineHeight = fontMetrics().lineSpacing();
    // Everything around the text area: frame, style-sheet padding and the
    // document's margin. Before the field is first laid out its viewport may
    // be taller than the field; the next resize measures again.
    const int chrome = std::max(0, height() - viewport()->height());
    const int documentMargin = static_cast<int>(2 * document()->documentMargin());
    // With a line spacing of 16, two lines, 10 pixels of chrome and a document margin of 4, this
    // gives 32 + 10 + 8 + 2 = 52.
    const int height = lines * lineHeight + chrome + documentMargin + 2;
    _visibleLines = lines;
    // The minimum height is compared as well, since the field may happen to have the right height
    // without being fixed to it.
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}
