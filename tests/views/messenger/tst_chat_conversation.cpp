/*
 * Drives the conversation page against real services: a test stores messages through the chat
 * service, opens the page, acts on it by keys, clicks or the page's own methods, and compares what
 * the service holds with what the page shows. The view exists only after open(), so whatever goes
 * through it must come later. Sends, photo preparation and decoding end asynchronously: checks on
 * their results wait with the QTRY macros, while a plain check right after an action pins what
 * must hold before the event loop runs again. The photo tests put in a decoder held by a semaphore
 * to fix the order of events.
 */
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "messenger_test_helpers.h"
#include "support/checked_widgets.h"
#include "support/nothing_happens.h"
#include "support/screen_fixture.h"
#include "views/messenger/chat_attach_sheet.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_expanded_photo.h"
#include "views/messenger/chat_message_delegate.h"
#include "views/messenger/chat_message_field.h"
#include "views/messenger/chat_message_model.h"
#include "views/messenger/chat_photo_cache.h"
#include "widgets/accessible_roles.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>

#include <atomic>
#include <functional>

using namespace MessengerTest;

// The conversation page on real services: the composer's keys and its one
// send at a time, the per-message menu, the dialogs, blocking, the times and
// footers, the list position and photos from partners.
class TestChatConversation : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this pair around each test function and each data row, so no row sees the
    // messages, contact or clock of another.
    void init();
    void cleanup();

    void returnKeys_data();
    void returnKeys();
    void twoReturnsDuringAPendingSendSendOnce();
    void whatASendTakes_data();
    void whatASendTakes();
    void anAttachedPhotoIsToldAsANotice();
    void anUndeliveredSendSaysSoAndEmptiesTheField();
    void blockingHidesTheComposerAndRefusesSends();
    void menuOffersEditAndDeleteOnlyForOwnMessages_data();
    void menuOffersEditAndDeleteOnlyForOwnMessages();
    void editSendsOnlyAChangedTextAndShowsBothTimes();
    void deleteWaitsForTheSendThenCloses();
    void timeForm_data();
    void timeForm();
    void messagesOfAnotherDayOpenWithTheDaysName();
    void anArrivingMessageDoesNotMoveTheListButOwnSendDoes();
    void aLongChatKeepsTheReadersPlace();
    void partnerPhotosBeyondTheLimitsAreInvalid_data();
    void partnerPhotosBeyondTheLimitsAreInvalid();
    void photosAreDecodedOffTheWindowThreadAndRepaintOnlyTheirRows();
    void aPhotoDecodedForAnotherTextNeverShows_data();
    void aPhotoDecodedForAnotherTextNeverShows();
    void aMessageStoredAgainWithItsPhotoKeepsTheThumbnail();
    void openingReadsTheConversationAndClosingForgetsIt();
    void pickedPhotosAreCompressedOrDropped();
    void theLastPickWinsAndASendWaitsForIt();
    void aSendWaitingForARefusedPhotoKeepsItsText();
    void aDeletedContactStaysAsItWasOpened();

private:
    // `prepare` runs on the page before it is first shown and painted.
    ChatConversationView* open(int width = 640, int height = 760,
                               const std::function<void(ChatConversationView*)>& prepare = {});
    // The colour painted in the middle of the photo of that row.
    QColor shownPhotoColour(int row) const;
    ChatMessageField* field() const { return _view->messageField(); }
    // Read from the service and not from the page's model, so it also works with no page open, and
    // it follows _kim when a test puts another contact there.
    QList<ChatMessage> messages() const { return _services->chat()->getMessages(_kim.id); }
    // Gives an empty string while no notice is up, so a missing notice fails the comparison with
    // both texts printed instead of dereferencing null.
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_view);
        return shown ? shown->text() : QString();
    }
    QStringList menuEntries(int row) const;

    // Declared before _owned, so that even by plain member destruction the page goes before the
    // services it points to.
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    // A copy of the contact as it was added. Changes made through the partner service don't reach
    // it, so tests look the contact up again by id to see them.
    PartnerContact _kim;
    std::unique_ptr<ChatConversationView> _owned;
    // Borrowed from _owned: it dangles once a test resets _owned, until open() or cleanup() sets
    // it again.
    ChatConversationView* _view = nullptr;
};

void TestChatConversation::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _kim = contact(QStringLiteral("kim"), QStringLiteral("Kim"), QStringLiteral("AB12-CD34"));
    _services->partners()->addContact(_kim);
}

// The page was built with a pointer to the services, so it is destroyed first and the fixture that
// supplied them last.
void TestChatConversation::cleanup() {
    _owned.reset();
    _view = nullptr;
    _fixture.reset();
}

ChatConversationView* TestChatConversation::open(int width, int height,
                                                 const std::function<void(ChatConversationView*)>& prepare) {
    // The assignment builds the new page before it destroys the old one. A test that must not have
    // two pages alive at once resets _owned first.
    _owned = std::make_unique<ChatConversationView>(_services, _kim);
    _view = _owned.get();
    // With no delay and a duration of one millisecond, the scroll after an own send ends quickly
    // enough for the waiting checks.
    _view->scrollDelayMs = 0;
    _view->scrollDurationMs = 1;
    // Showing the page paints it, and painting starts the photo decodes, so a decoder set after
    // this point would miss the first ones.
    if (prepare)
        prepare(_view);
    ScreenFixture::showAt(_view, width, height);
    return _view;
}

// The photo's rectangle is relative to the bubble's area, which starts below the day label if the
// row has one. The centre is therefore the row's corner, plus bubbleTop(), plus the centre within
// the layout.
QColor TestChatConversation::shownPhotoColour(int row) const {
    QListView* list = _view->messageList();
    const QModelIndex index = _view->model()->index(row);
    const QRect rect = list->visualRect(index);
    const auto layout = _view->delegate()->_buildMessageBubble(_view->model()->messageAt(row), rect.width());
    const QPoint centre = rect.topLeft() + QPoint(0, _view->delegate()->bubbleTop(index)) + layout.photo.center();
    // Grabbing paints the viewport, so each call also makes the visible rows ask the cache for
    // their photos.
    const QImage shown = list->viewport()->grab().toImage();
    // The grab is in device pixels: at a ratio of 2, the logical point (100, 80) is read at pixel
    // (200, 160).
    return shown.pixelColor((QPointF(centre) * shown.devicePixelRatio()).toPoint());
}

