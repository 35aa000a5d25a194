#include "widgets/card.h"

#include "widgets/accessible_roles.h"

#include <QVBoxLayout>

Card::Card(QWidget* parent) : QFrame(parent), m_body(new QVBoxLayout(this)) {
    AccessibleRoles::install();
    // Without this a QFrame subclass would not paint the style sheet's background
    // when the frame shape is reset by a style.
    setAttribute(Qt::WA_StyledBackground);
    m_body->setContentsMargins(16, 16, 16, 16);
    m_body->setSpacing(12);
}
