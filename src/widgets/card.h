#pragma once

#include <QFrame>

class QVBoxLayout;

// A raised surface for a group of related content. Its look comes from the
// application style sheet (class selector `Card`); the body has 16 px padding.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    // Where the card's content goes.
    QVBoxLayout* body() const { return m_body; }

private:
    QVBoxLayout* m_body;
};