// A row that offers nothing gets no menu at all, which comes back as an empty list, so callers can
// compare both cases in the same way.
QStringList TestChatConversation::menuEntries(int row) const {
    QMenu* menu = _view->_showMessageContextMenu(row, _view->mapToGlobal(QPoint(100, 100)));
    QStringList entries;
    if (!menu)
        return entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    // Closed again so that a test which later looks for a visible menu doesn't find this one.
    menu->close();
    return entries;
}

// Only a fresh main Return sends. Shift and the keypad's Enter add a line break to "hello", and an
// auto-repeated Return does neither, so holding the key down can't send or fill the field with
// empty lines.
void TestChatConversation::returnKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("fieldAfter");
    QTest::newRow("Return sends") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false << 1 << "";
    QTest::newRow("Shift+Return breaks the line")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << 0 << "hello\n";
    QTest::newRow("keypad Enter breaks the line")
        << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << 0 << "hello\n";
    QTest::newRow("a held Return's repeat does nothing")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true << 0 << "hello";
}

void TestChatConversation::returnKeys() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(int, sent);
    QFETCH(QString, fieldAfter);
    open();
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("hello"));
    // Built by hand because QTest::keyClick has no argument for the auto-repeat flag.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, key == Qt::Key_Enter || key == Qt::Key_Return ? "\r" : "",
                    autoRepeat);
    QApplication::sendEvent(field(), &press);
    // Holds at once in the rows that send nothing; in the sending row it waits until the field may
    // have been emptied.
    QTRY_VERIFY(!_view->isSending());
    QCOMPARE(messages().size(), sent);
    QCOMPARE(field()->toPlainText(), fieldAfter);
    if (sent)
        QCOMPARE(messages().first().text, QStringLiteral("hello"));
}

void TestChatConversation::twoReturnsDuringAPendingSendSendOnce() {
    open();
    QTest::keyClicks(field(), QStringLiteral("once"));
    QTest::keyClick(field(), Qt::Key_Return);
    // No event loop has run since the key press, so this shows that the sending state is set
    // within the key handler itself. Were it set later, the second Return below could start a
    // second send.
    QVERIFY(_view->isSending());
    // isHidden() tells that the button itself was hidden; !isVisible() would also hold if merely a
    // parent were hidden.
    QVERIFY(_view->findChild<QToolButton*>(QStringLiteral("chatSendButton"))->isHidden());
    QTest::keyClick(field(), Qt::Key_Return);
    CLICK_AS(QToolButton, _view, QStringLiteral("chatSendButton"));
    // The text stays in the field until the send has finished.
    QCOMPARE(field()->toPlainText(), QStringLiteral("once"));
    // The count is taken only after the send has ended, when a second one would have had its
    // chance to store a message.
    QTRY_VERIFY(!_view->isSending());
    QCOMPARE(messages().size(), 1);
    QVERIFY(field()->toPlainText().isEmpty());
}

// A send needs text left after trimming, or a photo: three spaces alone send nothing, while two
// spaces with a photo send a message whose text is empty.
void TestChatConversation::whatASendTakes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("withPhoto");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("storedText");
    QTest::newRow("only spaces, no photo") << "   " << false << 0 << "";
    QTest::newRow("text is trimmed") << "  hi there  " << false << 1 << "hi there";
    QTest::newRow("a photo without text") << "  " << true << 1 << "";
}

void TestChatConversation::whatASendTakes() {
    QFETCH(QString, typed);
    QFETCH(bool, withPhoto);
    QFETCH(int, sent);
    QFETCH(QString, storedText);
    open();
    field()->setPlainText(typed);
    const QString photo = photoBase64();
    if (withPhoto)
        _view->setPendingPhoto(photo);
    QVERIFY(_view->findChild<QWidget*>(QStringLiteral("chatPendingPhoto"))->isVisible() == withPhoto);
    // Called directly, so that the rows test the rules of the send itself and not those of the key
    // handling.
    _view->_sendMessage();
    QTRY_VERIFY(!_view->isSending());
    QCOMPARE(messages().size(), sent);
    // Nothing was stored, so there is no first message to look at.
    if (!sent)
        return;
    QCOMPARE(messages().first().text, storedText);
    QCOMPARE(messages().first().imageBase64.has_value(), withPhoto);
    // A finished send gives up its photo, otherwise the next message would carry it again.
    QVERIFY(!_view->pendingPhoto());
    QVERIFY(!_view->findChild<QWidget*>(QStringLiteral("chatPendingPhoto"))->isVisible());
    if (withPhoto) {
        // The bubble holds the photo and the footer only.
        const ChatMessageDelegate::BubbleLayout layout =
            _view->delegate()->_buildMessageBubble(messages().first(), _view->messageList()->viewport()->width());
        // The typed spaces were trimmed to nothing, so the layout must leave the text rectangle
        // null and not reserve an empty line under the photo.
        QVERIFY(!layout.photo.isNull());
        QVERIFY(layout.text.isNull());
    }
}

// The photo picked shows without taking the focus: readers speak it as a
// notification when it shows, as they speak a notice.
void TestChatConversation::anAttachedPhotoIsToldAsANotice() {
    // Qt keeps an object's accessible interface once it is made, so the roles are installed before
    // the page and its strip exist.
    AccessibleRoles::install();
    open();
    _view->setPendingPhoto(photoBase64());
    QWidget* strip = _view->findChild<QWidget*>(QStringLiteral("chatPendingPhoto"));
    QVERIFY(strip->isVisible());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(strip);
    QVERIFY(read);
    QCOMPARE(read->role(), QAccessible::Notification);
    QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Attached photo ready to send"));
    // The strip never takes the focus, so it must not tell readers that it could.
    QVERIFY(!read->state().focusable);
}

// The contact's relay host is a closed local one, so delivery fails while the local copy is kept.
// Emptying the field loses nothing, as the text lives on in that copy.
void TestChatConversation::anUndeliveredSendSaysSoAndEmptiesTheField() {
    open();
    QVERIFY(_view->findChild<QWidget*>(QStringLiteral("chatEmptyState"))->isVisible());
    QTest::keyClicks(field(), QStringLiteral("are you there?"));
    QTest::keyClick(field(), Qt::Key_Return);
    // The own copy shows at once, replacing the empty state.
    QCOMPARE(_view->model()->rowCount(), 1);
    QVERIFY(_view->messageList()->isVisible());
    // The notice is compared without waiting further down, so it has to be up by the time the page
    // stops sending.
    QTRY_VERIFY(!_view->isSending());
    QVERIFY(field()->toPlainText().isEmpty());
    QCOMPARE(messages().size(), 1);
    QCOMPARE(notice(), QStringLiteral("Saved on this device but not delivered."));
}

