#pragma once

#include "views/director/director_palette.h"

#include <QToolButton>

// A small icon button of the quest screens: the icon drawn in one of the
// Director's accents (textSecondary by default), redrawn on theme changes,
// with the tooltip doubling as its accessible name.
class QuestIconButton : public QToolButton {
    Q_OBJECT
public:
    QuestIconButton(const QString& iconName, const QString& toolTip, const QString& objectName,
                    Accent accent = Accent::grey, QWidget* parent = nullptr, int iconSize = 20);
    void setIconName(const QString& name);
    // Sets tooltip and accessible name together, only when they change.
    void setToolTipText(const QString& text);

private:
    void _refreshIcon();
    QString _iconName;
    Accent _accent;
};
