/*
 * Picks the quest screen by role: the studio for the Director, the Player's own quests view for
 * any other role.
 */
#include "views/director/quests/quest_studio_view.h"
#include "views/player/quests/player_quests_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::questsHub(AppServices* services, AppRole role, QWidget* parent) {
    if (role == AppRole::director)
        return new QuestStudioView(services, parent);
    return new PlayerQuestsView(services, parent);
}