void TestChatConversation::blockingHidesTheComposerAndRefusesSends() {
    open();
    auto* composer = _view->findChild<QWidget*>(QStringLiteral("chatComposer"));
    auto* banner = _view->findChild<QWidget*>(QStringLiteral("chatBlockedBanner"));
    auto* subtitle = _view->findChild<QLabel*>(QStringLiteral("chatContactSubtitle"));
    QCOMPARE(subtitle->text(), QStringLiteral("Encrypted \u2022 Code: AB12-CD34"));
    QVERIFY(composer->isVisible() && !banner->isVisible());

    // The entries are reached by position: clearing the history is 0 and blocking is 1. Another
    // order would make the trigger below run a different action.
    QMenu* menu = _view->_showTitleMenu();
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Clear Chat History"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Block Contact"));
    menu->actions().at(1)->trigger();
    QVERIFY(banner->isVisible() && !composer->isVisible());
    QCOMPARE(subtitle->text(), QStringLiteral("BLOCKED"));
    QCOMPARE(notice(), QStringLiteral("Blocked Kim"));

    // A send that was started anyway goes nowhere and keeps what was typed.
    field()->setPlainText(QStringLiteral("let me in"));
    // The composer is hidden by now, so the send is called directly to show that the refusal
    // doesn't rest on the hidden widgets alone.
    _view->_sendMessage();
    QCOMPARE(notice(), QStringLiteral("Cannot send messages to a blocked contact."));
    QVERIFY(!_view->isSending());
    QCOMPARE(field()->toPlainText(), QStringLiteral("let me in"));
    QVERIFY(messages().isEmpty());

    // The menu is asked for again because its second entry depends on whether the contact is
    // blocked at that moment.
    QCOMPARE(_view->_showTitleMenu()->actions().at(1)->text(), QStringLiteral("Unblock Contact"));
    FloatingNotice::current(_view)->dismiss();
    CLICK_AS(QPushButton, _view, QStringLiteral("chatUnblockButton"));
    QVERIFY(composer->isVisible() && !banner->isVisible());
    // Looked up afresh, since _kim is still the copy from before the blocking and would say
    // nothing about the stored state.
    QVERIFY(!_services->partners()->findContactById(_kim.id)->isBlocked);
}

// Editing needs an own message with text, copying needs text, and deleting needs an own message. A
// partner's photo without text meets none of these, which is the case without a menu.
void TestChatConversation::menuOffersEditAndDeleteOnlyForOwnMessages_data() {
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("photo");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("own text") << true << "mine" << false << QStringList{"Edit Message", "Copy Text", "Delete Message"};
    QTest::newRow("own photo only") << true << "" << true << QStringList{"Delete Message"};
    QTest::newRow("partner's text") << false << "theirs" << false << QStringList{"Copy Text"};
    QTest::newRow("partner's photo only") << false << "" << true << QStringList{};
}

void TestChatConversation::menuOffersEditAndDeleteOnlyForOwnMessages() {
    QFETCH(bool, outgoing);
    QFETCH(QString, text);
    QFETCH(bool, photo);
    QFETCH(QStringList, entries);
    _services->chat()->addMessage(message(_kim.id, text, _fixture->clock.now(), outgoing,
                                          photo ? std::optional<QString>(photoBase64()) : std::nullopt));
    open();
    QCOMPARE(menuEntries(0), entries);

    // A right click on the bubble opens the same menu; beside it, nothing.
    QListView* list = _view->messageList();
    const ChatMessageDelegate::BubbleLayout layout =
        _view->delegate()->_buildMessageBubble(messages().first(), list->viewport()->width());
    // The only message opens its day and so has a label above it. Without bubbleTop() the point
    // would lie too high by the label's height and could miss the bubble.
    const QModelIndex first = _view->model()->index(0);
    const QPoint onBubble =
        list->visualRect(first).topLeft() + QPoint(0, _view->delegate()->bubbleTop(first)) + layout.bubble.center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, onBubble, list->viewport()->mapToGlobal(onBubble));
    QApplication::sendEvent(list->viewport(), &click);
    QMenu* shown = nullptr;
    // menuEntries() may have left a closed menu of the same name among the page's children, so
    // only a visible one counts as opened by the click.
    for (QMenu* menu : _view->findChildren<QMenu*>(QStringLiteral("chatMessageMenu")))
        if (menu->isVisible())
            shown = menu;
    QCOMPARE(shown != nullptr, !entries.isEmpty());
    if (shown)
        shown->close();
}

void TestChatConversation::editSendsOnlyAChangedTextAndShowsBothTimes() {
    // The clock is fixed because the footer compared below names exact times: the message is sent
    // at 12:30 and edited at 13:07.
    _fixture->clock.set(QDateTime(QDate(2026, 12, 15), QTime(12, 30)));
    _services->chat()->addMessage(message(_kim.id, QStringLiteral("draft"), _fixture->clock.now(), true));
    open();
    const QString id = messages().first().id;
    // Both texts are no change once trimmed: the first becomes empty, the second becomes the
    // stored "draft". Saving either closes the dialog and leaves the message unmarked as edited.
    for (const QString& unchanged : {QStringLiteral("   "), QStringLiteral("  draft ")}) {
        OverlayDialog* dialog = _view->_showEditMessageDialog(id);
        QVERIFY(dialog);
        auto* edit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("chatEditField"));
        QCOMPARE(edit->toPlainText(), QStringLiteral("draft"));
        edit->setPlainText(unchanged);
        // The spy must exist before the click, or a signal sent during the click would go
        // uncounted.
        QSignalSpy closed(dialog, &OverlayDialog::finished);
        CLICK_AS(QPushButton, dialog, QStringLiteral("chatEditSave"));
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!messages().first().isEdited);
    }

    _fixture->clock.set(QDateTime(QDate(2026, 12, 15), QTime(13, 7)));
    OverlayDialog* dialog = _view->_showEditMessageDialog(id);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("chatEditField"))->setPlainText(QStringLiteral(" final "));
    QSignalSpy closed(dialog, &OverlayDialog::finished);
    CLICK_AS(QPushButton, dialog, QStringLiteral("chatEditSave"));
    // The new text is stored during the click, without waiting; only the closing of the dialog is
    // waited for.
    QCOMPARE(messages().first().text, QStringLiteral("final"));
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(_view->model()->messageAt(0).text, QStringLiteral("final"));
    // The edit time comes from the second clock setting, 13:07 shown as 1:07 PM, and the sent time
    // from the message's own timestamp. An unedited message, as in the next check, shows its time
    // alone.
    QCOMPARE(ChatMessageDelegate::footerText(_view->model()->messageAt(0)),
             QStringLiteral("Edited \u2022 1:07 PM  \u00B7  Sent \u2022 12:30 PM"));
    QCOMPARE(ChatMessageDelegate::footerText(message(_kim.id, "x", QDateTime(QDate(2026, 1, 2), QTime(0, 5)), false)),
             QStringLiteral("12:05 AM"));

    // A partner's message has no edit dialog.
    _services->chat()->addMessage(message(_kim.id, QStringLiteral("theirs"), _fixture->clock.now(), false));
    QVERIFY(!_view->_showEditMessageDialog(messages().last().id));
}

