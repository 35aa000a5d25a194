// Packs in chat between two installations linked through the loopback relay:
// the Director shares a pack from a picker and from the library's send dialog,
// it arrives in the Player's conversation as a pack card, the card's INSTALLED
// tag follows the Player's own library, Import installs the pack and Reinstall
// replaces it; the preview and the cards of unknown or broken packs.

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "support/test_relay.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_message_delegate.h"
#include "views/messenger/chat_message_model.h"
#include "views/packs/order_pack_files.h"
#include "views/packs/pack_chat_card.h"
#include "views/packs/pack_files.h"
#include "views/shell/screen_factories.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// One side of the link. The services are built on a raw pointer to the store, so the store is
// declared first: members are destroyed in reverse order, and the services go before it.
struct Installation {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;
};

// A notice that is already fading out counts as none and gives an empty string, so a check sees
// only a notice that still stands.
QString noticeOf(QWidget* widget) {
    FloatingNotice* notice = FloatingNotice::current(widget);
    return notice && !notice->isDismissing() ? notice->text() : QString();
}

// A closed dialog can live on as a child for a while, so finding one by name is not enough and
// isOpen() decides. The null result lets callers check that a dialog is absent as well as present.
OverlayDialog* openDialog(QWidget* window, const QString& name) {
    for (OverlayDialog* dialog : window->findChildren<OverlayDialog*>(name))
        if (dialog->isOpen())
            return dialog;
    return nullptr;
}

// The id stays "drill-id" whatever title is passed, so two calls with different titles give two
// packs with the same id. The three orders are what the "3 directives" texts in the checks count.
OrderPack drill(const QString& title = QStringLiteral("Evening Drill")) {
    return OrderPack{.id = QStringLiteral("drill-id"),
                     .title = title,
                     .description = QStringLiteral("Three directives"),
                     .author = QStringLiteral("Mistress"),
                     .createdAt = recordTime(),
                     .orders = {OrderItem{.title = QStringLiteral("Kneel"),
                                          .description = {},
                                          .tier = 1,
                                          .verificationType = VerificationType::honorCheck,
                                          .rewardTokens = 10},
                                OrderItem{.title = QStringLiteral("Stand"),
                                          .description = {},
                                          .tier = 2,
                                          .verificationType = VerificationType::honorCheck,
                                          .rewardTokens = 10},
                                OrderItem{.title = QStringLiteral("Report"),
                                          .description = {},
                                          .tier = 3,
                                          .verificationType = VerificationType::honorCheck,
                                          .rewardTokens = 10}}};
}

// Clicks a point of the pack card of the conversation's row `row` (card coordinates).
void clickCard(ChatConversationView* view, int row, const QPoint& inCard) {
    // The row is scrolled into view and pending events are handled first, because the rectangle
    // read next must be the one the click will meet.
    QListView* list = view->messageList();
    const QModelIndex index = view->model()->index(row, 0);
    list->scrollTo(index);
    QApplication::processEvents();
    const QRect rect = list->visualRect(index);
    const ChatMessage message = view->model()->messageAt(row);
    // The bubble lies below the day's label when the row opens a day.
    const QPoint bubbleOrigin = rect.topLeft() + QPoint(0, view->delegate()->bubbleTop(index));
    // The delegate does not tell where the card starts, so the row is probed every 3 pixels until
    // a point hits it; `local` is then that point in card coordinates. With the bubble origin at
    // (0, 24), a hit at (30, 12) and local (2, 1), the card starts at (28, 35).
    for (int y = 0; y < rect.height(); y += 3) {
        for (int x = 0; x < rect.width(); x += 3) {
            QPoint local;
            if (view->delegate()->hitTest(message, rect.width(), QPoint(x, y), &local) ==
                ChatMessageDelegate::Hit::pack) {
                const QPoint cardOrigin = bubbleOrigin + QPoint(x, y) - local;
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cardOrigin + inCard);
                return;
            }
        }
    }
    // QFAIL records the failure and returns from this helper only; the calling test goes on to its
    // next check.
    QFAIL("no pack card in that row");
}

// Searches from the newest message back, so after several packs the latest one is found. -1 means
// none yet, which lets callers poll until the row is there.
int lastPackRow(ChatConversationView* view) {
    const QList<ChatMessage> messages = view->model()->messages();
    for (int i = messages.size() - 1; i >= 0; --i)
        if (messages[i].isPackTransfer())
            return i;
    return -1;
}

}  // namespace

