// The Director's reward-pack library and redemption approvals on real
// services, driven through their widgets: the counts and the pending badge,
// the enable switch, the confirmed delete, Grant and Decline with the refund,
// requests answered meanwhile, the history of ten and updates in place.

#include "reward_packs_test_support.h"
#include "support/checked_widgets.h"
#include "support/screen_fixture.h"
#include "views/director/rewards/decline_redemption_dialog.h"
#include "views/director/rewards/pending_redemption_card.h"
#include "views/director/rewards/recent_redemptions_model.h"
#include "views/director/rewards/redemptions_tab.h"
#include "views/director/rewards/reward_manager_view.h"
#include "views/director/rewards/reward_pack_card.h"
#include "views/director/rewards/reward_packs_tab.h"
#include "views/director/rewards/reward_studio_view.h"
#include "views/packs/pack_export_dialog.h"
#include "views/packs/pack_file_dialogs.h"
#include "views/shell/screen_factories.h"
#include "widgets/chip.h"
#include "widgets/count_badge.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_stack.h"
#include "widgets/switch.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTabBar>

using namespace rewardtest;

// Runs each test on a fresh set of services and one RewardManagerView, the root page of a
// PageStack. Tests act either on the widgets or directly on the engine, as another screen would,
// and then compare both sides. QTRY_ checks run the event loop and allow a change to arrive a
// little later; plain checks demand it at once.
class TestRewardManager : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around every test function and, for a test with a _data slot,
    // around every data row, so no row sees the packs or tokens left by another.
    void init();
    void cleanup();

    void factoryGivesTheManagerWithItsTwoTabs();
    void countsAndBadgeFollowTheEngineInPlace();
    void switchTurnsAPackOffForTheShop();
    void openedCardShowsTheRewards();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void grantKeepsTheBalance();
    void declineRefunds_data();
    void declineRefunds();
    void requestsAnsweredMeanwhileAreLeftAlone();
    void historyShowsTheTenNewestRequests();
    void createAndEditOpenTheStudio();
    void fileAndChatActionsStartFromTheLibrary();

private:
    QWidget* window() const { return _stack.get(); }
    RewardPackCard* card(const QString& packId) const { return _view->packs()->card(packId); }

    // Declared before the stack, so that the stack is destroyed first even without cleanup:
    // members go in reverse order, and the view uses the services the fixture started.
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    std::unique_ptr<PageStack> _stack;
    RewardManagerView* _view = nullptr;
};

// Leaves a known state: "p1" enabled with two rewards, "p2" switched off with one. The loop runs
// over a copy of the pack list, because deleting from the engine while walking its own list would
// pull the list from under the loop.
void TestRewardManager::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    // Only the test's own packs: the built-in ones would make every count a guess.
    for (const RewardPack& builtIn : QList<RewardPack>(_services->engine()->rewardPacks()))
        _services->engine()->deleteRewardPack(builtIn.id);
    _services->engine()->addRewardPack(
        pack(QStringLiteral("p1"), QStringLiteral("Rest Passes"),
             {reward(QStringLiteral("Nap"), 30), reward(QStringLiteral("Snack"), 10, false)}));
    _services->engine()->addRewardPack(
        pack(QStringLiteral("p2"), QStringLiteral("Evenings"), {reward(QStringLiteral("Movie"), 40)}, false));
    _stack = std::make_unique<PageStack>();
    _view = new RewardManagerView(_services);
    _stack->setRootPage(_view);
    ScreenFixture::showAt(_stack.get(), 800, 1400);
}

// The order matters: the widgets go while the services they were given still exist. The clipboard
// function a test may replace lives outside this object, so it is put back here as well.
void TestRewardManager::cleanup() {
    PackFileDialogs::restore();
    _stack.reset();
    _fixture.reset();
}