void TestChatConversation::deleteWaitsForTheSendThenCloses() {
    _services->chat()->addMessage(message(_kim.id, QStringLiteral("oops"), _fixture->clock.now(), true));
    open();
    OverlayDialog* dialog = _view->_showDeleteMessageConfirm(messages().first().id);
    QCOMPARE(dialog->text(), QStringLiteral("Are you sure you want to delete this message for both participants?"));
    QSignalSpy closed(dialog, &OverlayDialog::finished);
    CLICK_AS(QPushButton, dialog, QStringLiteral("chatDeleteConfirm"));
    // The message leaves the store during the click, while the dialog stays up until the send to
    // the partner has ended, even though delivery fails here.
    QVERIFY(messages().isEmpty());
    QVERIFY(dialog->isOpen());  // open until the send has finished
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(_view->findChild<QWidget*>(QStringLiteral("chatEmptyState"))->isVisible());
}

// The edges of the 12-hour clock: hour 0 becomes 12 AM, hour 12 stays 12 PM, and 13 becomes 1 PM.
// Minutes keep two digits, as in 9:00, and the hour gets no leading zero.
void TestChatConversation::timeForm_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("after midnight") << QTime(0, 5) << "12:05 AM";
    QTest::newRow("morning") << QTime(9, 0) << "9:00 AM";
    QTest::newRow("noon") << QTime(12, 30) << "12:30 PM";
    QTest::newRow("afternoon") << QTime(13, 7) << "1:07 PM";
    QTest::newRow("late") << QTime(23, 59) << "11:59 PM";
}

void TestChatConversation::timeForm() {
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(ChatConversationView::_formatTime(QDateTime(QDate(2025, 3, 9), time)), text);
}

// Four messages on three days: rows 0 and 1 share a day, row 2 is yesterday's and row 3 today's,
// so every row but 1 opens a day. The offsets of 60 seconds stay within their day only while the
// fixture's clock stands more than a minute from midnight on either side.
void TestChatConversation::messagesOfAnotherDayOpenWithTheDaysName() {
    const QDateTime now = _fixture->clock.now();
    const QDateTime lastWeek = now.addDays(-6);
    _services->chat()->addMessage(message(_kim.id, QStringLiteral("a week ago"), lastWeek, false));
    _services->chat()->addMessage(message(_kim.id, QStringLiteral("same day"), lastWeek.addSecs(60), true));
    _services->chat()->addMessage(message(_kim.id, QStringLiteral("yesterday"), now.addDays(-1), false));
    _services->chat()->addMessage(message(_kim.id, QStringLiteral("today"), now.addSecs(-60), true));
    open();
    const ChatMessageDelegate* delegate = _view->delegate();
    const auto label = [this, delegate](int row) { return delegate->dayLabel(_view->model()->index(row)); };
    // The expected text comes from dayName() itself, so this ties the row to the right date; the
    // fixed text for March 2025 further down pins the form of a date from another year.
    QCOMPARE(label(0), ChatMessageDelegate::dayName(lastWeek.date(), now.date()));
    QVERIFY(!label(0).isEmpty());
    QCOMPARE(label(1), QString());
    QCOMPARE(label(2), QStringLiteral("Yesterday"));
    QCOMPARE(label(3), QStringLiteral("Today"));
    QCOMPARE(ChatMessageDelegate::dayName(QDate(2025, 3, 9), QDate(2026, 12, 15)), QStringLiteral("Mar 9, 2025"));

    // The label takes room above the bubble, and a click still finds the bubble below it.
    QListView* list = _view->messageList();
    const QModelIndex opening = _view->model()->index(2);
    const QModelIndex continuing = _view->model()->index(1);
    QCOMPARE(delegate->bubbleTop(opening), ChatMessageDelegate::daySeparatorHeight);
    QCOMPARE(delegate->bubbleTop(continuing), 0);
    const ChatMessageDelegate::BubbleLayout layout =
        delegate->_buildMessageBubble(messages().at(2), list->viewport()->width());
    // The separator's height is added on top of the bubble's row height, so a row that opens a day
    // is taller than the same message would be in the middle of one.
    QCOMPARE(list->visualRect(opening).height(), layout.rowHeight + ChatMessageDelegate::daySeparatorHeight);
}

void TestChatConversation::anArrivingMessageDoesNotMoveTheListButOwnSendDoes() {
    QDateTime at = _fixture->clock.now().addDays(-1);
    // The messages lie a minute apart from yesterday on and alternate between incoming, for even
    // numbers, and own, for odd ones.
    for (int i = 0; i < 60; ++i)
        _services->chat()->addMessage(message(_kim.id, QStringLiteral("line %1").arg(i), at.addSecs(i * 60), i % 2));
    open(480, 600);
    QListView* list = _view->messageList();
    // The scroll range exists only once the rows are laid out. Without the wait, setting the
    // position to 200 would be clamped to a range of 0.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    QCOMPARE(list->verticalScrollBar()->value(), 0);  // opens at the oldest message
    list->verticalScrollBar()->setValue(200);

    _services->chat()->addMessage(message(_kim.id, QStringLiteral("new from Kim"), _fixture->clock.now(), false));
    // Lets events already posted by the new row run, so that a scroll they caused would show in
    // the position compared next.
    QApplication::processEvents();
    QCOMPARE(_view->model()->rowCount(), 61);
    QCOMPARE(list->verticalScrollBar()->value(), 200);

    QTest::keyClicks(field(), QStringLiteral("mine"));
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_VERIFY(!_view->isSending());
    // The maximum is read anew on each try, as the own message makes the list longer while the
    // scroll is running.
    QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}