// Both installations are paired once and shared by all test functions, which Qt Test runs in the
// order of their declaration. Libraries and conversations therefore carry over from one function
// to the next, and a new test has to allow for what the earlier ones left behind.
class TestPacksInChat : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void packSentArrivesAsCardAndInstalls();
    void previewAndBrokenPacks();
    void questPickerTabs();

private:
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    Installation _director;
    Installation _player;
    std::unique_ptr<QWidget> _directorWindow;
    std::unique_ptr<QWidget> _playerWindow;
};

void TestPacksInChat::initTestCase() {
    // The order matters: the relay has to be started before its host is written to the
    // environment, and both variables have to be set before the services are created and started
    // below.
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    qputenv("QUENVIX_DEFAULT_RELAY", _relay->host().toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", LinkStack::kClosedHost.toUtf8());
    // The tuples hold pointers because an Installation owns its parts through unique_ptr and
    // cannot be copied. Each side must reach the connected state before the loop goes on, so both
    // are online when pairing starts.
    for (auto [installation, role, name] : {std::tuple{&_director, ConnectionRole::director, "Mistress"},
                                            std::tuple{&_player, ConnectionRole::player, "Pet"}}) {
        installation->services = std::make_unique<AppServices>(installation->store.get());
        QCoro::waitFor(installation->services->start());
        SyncService* sync = installation->services->sync();
        LinkStack::shortenTimers(*sync);
        sync->setNickname(QString::fromLatin1(name));
        sync->setAppRole(role);
        QTRY_COMPARE_WITH_TIMEOUT(sync->status(), ConnectionStatus::connected, 5000);
    }
    QVERIFY(pairSides({.sync = _director.services->sync(), .partners = _director.services->partners()},
                      {.sync = _player.services->sync(), .partners = _player.services->partners()}, QString(),
                      PartnerRole::submissive));
    // waitFor blocks until each call has finished, so no test function starts while a side is
    // still renewing its subscriptions.
    QCoro::waitFor(_director.services->sync()->resubscribeAllTopics());
    QCoro::waitFor(_player.services->sync()->resubscribeAllTopics());
}

void TestPacksInChat::cleanupTestCase() {
    // Taken down from user to used: the windows were built on the services, and the services talk
    // through the relay, so the relay goes last. The stores live until the test object itself is
    // destroyed.
    _directorWindow.reset();
    _playerWindow.reset();
    _player.services.reset();
    _director.services.reset();
    _effects.reset();
    _relay.reset();
}

void TestPacksInChat::packSentArrivesAsCardAndInstalls() {
    AppServices* director = _director.services.get();
    AppServices* player = _player.services.get();
    // The pack has to be in the library before the picker opens, since the picker offers what the
    // library holds. Taking the first contact on each side relies on the pairing done in
    // initTestCase().
    director->engine()->addPack(drill());
    const PartnerContact toPlayer = director->partners()->unblockedContacts().constFirst();
    const PartnerContact toDirector = player->partners()->unblockedContacts().constFirst();

    // The Director's conversation, as the shell builds it, shares from the picker.
    _directorWindow.reset(ScreenFactories::chatConversation(director, toPlayer.id));
    auto* directorView = qobject_cast<ChatConversationView*>(_directorWindow.get());
    QVERIFY(directorView);
    // This checked cast is what allows the plain static_cast to PackChatCard further down.
    QVERIFY(dynamic_cast<PackChatCard*>(directorView->packCard()));
    directorView->resize(520, 800);
    directorView->show();
    // share() only opens the picker; the message goes out when a card in it is clicked.
    QVERIFY(directorView->packCard()->share(QStringLiteral("orderPack"), toPlayer, directorView));
    OverlayDialog* picker = openDialog(directorView, QStringLiteral("packPicker"));
    QVERIFY(picker);
    QPushButton* card = nullptr;
    // The card is found by the id in its "recordId" property rather than by its position, so other
    // packs in the library do not disturb the test.
    for (QPushButton* candidate : picker->findChildren<QPushButton*>(QStringLiteral("packPickerCard")))
        if (candidate->property("recordId").toString() == QLatin1String("drill-id"))
            card = candidate;
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton);
    QTRY_VERIFY(!openDialog(directorView, QStringLiteral("packPicker")));

    // The sender holds a pack of that title: its own copy shows INSTALLED.
    QTRY_VERIFY(lastPackRow(directorView) >= 0);
    const ChatMessage own = directorView->model()->messageAt(lastPackRow(directorView));
    // addPack() put the drill at the end of the library, so last() is the pack just shared, and
    // the message must carry exactly its plain text form. A message without data compares as an
    // empty string and fails here.
    QCOMPARE(own.packData.value_or(QString()), PackFiles::plainText(director->engine()->packs().last()));
    QVERIFY(directorView->packCard()->size(own).height() > 100);
    QVERIFY(static_cast<PackChatCard*>(directorView->packCard())->isInstalled(own));

    // It arrives on the Player's side as a card that is not installed.
    _playerWindow.reset(ScreenFactories::chatConversation(player, toDirector.id));
    auto* playerView = qobject_cast<ChatConversationView*>(_playerWindow.get());
    playerView->resize(520, 800);
    playerView->show();
    // The conversation opens after the pack was sent, so the message may already be stored or may
    // still be on its way through the relay. Polling with a longer limit covers both.
    QTRY_VERIFY_WITH_TIMEOUT(lastPackRow(playerView) >= 0, 8000);
    const int row = lastPackRow(playerView);
    const ChatMessage received = playerView->model()->messageAt(row);
    QCOMPARE(received.text, QStringLiteral("Shared Order Pack: \"Evening Drill\" (3 directives)"));
    // With -1 as the fallback, a missing count fails the comparison like a wrong one.
    QCOMPARE(received.packItemCount.value_or(-1), qint64(3));
    auto* playerCard = static_cast<PackChatCard*>(playerView->packCard());
    QVERIFY(!playerCard->isInstalled(received));

    // Import installs it and the card follows.
    const int before = player->engine()->packs().size();
    // This click goes through the list and its delegate, as a user's would, and so also covers the
    // mapping from row to card coordinates.
    clickCard(playerView, row, playerCard->importButtonRect(received).center());
    QTRY_COMPARE(noticeOf(playerView),
                 QStringLiteral("Successfully imported Order Pack \"Evening Drill\" (3 directives)!"));
    QCOMPARE(int(player->engine()->packs().size()), before + 1);
    QVERIFY(playerCard->isInstalled(received));

    // Reinstall replaces the installed pack, in its place and without asking, also after a local rename.
    OrderPack edited = player->engine()->packs().last();
    edited.title = QStringLiteral("evening drill");
    edited.orders.removeLast();
    player->engine()->updatePack(edited);
    QVERIFY(playerCard->isInstalled(received));  // letter case ignored
    clickCard(playerView, row, playerCard->importButtonRect(received).center());
    QTRY_COMPARE(noticeOf(playerView),
                 QStringLiteral("Successfully imported Order Pack \"Evening Drill\" (3 directives)!"));
    QVERIFY(!openDialog(playerView, QStringLiteral("packReplaceDialog")));
    // The unchanged count shows that no second pack was added, and last() below shows that the
    // pack kept its place.
    QCOMPARE(int(player->engine()->packs().size()), before + 1);
    QCOMPARE(player->engine()->packs().last().title, QStringLiteral("Evening Drill"));
    QCOMPARE(int(player->engine()->packs().last().orders.size()), 3);

    // Deleted from the library: the card turns back to Import.
    player->engine()->deletePack(QStringLiteral("drill-id"));
    QVERIFY(!playerCard->isInstalled(received));

    // The library's send dialog sends the same message.
    director->partners()->setActivePartner(toPlayer.id);
    OrderPackFiles::sendViaChat(directorView, director, QStringLiteral("drill-id"));
    OverlayDialog* send = openDialog(directorView, QStringLiteral("packSendDialog"));
    QVERIFY(send);
    QCOMPARE(send->findChild<QComboBox*>(QStringLiteral("packSendRecipient"))->currentIndex(), 0);
    CLICK_AS(QPushButton, send, QStringLiteral("packSendConfirm"));
    QTRY_COMPARE_WITH_TIMEOUT(noticeOf(directorView), QStringLiteral("Sent \"Evening Drill\" to Pet!"), 8000);
    // Two messages: the one from the picker and this one. Importing and reinstalling on the
    // Player's side added none to the conversation.
    QTRY_COMPARE_WITH_TIMEOUT(int(player->chat()->getMessages(toDirector.id).size()), 2, 8000);
    QVERIFY(player->chat()->getMessages(toDirector.id).last().isPackTransfer());
}

