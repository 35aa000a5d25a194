// Two installations in one process, each with its own screens, linked through
// the loopback relay: pairing typed into the real pairing screens and partner
// directories, then a chat both ways with a photo, an edit and a deletion,
// seen in both conversations.

#include "app/app_services.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/link_stack.h"
#include "support/test_relay.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_message_field.h"
#include "views/messenger/chat_message_model.h"
#include "views/messenger/chat_photo_cache.h"
#include "views/messenger/pairing_view.h"
#include "views/messenger/partner_directory_view.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroTask>

namespace {

// Two of these stand for the Director's and the Player's machines. Each keeps its settings in
// memory and its services on top, and what one shows on the other's screens travels through the
// relay that init() starts. The test then works from the screens inward: typed keys and clicks on
// one side, a wait on the other side's notices, contacts or chat model. store is declared before
// services because services is built on a raw pointer to it, and members are destroyed in reverse
// order.
struct Installation {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;

    bool start() {
        services = std::make_unique<AppServices>(store.get());
        // Runs the event loop until start-up has finished, so the sync service is asked for only
        // after that.
        QCoro::waitFor(services->start());
        LinkStack::shortenTimers(*services->sync());
        return services->sync() != nullptr;
    }
};

// The flat picture is encoded in memory, with no file involved. Its 320 by 240 size is what the
// test looks for again on the receiving side.
QByteArray photoBytes() {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// No notice reads as an empty string, so a caller can poll for a text before the notice exists and
// can also check that none is shown.
QString noticeOf(QWidget* widget) {
    FloatingNotice* notice = FloatingNotice::current(widget);
    return notice ? notice->text() : QString();
}

// A closed dialog may still be a child of the window under the same name, so being open decides,
// not the name alone. Gives nullptr when none is open.
OverlayDialog* openDialog(QWidget* window, const QString& name) {
    for (OverlayDialog* dialog : window->findChildren<OverlayDialog*>(name))
        if (dialog->isOpen())
            return dialog;
    return nullptr;
}

// Reads the model rather than the painted rows, so one comparison checks the texts, their number
// and their order.
QStringList shownTexts(ChatConversationView* view) {
    QStringList texts;
    for (const ChatMessage& message : view->model()->messages())
        texts << message.text;
    return texts;
}

}  // namespace

class TestMessengerScreens : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pairThroughTheScreensAndChatWithAPhoto();

private:
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    Installation _director;
    Installation _player;
};

// The order matters: the relay has to be up before its host can be named, and both variables have
// to be set before either installation starts.
void TestMessengerScreens::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    // The environment belongs to the process, so both installations see the same relay settings.
    qputenv("QUENVIX_DEFAULT_RELAY", _relay->host().toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", LinkStack::kClosedHost.toUtf8());
    QVERIFY(_director.start());
    QVERIFY(_player.start());
    // Named before pairing, because the names show up in it: the Player's notice speaks of
    // "Mistress" and the Director's contact becomes "Pet".
    _director.services->sync()->setNickname(QStringLiteral("Mistress"));
    _player.services->sync()->setNickname(QStringLiteral("Pet"));
}

// Runs after a failed test too. The services go first, while the relay they talk to still exists;
// the stores stay until the test object itself goes.
void TestMessengerScreens::cleanup() {
    _player.services.reset();
    _director.services.reset();
    _effects.reset();
    _relay.reset();
}

