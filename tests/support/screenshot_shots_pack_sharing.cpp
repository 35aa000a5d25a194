/*
 * Stages packs as they are shared: first as cards, previews and pickers in a Player's chat, then
 * as export, passphrase, send and import dialogs over the Director's Packs tab. One made-up
 * incoming message is added to the chat for the first part, handed to the preview dialog as well,
 * and deleted by its id once the loop is over. Both parts need the demo profile's two contacts and
 * at least one order pack, which is checked before a window is opened. Dialogs are closed after
 * their shot so that the next one is not drawn on top of them.
 */
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "support/demo_profile.h"
#include "support/screenshot_shots.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_message_model.h"
#include "views/packs/order_pack_files.h"
#include "views/packs/pack_chat_import.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_import_flow.h"
#include "views/packs/pack_share_pickers.h"
#include "views/packs/reward_pack_files.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "views/shell/screen_factories.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"
#include "widgets/page_stack.h"

#include <QLineEdit>
#include <QListView>
#include <QTabWidget>

namespace {

// Zero-based, so this is the third tab.
constexpr int kDirectorPacksTab = 2;

// Gives back a copy of the first contact with exactly this display name, or nothing if there is
// none.
std::optional<PartnerContact> contactNamed(AppServices* services, const QString& name) {
    for (const PartnerContact& contact : services->partners()->contacts())
        if (contact.displayName == name)
            return contact;
    return std::nullopt;
}

void closePanels(QWidget* window) {
    if (OverlayDialogHost* host = OverlayDialogHost::existing(window))
        for (OverlayPanel* panel : host->panels())
            panel->done();
}

// A received pack this profile does not hold, so its card offers Import.
ChatMessage receivedRewardPack(const PartnerContact& from) {
    const RewardPack pack{.title = QStringLiteral("Weekend Indulgences"),
                          .description = QStringLiteral("Treats for a clean week."),
                          .author = from.displayName,
                          .rewards = {RewardItem{.title = QStringLiteral("Sleep in until ten"),
                                                 .description = {},
                                                 .cost = 60,
                                                 .category = QStringLiteral("Rest"),
                                                 .requiresDirectorApproval = true},
                                      RewardItem{.title = QStringLiteral("Pick the movie"),
                                                 .description = {},
                                                 .cost = 40,
                                                 .category = QStringLiteral("Leisure"),
                                                 .requiresDirectorApproval = false},
                                      RewardItem{.title = QStringLiteral("Dessert first"),
                                                 .description = {},
                                                 .cost = 25,
                                                 .category = QStringLiteral("Food"),
                                                 .requiresDirectorApproval = false}}};
    // The text, type, data, title and count of the message all come from this one payload, so they
    // agree with each other and with the pack above.
    const PackChatPayload payload = PackFiles::chatPayload(pack);
    // Sender and partner are both the contact and isOutgoing is false, which makes it a received
    // message; its time is one minute before now.
    return ChatMessage{.id = QStringLiteral("shot-reward-pack"),
                       .partnerId = from.id,
                       .senderId = from.id,
                       .senderName = from.displayName,
                       .text = payload.chatText,
                       .timestamp = QDateTime::currentDateTime().addSecs(-60),
                       .isOutgoing = false,
                       .isRead = true,
                       .packType = payload.packType,
                       .packData = payload.packData,
                       .packTitle = payload.packTitle,
                       .packItemCount = payload.packItemCount};
}

}  // namespace

