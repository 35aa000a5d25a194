#pragma once

#include "views/shell/app_role.h"

#include <QString>

class AppServices;
class QWidget;

// Where the shell gets the screens it shows. Each is made afresh when it
// becomes visible and reads the services itself; a workspace that lands
// replaces its placeholder here and nowhere else.
namespace Screens {

// The screen of a tab of the role; an index beyond the role's last tab gives
// the role's first screen. Made inside `parent` (styled once, where it stands).
QWidget* tab(AppRole role, int index, AppServices* services, QWidget* parent = nullptr);

// Pages pushed over the home screen, each with its own back arrow.
QWidget* pairingPage(AppServices* services);
QWidget* rewardsShopPage(AppServices* services);

// The root's two other screens.
QWidget* lockScreen(AppServices* services);
QWidget* panicDecoy(AppServices* services);

// A pushed page: a header with the back arrow and the title over `body`.
QWidget* page(const QString& title, QWidget* body, const QString& objectName = {});

}  // namespace Screens
