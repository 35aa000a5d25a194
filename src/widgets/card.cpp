#include "widgets/card.h"

#include <QVBoxLayout>

Card::Card(QWidget* parent) : QFrame(parent), m_body(new QVBoxLayout(this))
{
    // Without this a QFrame subclass would not paint the style sheet's background
    // when the frame shape is reset by a style.
    setAttribute(Qt::WA_StyledBackground);
    m_body->setContentsMargins(16, 16, 16, 16);
    m_body->setSpacing(12);
}
