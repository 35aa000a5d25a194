#pragma once

#include "views/shell/app_role.h"

#include <QString>

class AppServices;
class QWidget;

// One function per screen the shell shows, each in its own file under
// factories/, so the workspace that builds a screen fills in exactly one
// place. Until then each gives a placeholder page with the screen's name.
// Every screen is made afresh and reads the services itself; a tab's screen
// is made inside its parent, so it is styled once, for where it stands.
namespace ScreenFactories {

// The Player's tabs.
QWidget* playerDashboard(AppServices* services, QWidget* parent = nullptr);
QWidget* inventory(AppServices* services, QWidget* parent = nullptr);
QWidget* rewardsShop(AppServices* services, QWidget* parent = nullptr);
QWidget* stats(AppServices* services, QWidget* parent = nullptr);
// Both roles.
QWidget* questsHub(AppServices* services, AppRole role, QWidget* parent = nullptr);
QWidget* messengerInbox(AppServices* services, QWidget* parent = nullptr);
QWidget* settings(AppServices* services, QWidget* parent = nullptr);
// The Director's tabs.
QWidget* directorDashboard(AppServices* services, QWidget* parent = nullptr);
QWidget* packManager(AppServices* services, QWidget* parent = nullptr);
QWidget* partnerDirectory(AppServices* services, QWidget* parent = nullptr);
// The reward packs and redemptions the dashboard's "Privilege Shop" opens
// (its body; the caller wraps it in a page).
QWidget* rewardManager(AppServices* services);

// Pages (they bring their own header with the back arrow).
QWidget* pairingView(AppServices* services);
QWidget* chatConversation(AppServices* services, const QString& partnerId);

// The root's other two screens.
QWidget* lockScreen(AppServices* services);
QWidget* panicDecoy(AppServices* services);

// Opens the schedule dialog for the role over `context`; false when there is
// none yet (the caller then says so in a notice).
bool openScheduleDialog(QWidget* context, AppServices* services, AppRole role);

}  // namespace ScreenFactories
