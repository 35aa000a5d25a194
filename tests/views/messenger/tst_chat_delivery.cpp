// A chat message tells whether a relay took it: two installations over the
// loopback relay, the sender's conversation page driven through its widgets.
// A message the relay refuses is kept, marked "Not delivered" in place of the
// ticks (also after a restart) and offered for "Retry", which sends it under
// its own id so the partner keeps one copy; text typed while a slow send
// goes out stays in the field.

#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/live_relay_screen.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_message_delegate.h"
#include "views/messenger/chat_message_field.h"
#include "views/messenger/chat_message_model.h"
#include "widgets/floating_notice.h"
#include "widgets/theme_colors.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <QCoro/QCoroTask>

class TestChatDelivery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aRefusedMessageIsMarkedAndRetried();
    void aRetryOfADeliveredMessageLeavesOneCopy();
    void textTypedDuringASlowSendStays();

private:
    ChatConversationView* openConversation();
    QList<ChatMessage> sent() const { return _services->chat()->getMessages(_toPartner.id); }
    QList<ChatMessage> arrived() const { return _partner->chat->getMessages(_toDirector.id); }
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_view);
        return shown && !shown->isDismissing() ? shown->text() : QString();
    }
    void sendTyped(const QString& text);
    QStringList menuEntries(int row, QMenu** keep = nullptr);
    // Whether the row's footer is drawn with the theme's danger colour (the "Not delivered" mark).
    bool footerShowsDanger(int row) const;

    std::unique_ptr<LiveRelayScreen> _live;
    TestRelay* _relay = nullptr;
    AppServices* _services = nullptr;
    LinkStack* _partner = nullptr;
    PartnerContact _toPartner;
    PartnerContact _toDirector;
    std::unique_ptr<ChatConversationView> _owned;
    ChatConversationView* _view = nullptr;
};

void TestChatDelivery::init() {
    _live = std::make_unique<LiveRelayScreen>();
    _relay = &_live->relay;
    QVERIFY(_live->start(ConnectionRole::director));
    _services = _live->services;
    _partner = _live->addPartner(ConnectionRole::player);
    QVERIFY(_partner);
    QVERIFY(_live->pairWith(*_partner, QStringLiteral("Pet"), PartnerRole::submissive));
    _toPartner = _services->partners()->contacts().first();
    _toDirector = _partner->partners->contacts().first();
}

void TestChatDelivery::cleanup() {
    _owned.reset();
    _view = nullptr;
    _live.reset();
}

ChatConversationView* TestChatDelivery::openConversation() {
    _owned = std::make_unique<ChatConversationView>(_services, _toPartner);
    _view = _owned.get();
    _view->scrollDelayMs = 0;
    _view->scrollDurationMs = 1;
    ScreenFixture::showAt(_view, 640, 760);
    return _view;
}

void TestChatDelivery::sendTyped(const QString& text) {
    QTest::keyClicks(_view->messageField(), text);
    QTest::keyClick(_view->messageField(), Qt::Key_Return);
}

QStringList TestChatDelivery::menuEntries(int row, QMenu** keep) {
    QMenu* menu = _view->_showMessageContextMenu(row, _view->mapToGlobal(QPoint(100, 100)));
    QStringList entries;
    if (!menu)
        return entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    if (keep)
        *keep = menu;
    else
        menu->close();
    return entries;
}

bool TestChatDelivery::footerShowsDanger(int row) const {
    QListView* list = _view->messageList();
    QApplication::processEvents();
    const QRect rowRect = list->visualRect(_view->model()->index(row));
    const ChatMessageDelegate::BubbleLayout layout =
        _view->delegate()->_buildMessageBubble(_view->model()->messageAt(row), list->viewport()->width());
    const QImage shot = list->viewport()->grab().toImage();
    // A message that opens a day is drawn below the day's name.
    const int bubbleTop = _view->delegate()->bubbleTop(_view->model()->index(row));
    const QRect footer = layout.footer.translated(rowRect.topLeft() + QPoint(0, bubbleTop));
    const QColor danger = ThemeColors::current().danger;
    for (int y = footer.top(); y <= footer.bottom(); ++y)
        for (int x = footer.left(); x <= footer.right(); ++x) {
            const QColor pixel = shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio());
            if (qAbs(pixel.red() - danger.red()) < 30 && qAbs(pixel.green() - danger.green()) < 30 &&
                qAbs(pixel.blue() - danger.blue()) < 30)
                return true;
        }
    return false;
}

