/*
 * Makes a new messenger inbox on each call, passing the parent on.
 */
#include "views/messenger/messenger_inbox_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::messengerInbox(AppServices* services, QWidget* parent) {
    return new MessengerInboxView(services, parent);
}
