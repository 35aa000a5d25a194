// The order-pack library driven through its widgets: the cards and their
// lazy rows, the enable and random-draw switches updating in place, delete
// with its question, dispatch straight from a pack, and what the title bar
// and the card buttons open.

#include "order_packs_test_support.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/accent_button.h"
#include "views/director/custom_directive_form.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_directive_row.h"
#include "views/director/packs/pack_manager_view.h"
#include "views/director/packs/pack_studio_view.h"
#include "views/packs/order_pack_files.h"
#include "views/packs/pack_file_dialogs.h"
#include "views/packs/pack_files.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_header.h"
#include "widgets/switch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace packstest;

namespace {

// Three directives with one exception: the extra false on b keeps it out of the random draw, while
// a and c leave that argument at the helper's default. The tests address them by index, 0 for
// Kneel, 1 for Wall sit and 2 for Plank, so their order matters. Stored and dispatched orders are
// compared with a fresh posture(), which works because the same values come back on each call.
OrderPack posture() {
    return pack(QStringLiteral("p1"), QStringLiteral("Posture"),
                {directive(QStringLiteral("a"), QStringLiteral("Kneel"), 1),
                 directive(QStringLiteral("b"), QStringLiteral("Wall sit"), 3, false),
                 directive(QStringLiteral("c"), QStringLiteral("Plank"), 5)});
}

// The relay host is left unset here. The caller fills it in from the desk's running services
// before adding the contact, since this function has no desk to ask. The id comes back later as
// assignedByPartnerId, so the dispatch test compares against it.
PartnerContact sam() {
    PartnerContact contact;
    contact.id = QStringLiteral("sam");
    contact.displayName = QStringLiteral("Sam");
    contact.pairingCode = QStringLiteral("SAMS-0001");
    contact.pairingSecret = QStringLiteral("secret-sam");
    contact.role = PartnerRole::submissive;
    return contact;
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test function, and for a data-driven one
// around each row, so no test sees the packs, contacts or orders of another. _desk owns the
// services and the page stack. _view is a plain pointer to the page last set as the stack's root
// and is not deleted here, so a test that sets another root page has to point _view at it too.
class TestPackManager : public QObject {
    Q_OBJECT
private slots:
    // Qt Test takes the private slots for tests and runs them in the order they are declared.
    // init() and cleanup() are reserved names, and a slot ending in _data supplies the rows for
    // the slot with the same name before the ending; renaming one of such a pair breaks the link
    // without a compile error.
    void init();
    void cleanup();

    void anEmptyLibraryStillOffersItsButtons();
    void cardsStartCollapsedAndBuildTheirRowsOnOpening();
    void aPackWithoutDirectives();
    void theEnableSwitchUpdatesInPlace();
    void theRandomDrawSwitchUpdatesTheRowInPlace();
    void deleteAsksFirst();
    void dispatchSendsTheDirectiveUnchanged_data();
    void dispatchSendsTheDirectiveUnchanged();
    void customizeAndEditOpenTheirScreens();
    void exportAndSendStartTheFileFlows();
    void engineChangesReuseTheCards();
    void aLongLibraryMakesItsCardsOverSeveralTurns();
    void aThousandDirectivesAreMadeAsTheyComeIntoView();
    void importedRepeatedIdsActOnTheirOwnDirective();

private:
    PackManagerView* view() const { return _view; }
    PackCard* expanded(const QString& packId);

    std::unique_ptr<PacksDesk> _desk;
    PackManagerView* _view = nullptr;
};

// Both packs are in the engine before the view exists, so the view meets them while it is being
// built and not as later changes. One has three directives and the other none, which gives the
// tests a full and an empty card. Processing events at the end lets the layout and the show events
// run, so that isVisible() and mouse clicks work from the first line of a test.
void TestPackManager::init() {
    _desk = std::make_unique<PacksDesk>(1000, 1400);
    _desk->services->engine()->addPack(posture());
    _desk->services->engine()->addPack(pack(QStringLiteral("p2"), QStringLiteral("Evening"), {}));
    _view = new PackManagerView(_desk->services);
    _desk->stack->setRootPage(_view);
    QApplication::processEvents();
}

// The dialogs are put back first because a test may have installed a lambda that captures its own
// local variables by reference. Left in place, it would be called by the next test with those
// variables gone. _view is not cleared; the next init() assigns it before it is used.
void TestPackManager::cleanup() {
    PackFileDialogs::restore();
    _desk.reset();
}

// Clicks the title as a user would, but only while the card is folded, because a click on the
// heading of an open card can fold it again. A test may therefore call this on a card that is
// already open. The id must belong to a card the view has made, since the result of card() is used
// as it is. The final round of events lets the new rows be laid out before they are clicked.
PackCard* TestPackManager::expanded(const QString& packId) {
    PackCard* card = _view->card(packId);
    if (!card->isExpanded())
        QTest::mouseClick(card->findChild<QLabel*>(QStringLiteral("packCardTitle")), Qt::LeftButton);
    QApplication::processEvents();
    return card;
}

// The packs from init() are deleted through the engine, so the view reaches its empty state by an
// update and not by being built empty. The three title bar buttons follow in turn. The dispatch
// dialog is closed and waited out before the next click, and the studio comes last because its
// page covers the library.
void TestPackManager::anEmptyLibraryStillOffersItsButtons() {
    for (const QString& id : {QStringLiteral("p1"), QStringLiteral("p2")})
        _desk->services->engine()->deletePack(id);
    QApplication::processEvents();
    QVERIFY(_view->findChild<QWidget*>(QStringLiteral("packsEmpty"))->isVisible());
    QVERIFY(!_view->findChild<QWidget*>(QStringLiteral("packsScroll"))->isVisible());
    QCOMPARE(_view->findChild<QLabel*>(QStringLiteral("packsEmptyText"))->text(),
             QStringLiteral("No Order Packs Installed"));
    QCOMPARE(_view->findChild<QLabel*>(QStringLiteral("packsTitle"))->text(), QStringLiteral("Order Packs & Library"));

    auto* hub = _view->findChild<QToolButton*>(QStringLiteral("packsDispatchHub"));
    QCOMPARE(hub->toolTip(), QStringLiteral("Dispatch Tasks Hub"));
    QTest::mouseClick(hub, Qt::LeftButton);
    auto* dispatch = qobject_cast<OrderDispatchDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(dispatch);
    // The title bar opens the dialog on its first tab. The customize button of a directive opens
    // the same dialog on tab 1, as customizeAndEditOpenTheirScreens() checks.
    QCOMPARE(dispatch->currentTab(), 0);
    dispatch->done();
    QTRY_VERIFY(!topPanel(_desk->stack.get()));

    QStringList asked;
    // Records the extensions it was asked for and returns a choice without files, so there is
    // nothing to read and the import ends there. The lambda holds a reference to the local list,
    // which is fine because the wait below sees the call happen while the list is still alive.
    PackFileDialogs::current().chooseOpenFiles = [&asked](QWidget*, QStringList extensions) -> QCoro::Task<PackOpenChoice> {
        asked = extensions;
        co_return PackOpenChoice{};
    };
    auto* import = _view->findChild<QToolButton*>(QStringLiteral("packsImport"));
    QCOMPARE(import->toolTip(), QStringLiteral("Import from File (.orderpack)"));
    QTest::mouseClick(import, Qt::LeftButton);
    QTRY_VERIFY(!asked.isEmpty());
    QVERIFY(asked.contains(QStringLiteral("orderpack")));

    auto* create = _view->findChild<QToolButton*>(QStringLiteral("packsCreate"));
    QCOMPARE(create->toolTip(), QStringLiteral("Create Pack"));
    QTest::mouseClick(create, Qt::LeftButton);
    // Depth 2 is the library as root page plus the studio on top: the studio is a page on the
    // stack, whereas the dispatch dialog was a panel over it.
    QCOMPARE(_desk->stack->depth(), 2);
    auto* studio = qobject_cast<PackStudioView*>(_desk->stack->topPage());
    QVERIFY(studio && studio->isNewPack());
}

// Follows one card from folded to open, to folded, to open again. The card pointer is fetched once
// at the start and stays good throughout, because opening adds rows to the same card and does not
// replace it.
void TestPackManager::cardsStartCollapsedAndBuildTheirRowsOnOpening() {
    QCOMPARE(_view->cards().size(), 2);
    PackCard* card = _view->card(QStringLiteral("p1"));
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("packCardTitle"))->text(), QStringLiteral("Posture"));
    QCOMPARE(card->subtitleText(), QStringLiteral("By Morgan • 3 Directives"));
    QVERIFY(card->findChild<QLabel*>(QStringLiteral("packCardDescription"))->isVisible());
    QVERIFY(!card->isExpanded());
    QVERIFY(card->rows().isEmpty());  // made on first opening only
    QVERIFY(card->enabledSwitch()->isVisible());
    QVERIFY(!card->enabledSwitch()->isChecked());

