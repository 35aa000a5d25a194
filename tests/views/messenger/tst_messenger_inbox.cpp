/*
 * Drives the messenger inbox on a real page stack and checks what its model, chips, labels and
 * pages show after changes in the services. Contacts, messages and requests go in through the
 * partner and chat services, some before the inbox opens and some while it is on screen, and the
 * tests then read the view back. The fixture supplies both the services and the clock, so time is
 * moved forward by hand. A test has to call open(), or build the view itself, before it touches
 * _inbox or shownNames().
 */
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "messenger_test_helpers.h"
#include "support/checked_widgets.h"
#include "support/event_watcher.h"
#include "support/screen_fixture.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/inbox_contact_delegate.h"
#include "views/messenger/inbox_contact_model.h"
#include "views/messenger/messenger_inbox_view.h"
#include "views/messenger/partner_directory_view.h"
#include "widgets/chip.h"
#include "widgets/count_badge.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace MessengerTest;

// The inbox on real services: the relative times, the filters and their
// counts, the badges, the previews and the ways out of it.
class TestMessengerInbox : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around every test function, and again for each data row,
    // so no contact or message carries over.
    void init();
    void cleanup();
    void relativeTimesMoveOnWhileShown();

    void relativeTime_data();
    void relativeTime();
    void filtersShowTheirContactsAndCountAll();
    void emptyStatesPerFilter();
    void badgesAndEmphasis();
    void previews_data();
    void previews();
    void requestsBannerAndDirectoryBadge();
    void aNewMessageKeepsTheRowInPlace();
    void rowsAndButtonsOpenTheirPages();

private:
    MessengerInboxView* open();
    QStringList shownNames() const;

    std::unique_ptr<ScreenFixture> _fixture;
    // Handed out by _fixture->start() and not deleted here; a new value is set before each test.
    AppServices* _services = nullptr;
    std::unique_ptr<PageStack> _stack;
    // Created by open() and handed to _stack as its root page, so it is only cleared here, not
    // deleted.
    MessengerInboxView* _inbox = nullptr;
};

void TestMessengerInbox::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
}

void TestMessengerInbox::cleanup() {
    // The stack goes before the fixture because the inbox on it was built on the services the
    // fixture started.
    _stack.reset();
    _inbox = nullptr;
    _fixture.reset();
}

MessengerInboxView* TestMessengerInbox::open() {
    _stack = std::make_unique<PageStack>();
    _inbox = new MessengerInboxView(_services);
    _stack->setRootPage(_inbox);
    // The window has to be shown at a real size: isVisible() is false for a child of a hidden
    // window, and mouse clicks need laid-out widgets.
    ScreenFixture::showAt(_stack.get(), 480, 760);
    return _inbox;
}

// Reads the names from the model in row order, so a check against it covers both which contacts
// pass the filter and how they are sorted.
QStringList TestMessengerInbox::shownNames() const {
    QStringList names;
    for (int row = 0; row < _inbox->model()->rowCount(); ++row)
        names << _inbox->model()->rowAt(row).contact.displayName;
    return names;
}

void TestMessengerInbox::relativeTime_data() {
    QTest::addColumn<QDateTime>("timestamp");
    QTest::addColumn<QString>("text");
    // Has to be the same moment that relativeTime() passes as the current time, or the offsets
    // below lose their meaning.
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0));
    QTest::newRow("59 s") << now.addSecs(-59) << "Just now";
    QTest::newRow("60 s") << now.addSecs(-60) << "1m ago";
    // 3599 seconds, the last second before the hour: whole minutes are counted, so this is 59 and
    // not 60.
    QTest::newRow("59 min") << now.addSecs(-59 * 60 - 59) << "59m ago";
    QTest::newRow("1 h") << now.addSecs(-3600) << "9:00 AM";
    // The limit is 24 hours, not midnight: 12 h 55 min ago was yesterday, yet it still shows as a
    // clock time.
    QTest::newRow("previous evening") << QDateTime(QDate(2026, 12, 14), QTime(21, 5)) << "9:05 PM";
    // 86340 seconds back is 10:01 on the day before, the last minute that shows as a time; the
    // next row, at exactly 86400 seconds, turns into a date.
    QTest::newRow("23 h 59 min") << now.addSecs(-24 * 3600 + 60) << "10:01 AM";
    QTest::newRow("24 h") << now.addSecs(-24 * 3600) << "12/14";
    // Month and day come without leading zeros and without a year.
    QTest::newRow("months ago") << QDateTime(QDate(2026, 3, 7), QTime(8, 0)) << "3/7";
    // A timestamp ahead of this device's clock, such as one from a partner whose clock runs fast,
    // must not give a negative age.
    QTest::newRow("in the future") << now.addSecs(3600) << "Just now";
}