void TestChatDelivery::aRefusedMessageIsMarkedAndRetried() {
    openConversation();
    _relay->setPublishStatus(503);
    sendTyped(QStringLiteral("are you there?"));
    QTRY_VERIFY_WITH_TIMEOUT(!_view->isSending(), 8000);
    QCOMPARE(notice(), QStringLiteral("Saved on this device but not delivered."));
    QCOMPARE(sent().size(), 1);
    const ChatMessage undelivered = sent().first();
    QCOMPARE(undelivered.delivery, ChatMessage::Delivery::notDelivered);
    // Drawn so, not with the ticks of a delivered message.
    QCOMPARE(_view->model()->messageAt(0).delivery, ChatMessage::Delivery::notDelivered);
    QVERIFY(footerShowsDanger(0));
    QVERIFY(_view->model()
                ->data(_view->model()->index(0), Qt::AccessibleTextRole)
                .toString()
                .contains(QStringLiteral("Not delivered")));
    // Kept so: the stored record reads back undelivered.
    QCOMPARE(ChatMessage::fromJson(undelivered.toJson(), recordTime()).delivery, ChatMessage::Delivery::notDelivered);
    QCOMPARE(menuEntries(0), QStringList({"Edit Message", "Copy Text", "Retry", "Delete Message"}));

    // A retry the relay still refuses says so again.
    FloatingNotice::current(_view)->dismiss();
    QMenu* menu = nullptr;
    menuEntries(0, &menu);
    menu->findChild<QAction*>(QStringLiteral("chatRetryMessage"))->trigger();
    menu->close();
    QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("Saved on this device but not delivered."), 8000);
    QTRY_COMPARE(sent().first().delivery, ChatMessage::Delivery::notDelivered);

    // With the relay back, the retry delivers the same message.
    _relay->setPublishStatus(0);
    FloatingNotice::current(_view)->dismiss();
    menuEntries(0, &menu);
    menu->findChild<QAction*>(QStringLiteral("chatRetryMessage"))->trigger();
    menu->close();
    QTRY_COMPARE(sent().first().delivery, ChatMessage::Delivery::delivered);
    QVERIFY(notice().isEmpty());
    QVERIFY(!footerShowsDanger(0));
    QCOMPARE(menuEntries(0), QStringList({"Edit Message", "Copy Text", "Delete Message"}));
    QTRY_COMPARE(arrived().size(), 1);
    QCOMPARE(arrived().first().id, undelivered.id);
    QCOMPARE(arrived().first().text, QStringLiteral("are you there?"));
    QCOMPARE(sent().size(), 1);
}

void TestChatDelivery::aRetryOfADeliveredMessageLeavesOneCopy() {
    openConversation();
    sendTyped(QStringLiteral("hello"));
    QTRY_COMPARE(arrived().size(), 1);
    QTRY_VERIFY(!_view->isSending());
    QCOMPARE(sent().first().delivery, ChatMessage::Delivery::delivered);
    // Taken by the relay but its answer lost: the sender cannot tell, and retries.
    const QString id = sent().first().id;
    _services->chat()->setDelivery(_toPartner.id, id, ChatMessage::Delivery::notDelivered);
    QVERIFY(QCoro::waitFor(_services->sync()->chatLink()->retry(_toPartner, id)));
    QTRY_COMPARE(_relay->published().size() >= 2, true);
    waitToShowNothingHappens(300);
    QCOMPARE(arrived().size(), 1);
    QCOMPARE(sent().size(), 1);
    QCOMPARE(sent().first().delivery, ChatMessage::Delivery::delivered);

    // A message cut short by the end of a run reads as not delivered at the next start.
    ChatMessage interrupted = sent().first();
    interrupted.delivery = ChatMessage::Delivery::sending;
    QCOMPARE(ChatMessage::fromJson(interrupted.toJson(), recordTime()).delivery, ChatMessage::Delivery::notDelivered);
    // Older records carry no delivery and were delivered.
    Json old = sent().first().toJson();
    QVERIFY(!old.contains("delivery"));
    QCOMPARE(ChatMessage::fromJson(old, recordTime()).delivery, ChatMessage::Delivery::delivered);
}

void TestChatDelivery::textTypedDuringASlowSendStays() {
    openConversation();
    _relay->setPublishAnswerDelayMs(700);
    sendTyped(QStringLiteral("first"));
    QVERIFY(_view->isSending());
    // Typed on while the first goes out; Enter does not send it meanwhile.
    QTest::keyClicks(_view->messageField(), QStringLiteral(" and then"));
    QTest::keyClick(_view->messageField(), Qt::Key_Return);
    QTest::keyClicks(_view->messageField(), QStringLiteral("second"));
    QTRY_VERIFY_WITH_TIMEOUT(!_view->isSending(), 5000);
    QCOMPARE(_view->messageField()->toPlainText(), QStringLiteral("and thensecond"));
    QCOMPARE(sent().size(), 1);
    QCOMPARE(sent().first().text, QStringLiteral("first"));
    QTRY_COMPARE(arrived().size(), 1);

    // A sent text changed while it went out is not taken apart: nothing is removed.
    _view->messageField()->clear();
    sendTyped(QStringLiteral("third"));
    QVERIFY(_view->isSending());
    _view->messageField()->setPlainText(QStringLiteral("thi"));
    QTRY_VERIFY_WITH_TIMEOUT(!_view->isSending(), 5000);
    QCOMPARE(_view->messageField()->toPlainText(), QStringLiteral("thi"));
    _relay->setPublishAnswerDelayMs(0);
}

QTEST_MAIN(TestChatDelivery)
#include "tst_chat_delivery.moc"