void TestPacksInChat::previewAndBrokenPacks() {
    AppServices* player = _player.services.get();
    // A bare window is enough here: the card is clicked directly in its own coordinates, with no
    // conversation, delegate or relay between. Dialogs and notices attach to this window.
    QWidget window;
    window.resize(520, 800);
    window.show();
    PackChatCard card(player);
    // packItemCount is left unset, so the "Directives (3):" checked below has to be counted from
    // packData.
    ChatMessage message{.text = QStringLiteral("x"),
                        .timestamp = recordTime(),
                        .packType = QStringLiteral("orderPack"),
                        .packData = PackFiles::plainText(drill(QStringLiteral("Preview Me"))),
                        .packTitle = QStringLiteral("Preview Me")};
    QVERIFY(card.click(message, card.previewButtonRect(message).center(), &window));
    OverlayDialog* preview = openDialog(&window, QStringLiteral("packPreviewDialog"));
    QVERIFY(preview);
    QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("packPreviewHeading"))->text(),
             QStringLiteral("Directives (3):"));
    QCOMPARE(int(preview->findChildren<QWidget*>(QStringLiteral("packPreviewItem")).size()), 3);
    CLICK_AS(QPushButton, preview, QStringLiteral("packPreviewImport"));
    // Same id as the earlier pack of another title, if installed, would ask; here it installs.
    QTRY_VERIFY(noticeOf(&window).startsWith(QStringLiteral("Successfully imported Order Pack \"Preview Me\"")));

    // A list as data: neither previews nor imports.
    message.packData = QStringLiteral("[1,2]");
    card.click(message, card.previewButtonRect(message).center(), &window);
    // The preview reports its failure within the click, so nothing is awaited; the import below
    // may finish later and is polled. Only the prefix is compared, as the reason follows it.
    QVERIFY(noticeOf(&window).startsWith(QStringLiteral("Could not preview pack: ")));
    QVERIFY(!openDialog(&window, QStringLiteral("packPreviewDialog")));
    card.click(message, card.importButtonRect(message).center(), &window);
    QTRY_VERIFY(noticeOf(&window).startsWith(QStringLiteral("Import failed: ")));

    // A type this program does not know says it cannot be imported.
    message.packType = QStringLiteral("mixtape");
    message.packData = PackFiles::plainText(drill());
    card.click(message, card.importButtonRect(message).center(), &window);
    QTRY_COMPARE(noticeOf(&window), QStringLiteral("This pack type cannot be imported."));
    QVERIFY(!card.isInstalled(message));

    // A quest titled like a preset counts as installed.
    const Quest preset = player->quests()->presetQuests().constFirst();
    const ChatMessage questMessage{.text = QStringLiteral("q"),
                                   .timestamp = recordTime(),
                                   .packType = QStringLiteral("quest"),
                                   .packData = PackFiles::plainText(preset),
                                   .packTitle = preset.title.toUpper()};
    QVERIFY(card.isInstalled(questMessage));
}

