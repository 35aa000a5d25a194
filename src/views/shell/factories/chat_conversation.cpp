#include "views/shell/screen_factories.h"

#include "app/app_services.h"
#include "link/partner_service.h"
#include "views/shell/placeholder_page.h"
#include "views/shell/screens.h"

QWidget* ScreenFactories::chatConversation(AppServices* services, const QString& partnerId) {
    const std::optional<PartnerContact> partner = services->partners()->findContactById(partnerId);
    const QString name = partner ? partner->displayName : QStringLiteral("Chat");
    return Screens::page(name, new PlaceholderPage(name), QStringLiteral("chatConversationPage"));
}