// The factory's result is held as a plain QWidget, so the cast proves which view it made. This
// second manager belongs to the unique_ptr and is gone before cleanup takes the services away.
void TestRewardManager::factoryGivesTheManagerWithItsTwoTabs() {
    std::unique_ptr<QWidget> made(ScreenFactories::rewardManager(_services));
    auto* view = qobject_cast<RewardManagerView*>(made.get());
    QVERIFY(view);
    QCOMPARE(view->findChild<QLabel*>("rewardManagerTitle")->text(), QStringLiteral("Reward Packs & Privileges"));
    QCOMPARE(view->tabBar()->count(), 2);
    QCOMPARE(view->tabBar()->tabText(0), QStringLiteral("REWARD PACKS"));
    QCOMPARE(view->tabBar()->tabText(1), QStringLiteral("REDEMPTIONS"));
}

// Watches the counts while the engine changes underneath: first no requests, then three, then a
// further pack. The card of "p1" is kept as a pointer and compared later, which fails if a refresh
// builds new cards instead of updating the old ones.
void TestRewardManager::countsAndBadgeFollowTheEngineInPlace() {
    auto* summary = _view->findChild<QLabel*>("rewardPacksSummary");
    // Disabled packs do not count: "p1" gives two rewards in one pack, while the one reward of
    // "p2" is left out.
    QCOMPARE(summary->text(), QStringLiteral("2 rewards active across 1 enabled pack"));
    QCOMPARE(_view->packs()->cards().size(), 2);
    QCOMPARE(_view->packs()->cards().first()->pack().id, QStringLiteral("p1"));

    // No request: no badge, the empty line, the empty history.
    _view->selectTab(RewardManagerView::redemptionsTab);
    QVERIFY(!_view->pendingBadge()->isVisible());
    QVERIFY(_view->findChild<QLabel*>("pendingEmpty")->isVisible());
    QCOMPARE(_view->findChild<QLabel*>("pendingEmpty")->text(),
             QStringLiteral("No pending redemption requests from your submissive."));
    QVERIFY(_view->findChild<QLabel*>("historyEmpty")->isVisible());

    RewardPackCard* first = card(QStringLiteral("p1"));
    _services->engine()->adjustTokens(500, QStringLiteral("test"));
    // Each request waits for approval, since reward() asks for it by default. An instant one would
    // be claimed at once and not raise the badge.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!redeem(_services, reward(QStringLiteral("Ask %1").arg(i), 5)).isEmpty());
    QVERIFY(_view->pendingBadge()->isVisible());
    QCOMPARE(_view->pendingBadge()->text(), QStringLiteral("3"));
    QCOMPARE(_view->findChild<QLabel*>("pendingHeader")->text(), QStringLiteral("PENDING APPROVALS (3)"));
    QVERIFY(!_view->findChild<QLabel*>("pendingEmpty")->isVisible());
    QCOMPARE(_view->redemptions()->cards().size(), 3);
    // Newest first: of "Ask 0" to "Ask 2" the last one made leads the list.
    QCOMPARE(_view->redemptions()->cards().first()->redemption().reward.title, QStringLiteral("Ask 2"));
    // The announcements kept the pack cards.
    QCOMPARE(card(QStringLiteral("p1")), first);

    // A new pack gets a card at the end, the others stay.
    _services->engine()->addRewardPack(
        pack(QStringLiteral("p3"), QStringLiteral("More"), {reward(QStringLiteral("X"), 1)}));
    QCOMPARE(_view->packs()->cards().size(), 3);
    QCOMPARE(_view->packs()->cards().first(), first);
    // Two rewards of "p1" and one of "p3" make 3; "p2" is still off, so 2 packs count.
    QCOMPARE(summary->text(), QStringLiteral("3 rewards active across 2 enabled packs"));
}

