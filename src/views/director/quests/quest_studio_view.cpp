#include "views/director/quests/quest_studio_view.h"

#include <QLabel>
#include <QVBoxLayout>

QuestStudioView::QuestStudioView(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("questStudioView"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Quests"), this));
}
