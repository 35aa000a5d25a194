/*
 * Turns a name into a plain-text "From ..." caption, so markup in a name shows literally; it
 * starts hidden and shows only for a non-empty name.
 */
#include "views/director/sender_caption.h"

SenderCaption::SenderCaption(const QString& objectName, QWidget* parent) : QLabel(parent) {
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setProperty("role", QStringLiteral("caption"));
    hide();
}

void SenderCaption::setPlayerName(const QString& name) {
    const QString caption = name.isEmpty() ? QString() : QStringLiteral("From ") + name;
    if (text() != caption)
        setText(caption);
    setVisible(!name.isEmpty());
}