// The shop offers only rewards of enabled packs. With "p1" switched off and "p2" off from the
// start, rewards() is empty; switching "p2" on then brings "Movie" alone.
void TestRewardManager::switchTurnsAPackOffForTheShop() {
    RewardPackCard* rest = card(QStringLiteral("p1"));
    Switch* toggle = rest->enabledSwitch();
    QVERIFY(toggle->isChecked());
    click(rest, "rewardPackSwitch");
    QVERIFY(!installed(_services, QStringLiteral("p1"))->isEnabled);
    QVERIFY(_services->engine()->rewards().isEmpty());
    QCOMPARE(card(QStringLiteral("p1")), rest);
    QVERIFY(!toggle->isChecked());
    QVERIFY(!rest->findChild<QLabel*>("rewardPackTitle")->isEnabled());
    QCOMPARE(_view->findChild<QLabel*>("rewardPacksSummary")->text(),
             QStringLiteral("0 rewards active across 0 enabled packs"));

    click(card(QStringLiteral("p2")), "rewardPackSwitch");
    QVERIFY(installed(_services, QStringLiteral("p2"))->isEnabled);
    QCOMPARE(_services->engine()->rewards().size(), 1);
    QCOMPARE(_services->engine()->rewards().first().title, QStringLiteral("Movie"));
}

void TestRewardManager::openedCardShowsTheRewards() {
    RewardPackCard* rest = card(QStringLiteral("p1"));
    QCOMPARE(rest->findChild<QLabel*>("rewardPackSummary")->text(), QStringLiteral("2 rewards • By Mira"));
    QVERIFY(!rest->findChild<QWidget*>("rewardPackDetails")->isVisible());
    // The title is a label, which click() does not find, so the pending layout is processed here
    // before the click.
    QApplication::processEvents();
    CLICK(rest, "rewardPackTitle");
    QVERIFY(rest->isExpanded());
    QVERIFY(rest->findChild<QWidget*>("rewardPackDetails")->isVisible());
    QCOMPARE(rest->findChild<QLabel*>("rewardPackDescription")->text(), QStringLiteral("About Rest Passes"));
    const QList<QWidget*> rows = rest->findChildren<QWidget*>("rewardPackItem");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0)->findChild<Chip*>("rewardPackItemCost")->text(), QStringLiteral("30T"));
    QCOMPARE(rows.at(0)->findChild<QLabel*>("rewardPackItemDetail")->text(), QStringLiteral("Break • Needs Approval"));
    QCOMPARE(rows.at(1)->findChild<QLabel*>("rewardPackItemDetail")->text(), QStringLiteral("Break • Instant"));
    QCOMPARE(rest->findChild<QAbstractButton*>("rewardPackDelete")->toolTip(), QStringLiteral("Delete Pack"));

    // An edit elsewhere refills the opened card; it stays open.
    RewardPack edited = *installed(_services, QStringLiteral("p1"));
    // Drops "Snack" from the copy; the pack keeps its id, so the update reaches the card already
    // open.
    edited.rewards.removeLast();
    edited.description.clear();
    _services->engine()->updateRewardPack(edited);
    QCOMPARE(card(QStringLiteral("p1")), rest);
    QVERIFY(rest->isExpanded());
    // Polled, because findChildren still counts a removed row until it has been deleted or given
    // another parent.
    QTRY_COMPARE(rest->findChildren<QWidget*>("rewardPackItem").size(), 1);
    QVERIFY(!rest->findChild<QLabel*>("rewardPackDescription")->isVisible());
}

// The empty answer stands for closing the question without either button; it must count as a no.
void TestRewardManager::deleteAsksFirst_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("delete") << "rewardDeleteConfirm" << true;
    QTest::newRow("cancel") << "rewardDeleteCancel" << false;
    QTest::newRow("outside") << QString() << false;
}

// The pack has to stay until the question is answered, and a redemption made from it beforehand
// has to survive the deletion.
void TestRewardManager::deleteAsksFirst() {
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    _services->engine()->adjustTokens(100, QStringLiteral("test"));
    const QString requestId = redeem(_services, installed(_services, QStringLiteral("p1"))->rewards.first());
    RewardPackCard* rest = card(QStringLiteral("p1"));
    // click() refuses a hidden button, so the card is opened first.
    rest->setExpanded(true);
    click(rest, "rewardPackDelete");
    auto* question = qobject_cast<OverlayDialog*>(topPanel(window()));
    QVERIFY(question);
    QCOMPARE(question->title(), QStringLiteral("Delete \"Rest Passes\"?"));
    QCOMPARE(question->text(), QStringLiteral("This will permanently delete this reward pack."));
    QVERIFY(installed(_services, QStringLiteral("p1")));
    if (answer.isEmpty())
        question->attemptClose();
    else
        click(question, answer.toLatin1().constData());
    QTRY_VERIFY(!topPanel(window()));
    QCOMPARE(!installed(_services, QStringLiteral("p1")), deleted);
    QTRY_COMPARE(_view->packs()->cards().size(), deleted ? 1 : 2);
    // A redemption keeps its own copy of the reward either way.
    QCOMPARE(redemption(_services, requestId)->reward.title, QStringLiteral("Nap"));
}