void TestPacksInChat::questPickerTabs() {
    AppServices* director = _director.services.get();
    QWidget window;
    window.resize(520, 800);
    window.show();
    PackChatCard card(director);
    const PartnerContact contact = director->partners()->unblockedContacts().constFirst();
    QVERIFY(card.share(QStringLiteral("quest"), contact, &window));
    OverlayDialog* picker = openDialog(&window, QStringLiteral("packPicker"));
    QVERIFY(picker);
    // Unlike order packs, quests come in two kinds, and share() offers them on separate tabs of
    // the same picker.
    auto* tabs = picker->findChild<QTabWidget*>(QStringLiteral("packPickerTabs"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Individual Quests"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Quest Packs"));
    // The search starts from the tab page, not from the picker, because cards on both tabs carry
    // the same object name.
    const QList<QPushButton*> cards = tabs->widget(0)->findChildren<QPushButton*>(QStringLiteral("packPickerCard"));
    QCOMPARE(int(cards.size()), int(director->quests()->allQuests().size()));
    QCOMPARE(cards.constFirst()->property("recordId").toString(), director->quests()->allQuests().constFirst().id);
    // No quest pack was added to the Director's library, so the second tab is empty.
    QVERIFY(tabs->widget(1)->findChildren<QPushButton*>(QStringLiteral("packPickerCard")).isEmpty());
    // The conversation already holds the packs sent by the first test, so the new message is
    // counted from here: with two there before, three are expected.
    const int sent = director->chat()->getMessages(contact.id).size();
    QTest::mouseClick(cards.constFirst(), Qt::LeftButton);
    QTRY_COMPARE(int(director->chat()->getMessages(contact.id).size()), sent + 1);
    QCOMPARE(director->chat()->getMessages(contact.id).last().packType.value_or(QString()), QStringLiteral("quest"));
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestPacksInChat)
#include "tst_packs_in_chat.moc"
