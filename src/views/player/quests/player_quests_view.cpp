#include "views/player/quests/player_quests_view.h"

#include <QLabel>
#include <QVBoxLayout>

PlayerQuestsView::PlayerQuestsView(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("playerQuestsView"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Quests"), this));
}