// What crosses the relay arrives only while the event loop runs, so such results are awaited with
// QTRY_ checks. A plain check follows where an earlier wait has already settled the state.
void TestMessengerScreens::pairThroughTheScreensAndChatWithAPhoto() {
    // Borrowed until cleanup(). The views below are locals built on these services, and they are
    // gone before cleanup() runs, even when a check fails and returns early.
    AppServices* director = _director.services.get();
    AppServices* player = _player.services.get();

    // Each links itself to the relay on its pairing screen.
    PairingView directorPairing(director);
    PairingView playerPairing(player);
    directorPairing.resize(520, 900);
    playerPairing.resize(520, 900);
    directorPairing.show();
    playerPairing.show();
    CLICK_AS(QPushButton, &directorPairing, "pairingConnectDirector");
    CLICK_AS(QPushButton, &playerPairing, "pairingConnectPlayer");
    QTRY_COMPARE(director->sync()->status(), ConnectionStatus::connected);
    QTRY_COMPARE(player->sync()->status(), ConnectionStatus::connected);
    QTRY_COMPARE(noticeOf(&playerPairing), QStringLiteral("Connected via Internet Cloud Relay!"));
    const QString playerCode = playerPairing.findChild<QLineEdit*>("pairingCodeField")->text();
    // The code read off the screen stands for the Player from here on, so it has to be the one the
    // sync service really uses.
    QCOMPARE(playerCode, player->sync()->pairingCode());

    // The Director asks for the Player by the code the Player's screen shows.
    PartnerDirectoryView directorDirectory(director);
    PartnerDirectoryView playerDirectory(player);
    directorDirectory.resize(520, 800);
    playerDirectory.resize(520, 800);
    directorDirectory.show();
    playerDirectory.show();
    CLICK_AS(QToolButton, &directorDirectory, "directoryAddButton");
    OverlayDialog* add = openDialog(&directorDirectory, "partnerDialog");
    QVERIFY(add);
    // Lower case has to lead to the same partner: the notice and the contact lookups below use the
    // code as the Player's screen shows it.
    QTest::keyClicks(add->findChild<QLineEdit*>("partnerCodeField"), playerCode.toLower());
    QTest::keyClicks(add->findChild<QLineEdit*>("partnerNicknameField"), QStringLiteral("My Pet"));
    CLICK_AS(QPushButton, add, "partnerDialogSave");
    QTRY_COMPARE(noticeOf(&directorDirectory),
                 QStringLiteral("Sent pairing request to ") + playerCode + QStringLiteral("! Awaiting acceptance..."));

    // The Player accepts in its directory.
    QTRY_VERIFY(playerDirectory.requestRowFor(director->sync()->deviceId()));
    CLICK_AS(QPushButton, playerDirectory.requestRowFor(director->sync()->deviceId()), "requestAccept");
    QTRY_COMPARE(noticeOf(&playerDirectory), QStringLiteral("Accepted pairing from Mistress! You are now connected."));
    const PartnerContact directorOnPlayer = *player->partners()->findContactByCode(director->sync()->pairingCode());
    // The expected name is the Player's own "Pet", not the "My Pet" typed into the dialog. The
    // lookup is dereferenced on each poll, so the Director must already hold a contact for this
    // code.
    QTRY_COMPARE(director->partners()->findContactByCode(playerCode)->displayName, QStringLiteral("Pet"));
    // Copied only after the name has settled, so the conversation opened with it does not start
    // from an outdated contact.
    const PartnerContact playerOnDirector = *director->partners()->findContactByCode(playerCode);
    QVERIFY(directorDirectory.cardFor(playerOnDirector.id));
    QVERIFY(playerDirectory.cardFor(directorOnPlayer.id));

    // Both conversations are open; each follows what arrives.
    ChatConversationView directorChat(director, playerOnDirector);
    ChatConversationView playerChat(player, directorOnPlayer);
    directorChat.resize(520, 760);
    playerChat.resize(520, 760);
    directorChat.show();
    playerChat.show();

    QTest::keyClicks(directorChat.messageField(), QStringLiteral("hello pet"));
    QTest::keyClick(directorChat.messageField(), Qt::Key_Return);
    QTRY_COMPARE(shownTexts(&playerChat), QStringList{"hello pet"});
    // Direction is relative to the reader: the message the Director sent counts as incoming here.
    QVERIFY(!playerChat.model()->messageAt(0).isOutgoing);
    // Arrived while open: read at once, no unread count.
    QVERIFY(player->chat()->getMessages(directorOnPlayer.id).first().isRead);
    QCOMPARE(player->partners()->findContactById(directorOnPlayer.id)->unreadCount, 0);
    // Sending has to end first; before that, a missing notice would say nothing about how the
    // delivery went.
    QTRY_VERIFY(!directorChat.isSending());
    QVERIFY(noticeOf(&directorChat).isEmpty());  // delivered: no notice

    // The Player answers with a photo.
    const QByteArray picked = photoBytes();
    // Takes the place of a file dialog. A QCoro task starts at once and this one awaits nothing,
    // so it has its result when the call returns. The bytes are captured by value.
    playerChat.setImagePicker([picked](QWidget*, ChatImageSource) -> QCoro::Task<ChatPickedImage> {
        co_return ChatPickedImage{.bytes = picked, .name = QStringLiteral("proof.png"), .error = {}};
    });
    playerChat._pickImage(ChatImageSource::gallery);
    // Return must wait for this, or the text could leave without the photo.
    QTRY_VERIFY(playerChat.pendingPhoto().has_value());
    QTest::keyClicks(playerChat.messageField(), QStringLiteral("done, see photo"));
    QTest::keyClick(playerChat.messageField(), Qt::Key_Return);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // lists of one text need none.
    QTRY_COMPARE(shownTexts(&directorChat), (QStringList{"hello pet", "done, see photo"}));
    const ChatMessage photoMessage = directorChat.model()->messageAt(1);
    QVERIFY(photoMessage.imageBase64.has_value());
    QVERIFY(!photoMessage.isOutgoing);
    QVERIFY(directorChat.photoCache()->isValid(photoMessage.id, *photoMessage.imageBase64));
    // Decoded again from the received text, the photo still has its full size, not that of a
    // thumbnail.
    QCOMPARE(ChatPhotoCache::fullImage(*photoMessage.imageBase64).size(), QSize(320, 240));
    QTRY_VERIFY(!playerChat.isSending());

    // The Director edits its message; both conversations show the new text.
    const QString firstId = directorChat.model()->messageAt(0).id;
    OverlayDialog* edit = directorChat._showEditMessageDialog(firstId);
    QVERIFY(edit);
    edit->findChild<QPlainTextEdit*>("chatEditField")->setPlainText(QStringLiteral("hello, pet"));
    CLICK_AS(QPushButton, edit, "chatEditSave");
    QTRY_COMPARE(shownTexts(&playerChat), (QStringList{"hello, pet", "done, see photo"}));
    // Checked after the new text has arrived, so it is the edited message that is looked at and
    // not the earlier one.
    QVERIFY(playerChat.model()->messageAt(0).isEdited);
    // No wait here: by the time the Player has the edit, the Director's own conversation must show
    // it too.
    QCOMPARE(shownTexts(&directorChat).first(), QStringLiteral("hello, pet"));

    // And deletes it for both.
    OverlayDialog* remove = directorChat._showDeleteMessageConfirm(firstId);
    CLICK_AS(QPushButton, remove, "chatDeleteConfirm");
    QTRY_COMPARE(shownTexts(&playerChat), QStringList{"done, see photo"});
    // The deleted message leaves the list altogether, from two texts to one, with no placeholder
    // in its place.
    QCOMPARE(shownTexts(&directorChat), QStringList{"done, see photo"});
}

QTEST_MAIN(TestMessengerScreens)
#include "tst_messenger_screens.moc"