    expanded(QStringLiteral("p1"));
    QVERIFY(card->isExpanded());
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("packDirectivesCaption"))->text(),
             QStringLiteral("DIRECTIVES IN THIS PACK (3)"));
    QStringList tips;
    for (const char* name : {"packSend", "packExport", "packEdit", "packDelete"})
        tips.append(card->actionButton(QLatin1String(name))->toolTip());
    QCOMPARE(tips, (QStringList{"Send Pack via Chat", "Export to File (.orderpack)", "Edit Pack in Studio",
                                "Delete Pack"}));
    // The rows stand in the order of the pack's directives, so index 0 is Kneel, whose tier 1
    // shows as T1, and index 1 is Wall sit.
    QCOMPARE(card->rows().size(), 3);
    PackDirectiveRow* kneel = card->rows()[0];
    QCOMPARE(kneel->tierText(), QStringLiteral("T1"));
    QCOMPARE(kneel->detailText(), QStringLiteral("5m Action • +15 / -5 Tok"));
    QCOMPARE(kneel->badgeText(), QStringLiteral("Random Pool"));
    QVERIFY(!kneel->isTitleDimmed());
    QVERIFY(kneel->randomDrawSwitch()->isChecked());
    QCOMPARE(kneel->randomDrawSwitch()->knobPosition(), 1.0);  // drawn on, not only checked
    QCOMPARE(kneel->customizeButton()->toolTip(), QStringLiteral("Customize & Dispatch"));
    // Wall sit is the directive posture() keeps out of the random draw. That one flag shows in
    // three places, the badge, the dimmed title and the tooltip of the switch, and they have to
    // agree.
    PackDirectiveRow* wallSit = card->rows()[1];
    QCOMPARE(wallSit->badgeText(), QStringLiteral("Manual Only"));
    QVERIFY(wallSit->isTitleDimmed());
    QCOMPARE(wallSit->randomDrawSwitch()->toolTip(),
             QStringLiteral("Random Draw: Disabled (Tap to include in random draws)"));

    // Closing keeps the rows for the next opening.
    const QList<PackDirectiveRow*> rows = card->rows();
    // The subtitle is clicked here where expanded() clicks the title, so both labels of the
    // heading are shown to react.
    QTest::mouseClick(card->findChild<QLabel*>(QStringLiteral("packCardSubtitle")), Qt::LeftButton);
    QVERIFY(!card->isExpanded());
    QVERIFY(!card->body()->isVisible());
    expanded(QStringLiteral("p1"));
    // This compares pointers. Rows rebuilt with the same text would fail it, which is what shows
    // that the old ones were kept.
    QCOMPARE(card->rows(), rows);
}