// Thousands of messages, far more than one batch of the list's layout: an
// arriving message or a partner's edit leaves the reader where they were, in
// the middle as at the top; at the end the list follows the newest message.
void TestChatConversation::aLongChatKeepsTheReadersPlace() {
    // 3000 messages a minute apart span just under 50 hours. Starting ten days back, they end well
    // before the clock's present, so each arrival stamped with the present sorts after them all.
    constexpr int count = 3000;
    const QDateTime at = _fixture->clock.now().addDays(-10);
    QList<QString> ids;
    for (int i = 0; i < count; ++i) {
        ChatMessage line = message(_kim.id, QStringLiteral("line %1").arg(i), at.addSecs(i * 60), i % 2);
        // The ids are kept in the order of the timestamps, so the number of a row is also its
        // place in this list.
        ids << line.id;
        _services->chat()->addMessage(line);
    }
    open(480, 600);
    QListView* list = _view->messageList();
    QScrollBar* bar = list->verticalScrollBar();
    const QModelIndex last = _view->model()->index(count - 1);
    // The last row has a rectangle only when the final batch of the layout is through. Starting
    // earlier would mix the first layout's own growth with the movements tested here.
    QTRY_VERIFY(list->visualRect(last).isValid());
    // More than 20 pixels for each row, 60000 in all, shows that the rows have got their real
    // heights.
    QTRY_VERIFY(bar->maximum() > count * 20);
    QCOMPARE(bar->value(), 0);

    int arrivals = 0;
    const auto arrive = [&] {
        ++arrivals;
        _services->chat()->addMessage(
            message(_kim.id, QStringLiteral("new from Kim %1").arg(arrivals), _fixture->clock.now(), false));
        waitToShowNothingHappens(30);  // the layout's later batches, were it to start over
        QCOMPARE(_view->model()->rowCount(), count + arrivals);
    };
    // The row under a point just inside the viewport's corner, which is usually cut by the upper
    // edge.
    const auto topRow = [&] { return list->indexAt(QPoint(4, 4)); };

    // At the top, in the middle: the same message stays at the same height.
    for (const int place : {0, bar->maximum() / 2}) {
        bar->setValue(place);
        const QModelIndex top = topRow();
        // This can be negative, when the row begins above the viewport. Comparing it as well as
        // the row catches shifts smaller than one message.
        const int height = list->visualRect(top).top();
        arrive();
        QCOMPARE(bar->value(), place);
        QCOMPARE(topRow(), top);

        // A partner's edit above the view makes a message taller.
        const int above = std::max(0, top.row() - 5);
        _services->chat()->editMessage(_kim.id, ids[above], QStringLiteral("edited\nover\nseveral\nlines"));
        waitToShowNothingHappens(30);
        // The scroll value is left unchecked after the edit: rows above the view have grown, so in
        // the middle the value has to rise by that much for the same message to stay at its
        // height.
        QCOMPARE(topRow(), top);
        QCOMPARE(list->visualRect(top).top(), height);
    }

    // At the end the newest message comes into view.
    bar->setValue(bar->maximum());
    const int end = bar->value();
    arrive();
    QTRY_COMPARE(bar->value(), bar->maximum());
    // The maximum must really have grown. Otherwise the comparison above would hold for a list
    // that never followed the new message.
    QVERIFY(bar->value() > end);
    const QRect newest = list->visualRect(_view->model()->index(_view->model()->rowCount() - 1));
    QVERIFY(list->viewport()->rect().contains(newest));
}

void TestChatConversation::partnerPhotosBeyondTheLimitsAreInvalid_data() {
    QTest::addColumn<QString>("base64");
    QTest::addColumn<bool>("valid");
    QTest::newRow("a small photo") << photoBase64({80, 60}) << true;
    // Only 26,000 pixels in all, so this row is refused for its width and not for its area.
    QTest::newRow("wider than the limit") << QString::fromLatin1(imageBytes({13000, 2}).toBase64()) << false;
    // 40,800,000 pixels with both sides well under the 13000 of the row above, so here it is the
    // area that counts.
    QTest::newRow("more pixels than the limit") << QString::fromLatin1(imageBytes({8000, 5100}).toBase64()) << false;
    QTest::newRow("not Base64") << "this is not a picture!" << false;
    QTest::newRow("Base64 of no picture") << QString::fromLatin1(QByteArray("plain words").toBase64()) << false;
    // Its header names a fine size; only decoding it tells.
    QTest::newRow("a picture cut short") << QString::fromLatin1(imageBytes({80, 60}).left(60).toBase64()) << false;
}

void TestChatConversation::partnerPhotosBeyondTheLimitsAreInvalid() {
    QFETCH(QString, base64);
    QFETCH(bool, valid);
    _services->chat()->addMessage(message(_kim.id, QString(), _fixture->clock.now(), false, base64));
    open();
    const ChatMessage shown = _view->model()->messageAt(0);
    // What the worker made of it when the row was painted.
    QTRY_COMPARE(_view->photoCache()->pendingCount(), 0);
    // A photo not yet decoded could be neither valid nor known as invalid, which is why both
    // answers are checked, and only after the decode has ended.
    QCOMPARE(_view->photoCache()->isKnownInvalid(shown.id, *shown.imageBase64), !valid);
    QCOMPARE(_view->photoCache()->isValid(shown.id, *shown.imageBase64), valid);
    // A refused photo keeps the width of 200 as well, so its row still has a place to paint.
    QCOMPARE(_view->photoCache()->displaySize(shown.id, *shown.imageBase64).width(), 200);
    QCOMPARE(_view->_showExpandedImage(shown.id) != nullptr, valid);
    if (!valid)
        return;
    // Proportions kept at 200 wide; the thumbnail is decoded once however often it is painted.
    QCOMPARE(_view->photoCache()->displaySize(shown.id, *shown.imageBase64), QSize(200, 150));
    const int decodes = _view->photoCache()->decodeCount();
    _view->messageList()->viewport()->repaint();
    _view->messageList()->viewport()->repaint();
    // One further decode is tolerated, but two repaints that each decoded anew would add two and
    // fail.
    QVERIFY(_view->photoCache()->decodeCount() <= decodes + 1);
}

