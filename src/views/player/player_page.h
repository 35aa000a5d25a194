#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frame the Player's scrolling pages share (equipment, rewards shop,
// statistics): a title bar with the page's title, and below it a scroll area
// whose content holds one column of at most 760 logical pixels.
// objectNames: <name>TitleBar, <name>Title, <name>Scroll.
struct PlayerPage {
    static constexpr int columnWidth = 760;
    // Between the window's edge and the column (and the title).
    static constexpr int sideMargin = 16;

    QWidget* titleBar = nullptr;
    QHBoxLayout* titleLayout = nullptr;
    QScrollArea* scroll = nullptr;
    // Handed to the scroll area once filled: scroll->setWidget(content).
    QWidget* content = nullptr;
    QWidget* column = nullptr;
    // The column's layout, its rows `spacing` apart.
    QVBoxLayout* layout = nullptr;

    // Builds the frame as the whole of `page`.
    static PlayerPage build(QWidget* page, const QString& name, const QString& title, int spacing);
    // A plain-text label with an objectName and an optional style role.
    static QLabel* label(const QString& text, const QString& objectName, QWidget* parent, const QString& role = {});
};
