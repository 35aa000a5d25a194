#include "views/shell/screen_factories.h"

#include "app/app_services.h"
#include "link/partner_service.h"
#include "views/messenger/chat_conversation_view.h"

QWidget* ScreenFactories::chatConversation(AppServices* services, const QString& partnerId) {
    // A contact that is gone by now still opens, under its id, as an empty conversation.
    const std::optional<PartnerContact> partner = services->partners()->findContactById(partnerId);
    PartnerContact contact = partner.value_or(PartnerContact{.id = partnerId, .displayName = QStringLiteral("Partner")});
    return new ChatConversationView(services, contact);
}