// Shots of the pack files' dialogs and of packs in the chat.
void ScreenshotRunner::_packSharingShots() {
    const std::optional<PartnerContact> vale = contactNamed(_services, DemoProfileWriter::kDirectorName);
    const std::optional<PartnerContact> sam = contactNamed(_services, DemoProfileWriter::kPlayerName);
    if (!vale || !sam || _services->engine()->packs().isEmpty())
        return;

    // The conversation with installed and not installed pack cards, both forms.
    const ChatMessage extra = receivedRewardPack(*vale);
    // The message goes into the chat service, not just into a view, so it is there for both passes
    // of the loop and has to be deleted after it.
    _services->chat()->addMessage(extra);
    for (const QSize size : {wide, narrow}) {
        HomeScreen* home = openHome(AppRole::player, size);
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        auto* chat = qobject_cast<ChatConversationView*>(ScreenFactories::chatConversation(_services, vale->id));
        if (!chat)
            return;
        home->pages()->push(chat);
        settle();
        const QList<ChatMessage> messages = chat->model()->messages();
        // There is no break here: the order packs are scrolled to in turn and the last one decides
        // the position. With order packs in rows 2 and 5, the list ends up at row 5.
        for (int i = 0; i < messages.size(); ++i)
            if (messages[i].packType == QLatin1String("orderPack"))
                chat->messageList()->scrollTo(chat->model()->index(i, 0), QAbstractItemView::PositionAtTop);
        settle();
        save(QStringLiteral("pack-sharing-chat-installed-") + form);
        chat->messageList()->scrollToBottom();
        settle();
        save(QStringLiteral("pack-sharing-chat-import-") + form);
        // Runs in the wide pass only, so these shots carry no form in their names.
        if (size == wide) {
            PackChatImport::showPackPreviewDialog(chat, _services, extra);
            settle();
            save(QStringLiteral("pack-sharing-preview-reward-pack"));
            closePanels(chat);
            // Stops at the first order pack, unlike the scrolling loop above, so at most one
            // preview is saved.
            for (const ChatMessage& message : messages)
                if (message.packType == QLatin1String("orderPack")) {
                    PackChatImport::showPackPreviewDialog(chat, _services, message);
                    settle();
                    save(QStringLiteral("pack-sharing-preview-order-pack"));
                    closePanels(chat);
                    break;
                }
            PackSharePickers::showSendOrderPackPicker(chat, _services, *vale);
            settle();
            save(QStringLiteral("pack-sharing-picker-order-packs"));
            closePanels(chat);
            PackSharePickers::showSendRewardPackPicker(chat, _services, *vale);
            settle();
            save(QStringLiteral("pack-sharing-picker-reward-packs"));
            closePanels(chat);
            if (OverlayDialog* picker = PackSharePickers::showSendQuestPackPicker(chat, _services, *vale)) {
                settle();
                save(QStringLiteral("pack-sharing-picker-quests"));
                // The shot above shows the picker as it opens; index 1 is its second tab, which
                // needs its own settle() before it is saved.
                if (auto* tabs = picker->findChild<QTabWidget*>(QStringLiteral("packPickerTabs"))) {
                    tabs->setCurrentIndex(1);
                    settle();
                    save(QStringLiteral("pack-sharing-picker-quest-packs"));
                }
                closePanels(chat);
            }
        }
    }
    // Takes the staged message out again, so the profile's conversation is left without it.
    _services->chat()->deleteMessage(vale->id, extra.id);

    // The library's dialogs over the library that opens them (the Director's Packs tab).
    for (const QSize size : {wide, narrow}) {
        HomeScreen* openedHome = openHome(AppRole::director, size);
        openedHome->selectTab(kDirectorPacksTab);
        settle();
        // The tab's screen, not the HomeScreen, is the parent given to the dialogs below, and
        // closePanels() finds the host through the same widget.
        QWidget* home = openedHome->currentTabScreen();
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        // constFirst() needs a list that is not empty, which is why the function starts by
        // checking packs().
        const OrderPack pack = _services->engine()->packs().constFirst();
        OrderPackFiles::exportPack(home, _services, pack.id);
        settle();
        save(QStringLiteral("pack-sharing-export-") + form);
        // The password shot is a second state of the same export dialog, so the field is sought in
        // the top panel and the shot is left out if it is not there.
        if (OverlayDialogHost* host = OverlayDialogHost::existing(home))
            if (OverlayPanel* top = host->topPanel())
                if (auto* field = top->findChild<QLineEdit*>(QStringLiteral("packExportPassword"))) {
                    field->setText(QStringLiteral("secret"));
                    settle();
                    save(QStringLiteral("pack-sharing-export-password-") + form);
                }
        closePanels(home);

        OrderPackFiles::promptPasswordForDecryption(home, _services, QStringLiteral("encrypted"));
        settle();
        save(QStringLiteral("pack-sharing-passphrase-") + form);
        closePanels(home);

        // sendViaChat() is given no partner, so the active one is set before the call. This
        // function does not set it back.
        _services->partners()->setActivePartner(sam->id);
        OrderPackFiles::sendViaChat(home, _services, pack.id);
        settle();
        save(QStringLiteral("pack-sharing-send-") + form);
        closePanels(home);

        if (size == wide) {
            PackImportCandidate candidate;
            candidate.title = QStringLiteral("After Hours Protocol v2");
            // A returned title means that a pack would be replaced, which is what the question is
            // about; std::nullopt is the other answer the type allows. The title is captured by
            // value, so the callable does not depend on the life of pack.
            candidate.replacedTitle = [title = pack.title]() -> std::optional<QString> { return title; };
            PackImportFlow::confirmAndInstall(home, candidate);
            settle();
            save(QStringLiteral("pack-sharing-replace-question"));
            closePanels(home);

            RewardPackFiles::showImportSheet(home, _services);
            settle();
            save(QStringLiteral("pack-sharing-reward-import-sheet"));
            closePanels(home);
        }
    }
}
