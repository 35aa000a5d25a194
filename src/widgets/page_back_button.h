#pragma once

#include <QToolButton>

// The back arrow of a pushed page (objectName "pageBack", accessible name
// "Back"): a click goes back in the nearest PageStack. Every page's header
// starts with it, so the arrow reads and is found alike on each of them.
class PageBackButton : public QToolButton {
    Q_OBJECT
public:
    explicit PageBackButton(QWidget* parent = nullptr);
};
