#include "views/shell/screen_factories.h"

#include "views/messenger/messenger_inbox_view.h"

QWidget* ScreenFactories::messengerInbox(AppServices* services, QWidget* parent) {
    return new MessengerInboxView(services, parent);
}