// An opened card without directives still shows its caption, with a count of 0, and its action
// buttons, so an empty pack can be deleted from its own card.
void TestPackManager::aPackWithoutDirectives() {
    PackCard* card = expanded(QStringLiteral("p2"));
    QCOMPARE(card->subtitleText(), QStringLiteral("By Morgan • 0 Directives"));
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("packDirectivesCaption"))->text(),
             QStringLiteral("DIRECTIVES IN THIS PACK (0)"));
    QVERIFY(card->rows().isEmpty());
    QVERIFY(card->actionButton(QStringLiteral("packDelete"))->isVisible());
}

void TestPackManager::theEnableSwitchUpdatesInPlace() {
    PackCard* card = expanded(QStringLiteral("p1"));
    const QList<PackDirectiveRow*> rows = card->rows();
    // The count has to grow for the pointer checks below to mean something. If the view had not
    // refreshed at all, the card and its rows would be the same objects for the wrong reason.
    const int before = _view->refreshCount();
    QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
    // Read straight after the click, without a turn of the event loop: the switch has to reach the
    // engine within the click itself.
    QVERIFY(installed(_desk->services, QStringLiteral("p1"))->isEnabled);
    QVERIFY(_view->refreshCount() > before);
    QCOMPARE(_view->card(QStringLiteral("p1")), card);
    QCOMPARE(card->rows(), rows);
    QVERIFY(card->enabledSwitch()->isChecked());
    QVERIFY(card->isExpanded());  // the click on the switch did not fold the card
    // Off again: its directives stay listed and dispatchable.
    QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
    QVERIFY(!installed(_desk->services, QStringLiteral("p1"))->isEnabled);
    QCOMPARE(card->rows().size(), 3);
    QVERIFY(card->rows()[0]->dispatchButton()->isEnabled());
}

