/*
 * Photographs pairing, conversations, the inbox and the partner directory in their different
 * states. Pages are pushed onto the home screen of a new root, or placed in a PageStack window of
 * their own while a pairing request waits. States the stored data lacks, such as an undelivered
 * message, an unanswered request or a pair without an agreed key, are written into the services,
 * shown and then taken out again. The order matters: a request left pending would put its dialog
 * over later home screens. Shots that depend on a particular contact are skipped when it is not
 * found.
 */
#include "app/app_services.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/clock.h"
#include "support/demo_profile.h"
#include "support/screenshot_shots.h"
#include "views/messenger/chat_attach_sheet.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_message_model.h"
#include "views/messenger/messenger_inbox_view.h"
#include "views/messenger/pairing_view.h"
#include "views/messenger/partner_contact_card.h"
#include "views/messenger/partner_directory_view.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "views/shell/screen_factories.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"
#include "widgets/page_stack.h"

#include <QListView>
#include <QMenu>
#include <QPushButton>

namespace {

// Positions handed to HomeScreen::selectTab(), counted per role. They have to follow the order of
// the home screen's tabs, or a shot shows another page under its name.
constexpr int kDirectorPartnersTab = 3;
constexpr int kDirectorChatTab = 4;
constexpr int kPlayerChatTab = 4;

// Returns a copy of the first contact with this display name. Later updates in the service do not
// reach the copy, which is what lets the end of the group write the original values back.
std::optional<PartnerContact> contactNamed(AppServices* services, const QString& name) {
    for (const PartnerContact& contact : services->partners()->contacts())
        if (contact.displayName == name)
            return contact;
    return std::nullopt;
}

// `window` is the root or one of the stand-alone windows, whichever the panels were opened over.
void closePanels(QWidget* window) {
    if (OverlayDialogHost* host = OverlayDialogHost::existing(window))
        for (OverlayPanel* panel : host->panels())
            panel->done();
}

// The newest outgoing text message of the conversation, marked edited a few minutes after it was sent.
void markOneEdited(AppServices* services, const QString& contactId) {
    const QList<ChatMessage> messages = services->chat()->getMessages(contactId);
    // Runs from the back of the list, where the newest message is, and passes over incoming
    // messages, photos and pack transfers. The first match ends the search, whether or not it gets
    // edited.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (it->isOutgoing && !it->text.isEmpty() && !it->imageBase64 && !it->isPackTransfer()) {
            // A message already edited is left alone, so the suffix is not added a second time.
            // The edit time is 420 seconds after sending: a message from 20:00 is marked as edited
            // at 20:07.
            if (!it->isEdited)
                services->chat()->editMessage(contactId, it->id, it->text + QStringLiteral(" (at 9 sharp)"),
                                              it->timestamp.addSecs(7 * 60));
            return;
        }
}

}  // namespace