namespace {

// One colour over the whole picture, stored as PNG because it is lossless: the colour read from
// the middle of the painted thumbnail then stays close to the one given.
QString solidPhoto(const QColor& colour, const QSize& size = {80, 60}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The tolerance allows for scaling and painting, yet keeps the test colours apart: the closest
// pair, green and blue, still differs by 120 in the green channel.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// A decoder that waits for the test before each decode, and tells on which
// thread it ran. What the worker holds of it stays valid after the test.
class HeldDecoder {
public:
    // Opens the gate even if a check fails early. A test's locals are destroyed before cleanup()
    // runs, so the page isn't torn down while a worker still waits here.
    ~HeldDecoder() { release(); }
    ChatPhotoCache::Decoder decoder() const {
        // The state is captured as a shared pointer, not through this object, so a decode that
        // ends after the HeldDecoder is gone still has its semaphore and counters.
        return [state = _state](const QString& base64, const QSize& pixels) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++state->onWindowThread;
            // Counted before the gate, so a test that sees the number rise knows a decode has
            // begun and can't get further.
            ++state->entered;
            state->gate.acquire();
            QImage image = ChatPhotoCache::decodeThumbnail(base64, pixels);
            // Counted when the picture is made, which is before the page has received it. A test
            // that needs the painted result has to wait for more than this.
            ++state->finished;
            return image;
        };
    }
    // Far more permits than a test has decodes, so the gate stays open from here on; the
    // destructor's second release merely adds to them.
    void release() { _state->gate.release(1000); }
    int entered() const { return _state->entered; }
    int finished() const { return _state->finished; }
    int onWindowThread() const { return _state->onWindowThread; }

private:
    struct State {
        QSemaphore gate;
        std::atomic<int> entered = 0;
        std::atomic<int> finished = 0;
        std::atomic<int> onWindowThread = 0;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// The regions a widget is painted in.
class PaintRecorder : public QObject {
public:
    // The filter goes in at construction, so paints before that aren't recorded, which lets a test
    // choose where recording starts.
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The regions are joined over all paint events, as several updates may arrive as one paint
        // or as many.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // The event is passed on, so the widget still paints itself.
        return false;
    }
};

}  // namespace

void TestChatConversation::photosAreDecodedOffTheWindowThreadAndRepaintOnlyTheirRows() {
    // The loop below stores a text and a photo for each colour, which puts the texts in rows 0, 2
    // and 4 and the photos in rows 1, 3 and 5.
    const QList<QColor> colours = {QColor(220, 40, 40), QColor(40, 180, 60), QColor(40, 60, 220)};
    QDateTime at = _fixture->clock.now().addSecs(-600);
    for (const QColor& colour : colours) {
        _services->chat()->addMessage(message(_kim.id, QStringLiteral("text"), at, false));
        at = at.addSecs(60);
        _services->chat()->addMessage(message(_kim.id, QString(), at, false, solidPhoto(colour)));
        at = at.addSecs(60);
    }
    HeldDecoder held;
    open(640, 900, [&](ChatConversationView* page) { page->photoCache()->setDecoder(held.decoder()); });
    QListView* list = _view->messageList();
    const QList<int> photoRows = {1, 3, 5};
    // Rows out of view aren't painted and so wouldn't ask for their photo; the counts of three
    // below depend on all of these being visible.
    for (const int row : photoRows)
        QVERIFY(list->viewport()->rect().contains(list->visualRect(_view->model()->index(row))));
    QTRY_COMPARE(held.entered(), 1);
    // Opening also marks the messages as read, which ends later. Waiting for it here keeps
    // whatever it repaints out of the recorded region.
    QTRY_COMPARE(_services->partners()->findContactById(_kim.id)->unreadCount, 0);

    // While the decodes are held the photos' places are painted, each of its
    // size, and painting again asks for no photo twice.
    QMap<int, QRect> rows;
    for (const int row : photoRows) {
        rows[row] = list->visualRect(_view->model()->index(row));
        QVERIFY(!near(shownPhotoColour(row), colours[photoRows.indexOf(row)]));
    }
    // The count goes up when a decode is asked for, not when it ends: it is 3 although the gate
    // has let none through, and the grabs above haven't raised it.
    QCOMPARE(_view->photoCache()->decodeCount(), 3);
    QCOMPARE(_view->photoCache()->pendingCount(), 3);

    // Each arrival repaints its own row and nothing else.
    PaintRecorder recorder(list->viewport());
    QRegion photoRowsRegion;
    for (const QRect& rect : rows)
        photoRowsRegion += rect;
    held.release();
    QTRY_COMPARE(_view->photoCache()->pendingCount(), 0);
    // The three rows may be repainted in separate events, so the joined region is waited for; the
    // next check then shows that nothing outside them was touched.
    QTRY_COMPARE(recorder.painted.intersected(photoRowsRegion), photoRowsRegion);
    QCOMPARE(recorder.painted - photoRowsRegion, QRegion());
    QCOMPARE(held.finished(), 3);
    QCOMPARE(held.onWindowThread(), 0);
    QCOMPARE(_view->photoCache()->decodeCount(), 3);
    // Each photo shows where its placeholder was, and no row changed its height.
    for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
        // The place was reserved at the photo's final size, so the row's rectangle must be the
        // very one noted before the decode.
        QCOMPARE(list->visualRect(_view->model()->index(row.key())), row.value());
        QVERIFY2(near(shownPhotoColour(row.key()), colours[photoRows.indexOf(row.key())]),
                 qPrintable(QString::number(row.key())));
    }
}

void TestChatConversation::aPhotoDecodedForAnotherTextNeverShows_data() {
    QTest::addColumn<bool>("anotherConversation");
    QTest::newRow("the same message id in another conversation") << true;
    QTest::newRow("the message arrives again with another photo") << false;
}