void TestMessengerInbox::relativeTime() {
    QFETCH(QDateTime, timestamp);
    QFETCH(QString, text);
    // The current time is a parameter, so the format is tested without a view or the fixture's
    // clock.
    QCOMPARE(MessengerInboxView::_formatRelativeTime(timestamp, QDateTime(QDate(2026, 12, 15), QTime(10, 0))), text);
}

void TestMessengerInbox::filtersShowTheirContactsAndCountAll() {
    PartnerService* partners = _services->partners();
    partners->addContact(contact("a", "Ada", "AAAA-0001"));
    partners->addContact(contact("b", "Bo", "BBBB-0002"));
    partners->addContact(contact("c", "Cy", "CCCC-0003", PartnerRole::dominant));
    // Blocked before the inbox opens, so the first counts must come from the stored state and not
    // from a change signal.
    partners->setBlocked("b", true);
    open();
    auto* all = _inbox->findChild<Chip*>("inboxFilterAll");
    auto* active = _inbox->findChild<Chip*>("inboxFilterActive");
    auto* blocked = _inbox->findChild<Chip*>("inboxFilterBlocked");
    QCOMPARE(all->text(), QStringLiteral("All (3)"));
    QCOMPARE(active->text(), QStringLiteral("Active (2)"));
    QCOMPARE(blocked->text(), QStringLiteral("Blocked (1)"));
    QVERIFY(all->isChecked());
    // The All filter keeps blocked contacts in the list: Bo stays between Ada and Cy.
    QCOMPARE(shownNames(), (QStringList{"Ada", "Bo", "Cy"}));

    QTest::mouseClick(active, Qt::LeftButton);
    QCOMPARE(_inbox->filter(), MessengerInboxView::Filter::active);
    QCOMPARE(shownNames(), (QStringList{"Ada", "Cy"}));
    QTest::mouseClick(blocked, Qt::LeftButton);
    QCOMPARE(shownNames(), QStringList{"Bo"});
    // The chips exclude each other: choosing one unchecks the one before.
    QVERIFY(blocked->isChecked() && !all->isChecked());

    // The counts follow the store whatever the filter.
    partners->setBlocked("a", true);
    // The Blocked filter is still chosen, so Ada joins the list without a click, and only Cy is
    // left to count as active.
    QCOMPARE(shownNames(), (QStringList{"Ada", "Bo"}));
    QCOMPARE(active->text(), QStringLiteral("Active (1)"));
    QCOMPARE(blocked->text(), QStringLiteral("Blocked (2)"));
}

void TestMessengerInbox::emptyStatesPerFilter() {
    open();
    auto* empty = _inbox->findChild<QWidget*>("inboxEmptyState");
    auto* title = _inbox->findChild<QLabel*>("inboxEmptyTitle");
    auto* add = _inbox->findChild<QPushButton*>("inboxAddPartner");
    QVERIFY(empty->isVisible());
    // With no contact at all the default filter invites the user to add a partner; the Blocked
    // filter below has its own text and no add button.
    QCOMPARE(title->text(), QStringLiteral("No Messenger Conversations"));
    QVERIFY(add->isVisible());
    _inbox->setFilter(MessengerInboxView::Filter::blocked);
    QCOMPARE(title->text(), QStringLiteral("No blocked contacts"));
    QCOMPARE(_inbox->findChild<QLabel*>("inboxEmptyText")->text(), QStringLiteral("Blocked contacts will appear here"));
    QVERIFY(!add->isVisible());
    _services->partners()->addContact(contact("a", "Ada", "AAAA-0001"));
    QVERIFY(empty->isVisible());  // Ada is not blocked
    _inbox->setFilter(MessengerInboxView::Filter::active);
    // Ada passes the Active filter, so the list takes the place of the empty state.
    QVERIFY(!empty->isVisible());
    QVERIFY(_inbox->contactList()->isVisible());
}