// The cost is taken when the request is made: 50 tokens at the start less 30 leave 20. Granting
// therefore takes nothing more, and the balance is still 20 afterwards.
void TestRewardManager::grantKeepsTheBalance() {
    const QString id = redeem(_services, reward(QStringLiteral("Late Night"), 30), QStringLiteral("please"));
    QCOMPARE(_services->engine()->stats().tokens, 20);
    _view->selectTab(RewardManagerView::redemptionsTab);
    PendingRedemptionCard* request = _view->redemptions()->card(id);
    QVERIFY(request);
    QCOMPARE(request->findChild<QLabel*>("pendingNote")->text(), QStringLiteral("Note: \"please\""));
    QCOMPARE(request->findChild<Chip*>("pendingCost")->text(), QStringLiteral("30 Tokens"));
    QCOMPARE(request->findChild<QLabel*>("pendingRequested")->text(), QStringLiteral("Requested Dec 15, 10:00 AM"));

    // Five minutes pass between request and answer, so the history line can show which time it
    // uses: the answer's 10:05, not the request's 10:00.
    _fixture->clock.advanceSeconds(300);
    click(request, "pendingGrant");
    const ActiveRedemption granted = *redemption(_services, id);
    QCOMPARE(granted.status, RedemptionStatus::approved);
    QCOMPARE(granted.resolvedAt, std::optional<QDateTime>(_fixture->clock.now()));
    QCOMPARE(_services->engine()->stats().tokens, 20);
    QCOMPARE(noticeText(window()), QStringLiteral("Granted \"Late Night\"!"));
    // `request` must not be used from here on: its card goes away while this check runs the event
    // loop.
    QTRY_COMPARE(_view->redemptions()->cards().size(), 0);
    QVERIFY(!_view->pendingBadge()->isVisible());
    QCOMPARE(_view->redemptions()->historyModel()->rowCount(), 1);
    QCOMPARE(_view->redemptions()->historyModel()->index(0).data(RecentRedemptionsModel::statusLineRole).toString(),
             QStringLiteral("Granted • Dec 15, 10:05 AM"));
    QCOMPARE(_view->redemptions()->historyModel()->index(0).data(RecentRedemptionsModel::costRole).toString(),
             QStringLiteral("30 Tok"));
}

// Leading and trailing blanks are cut from the typed reason, and a reason that is empty after that
// becomes the standard text.
void TestRewardManager::declineRefunds_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("given") << "  Schedule conflict  "
                           << "Schedule conflict";
    QTest::newRow("blank") << "   "
                           << "Declined by Director";
}

// Declining gives back the whole cost: 50 less 45 leaves 5, and 5 plus 45 is 50 again. The refund
// is also a token history entry of its own, found first because the newest entry leads.
void TestRewardManager::declineRefunds() {
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    const QString id = redeem(_services, reward(QStringLiteral("Day Off"), 45));
    QCOMPARE(_services->engine()->stats().tokens, 5);
    _view->selectTab(RewardManagerView::redemptionsTab);
    click(_view->redemptions()->card(id), "pendingDecline");
    auto* dialog = qobject_cast<DeclineRedemptionDialog*>(topPanel(window()));
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Decline \"Day Off\"?"));
    QCOMPARE(dialog->text(), QStringLiteral("The 45 tokens will be fully refunded to the submissive."));
    QCOMPARE(dialog->reasonField()->placeholderText(), QStringLiteral("e.g. Schedule conflict, try again tomorrow..."));
    QTest::keyClicks(dialog->reasonField(), typed);
    click(dialog, "declineConfirm");
    QTRY_VERIFY(!topPanel(window()));

    const ActiveRedemption declined = *redemption(_services, id);
    QCOMPARE(declined.status, RedemptionStatus::rejected);
    QCOMPARE(declined.directorNote, std::optional<QString>(reason));
    QCOMPARE(_services->engine()->stats().tokens, 50);
    QCOMPARE(_services->engine()->stats().history.first().reason, QStringLiteral("Refund for declined: Day Off"));
    QCOMPARE(noticeText(window()), QStringLiteral("Redemption request declined and tokens refunded."));
    QCOMPARE(_view->redemptions()->historyModel()->index(0).data(RecentRedemptionsModel::statusLineRole).toString(),
             QStringLiteral("Declined • Dec 15, 10:00 AM"));
}

