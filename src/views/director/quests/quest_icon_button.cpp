/*
 * Keeps the accent rather than a finished colour: the constructor and setIconName both end in
 * _refreshIcon, which hands the icon a callback that looks the colour up.
 */
#include "views/director/quests/quest_icon_button.h"

#include "widgets/icons.h"

QuestIconButton::QuestIconButton(const QString& iconName, const QString& toolTip, const QString& objectName,
                                 Accent accent, QWidget* parent, int iconSize)
    : QToolButton(parent), _iconName(iconName), _accent(accent) {
    setObjectName(objectName);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(iconSize, iconSize));
    // The button stays a square 14 px larger than its icon, so the default 20 px icon gives 34 by
    // 34.
    setFixedSize(iconSize + 14, iconSize + 14);
    setToolTipText(toolTip);
    _refreshIcon();
}

void QuestIconButton::setIconName(const QString& name) {
    if (_iconName == name)
        return;
    _iconName = name;
    _refreshIcon();
}

void QuestIconButton::setToolTipText(const QString& text) {
    if (toolTip() == text)
        return;
    setToolTip(text);
    setAccessibleName(text);
}

void QuestIconButton::_refreshIcon() {
    // The accent is looked up in the theme in force whenever the icon is drawn.
    setIcon(Icons::icon(_iconName, [accent = _accent] { return DirectorPalette::colour(accent); }));
}