void TestMessengerInbox::badgesAndEmphasis() {
    PartnerService* partners = _services->partners();
    partners->addContact(contact("a", "Ada", "AAAA-0001"));
    partners->addContact(contact("b", "Bo", "BBBB-0002", PartnerRole::peer));
    partners->addContact(contact("c", "Cy", "CCCC-0003"));
    partners->updateContact(partners->findContactById("a")->copyWith({.unreadCount = 2}));
    // Bo gets unread messages and a block together, to tell isUnread(), which looks at the count,
    // from showsUnreadBadge(), which also respects the block.
    partners->updateContact(partners->findContactById("b")->copyWith({.isBlocked = true, .unreadCount = 5}));
    open();
    // These rows serve only the checks before the next store change; after it the rows are fetched
    // again, since the model may have replaced them.
    const InboxRow& ada = _inbox->model()->rowAt(0);
    const InboxRow& bo = _inbox->model()->rowAt(1);
    const InboxRow& cy = _inbox->model()->rowAt(2);
    QVERIFY(InboxContactDelegate::showsUnreadBadge(ada));
    QVERIFY(!InboxContactDelegate::showsUnreadBadge(bo));  // blocked: emphasised, no badge
    QVERIFY(bo.isUnread());
    QVERIFY(!InboxContactDelegate::showsUnreadBadge(cy) && !cy.isUnread());
    // The block takes the place of the role in the tag; Bo's own role, peer, shows again once he
    // is unblocked.
    QCOMPARE(InboxContactDelegate::tagText(bo.contact), QStringLiteral("BLOCKED"));
    QCOMPARE(InboxContactDelegate::tagText(ada.contact), QStringLiteral("SUBMISSIVE"));
    partners->setBlocked("b", false);
    QCOMPARE(InboxContactDelegate::tagText(_inbox->model()->rowAt(1).contact), QStringLiteral("PEER"));
    // The block only held the badge back: the unread count of 5 was kept, so it shows as soon as
    // the block is lifted.
    QVERIFY(InboxContactDelegate::showsUnreadBadge(_inbox->model()->rowAt(1)));
    partners->resetUnread("a");
    QVERIFY(!InboxContactDelegate::showsUnreadBadge(_inbox->model()->rowAt(0)));
    _inbox->grab();  // every row paints
}

void TestMessengerInbox::previews_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("photo");
    // Tells a contact without messages from one whose only message has an empty text, as the photo
    // row does.
    QTest::addColumn<bool>("anyMessage");
    QTest::addColumn<QString>("preview");
    QTest::newRow("no message") << "" << false << false << "Tap to start encrypted conversation";
    QTest::newRow("photo only") << "" << true << true << QString::fromUtf8("\U0001F4F7 [Photo proof attachment]");
    // Text wins over the photo label when a message has both.
    QTest::newRow("photo with text") << "look" << true << true << "look";
    // A row has one line for the preview, so the line break becomes a blank.
    QTest::newRow("text on lines") << "one\ntwo" << false << true << "one two";
}

void TestMessengerInbox::previews() {
    QFETCH(QString, text);
    QFETCH(bool, photo);
    QFETCH(bool, anyMessage);
    QFETCH(QString, preview);
    _services->partners()->addContact(contact("a", "Ada", "AAAA-0001"));
    if (anyMessage)
        _services->chat()->addMessage(message("a", text, _fixture->clock.now(), false,
                                              photo ? std::optional<QString>(photoBase64()) : std::nullopt));
    open();
    QCOMPARE(_inbox->model()->rowAt(0).preview(), preview);
}

void TestMessengerInbox::requestsBannerAndDirectoryBadge() {
    open();
    auto* banner = _inbox->findChild<QWidget*>("inboxRequestsBanner");
    auto* badge = _inbox->findChild<CountBadge*>("inboxRequestBadge");
    QVERIFY(!banner->isVisible());
    QCOMPARE(badge->count(), 0);
    PartnerService* partners = _services->partners();
    // Arrives while the inbox is open, so the banner and the badge must follow the service without
    // a reload.
    partners->addIncomingRequest({.senderId = "r1", .senderCode = "RRRR-0001", .senderName = "Rae"});
    QVERIFY(banner->isVisible());
    QCOMPARE(_inbox->findChild<QLabel*>("inboxRequestsTitle")->text(), QStringLiteral("1 Pending Connection Request"));
    QCOMPARE(badge->count(), 1);
    partners->addIncomingRequest({.senderId = "r2", .senderCode = "RRRR-0002", .senderName = "Sol"});
    // The second request also checks the plural in the title.
    QCOMPARE(_inbox->findChild<QLabel*>("inboxRequestsTitle")->text(), QStringLiteral("2 Pending Connection Requests"));
    QCOMPARE(badge->count(), 2);
    QCOMPARE(badge->backgroundColour(), QColor(0xFF, 0xB3, 0x00));
}