// A request can be answered elsewhere while its card or dialog is still open. Both answers must
// look at the status again when they are carried out, or the same request could be granted and
// refunded too.
void TestRewardManager::requestsAnsweredMeanwhileAreLeftAlone() {
    const QString id = redeem(_services, reward(QStringLiteral("Game Time"), 20));
    QCOMPARE(_services->engine()->stats().tokens, 30);
    _view->selectTab(RewardManagerView::redemptionsTab);
    click(_view->redemptions()->card(id), "pendingDecline");
    auto* dialog = qobject_cast<DeclineRedemptionDialog*>(topPanel(window()));
    QVERIFY(dialog);

    // Granted elsewhere while the dialog was open: the decline refunds nothing.
    _services->engine()->approveRedemption(id);
    // Had the decline gone through, its refund would lift the 30 tokens to 50.
    click(dialog, "declineConfirm");
    QTRY_VERIFY(!topPanel(window()));
    QCOMPARE(redemption(_services, id)->status, RedemptionStatus::approved);
    QCOMPARE(_services->engine()->stats().tokens, 30);
    QCOMPARE(noticeText(window()), DeclineRedemptionDialog::kAlreadyAnswered);

    // Declined already: a late Grant or a second decline changes nothing.
    const QString other = redeem(_services, reward(QStringLiteral("Music"), 10));
    _services->engine()->rejectRedemption(other, QStringLiteral("no"));
    // Taken after the first refund: 30 less 10 for "Music" plus the 10 returned is 30. The size of
    // the token history is kept too, so an entry that changes no balance would also show.
    const qint64 tokens = _services->engine()->stats().tokens;
    const qsizetype history = _services->engine()->stats().history.size();
    // Called directly, because an answered request has no card left to click.
    _view->redemptions()->grant(other);
    QCOMPARE(redemption(_services, other)->status, RedemptionStatus::rejected);
    QCOMPARE(noticeText(window()), DeclineRedemptionDialog::kAlreadyAnswered);
    QVERIFY(!_view->redemptions()->showDeclineDialog(other));
    QCOMPARE(_services->engine()->stats().tokens, tokens);
    QCOMPARE(_services->engine()->stats().history.size(), history);
}

// The history goes by when a request was made, not by when it was answered. "R0" to "R11" are
// requested from 10:00 to 10:11 and "Instant" at 10:12; the approvals then run backwards, from
// "R11" at 10:13 to "R0" at 10:24. Sorted by answer, "R0" would lead; sorted by request, "Instant"
// does, followed by "R11" down to "R3".
void TestRewardManager::historyShowsTheTenNewestRequests() {
    _services->engine()->adjustTokens(1000, QStringLiteral("test"));
    QStringList ids;  // oldest request first
    for (int i = 0; i < 12; ++i) {
        ids.append(redeem(_services, reward(QStringLiteral("R%1").arg(i), 1)));
        _fixture->clock.advanceSeconds(60);
    }
    const QString claimed = redeem(_services, reward(QStringLiteral("Instant"), 1, false));
    // The two oldest requests are answered last; they still fall out of the ten.
    for (int i = 11; i >= 0; --i) {
        _fixture->clock.advanceSeconds(60);
        _services->engine()->approveRedemption(ids.at(i));
    }
    _view->selectTab(RewardManagerView::redemptionsTab);
    RecentRedemptionsModel* model = _view->redemptions()->historyModel();
    QCOMPARE(model->rowCount(), 10);
    QCOMPARE(model->index(0).data(RecentRedemptionsModel::idRole).toString(), claimed);
    QCOMPARE(model->index(0).data(RecentRedemptionsModel::statusLineRole).toString(),
             QStringLiteral("Claimed • Dec 15, 10:12 AM"));
    // Row 1 is "R11" and row 9 is "R3"; "R2", "R1" and "R0" no longer fit.
    for (int row = 1; row < 10; ++row)
        QCOMPARE(model->index(row).data(Qt::DisplayRole).toString(), QStringLiteral("R%1").arg(12 - row));
    QListView* list = _view->redemptions()->historyView();
    QVERIFY(list->isVisible());
    QVERIFY(!_view->findChild<QLabel*>("historyEmpty")->isVisible());
    // The page scrolls, not the list: all ten rows fit in it.
    QCOMPARE(list->height(), 10 * list->sizeHintForRow(0));
}

