/*
 * Lays out the frame the scrolling pages stand in: build() stacks a title row and a scroll area on
 * the given page and returns plain pointers to the parts for the caller to fill. The parts belong
 * to the page through Qt's parenting, except content, which has no parent until the caller passes
 * it to scroll->setWidget().
 */
#include "views/player/player_page.h"

#include "widgets/wrapping_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

PlayerPage PlayerPage::build(QWidget* page, const QString& name, const QString& title, int spacing) {
    PlayerPage parts;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Capped and centred like the column below, so the heading starts where
    // the content does on a wide window too.
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    parts.titleBar = new QWidget(page);
    parts.titleBar->setObjectName(name + QStringLiteral("TitleBar"));
    // The side margins lie inside the bar, so they are added to its cap: 760 + 2 * 16 = 792 leaves
    // 760 for the title, as wide as the column.
    parts.titleBar->setMaximumWidth(columnWidth + 2 * sideMargin);
    titleRow->addWidget(parts.titleBar, 1);
    parts.titleLayout = new QHBoxLayout(parts.titleBar);
    parts.titleLayout->setContentsMargins(sideMargin, 14, sideMargin, 6);
    // A title longer than a narrow window goes on two lines rather than being cut.
    auto* heading = new WrappingLabel(title, parts.titleBar);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setObjectName(name + QStringLiteral("Title"));
    heading->setProperty("role", QStringLiteral("title"));
    parts.titleLayout->addWidget(heading, 1);
    outer->addLayout(titleRow);

    parts.scroll = new QScrollArea(page);
    parts.scroll->setObjectName(name + QStringLiteral("Scroll"));
    parts.scroll->setFrameShape(QFrame::NoFrame);
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(parts.scroll, 1);

    parts.content = new QWidget;
    auto* centring = new QHBoxLayout(parts.content);
    centring->setContentsMargins(sideMargin, 8, sideMargin, 24);
    parts.column = new QWidget(parts.content);
    parts.column->setMaximumWidth(columnWidth);
    // Without an alignment flag the layout centres a widget that has reached its maximum width,
    // and below that the column fills the row.
    centring->addWidget(parts.column, 1);
    parts.layout = new QVBoxLayout(parts.column);
    parts.layout->setContentsMargins(0, 0, 0, 0);
    parts.layout->setSpacing(spacing);
    return parts;
}

QLabel* PlayerPage::label(const QString& text, const QString& objectName, QWidget* parent, const QString& role) {
    auto* item = new QLabel(text, parent);
    item->setObjectName(objectName);
    item->setTextFormat(Qt::PlainText);
    // Without a role the property stays unset, so style rules that match on it pass the label by.
    if (!role.isEmpty())
        item->setProperty("role", role);
    return item;
}