void TestChatConversation::aPhotoDecodedForAnotherTextNeverShows() {
    QFETCH(bool, anotherConversation);
    const QColor red(220, 40, 40);
    const QColor blue(40, 60, 220);
    ChatMessage first = message(_kim.id, QString(), _fixture->clock.now(), false, solidPhoto(red));
    // Both cases need two photos under one message id, so that the id alone can't tell the cache
    // which of them a decode belongs to.
    first.id = QStringLiteral("same-id");
    _services->chat()->addMessage(first);
    HeldDecoder redDecode;
    open(640, 760, [&](ChatConversationView* page) { page->photoCache()->setDecoder(redDecode.decoder()); });
    // The red photo is on the worker, held there.
    QTRY_COMPARE(redDecode.entered(), 1);

    HeldDecoder blueDecode;
    if (anotherConversation) {
        const PartnerContact lee = contact(QStringLiteral("lee"), QStringLiteral("Lee"), QStringLiteral("EF56-GH78"));
        _services->partners()->addContact(lee);
        ChatMessage other = message(lee.id, QString(), _fixture->clock.now(), false, solidPhoto(blue));
        other.id = first.id;
        _services->chat()->addMessage(other);
        // The first page is destroyed while its red decode is still held, and only then is the
        // other one opened, so the result comes back with its page gone.
        _owned.reset();
        // open() and messages() both go by _kim, so putting the other contact here turns them to
        // the second conversation.
        _kim = lee;
        open(640, 760, [&](ChatConversationView* page) { page->photoCache()->setDecoder(blueDecode.decoder()); });
    } else {
        // The red decode already runs with the earlier decoder; from now on only newly started
        // ones wait at the blue gate.
        _view->photoCache()->setDecoder(blueDecode.decoder());
        ChatMessage again = first;
        again.imageBase64 = solidPhoto(blue);
        _services->chat()->addMessage(again);
    }
    QCOMPARE(_view->model()->messageAt(0).id, first.id);

    // The red decode comes back while the blue one is held: it is dropped.
    redDecode.release();
    QTRY_COMPARE(redDecode.finished(), 1);
    QTRY_COMPARE(blueDecode.entered(), 1);
    QVERIFY(!near(shownPhotoColour(0), red));
    blueDecode.release();
    // Each try grabs the viewport again, so this waits for the painted photo and not just for the
    // end of the decode.
    QTRY_VERIFY(near(shownPhotoColour(0), blue));
    QCOMPARE(_view->photoCache()->pendingCount(), 0);
}

void TestChatConversation::aMessageStoredAgainWithItsPhotoKeepsTheThumbnail() {
    const QColor green(40, 180, 60);
    const ChatMessage first = message(_kim.id, QStringLiteral("look"), _fixture->clock.now(), false, solidPhoto(green));
    _services->chat()->addMessage(first);
    open();
    QTRY_VERIFY(near(shownPhotoColour(0), green));
    QCOMPARE(_view->photoCache()->decodeCount(), 1);

    // The partner's edit arrives with the photo in a copy of its own.
    ChatMessage edited = first;
    edited.text = QStringLiteral("look at this");
    edited.isEdited = true;
    // Building the string from pointer and length copies the characters. A plain assignment would
    // share the buffer, and a cache that compared addresses would pass unnoticed.
    edited.imageBase64 = QString(first.imageBase64->constData(), first.imageBase64->size());
    _services->chat()->addMessage(edited);
    QTRY_COMPARE(_view->model()->messageAt(0).text, edited.text);
    // Makes sure that the model really holds a separate buffer, without which the checks below
    // would prove nothing about equal photos in different copies.
    QVERIFY(_view->model()->messageAt(0).imageBase64->constData() != first.imageBase64->constData());
    // Shown at once, not decoded again.
    QVERIFY(near(shownPhotoColour(0), green));
    QCOMPARE(_view->photoCache()->decodeCount(), 1);
    QCOMPARE(_view->photoCache()->pendingCount(), 0);
}

void TestChatConversation::openingReadsTheConversationAndClosingForgetsIt() {
    // The contact's count is set by hand to match the three unread messages stored next, so that
    // opening has something to bring down to 0.
    _services->partners()->updateContact(_kim.copyWith({.unreadCount = 3}));
    for (int i = 0; i < 3; ++i)
        _services->chat()->addMessage(
            message(_kim.id, QStringLiteral("unread %1").arg(i), _fixture->clock.now(), false));
    open();
    QCOMPARE(_services->chat()->activeChatPartnerId(), std::optional<QString>(_kim.id));
    QTRY_COMPARE(_services->partners()->findContactById(_kim.id)->unreadCount, 0);
    for (const ChatMessage& read : messages())
        QVERIFY(read.isRead);
    _owned.reset();
    // The page gives up its place as the active conversation when it is destroyed, without another
    // page having to open first.
    QVERIFY(!_services->chat()->activeChatPartnerId());
}

void TestChatConversation::pickedPhotosAreCompressedOrDropped() {
    open();
    ChatPickedImage next;
    // The picker reads next at the time it runs, so one picker serves all the cases: each sets
    // next, picks, and lets that pick end before the following one changes it.
    _view->setImagePicker([&next](QWidget*, ChatImageSource) -> QCoro::Task<ChatPickedImage> { co_return next; });

    next = ChatPickedImage{.bytes = imageBytes({1600, 1200}), .name = QStringLiteral("big.png"), .error = {}};
    _view->_pickImage(ChatImageSource::gallery);
    QTRY_VERIFY(_view->pendingPhoto().has_value());
    const QImage compressed = ChatPhotoCache::fullImage(*_view->pendingPhoto());
    // Both sides are halved, from 1600 by 1200, so the proportions are kept.
    QCOMPARE(compressed.size(), QSize(800, 600));

    next = ChatPickedImage{.bytes = std::nullopt, .name = {}, .error = QStringLiteral("the disk went away")};
    _view->_pickImage(ChatImageSource::gallery);
    QTRY_COMPARE(notice(), QStringLiteral("Could not pick image: the disk went away"));
    // A pick that failed brought nothing new, so the photo attached before stays.
    QVERIFY(_view->pendingPhoto().has_value());

    // Neither bytes nor an error: this is how a picker tells that the user chose nothing, and it
    // must change nothing on the page.
    next = ChatPickedImage{};  // nothing picked
    _view->_pickImage(ChatImageSource::gallery);
    waitToShowNothingHappens(20);
    QVERIFY(_view->pendingPhoto().has_value());

    next = ChatPickedImage{.bytes = QByteArray("no image in here"), .name = QStringLiteral("notes.txt"), .error = {}};
    _view->_pickImage(ChatImageSource::gallery);
    // Unlike a failed or empty pick, an unreadable file does take the place of the earlier photo,
    // which leaves none pending.
    QTRY_VERIFY(!_view->pendingPhoto().has_value());
    QCOMPARE(notice(), QStringLiteral("Could not attach image: the file is not a photo this build can read"));

    // The attach sheet's gallery entry picks the same way; taking a photo is
    // not offered, as no camera capture is built.
    next = ChatPickedImage{.bytes = imageBytes({300, 200}), .name = QStringLiteral("small.png"), .error = {}};
    ChatAttachSheet* sheet = _view->_showAttachmentMenu();
    QVERIFY(!sheet->entry(QStringLiteral("camera")));
    QTest::mouseClick(sheet->entry(QStringLiteral("gallery")), Qt::LeftButton);
    QTRY_VERIFY(_view->pendingPhoto().has_value());
}