void TestMessengerInbox::aNewMessageKeepsTheRowInPlace() {
    PartnerService* partners = _services->partners();
    partners->addContact(contact("a", "Ada", "AAAA-0001"));
    partners->addContact(contact("b", "Bo", "BBBB-0002"));
    open();
    // The message is stamped 90 seconds before the new time, so 30 seconds after the start, and 90
    // seconds count as one whole minute: "1m ago".
    _fixture->clock.advanceSeconds(120);
    _services->chat()->addMessage(message("b", "fresh", _fixture->clock.now().addSecs(-90), false));
    // Bo now has the newest message but stays second: a new message updates the row and does not
    // sort it to the top.
    QCOMPARE(shownNames(), (QStringList{"Ada", "Bo"}));
    QCOMPARE(_inbox->model()->rowAt(1).lastText, QStringLiteral("fresh"));
    QCOMPARE(MessengerInboxView::_formatRelativeTime(_inbox->model()->rowAt(1).lastTime, _fixture->clock.now()),
             QStringLiteral("1m ago"));
}

void TestMessengerInbox::rowsAndButtonsOpenTheirPages() {
    _services->partners()->addContact(contact("a", "Ada", "AAAA-0001"));
    open();
    QListView* list = _inbox->contactList();
    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(_inbox->model()->index(0)).center());
    // The inbox is the root page, so a depth of 2 means exactly one page was opened on top of it.
    QCOMPARE(_stack->depth(), 2);
    auto* chat = qobject_cast<ChatConversationView*>(_stack->topPage());
    QVERIFY(chat);
    QCOMPARE(chat->currentContact().id, QStringLiteral("a"));
    _stack->back();
    for (const char* name : {"inboxDirectoryButton", "inboxNewChat"}) {
        CLICK_AS(QAbstractButton, _inbox, name);
        QCOMPARE(_stack->depth(), 2);
        QVERIFY(qobject_cast<PartnerDirectoryView*>(_stack->topPage()));
        // Back to the inbox before the next button, or the depth would be 3 on the second round.
        _stack->back();
    }
}

// Nothing changes in the services, yet a minute later the row's "Just now"
// is painted again as "1m ago"; a hidden inbox keeps no timer.
void TestMessengerInbox::relativeTimesMoveOnWhileShown() {
    _services->partners()->addContact(contact("a", "Ada", "AAAA-0001"));
    _services->chat()->addMessage(message("a", "hello", _fixture->clock.now(), false));
    // Builds the view by hand instead of calling open(), because the refresh interval has to be
    // set before the inbox is shown.
    _stack = std::make_unique<PageStack>();
    _inbox = new MessengerInboxView(_services);
    _inbox->timeRefreshMs = 20;
    _stack->setRootPage(_inbox);
    ScreenFixture::showAt(_stack.get(), 480, 760);
    QVERIFY(_inbox->refreshesTimes());
    QStringList painted;
    const auto now = [&] { return _fixture->clock.now(); };
    // Notes the text the row would have at each paint of the list. Only a real repaint adds an
    // entry, so the list shows that the view painted again and not merely that the formatter gives
    // a new answer.
    EventWatcher watcher(_inbox->contactList()->viewport(), [&](QEvent* event) {
        if (event->type() == QEvent::Paint)
            painted << MessengerInboxView::_formatRelativeTime(_inbox->model()->rowAt(0).lastTime, now());
    });
    QTRY_VERIFY(painted.contains(QStringLiteral("Just now")));
    // 61 seconds is just past the limit at which "Just now" becomes "1m ago".
    _fixture->clock.advanceSeconds(61);
    QTRY_VERIFY(painted.contains(QStringLiteral("1m ago")));

    _inbox->hide();
    QVERIFY(!_inbox->refreshesTimes());
    // Showing the inbox again has to start the refresh again, or the times would stand still after
    // a return to the page.
    _inbox->show();
    QVERIFY(_inbox->refreshesTimes());
}

QTEST_MAIN(TestMessengerInbox)
#include "tst_messenger_inbox.moc"
