#pragma once

#include <QLabel>

// "From <Player>" under a card's heading: whose request or proof it is, shown
// only while the Director has more than one Player to tell apart.
class SenderCaption : public QLabel {
    Q_OBJECT

public:
    explicit SenderCaption(const QString& objectName, QWidget* parent = nullptr);

    // An empty name hides the caption.
    void setPlayerName(const QString& name);
};
