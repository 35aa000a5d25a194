/*
 * Makes the reward manager without a parent, so the caller places it.
 */
#include "views/director/rewards/reward_manager_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::rewardManager(AppServices* services) { return new RewardManagerView(services); }