void TestPackManager::theRandomDrawSwitchUpdatesTheRowInPlace() {
    PackCard* card = expanded(QStringLiteral("p1"));
    PackDirectiveRow* plank = card->rows()[2];
    QTest::mouseClick(plank->randomDrawSwitch(), Qt::LeftButton);
    // Taken from the engine and not from the row, so it shows what was stored. The id is checked
    // as well, because the change must leave the directive its identity and its place at index 2.
    const OrderItem stored = installed(_desk->services, QStringLiteral("p1"))->orders[2];
    QVERIFY(!stored.allowRandomDraw);
    QCOMPARE(stored.id, QStringLiteral("c"));
    QCOMPARE(card->rows()[2], plank);
    QCOMPARE(plank->badgeText(), QStringLiteral("Manual Only"));
    QVERIFY(plank->isTitleDimmed());
    QVERIFY(!plank->randomDrawSwitch()->isChecked());
    QCOMPARE(plank->randomDrawSwitch()->toolTip(),
             QStringLiteral("Random Draw: Disabled (Tap to include in random draws)"));
    // The second click goes through the same row object, so that one row has to show both states,
    // each with its own tooltip wording.
    QTest::mouseClick(plank->randomDrawSwitch(), Qt::LeftButton);
    QVERIFY(installed(_desk->services, QStringLiteral("p1"))->orders[2].allowRandomDraw);
    QCOMPARE(plank->randomDrawSwitch()->toolTip(),
             QStringLiteral("Random Draw: Enabled (Tap to exclude from random draws)"));
}

// Asks twice, since both answers matter: cancelling leaves the pack installed, confirming removes
// the pack from the engine and its card from the view.
void TestPackManager::deleteAsksFirst() {
    PackCard* card = expanded(QStringLiteral("p1"));
    QTest::mouseClick(card->actionButton(QStringLiteral("packDelete")), Qt::LeftButton);
    auto* question = qobject_cast<OverlayDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(question);
    QCOMPARE(question->objectName(), QStringLiteral("packDeleteQuestion"));
    QCOMPARE(question->title(), QStringLiteral("Delete \"Posture\"?"));
    QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("packDeleteCancel")), Qt::LeftButton);
    // A closing panel goes away over later turns of the event loop, so this keeps events running
    // until it is gone. Without the wait, topPanel() could hand back the old question after the
    // next click.
    QTRY_VERIFY(!topPanel(_desk->stack.get()));
    QVERIFY(installed(_desk->services, QStringLiteral("p1")));

    QTest::mouseClick(card->actionButton(QStringLiteral("packDelete")), Qt::LeftButton);
    question = qobject_cast<OverlayDialog*>(topPanel(_desk->stack.get()));
    QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("packDeleteConfirm")), Qt::LeftButton);
    QTRY_VERIFY(!topPanel(_desk->stack.get()));
    QVERIFY(!installed(_desk->services, QStringLiteral("p1")));
    // The card left is that of p2. Looking up the deleted id gives null, so the view keeps no
    // stale entry for it.
    QCOMPARE(_view->cards().size(), 1);
    QVERIFY(!_view->card(QStringLiteral("p1")));
}

// Each row is a complete run with a desk of its own, so the contact added for the partner row
// cannot affect the row for this device.
void TestPackManager::dispatchSendsTheDirectiveUnchanged_data() {
    QTest::addColumn<bool>("toPartner");
    QTest::newRow("this device") << false;
    QTest::newRow("a partner") << true;
}