// Shots of pairing, chat, inbox and partner directory.
void ScreenshotRunner::_messengerShots() {
    // The pairing screen, one shot per transport and the link's states that differ.
    for (const QSize size : {wide, narrow}) {
        HomeScreen* home = openHome(AppRole::player, size);
        // The rest needs a home screen to push pages onto. Nothing has been added to the services
        // yet at this point, so leaving needs no undoing.
        if (!home)
            return;
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        auto* pairing = new PairingView(_services);
        home->pages()->push(pairing);
        settle();
        save(QStringLiteral("messenger-pairing-relay-") + form);
        // The same page is switched from one transport to the next, so the three shots show one
        // view in three states.
        pairing->setTransportChoice(ConnectionTransport::localWifi);
        settle();
        save(QStringLiteral("messenger-pairing-local-") + form);
        pairing->setTransportChoice(ConnectionTransport::directIp);
        settle();
        save(QStringLiteral("messenger-pairing-direct-") + form);
    }

    // The Player's conversation with the Director: photos and an edited message.
    const std::optional<PartnerContact> vale = contactNamed(_services, DemoProfileWriter::kDirectorName);
    const std::optional<PartnerContact> sam = contactNamed(_services, DemoProfileWriter::kPlayerName);
    const std::optional<PartnerContact> jordan = contactNamed(_services, DemoProfileWriter::kBlockedName);
    // Done before the conversation is opened, so both window sizes show the edited message.
    if (vale)
        markOneEdited(_services, vale->id);
    for (const QSize size : {wide, narrow}) {
        if (!vale)
            break;
        HomeScreen* home = openHome(AppRole::player, size);
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        // The application's own conversation, with its pack card.
        auto* chat = qobject_cast<ChatConversationView*>(ScreenFactories::chatConversation(_services, vale->id));
        // The factory hands back a general widget; the steps below need the conversation's own
        // methods.
        if (!chat)
            break;
        home->pages()->push(chat);
        settle();
        save(QStringLiteral("messenger-chat-") + form);
        // The shot before shows the position the conversation opens at. If that is already the
        // end, this picture is the same and is dropped.
        chat->messageList()->scrollToBottom();
        settle();
        save(QStringLiteral("messenger-chat-latest-") + form);
        // The dialogs over the conversation are taken in the wide form only.
        if (size == wide) {
            const QList<ChatMessage> messages = chat->model()->messages();
            // Searches from the newest row back. The index is a signed int so that it can reach -1
            // and end the loop; an empty conversation starts at -1 and is skipped.
            for (int row = static_cast<int>(messages.size()) - 1; row >= 0; --row)
                if (messages[row].imageBase64) {
                    chat->_showExpandedImage(messages[row].id);
                    settle();
                    save(QStringLiteral("messenger-chat-photo-viewer"));
                    closePanels(root());
                    break;
                }
            // The newest message of one's own with text serves both the edit and the delete
            // dialog.
            for (int row = static_cast<int>(messages.size()) - 1; row >= 0; --row)
                if (messages[row].isOutgoing && !messages[row].text.isEmpty()) {
                    chat->_showEditMessageDialog(messages[row].id);
                    settle();
                    save(QStringLiteral("messenger-chat-edit-dialog"));
                    closePanels(root());
                    // Only the question is shown: its panel is closed with no button pressed.
                    chat->_showDeleteMessageConfirm(messages[row].id);
                    settle();
                    save(QStringLiteral("messenger-chat-delete-dialog"));
                    closePanels(root());
                    break;
                }
            chat->_showAttachmentMenu();
            settle();
            save(QStringLiteral("messenger-chat-attach-sheet"));
            closePanels(root());
            // Sets the photo directly on the view, without going through a file picker.
            chat->setPendingPhoto(DemoProfileWriter::demoPhotoBase64(2));
            settle();
            save(QStringLiteral("messenger-chat-pending-photo"));
            // Takes the photo back out, so the view does not keep it after the shot.
            chat->setPendingPhoto(std::nullopt);
        }
    }
    // A message that no relay took, as the conversation marks it; taken out again afterwards.
    if (vale) {
        // Goes to the chat service alone and is not sent here: the delivery state is set by hand.
        // The sender is this device, as for a message that was really written on it.
        const ChatMessage undelivered{.partnerId = vale->id,
                                      .senderId = _services->sync()->deviceId(),
                                      .senderName = _services->sync()->nickname(),
                                      .text = QStringLiteral("Running late, home by nine. Will check in then."),
                                      .timestamp = _services->clock()->now(),
                                      .isOutgoing = true,
                                      .isRead = true,
                                      .delivery = ChatMessage::Delivery::notDelivered};
        _services->chat()->addMessage(undelivered);
        for (const QSize size : {wide, narrow}) {
            HomeScreen* home = openHome(AppRole::player, size);
            auto* chat = qobject_cast<ChatConversationView*>(ScreenFactories::chatConversation(_services, vale->id));
            // Leaves only the loop, not the function, so the message is still deleted below.
            if (!chat)
                break;
            home->pages()->push(chat);
            settle();
            // The message carries the current time of the services' clock and was added last, so
            // it is looked for at the end of the conversation.
            chat->messageList()->scrollToBottom();
            settle();
            save(QStringLiteral("messenger-chat-not-delivered-") +
                 (size == wide ? QStringLiteral("wide") : QStringLiteral("narrow")));
        }
        _services->chat()->deleteMessage(vale->id, undelivered.id);
    }
    if (jordan) {
        HomeScreen* home = openHome(AppRole::player, narrow);
        // Nothing is called on the page afterwards, so it is pushed without a cast to its type.
        home->pages()->push(ScreenFactories::chatConversation(_services, jordan->id));
        settle();
        save(QStringLiteral("messenger-chat-blocked-narrow"));
    }
    if (sam) {
        // The same kind of page seen from the other side, with the Director's role active and the
        // Player contact as partner.
        HomeScreen* home = openHome(AppRole::director, wide);
        home->pages()->push(ScreenFactories::chatConversation(_services, sam->id));
        settle();
        save(QStringLiteral("messenger-chat-director-wide"));
    }

    // The inbox, with and without a pending request, and its filters.
    for (const QSize size : {wide, narrow}) {
        HomeScreen* home = openHome(AppRole::player, size);
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        // These inbox shots come before the request below is added, while the home screen can
        // still be shown without its dialog.
        home->selectTab(kPlayerChatTab);
        settle();
        save(QStringLiteral("messenger-inbox-") + form);
    }
    // With a pairing request waiting, the home screen would ask about it at
    // once; these screens are shown in a window of their own instead.
    _services->partners()->addIncomingRequest({.senderId = QStringLiteral("demo-requester"),
                                               .senderCode = QStringLiteral("TY7K-22QX"),
                                               .senderName = DemoProfileWriter::kRequesterName,
                                               .role = PartnerRole::submissive,
                                               .sharedSecret = QStringLiteral("demo-shared-secret")});
    // save() would photograph the root, so these windows go to capture() directly. A normal run
    // waits 260 ms here and another 60 ms in capture().
    const auto saveAlone = [this](QWidget* window, const QString& name) {
        settle();
        capture(window, name);
    };
    for (const QSize size : {wide, narrow}) {
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        {
            // The inner block closes the inbox window before the directory window opens.
            PageStack window;
            auto* inbox = new MessengerInboxView(_services);
            window.setRootPage(inbox);
            window.resize(size);
            window.show();
            saveAlone(&window, QStringLiteral("messenger-inbox-requests-") + form);
            // The filtered list is taken once, in the wide form, on the same inbox.
            if (size == wide) {
                inbox->setFilter(MessengerInboxView::Filter::blocked);
                saveAlone(&window, QStringLiteral("messenger-inbox-blocked-filter"));
            }
        }
        PageStack window;
        auto* directory = new PartnerDirectoryView(_services);
        window.setRootPage(directory);
        window.resize(size);
        window.show();
        saveAlone(&window, QStringLiteral("messenger-directory-") + form);
        // The add and edit dialogs are taken in the wide form only.
        if (size != wide)
            continue;
        directory->_showAddEditPartnerDialog();
        saveAlone(&window, QStringLiteral("messenger-directory-add-dialog"));
        // The dialogs lie over this window, not over the root, so it is the one to close them on.
        closePanels(&window);
        if (sam) {
            // With an id the dialog opens for that contact; the call without one above is for a
            // new contact.
            directory->_showAddEditPartnerDialog(sam->id);
            saveAlone(&window, QStringLiteral("messenger-directory-edit-dialog"));
            closePanels(&window);
        }
    }
    // Removed before a root is built again.
    _services->partners()->removeIncomingRequest(QStringLiteral("demo-requester"));

    // A pairing request sent and not answered yet: the contact waits for acceptance.
    PartnerContact awaiting;
    // Only the fields that matter for the card are set; the others keep their defaults.
    awaiting.id = QStringLiteral("demo-awaiting");
    awaiting.displayName = QStringLiteral("Robin");
    awaiting.pairingCode = QStringLiteral("QW3R-8TZN");
    awaiting.pairingSecret = QStringLiteral("demo-awaiting-secret");
    awaiting.role = PartnerRole::submissive;
    awaiting.isAccepted = false;
    awaiting.createdAt = _services->clock()->now();
    // Both times are the same, so the contact has not been seen since it was created.
    awaiting.lastSeen = awaiting.createdAt;
    _services->partners()->addContact(awaiting);
    // Builds a new window for each size, so each shot shows the contacts and requests as they
    // stand at that moment. `name` has to end with a hyphen, because the size is appended to it:
    // "messenger-directory-awaiting-" becomes "messenger-directory-awaiting-wide".
    const auto shootDirectory = [&](const QString& name) {
        for (const QSize size : {wide, narrow}) {
            PageStack window;
            window.setRootPage(new PartnerDirectoryView(_services));
            window.resize(size);
            window.show();
            saveAlone(&window, name + (size == wide ? QStringLiteral("wide") : QStringLiteral("narrow")));
        }
    };
    shootDirectory(QStringLiteral("messenger-directory-awaiting-"));
    // The same request when the relay did not take it: the card offers to send it again.
    _services->partners()->updateContact(awaiting.copyWith({.isRequestDelivered = false}));
    // The service was given a changed copy with the same id, so it is the same contact in another
    // state and not a second one.
    shootDirectory(QStringLiteral("messenger-directory-undelivered-"));
    // Taken out so that the directory shots below do not list it.
    _services->partners()->deleteContact(awaiting.id);

    // Sam's code asks again, and the pairs with Sam and Vale were made before pairs
    // agreed on a key: the request row says who it would replace, the cards mark
    // the clear pairs (Vale's beside its active mark).
    if (sam && vale) {
        // The loop variable is a copy. `sam` and `vale` keep their own key state and can be
        // written back unchanged afterwards.
        for (PartnerContact pairedInClear : {*sam, *vale}) {
            pairedInClear.isKeyAgreed = false;
            _services->partners()->updateContact(pairedInClear);
        }
        // The sender id is new but the code is the one of an existing contact, which is how the
        // request can be matched to that pair.
        _services->partners()->addIncomingRequest(
            IncomingPairingRequest{.senderId = QStringLiteral("demo-repair"),
                                   .senderCode = sam->pairingCode,
                                   .senderName = sam->displayName,
                                   .role = PartnerRole::submissive,
                                   .sharedSecret = QStringLiteral("demo-repair-secret")});
        shootDirectory(QStringLiteral("messenger-directory-known-request-"));
        // The waiting request brings up its dialog over the new root, so nothing has to be opened
        // by hand.
        openHome(AppRole::director, wide);
        settle();
        save(QStringLiteral("dialog-pairing-request-known"));
        openHome(AppRole::director, narrow);
        save(QStringLiteral("dialog-pairing-request-known-narrow"));
        // Everything this block changed is undone here: the request goes and both contacts get the
        // values they had before it.
        _services->partners()->removeIncomingRequest(QStringLiteral("demo-repair"));
        _services->partners()->updateContact(*sam);
        _services->partners()->updateContact(*vale);
    }

    // The directory as the Director's tab, and a card's menu.
    HomeScreen* home = openHome(AppRole::director, wide);
    home->selectTab(kDirectorPartnersTab);
    settle();
    save(QStringLiteral("messenger-directory-tab-wide"));
}
