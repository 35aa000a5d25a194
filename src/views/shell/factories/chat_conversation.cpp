#include "app/app_services.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/partner_service.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/packs/pack_chat_card.h"
#include "views/shell/screen_factories.h"

#include <QAbstractItemView>

QWidget* ScreenFactories::chatConversation(AppServices* services, const QString& partnerId) {
    // A contact that is gone by now still opens, under its id, as an empty conversation.
    const std::optional<PartnerContact> partner = services->partners()->findContactById(partnerId);
    PartnerContact contact =
        partner.value_or(PartnerContact{.id = partnerId, .displayName = QStringLiteral("Partner")});
    auto* view = new ChatConversationView(services, contact);
    view->setPackCard(std::make_unique<PackChatCard>(services));
    // The pack cards show whether the receiver's libraries hold their packs: repaint when those change.
    if (auto* list = view->findChild<QAbstractItemView*>()) {
        QWidget* viewport = list->viewport();
        QObject::connect(services->engine(), &OrderEngine::changed, viewport, [viewport] { viewport->update(); });
        QObject::connect(services->quests(), &QuestService::changed, viewport, [viewport] { viewport->update(); });
    }
    return view;
}