void TestPackManager::dispatchSendsTheDirectiveUnchanged() {
    QFETCH(bool, toPartner);
    if (toPartner) {
        PartnerContact contact = sam();
        // The contact is given the host that the sync service already uses, so the send goes to
        // the relay of this desk. Contact and active partner must both be set before the click,
        // because the button dispatches to whoever is active at that moment.
        contact.customRelayHost = _desk->services->sync()->relayHost();
        _desk->services->partners()->addContact(contact);
        _desk->services->partners()->setActivePartner(contact.id);
    }
    PackCard* card = expanded(QStringLiteral("p1"));
    // Switched off and out of the random pool, it is still dispatched as it is.
    QTest::mouseClick(card->rows()[1]->dispatchButton(), Qt::LeftButton);
    QTRY_VERIFY(!noticeText(_desk->stack.get()).isEmpty());
    // One copy is kept and compared in both branches, so the checks do not depend on the notice
    // still being on screen when they run.
    const QString notice = noticeText(_desk->stack.get());
    if (toPartner) {
        const QList<ActiveOrder> mirror = _desk->services->sync()->remoteActiveOrders();
        QCOMPARE(mirror.size(), 1);
        // The whole order is compared with a fresh posture(), so a dispatch that switched random
        // draw on, or changed the tier or the tokens on the way, would be caught.
        QCOMPARE(mirror.first().order, posture().orders[1]);
        // An unset id becomes an empty string here and fails the comparison with a readable
        // message.
        QCOMPARE(mirror.first().assignedByPartnerId.value_or(QString()), QStringLiteral("sam"));
        // The send waits for the relay's answer and says what it was.
        QVERIFY2(notice == QStringLiteral("Dispatched \"Wall sit\" to Sam!") ||
                     notice == QStringLiteral("\"Wall sit\" was not delivered to Sam: the relay did not take it. "
                                              "Send it again from the directives in progress."),
                 qPrintable(notice));
    } else {
        const QList<ActiveOrder>& own = _desk->services->engine()->activeOrders();
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().order, posture().orders[1]);
        QCOMPARE(notice, QStringLiteral("Dispatched \"Wall sit\" to Myself (This Device)!"));
    }
}

// The two buttons lead to different kinds of screen: customizing opens a panel over the library
// with the form already filled in, editing pushes a page on the stack. The panel is waited out
// before the second click so that it no longer lies over the card.
void TestPackManager::customizeAndEditOpenTheirScreens() {
    PackCard* card = expanded(QStringLiteral("p1"));
    QTest::mouseClick(card->rows()[2]->customizeButton(), Qt::LeftButton);
    auto* dispatch = qobject_cast<OrderDispatchDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(dispatch);
    QCOMPARE(dispatch->currentTab(), 1);
    QCOMPARE(dispatch->findChild<QLineEdit*>(QStringLiteral("customTitle"))->text(), QStringLiteral("Plank"));
    dispatch->done();
    QTRY_VERIFY(!topPanel(_desk->stack.get()));

    QTest::mouseClick(card->actionButton(QStringLiteral("packEdit")), Qt::LeftButton);
    auto* studio = qobject_cast<PackStudioView*>(_desk->stack->topPage());
    QVERIFY(studio);
    QVERIFY(!studio->isNewPack());
    QCOMPARE(studio->header()->title(), QStringLiteral("Edit Pack"));
    QCOMPARE(studio->draft().title, QStringLiteral("Posture"));
    // The studio gives its orders separately from the draft. Both have to match the installed
    // pack, so opening it for editing changes nothing by itself.
    QCOMPARE(studio->orders(), posture().orders);
}

// Only the start of each flow is checked. Exporting shows its dialog, and sending stops at a
// notice because this desk has no contacts.
void TestPackManager::exportAndSendStartTheFileFlows() {
    PackCard* card = expanded(QStringLiteral("p1"));
    QTest::mouseClick(card->actionButton(QStringLiteral("packExport")), Qt::LeftButton);
    auto* exportDialog = qobject_cast<OverlayDialog*>(topPanel(_desk->stack.get()));
    QVERIFY(exportDialog);
    QCOMPARE(exportDialog->title(), QStringLiteral("Export \"Posture\""));
    exportDialog->done();
    QTRY_VERIFY(!topPanel(_desk->stack.get()));

    // Nobody to send to.
    QTest::mouseClick(card->actionButton(QStringLiteral("packSend")), Qt::LeftButton);
    QTRY_COMPARE(noticeText(_desk->stack.get()), QStringLiteral("No paired partners found to send pack."));
    QVERIFY(!topPanel(_desk->stack.get()));
}