// Two photos picked quickly: a large one, whose compression ends last, then a
// small one. The small one, picked last, is the pending photo; a message sent
// while a photo is still being compressed goes with it.
void TestChatConversation::theLastPickWinsAndASendWaitsForIt() {
    open();
    QList<ChatPickedImage> picks;
    // Each pick takes the first entry left in the list, so the large photo goes to the first call
    // and the small one to the second.
    _view->setImagePicker(
        [&picks](QWidget*, ChatImageSource) -> QCoro::Task<ChatPickedImage> { co_return picks.takeFirst(); });
    picks << ChatPickedImage{.bytes = imageBytes({1600, 1200}), .name = QStringLiteral("large.png"), .error = {}}
          << ChatPickedImage{.bytes = imageBytes({120, 90}), .name = QStringLiteral("small.png"), .error = {}};
    _view->_pickImage(ChatImageSource::gallery);
    _view->_pickImage(ChatImageSource::gallery);
    // Checked without an event loop between: the page counts as preparing from the call on, which
    // is what lets a send know that it has to wait.
    QVERIFY(_view->isPreparingPhoto());
    QTRY_VERIFY(!_view->isPreparingPhoto());
    QVERIFY(_view->pendingPhoto().has_value());
    // Also shows that a photo already small enough keeps its 120 by 90 and isn't enlarged.
    QCOMPARE(ChatPhotoCache::fullImage(*_view->pendingPhoto()).size(), QSize(120, 90));

    // Cleared so that the photo found in the sent message can only be the one picked next.
    _view->setPendingPhoto(std::nullopt);
    picks << ChatPickedImage{.bytes = imageBytes({1600, 1200}), .name = QStringLiteral("large.png"), .error = {}};
    _view->_pickImage(ChatImageSource::gallery);
    QVERIFY(_view->isPreparingPhoto());
    QTest::keyClicks(field(), QStringLiteral("with the photo"));
    QTest::keyClick(field(), Qt::Key_Return);
    // The message is stored only once the photo is ready, so its arrival is waited for before the
    // end of the send.
    QTRY_VERIFY(!messages().isEmpty());
    QTRY_VERIFY(!_view->isSending());
    const ChatMessage sent = messages().constLast();
    QCOMPARE(sent.text, QStringLiteral("with the photo"));
    QVERIFY(sent.imageBase64.has_value());
    QCOMPARE(ChatPhotoCache::fullImage(*sent.imageBase64).size(), QSize(800, 600));
    QVERIFY(!_view->pendingPhoto().has_value());
}

// A photo refused while a send waited for it: the text meant to go with it
// does not go out alone; it stays in the field and the notice says why.
void TestChatConversation::aSendWaitingForARefusedPhotoKeepsItsText() {
    open();
    _view->setImagePicker([](QWidget*, ChatImageSource) -> QCoro::Task<ChatPickedImage> {
        co_return ChatPickedImage{
            .bytes = QByteArray("no image in here"), .name = QStringLiteral("notes.png"), .error = {}};
    });
    // The pool that prepares photos is held, so that the send is surely
    // pressed while the photo is still being prepared.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore held;
    // Runs on every way out, a failed check included, as the pool is shared by the whole process.
    // It is declared after the semaphore, so it still finds it alive; releasing a second time does
    // no harm.
    const auto restore = qScopeGuard([&] {
        held.release();
        pool->setMaxThreadCount(threads);
    });
    // With a single thread taken by the waiting task, the photo's preparation queues behind it and
    // can't end before the semaphore is released.
    pool->setMaxThreadCount(1);
    pool->start([&held] { held.acquire(); });
    QTest::keyClicks(field(), QStringLiteral("look at this"));
    _view->_pickImage(ChatImageSource::gallery);
    QVERIFY(_view->isPreparingPhoto());
    QTest::keyClick(field(), Qt::Key_Return);
    QVERIFY(_view->isSending());
    held.release();
    QTRY_COMPARE(notice(), QStringLiteral("The photo was dropped (the file is not a photo this build can read); "
                                          "the message was not sent."));
    QVERIFY(!_view->isSending());
    QVERIFY(messages().isEmpty());
    // The text stays because the send ended without storing anything; clearing the field here
    // would lose it.
    QCOMPARE(field()->toPlainText(), QStringLiteral("look at this"));
    QVERIFY(!_view->pendingPhoto().has_value());

    // Sent once more, the text goes as the user now sees it: alone.
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_COMPARE(messages().size(), 1);
    QCOMPARE(messages().constFirst().text, QStringLiteral("look at this"));
    QVERIFY(!messages().constFirst().imageBase64.has_value());
}

void TestChatConversation::aDeletedContactStaysAsItWasOpened() {
    open();
    // The page works on its own copy of the contact, so the header keeps the pairing code although
    // the service no longer has the contact.
    _services->partners()->deleteContact(_kim.id);
    QCOMPARE(_view->currentContact().pairingCode, QStringLiteral("AB12-CD34"));
    QCOMPARE(_view->findChild<QLabel*>(QStringLiteral("chatContactSubtitle"))->text(),
             QStringLiteral("Encrypted \u2022 Code: AB12-CD34"));
    QTest::keyClicks(field(), QStringLiteral("still here?"));
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_VERIFY(!_view->isSending());
    // Messages are found by the contact's id, so the new one can still be read back after the
    // deletion.
    QCOMPARE(messages().size(), 1);
}

// Makes the QApplication that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestChatConversation)
#include "tst_chat_conversation.moc"