void TestRewardManager::createAndEditOpenTheStudio() {
    click(_view, "rewardCreatePack");
    auto* studio = qobject_cast<RewardStudioView*>(_stack->topPage());
    QVERIFY(studio);
    QCOMPARE(studio->pageTitle(), QStringLiteral("Create Custom Reward Pack"));
    QVERIFY(_stack->back());
    QTRY_COMPARE(_stack->depth(), 1);

    RewardPackCard* rest = card(QStringLiteral("p1"));
    rest->setExpanded(true);
    click(rest, "rewardPackEdit");
    studio = qobject_cast<RewardStudioView*>(_stack->topPage());
    QVERIFY(studio);
    QCOMPARE(studio->pageTitle(), QStringLiteral("Edit Reward Pack"));
    QCOMPARE(studio->rewards(), installed(_services, QStringLiteral("p1"))->rewards);
}

void TestRewardManager::fileAndChatActionsStartFromTheLibrary() {
    // Replaces the clipboard read for this test, so the import does not depend on the real
    // clipboard. The blanks around the JSON check that pasted text with them is still accepted.
    PackFileDialogs::current().clipboardText = [] {
        return QStringLiteral(
            R"(  {"id":"p9","title":"Pasted","rewards":[{"id":"r9","title":"Quiet Hour","cost":5}]}  )");
    };
    click(_view, "rewardImport");
    OverlayPanel* sheet = topPanel(window());
    QVERIFY(sheet);
    click(sheet, "rewardImportFromClipboard");
    // The import may finish after the click returns, so the pack, its card and the notice are each
    // waited for.
    QTRY_VERIFY(installed(_services, QStringLiteral("p9")));
    QTRY_VERIFY(card(QStringLiteral("p9")));
    QCOMPARE(_view->packs()->cards().last()->pack().title, QStringLiteral("Pasted"));
    QTRY_VERIFY(noticeText(window()).startsWith(QStringLiteral("Imported")));

    RewardPackCard* rest = card(QStringLiteral("p1"));
    rest->setExpanded(true);
    click(rest, "rewardPackExport");
    QVERIFY(qobject_cast<PackExportDialog*>(topPanel(window())));
    // The button shows the arrow its dialog shows.
    QCOMPARE(rest->findChild<QAbstractButton*>(QStringLiteral("rewardPackExport"))->icon().name(),
             qobject_cast<PackExportDialog*>(topPanel(window()))->titleIconName());
    // The export dialog has to be gone first, or the check after the next click would find it and
    // not prove that sending opened none.
    topPanel(window())->done();
    QTRY_VERIFY(!topPanel(window()));

    // No contact to send to: a notice, no dialog.
    click(rest, "rewardPackSend");
    QVERIFY(!topPanel(window()));
    QVERIFY(noticeText(window()).startsWith(QStringLiteral("No paired partners found")));
}

// The test class is declared in a .cpp file, so the code moc makes for its Q_OBJECT has to be
// included below.
QTEST_MAIN(TestRewardManager)
#include "tst_reward_manager.moc"