void TestPackManager::engineChangesReuseTheCards() {
    PackCard* first = _view->card(QStringLiteral("p1"));
    PackCard* second = _view->card(QStringLiteral("p2"));
    // The id stays p1, and that is how updatePack() finds the pack to replace. Title, description,
    // switch and number of directives change together, so one refresh has to carry them all to the
    // existing card. The third pack is added before events run, which mixes a changed card with a
    // new one.
    OrderPack changed = posture();
    changed.title = QStringLiteral("Posture <b>II</b>");
    changed.description.clear();
    changed.isEnabled = true;
    changed.orders.removeLast();
    _desk->services->engine()->updatePack(changed);
    _desk->services->engine()->addPack(pack(QStringLiteral("p3"), QStringLiteral("Third"), {}));
    QApplication::processEvents();
    QCOMPARE(_view->card(QStringLiteral("p1")), first);
    QCOMPARE(_view->card(QStringLiteral("p2")), second);
    QCOMPARE(_view->cards().size(), 3);
    auto* title = first->findChild<QLabel*>(QStringLiteral("packCardTitle"));
    QCOMPARE(title->text(), QStringLiteral("Posture <b>II</b>"));
    // A label left to detect its format would take the tags for bold type and hide them. Plain
    // text shows them as the characters that were typed.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(first->subtitleText(), QStringLiteral("By Morgan • 2 Directives"));
    QVERIFY(!first->findChild<QLabel*>(QStringLiteral("packCardDescription"))->isVisible());
    QVERIFY(first->enabledSwitch()->isChecked());
    // The checked state changes at once but the knob slides there, so its position is waited for
    // and not compared straight away.
    QTRY_COMPARE(first->enabledSwitch()->knobPosition(), 1.0);
    // Opened afterwards, it shows the directives as they are now.
    expanded(QStringLiteral("p1"));
    QCOMPARE(first->rows().size(), 2);
}

void TestPackManager::aLongLibraryMakesItsCardsOverSeveralTurns() {
    OrderEngine* engine = _desk->services->engine();
    // Two full batches and three packs more, so one turn cannot be enough and the last one is not
    // full. With a batch of 10, for example, there would be 23 packs, made as 10, 10 and 3.
    const int total = 2 * PackManagerView::kCardsPerTurn + 3;
    // Counting starts at 3 because init() has added p1 and p2, which makes total both the number
    // of packs and the number in the last id.
    for (int i = 3; i <= total; ++i)
        engine->addPack(pack(QStringLiteral("p%1").arg(i), QStringLiteral("Pack %1").arg(i), {}));
    auto* fresh = new PackManagerView(_desk->services);
    _desk->stack->setRootPage(fresh);
    _view = fresh;
    // The first screen at once, the rest on later turns.
    QCOMPARE(fresh->cards().size(), PackManagerView::kCardsPerTurn);
    QVERIFY(!fresh->isComplete());
    // A change meanwhile lands on the cards there are and on those still to come.
    engine->deletePack(QStringLiteral("p2"));
    engine->togglePackEnabled(QStringLiteral("p%1").arg(total));
    QTRY_VERIFY(fresh->isComplete());
    const QList<OrderPack> packs = engine->packs();
    QCOMPARE(fresh->cards().size(), packs.size());
    // Walks both lists by index, so it checks order as well as content. Deleting p2 moves the
    // later packs one place forward while cards are still to be made, and a card skipped or made
    // twice because of that would show here.
    for (qsizetype i = 0; i < packs.size(); ++i) {
        QCOMPARE(fresh->cards()[i]->pack().id, packs[i].id);
        QCOMPARE(fresh->cards()[i]->enabledSwitch()->isChecked(), packs[i].isEnabled);
    }
    QVERIFY(!fresh->card(QStringLiteral("p2")));
    QVERIFY(fresh->card(QStringLiteral("p%1").arg(total))->enabledSwitch()->isChecked());
    // The order of the layout is the engine's.
    QApplication::processEvents();
    QVERIFY(fresh->cards()[0]->y() < fresh->cards()[1]->y());
    QVERIFY(fresh->cards()[1]->y() < fresh->cards().last()->y());
}

// A card of 1,000 directives opens with the rows of about one screen; the
// rest are made as the page scrolls down to them.
void TestPackManager::aThousandDirectivesAreMadeAsTheyComeIntoView() {
    QList<OrderItem> orders;
    for (int i = 0; i < 1000; ++i)
        orders.append(directive(QStringLiteral("d%1").arg(i), QStringLiteral("Task %1").arg(i)));
    _desk->services->engine()->addPack(pack(QStringLiteral("big"), QStringLiteral("Big"), orders));
    QApplication::processEvents();
    PackCard* card = expanded(QStringLiteral("big"));
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("packDirectivesCaption"))->text(),
             QStringLiteral("DIRECTIVES IN THIS PACK (1000)"));
    const qsizetype first = card->rows().size();
    // The range is wide because the number of rows depends on their height in the current style.
    // The lower bound says the visible part is filled, the upper one that the card did not make
    // all 1,000 at once.
    QVERIFY2(first >= 12 && first <= 60, qPrintable(QString::number(first)));
    auto* scroll = _view->findChild<QScrollArea*>(QStringLiteral("packsScroll"));
    QVERIFY(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // New rows lengthen the page, so the maximum is read again on each pass. The limit of 400
    // passes makes a card that stops growing fail at the comparison below and not hang. It is
    // enough if a pass adds about 2.5 rows on average, as 1,000 divided by 400.
    for (int turn = 0; turn < 400 && card->rows().size() < 1000; ++turn) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    QCOMPARE(card->rows().size(), qsizetype(1000));
    QCOMPARE(card->rows().last()->order().title, QStringLiteral("Task 999"));
    // Rows made so far follow an edit in place, and the new ones come in order.
    orders[999].title = QStringLiteral("Last one");
    _desk->services->engine()->updatePack(pack(QStringLiteral("big"), QStringLiteral("Big"), orders));
    QApplication::processEvents();
    QCOMPARE(card->rows().last()->order().title, QStringLiteral("Last one"));
}

// A file whose directives repeat an id, or have none, installs each with an id
// of its own: a switch or a dispatch acts on the directive it belongs to.
void TestPackManager::importedRepeatedIdsActOnTheirOwnDirective() {
    // Three cases in one file: the first holder of an id, a second directive with the same id, and
    // one with an empty id.
    OrderPack file = pack(QStringLiteral("dup"), QStringLiteral("Twins"),
                          {directive(QStringLiteral("same"), QStringLiteral("Alpha")),
                           directive(QStringLiteral("same"), QStringLiteral("Bravo")),
                           directive(QString(), QStringLiteral("Charlie"))});
    // The text goes in as if it had been read from a file, without the file dialog. The import
    // finishes on a later turn, so the installed pack is waited for.
    OrderPackFiles::processImportData(_view, _desk->services, PackFiles::plainText(file));
    QTRY_VERIFY(installed(_desk->services, QStringLiteral("dup")).has_value());
    const OrderPack stored = *installed(_desk->services, QStringLiteral("dup"));
    QCOMPARE(stored.orders.size(), 3);
    // The first holder keeps its id. The repeat and the empty one get new ids, which must also
    // differ from each other.
    QCOMPARE(stored.orders[0].id, QStringLiteral("same"));
    QVERIFY(!stored.orders[1].id.isEmpty() && stored.orders[1].id != QStringLiteral("same"));
    QVERIFY(!stored.orders[2].id.isEmpty() && stored.orders[2].id != stored.orders[1].id);
    QApplication::processEvents();

    PackCard* card = expanded(QStringLiteral("dup"));
    QCOMPARE(card->rows().size(), 3);
    QTest::mouseClick(card->rows()[1]->randomDrawSwitch(), Qt::LeftButton);
    // The second row is switched because it tells the cases apart: if both still had the same id,
    // a search by id would stop at Alpha and switch that one off.
    const OrderPack toggled = *installed(_desk->services, QStringLiteral("dup"));
    QVERIFY(toggled.orders[0].allowRandomDraw);
    QVERIFY(!toggled.orders[1].allowRandomDraw);
    QVERIFY(toggled.orders[2].allowRandomDraw);

    QTest::mouseClick(card->rows()[1]->dispatchButton(), Qt::LeftButton);
    const QList<ActiveOrder>& own = _desk->services->engine()->activeOrders();
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().order.title, QStringLiteral("Bravo"));
}

// The macro supplies main() with an application object that widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestPackManager)
#include "tst_pack_manager.moc"
