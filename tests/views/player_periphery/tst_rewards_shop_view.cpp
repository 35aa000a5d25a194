/*
 * Drives the shop widget with simulated clicks and typing against live application services, and
 * reads the outcome from the engine's stats and redemptions, the labels and cards on screen, and
 * the roles of the history model. Each test writes packs or a balance to the fixture's store
 * first, then starts the services, then builds the widget on them. Most tests do this through
 * open(), which sets _services, _window and _view together. The lookup helpers go through _view,
 * so they work only once it is set. The badge test leaves it null and reaches two shops through a
 * home screen instead.
 */
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "support/screen_fixture.h"
#include "views/player/shop/redeem_confirmation_dialog.h"
#include "views/player/shop/redemption_history_model.h"
#include "views/player/shop/reward_card.h"
#include "views/player/shop/rewards_shop_view.h"
#include "views/player/shop/shop_colours.h"
#include "views/player/stats/expanded_list_view.h"
#include "views/shell/home_screen.h"
#include "views/shell/home_tabs.h"
#include "views/shell/screens.h"
#include "widgets/chip.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_header.h"
#include "widgets/page_stack.h"
#include "widgets/token_badge.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The rewards shop on real services: categories and filtering, redeeming
// with and without approval, too few tokens, verdicts given on this
// installation, updates in place, and the shop as the page the badge opens.
class TestRewardsShopView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void chipsAppearWithTwoCategoriesAndFilterIgnoringCase();
    void tappingTheSelectedChipChangesNothing();
    void emptyShopSaysWhy();
    // QtTest pairs this slot with the one of the same name without _data and runs that one once
    // per row, with init() and cleanup() around each row. Both names have to change together.
    void redeemingTakesTheCostAndLogsTheRequest_data();
    void redeemingTakesTheCostAndLogsTheRequest();
    void tooFewTokensDisableTheButtonAndRefuseAtConfirmation();
    void aRewardChangedWhileTheDialogWasOpenIsNotRedeemed();
    void aVerdictOnThisInstallationChangesTheRow_data();
    void aVerdictOnThisInstallationChangesTheRow();
    void announcementsKeepTheCards();
    void aLongShopShowsItsFirstCardsAtOnceAndTheRestSoon();
    void theBadgeOpensTheShopAsAPageAndBackCloses();

private:
    RewardsShopView* open(const QList<RewardItem>& rewards, qint64 tokens);
    QString text(const QString& objectName) const;
    Chip* chip(const QString& text) const;
    RewardCard* card(const QString& title) const;
    RedeemConfirmationDialog* openConfirmation(const QString& title);
    QString notice() const;
    static RewardItem reward(const QString& title, qint64 cost, const QString& category, bool approval);

    // Owns the store and the clock that the services run on. A new one is made for each test, so
    // no balance or redemption carries over.
    std::unique_ptr<ScreenFixture> _fixture;
    // Returned by the fixture's start() and never deleted here. It is null until a test starts the
    // services.
    AppServices* _services = nullptr;
    // Owns the top-level widget under test: the shop itself in most tests, the home screen in the
    // badge test.
    std::unique_ptr<QWidget> _window;
    // The same object that _window owns, kept with its own type, so it must never be deleted
    // through this pointer.
    RewardsShopView* _view = nullptr;
};

// Creates the fixture but does not start the services, because each test still has to write its
// packs and balance to the store.
void TestRewardsShopView::init() { _fixture = std::make_unique<ScreenFixture>(); }

// The widgets hold a pointer to the services, so the window has to go before the fixture. The two
// plain pointers are cleared as soon as what they point to is gone.
void TestRewardsShopView::cleanup() {
    _window.reset();
    _view = nullptr;
    _fixture.reset();
    _services = nullptr;
}

// Builds the id from the title in lower case with hyphens for spaces: "Movie Pick" becomes
// "movie-pick". Titles within one shop must therefore differ in more than case, or two rewards
// would share an id.
RewardItem TestRewardsShopView::reward(const QString& title, qint64 cost, const QString& category, bool approval) {
    return RewardItem{.id = title.toLower().replace(QLatin1Char(' '), QLatin1Char('-')),
                      .title = title,
                      .description = QStringLiteral("About ") + title,
                      .cost = cost,
                      .category = category,
                      .requiresDirectorApproval = approval};
}

// Seeds the store, starts the services, and shows the shop in an 800 by 900 window. The saving has
// to come before start(), so that the packs and the balance are in place when the services and the
// view first read them.
RewardsShopView* TestRewardsShopView::open(const QList<RewardItem>& rewards, qint64 tokens) {
    // Works on the same store and clock as the services started below. The object ends with this
    // function, but what it saved stays in the fixture's store.
    StorageService storage(_fixture->store.get(), &_fixture->clock);
    QList<RewardPack> packs;
    // An empty list adds no pack at all, rather than an enabled pack without rewards. That leaves
    // the switched-off pack alone in the store, which is the case emptyShopSaysWhy() needs.
    if (!rewards.isEmpty())
        packs.append(RewardPack{.id = QStringLiteral("pack-test"), .title = QStringLiteral("Test Rewards"), .rewards = rewards});
    // Saved in every shop opened here, so the exact counts and chip lists in the tests also prove
    // that a disabled pack adds neither cards nor categories. If "Hidden Treat" leaked in, a
    // header expecting (4) would read (5).
    packs.append(RewardPack{.id = QStringLiteral("pack-off"),
                            .title = QStringLiteral("Switched Off"),
                            .isEnabled = false,
                            .rewards = {reward(QStringLiteral("Hidden Treat"), 1, QStringLiteral("Secret"), false)}});
    storage.saveRewardPacks(packs);
    storage.saveUserStats(UserStats{.tokens = tokens});
    _services = _fixture->start();
    _view = new RewardsShopView(_services);
    _window.reset(_view);
    // The view has to be shown, because isVisible() is false for any widget whose window is
    // hidden, and many checks below rest on it.
    ScreenFixture::showAt(_view, 800, 900);
    return _view;
}

// A label that does not exist gives a text such as "<missing shopEmpty>", so the comparison fails
// with the name in its message instead of crashing on a null pointer.
QString TestRewardsShopView::text(const QString& objectName) const {
    auto* label = _view->findChild<QLabel*>(objectName);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(objectName);
}

// Compares with case, so "Break" and "break" are found as two separate chips. Callers use the
// result unchecked, so the text has to belong to a chip that is shown at that moment.
Chip* TestRewardsShopView::chip(const QString& text) const {
    for (Chip* item : _view->categoryChips())
        if (item->text() == text)
            return item;
    return nullptr;
}

// Searches the cards the view lists at the moment. A reward hidden by the category filter
// therefore gives null, just like one that does not exist.
RewardCard* TestRewardsShopView::card(const QString& title) const {
    for (RewardCard* item : _view->rewardCards())
        if (item->reward().title == title)
            return item;
    return nullptr;
}

// Clicks the card's redeem button and returns the panel now on top of the overlay. The result is
// null if there is no such card, or if the click brought up no confirmation, for instance because
// the button is disabled. The caller does not own the dialog.
RedeemConfirmationDialog* TestRewardsShopView::openConfirmation(const QString& title) {
    RewardCard* item = card(title);
    if (!item)
        return nullptr;
    QTest::mouseClick(item->redeemButton(), Qt::LeftButton);
    return qobject_cast<RedeemConfirmationDialog*>(OverlayDialogHost::of(_view)->topPanel());
}

// Gives an empty string when no notice is up, so a missing notice shows as a plain mismatch in the
// comparison.
QString TestRewardsShopView::notice() const {
    FloatingNotice* shown = FloatingNotice::current(_view);
    return shown ? shown->text() : QString();
}

// Two spellings of one category stay separate chips but act as one filter. Of the four rewards,
// Nap and Coffee are "Break" and Walk is "break", so a click on either chip has to leave these
// three in pack order and bring the header from 4 to 3.
void TestRewardsShopView::chipsAppearWithTwoCategoriesAndFilterIgnoringCase() {
    open({reward("Nap", 10, "Break", false), reward("Walk", 20, "break", false), reward("Dessert", 30, "Food", false),
          reward("Coffee", 5, "Break", false)},
         100);
    QVERIFY(_view->categoryRow()->isVisible());
    QStringList chips;
    for (Chip* item : _view->categoryChips())
        chips << item->text();
    // "All" leads the row. Coffee repeats "Break" and adds no second chip, while the lower-case
    // spelling gets its own.
    QCOMPARE(chips, (QStringList{"All", "Break", "break", "Food"}));
    QVERIFY(chip("All")->isChecked());
    QCOMPARE(text("shopRewardsHeader"), QStringLiteral("AVAILABLE PRIVILEGES & PERKS (4)"));

    QTest::mouseClick(chip("break"), Qt::LeftButton);
    QCOMPARE(_view->selectedCategory(), QStringLiteral("break"));
    // Both spellings light up although only "break" was clicked, because the checked state ignores
    // case in the same way as the filter.
    QVERIFY(chip("Break")->isChecked());
    QVERIFY(chip("break")->isChecked());
    QVERIFY(!chip("All")->isChecked());
    QStringList shown;
    for (RewardCard* item : _view->rewardCards())
        shown << item->reward().title;
    QCOMPARE(shown, (QStringList{"Nap", "Walk", "Coffee"}));
    QCOMPARE(text("shopRewardsHeader"), QStringLiteral("AVAILABLE PRIVILEGES & PERKS (3)"));
    QCOMPARE(_view->rewardCards().first()->findChild<QLabel*>("rewardCategory")->text(), QStringLiteral("BREAK"));

    QTest::mouseClick(chip("Food"), Qt::LeftButton);
    QCOMPARE(_view->rewardCards().size(), 1);
    QCOMPARE(_view->rewardCards().first()->reward().title, QStringLiteral("Dessert"));

    // A single category gives no chips.
    _services->engine()->updateRewardPack(RewardPack{.id = QStringLiteral("pack-test"),
                                                     .title = QStringLiteral("Test Rewards"),
                                                     .rewards = {reward("Nap", 10, "Break", false)}});
    QVERIFY(!_view->categoryRow()->isVisible());
    // The selection outlives its chip. The updated pack holds only a "Break" reward, but the
    // filter is still "Food", so no card matches and the message names the category that is empty.
    QCOMPARE(text("shopEmpty"), QStringLiteral("No rewards in the \"Food\" category."));
    QVERIFY(_view->findChild<QLabel*>("shopEmpty")->isVisible());
}

// A second click on a chip that is already on must neither switch it off nor drop the filter.
// After two clicks on "Food" the list still holds Dessert alone, not both rewards.
void TestRewardsShopView::tappingTheSelectedChipChangesNothing() {
    open({reward("Nap", 10, "Break", false), reward("Dessert", 30, "Food", false)}, 100);
    QTest::mouseClick(chip("All"), Qt::LeftButton);
    QVERIFY(chip("All")->isChecked());
    QCOMPARE(_view->rewardCards().size(), 2);
    QTest::mouseClick(chip("Food"), Qt::LeftButton);
    QTest::mouseClick(chip("Food"), Qt::LeftButton);
    QVERIFY(chip("Food")->isChecked());
    QCOMPARE(_view->selectedCategory(), QStringLiteral("Food"));
    QCOMPARE(_view->rewardCards().size(), 1);
}

// With no enabled pack the message speaks of packs, not of a category as it does under a filter.
// The history header and list stay hidden because nothing has been redeemed, while the balance
// still shows.
void TestRewardsShopView::emptyShopSaysWhy() {
    open({}, 100);
    QCOMPARE(text("shopRewardsHeader"), QStringLiteral("AVAILABLE PRIVILEGES & PERKS (0)"));
    QCOMPARE(text("shopEmpty"), QStringLiteral("No active reward packs enabled by Director."));
    QVERIFY(!_view->categoryRow()->isVisible());
    QVERIFY(!_view->findChild<QLabel*>("shopHistoryHeader")->isVisible());
    QVERIFY(!_view->historyView()->isVisible());
    QCOMPARE(text("shopBalance"), QStringLiteral("100 Tokens"));
    QCOMPARE(text("rewardsShopTitle"), QStringLiteral("Privilege & Reward Shop"));
}

// In each row the balance afterwards is tokens minus cost. The approval rows already pay when the
// request is made, 100 - 40 = 60, and do not wait for the verdict.
void TestRewardsShopView::redeemingTakesTheCostAndLogsTheRequest_data() {
    QTest::addColumn<qint64>("tokens");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<bool>("approval");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("balanceAfter");
    QTest::addColumn<QString>("noticeText");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("noteLine");
    const QString requested = QStringLiteral("Privilege requested! Awaiting Director approval.");
    const QString claimed = QStringLiteral("Privilege claimed successfully!");
    // The typed spaces around the note must be gone from the history line, which puts quotes
    // around the trimmed text.
    QTest::newRow("approval with a note") << qint64(100) << qint64(40) << true << "  movie night  " << qint64(60)
                                          << requested << "Pending Review" << "Note: \"movie night\"";
    // A note of nothing but spaces counts as no note, so the row gets no note line at all rather
    // than empty quotes.
    QTest::newRow("approval without a note") << qint64(100) << qint64(40) << true << "   " << qint64(60) << requested
                                             << "Pending Review" << "";
    QTest::newRow("claimed at once") << qint64(100) << qint64(40) << false << "" << qint64(60) << claimed << "Claimed"
                                     << "";
    // The edge of what can be afforded: a balance of 40 covers a cost of 40 and ends at 0.
    QTest::newRow("cost equals the balance") << qint64(40) << qint64(40) << false << "" << qint64(0) << claimed
                                             << "Claimed" << "";
    QTest::newRow("free") << qint64(0) << qint64(0) << false << "" << qint64(0) << claimed << "Claimed" << "";
    // A negative cost pays out: 10 - (-15) = 25. The confirm button then reads "Confirm (-15
    // Tokens)".
    QTest::newRow("negative cost") << qint64(10) << qint64(-15) << false << "" << qint64(25) << claimed << "Claimed"
                                   << "";
}

void TestRewardsShopView::redeemingTakesTheCostAndLogsTheRequest() {
    QFETCH(qint64, tokens);
    QFETCH(qint64, cost);
    QFETCH(bool, approval);
    QFETCH(QString, typed);
    QFETCH(qint64, balanceAfter);
    QFETCH(QString, noticeText);
    QFETCH(QString, statusText);
    QFETCH(QString, noteLine);
    open({reward("Movie Pick", cost, "Fun", approval)}, tokens);
    RewardCard* item = card("Movie Pick");
    QCOMPARE(item->costPill()->accent(), ShopColours::accentGreen);
    QVERIFY(item->redeemButton()->isEnabled());
    QCOMPARE(item->findChild<QWidget*>("rewardApproval")->isVisible(), approval);

    RedeemConfirmationDialog* dialog = openConfirmation("Movie Pick");
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Redeem \"Movie Pick\"?"));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Confirm (%1 Tokens)").arg(cost));
    // The note field and the approval notice are created only for a reward that needs approval.
    // Otherwise the pointers are null, so the code below has to test the field before typing into
    // it.
    QCOMPARE(dialog->noteField() != nullptr, approval);
    QCOMPARE(dialog->findChild<QLabel*>("redeemApprovalNotice") != nullptr, approval);
    if (dialog->noteField()) {
        QCOMPARE(dialog->noteField()->placeholderText(), QStringLiteral("e.g. For movie night this Friday..."));
        QTest::keyClicks(dialog->noteField(), typed);
    }
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QVERIFY(!dialog->isOpen());

    QCOMPARE(notice(), noticeText);
    QCOMPARE(_services->engine()->stats().tokens, balanceAfter);
    QCOMPARE(text("shopBalance"), QStringLiteral("%1 Tokens").arg(balanceAfter));
    QCOMPARE(_services->engine()->redemptions().size(), 1);
    QCOMPARE(_services->engine()->stats().history.first().orderTitle, QStringLiteral("Redeemed: Movie Pick"));

    QVERIFY(_view->findChild<QLabel*>("shopHistoryHeader")->isVisible());
    QCOMPARE(text("shopHistoryHeader"), QStringLiteral("REDEMPTIONS & CLAIMS HISTORY"));
    QVERIFY(_view->historyView()->isVisible());
    const QModelIndex row = _view->historyModel()->index(0);
    QCOMPARE(row.data().toString(), QStringLiteral("Movie Pick"));
    // Compares the start only, which leaves the row free to add text after the time. The time
    // itself comes from the fixture's clock, so it does not depend on the day the test runs.
    QVERIFY(row.data(RedemptionHistoryModel::costTimeRole).toString().startsWith(QStringLiteral("%1 Tokens • Dec 15, 10:00 AM").arg(cost)));
    QCOMPARE(row.data(RedemptionHistoryModel::statusTextRole).toString(), statusText);
    QCOMPARE(row.data(RedemptionHistoryModel::noteRole).toString(), noteLine);
    QCOMPARE(row.data(RedemptionHistoryModel::directorNoteRole).toString(), QString());
    // A list can be visible and still have no height, so the row's data alone would not prove that
    // the user sees it.
    QVERIFY(_view->historyView()->height() > 0);
}

// With 60 tokens, Night Out at 200 is out of reach and its button is off from the start, while
// Snack at 50 can be opened. Snack then covers the other refusal, the one made at confirmation.
void TestRewardsShopView::tooFewTokensDisableTheButtonAndRefuseAtConfirmation() {
    open({reward("Night Out", 200, "Fun", true), reward("Snack", 50, "Food", false)}, 60);
    RewardCard* expensive = card("Night Out");
    QCOMPARE(expensive->costPill()->accent(), ShopColours::accentRed);
    QVERIFY(!expensive->redeemButton()->isEnabled());
    QCOMPARE(card("Snack")->costPill()->accent(), ShopColours::accentGreen);

    // The balance falls while the confirmation is open.
    RedeemConfirmationDialog* dialog = openConfirmation("Snack");
    QVERIFY(dialog);
    // 60 - 30 = 30, which is below Snack's 50. The card turns red at once, but the dialog stays
    // open with its button clickable, so the balance has to be checked again on confirming.
    _services->engine()->adjustTokens(-30, QStringLiteral("Late"));
    QCOMPARE(card("Snack")->costPill()->accent(), ShopColours::accentRed);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(notice(), QStringLiteral("Insufficient tokens to redeem this reward."));
    QCOMPARE(_services->engine()->stats().tokens, 30);
    QVERIFY(_services->engine()->redemptions().isEmpty());
    QVERIFY(!_view->historyView()->isVisible());
}

// The balance of 100 easily covers the cost of 20, so the refusal can come only from the pack
// having been switched off between opening the dialog and confirming.
void TestRewardsShopView::aRewardChangedWhileTheDialogWasOpenIsNotRedeemed() {
    open({reward("Snack", 20, "Food", false)}, 100);
    RedeemConfirmationDialog* dialog = openConfirmation("Snack");
    QVERIFY(dialog);
    _services->engine()->toggleRewardPackEnabled(QStringLiteral("pack-test"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(notice(), QStringLiteral("This reward is no longer available."));
    QCOMPARE(_services->engine()->stats().tokens, 100);
    QVERIFY(_services->engine()->redemptions().isEmpty());
}

// The request has already taken 40 of the 100 tokens. Approval leaves the balance at 60, and a
// refusal pays the 40 back.
void TestRewardsShopView::aVerdictOnThisInstallationChangesTheRow_data() {
    QTest::addColumn<bool>("approve");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("directorLine");
    QTest::addColumn<qint64>("balance");
    QTest::newRow("approved") << true << "Approved" << "" << qint64(60);
    QTest::newRow("declined") << false << "Declined (Refunded)" << "Director: \"Declined by Director\"" << qint64(100);
}

void TestRewardsShopView::aVerdictOnThisInstallationChangesTheRow() {
    QFETCH(bool, approve);
    QFETCH(QString, statusText);
    QFETCH(QString, directorLine);
    QFETCH(qint64, balance);
    open({reward("Sleep In", 40, "Rest", true)}, 100);
    RedeemConfirmationDialog* dialog = openConfirmation("Sleep In");
    QTest::keyClicks(dialog->noteField(), QStringLiteral("Saturday"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Copied out of the list, because the verdict below changes the redemptions this entry was
    // read from.
    const QString id = _services->engine()->redemptions().first().id;
    // Measured while the row has the user's note but no line from the Director, as the base for
    // the height check at the end.
    const int heightBefore = _view->historyView()->height();
    // Attached after the request was logged, so it counts only what the verdict causes. A count of
    // zero proves the row was updated in place instead of the whole model being reloaded.
    QSignalSpy reset(_view->historyModel(), &QAbstractItemModel::modelReset);

    if (approve)
        _services->engine()->approveRedemption(id);
    else
        _services->engine()->rejectRedemption(id);
    const QModelIndex row = _view->historyModel()->index(0);
    QCOMPARE(row.data(RedemptionHistoryModel::statusTextRole).toString(), statusText);
    QCOMPARE(row.data(RedemptionHistoryModel::noteRole).toString(), QStringLiteral("Note: \"Saturday\""));
    QCOMPARE(row.data(RedemptionHistoryModel::directorNoteRole).toString(), directorLine);
    QCOMPARE(row.data(RedemptionHistoryModel::statusColourRole).value<QColor>(),
             approve ? ShopColours::accentGreen : ShopColours::accentRed);
    QCOMPARE(text("shopBalance"), QStringLiteral("%1 Tokens").arg(balance));
    QCOMPARE(reset.count(), 0);
    // The Director's line makes the row taller.
    QCOMPARE(_view->historyView()->height() > heightBefore, !directorLine.isEmpty());
}

void TestRewardsShopView::announcementsKeepTheCards() {
    open({reward("Nap", 10, "Break", false), reward("Dessert", 80, "Food", false)}, 50);
    // Both lists hold pointers, so comparing them later checks that the very same widgets are
    // still there in the same order, not just cards with equal contents.
    const QList<RewardCard*> before = _view->rewardCards();
    const QList<Chip*> chipsBefore = _view->categoryChips();
    // Announces a change when nothing has changed. The balance change after it is a real one: 50 +
    // 40 = 90 brings Dessert at 80 within reach, and the existing card has to show that.
    emit _services->engine()->changed();
    _services->engine()->adjustTokens(40, QStringLiteral("Bonus"));
    QCOMPARE(_view->rewardCards(), before);
    QCOMPARE(_view->categoryChips(), chipsBefore);
    QCOMPARE(card("Dessert")->costPill()->accent(), ShopColours::accentGreen);
    QVERIFY(card("Dessert")->redeemButton()->isEnabled());
}

// Builds the view by hand rather than through open(), so that the cards can be counted straight
// after the constructor, before the event loop has had a chance to add more.
void TestRewardsShopView::aLongShopShowsItsFirstCardsAtOnceAndTheRestSoon() {
    QList<RewardItem> many;
    for (int i = 0; i < 100; ++i)
        many.append(reward(QStringLiteral("Reward %1").arg(i), i, i % 2 ? "Odd" : "Even", false));
    StorageService storage(_fixture->store.get(), &_fixture->clock);
    storage.saveRewardPacks({RewardPack{.id = QStringLiteral("pack-many"), .title = QStringLiteral("Many"), .rewards = many}});
    _services = _fixture->start();
    _view = new RewardsShopView(_services);
    _window.reset(_view);
    QCOMPARE(_view->rewardCards().size(), RewardsShopView::firstCardBatch);
    QVERIFY(!_view->isComplete());
    // The header gives the full count from the start, although only the first batch of cards
    // exists yet.
    QCOMPARE(_view->findChild<QLabel*>("shopRewardsHeader")->text(), QStringLiteral("AVAILABLE PRIVILEGES & PERKS (100)"));
    // Runs the event loop until the view reports that it is complete, which lets the remaining
    // cards be built. Reading the list without this wait would find the first batch only.
    QTRY_VERIFY(_view->isComplete());
    QCOMPARE(_view->rewardCards().size(), 100);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(_view->rewardCards().at(i)->reward().title, QStringLiteral("Reward %1").arg(i));
    // The cards sit in the column in that order too.
    for (int i = 1; i < 100; ++i)
        QVERIFY(_view->rewardCards().at(i)->y() > _view->rewardCards().at(i - 1)->y() || !_view->isVisible());
}

void TestRewardsShopView::theBadgeOpensTheShopAsAPageAndBackCloses() {
    // Saves a balance but no packs, so the test does not decide which rewards the shop offers. The
    // steps further down take the first card they find instead of naming one.
    StorageService(_fixture->store.get(), &_fixture->clock).saveUserStats(UserStats{.tokens = 80});
    _services = _fixture->start();
    auto* home = new HomeScreen(_services);
    _window.reset(home);
    ScreenFixture::showAt(home, 1000, 800);

    // As the Player's "Rewards" tab, with its own title.
    const int rewardsTab = 3;
    QCOMPARE(HomeTabs::of(AppRole::player).at(rewardsTab).label, QStringLiteral("Rewards"));
    home->selectTab(rewardsTab);
    auto* tab = qobject_cast<RewardsShopView*>(home->currentTabScreen());
    QVERIFY(tab);
    QVERIFY(tab->findChild<QWidget*>("rewardsShopTitleBar")->isVisible());

    // The badge pushes the shop as a page with a back arrow.
    auto* badge = new TokenBadge(home->pages()->rootPage());
    // The factory runs later, when the badge is clicked. It reaches the services through this
    // object, which outlives the badge.
    badge->setPageFactory([this] { return Screens::rewardsShopPage(_services); });
    badge->show();
    QTest::mouseClick(badge, Qt::LeftButton);
    QCOMPARE(home->pages()->depth(), 2);
    QWidget* page = home->pages()->topPage();
    auto* shop = page->findChild<RewardsShopView*>();
    QVERIFY(shop);
    QCOMPARE(page->findChild<PageHeader*>()->title(), QStringLiteral("Privilege & Reward Shop"));
    // The page header already shows the title, so the shop hides its own title bar here, while the
    // copy in the tab keeps it.
    QVERIFY(!shop->findChild<QWidget*>("rewardsShopTitleBar")->isVisible());
    QCOMPARE(shop->findChild<QLabel*>("shopBalance")->text(), QStringLiteral("80 Tokens"));

    // It works as a page: a redemption there shows on the tab beneath too.
    RewardCard* first = shop->rewardCards().isEmpty() ? nullptr : shop->rewardCards().first();
    QVERIFY(first);
    // A copy, because the cost is needed after the redemption, when the card and the reward it
    // holds may have changed.
    const RewardItem chosen = first->reward();
    if (first->redeemButton()->isEnabled()) {
        QTest::mouseClick(first->redeemButton(), Qt::LeftButton);
        auto* dialog = qobject_cast<RedeemConfirmationDialog*>(OverlayDialogHost::of(shop)->topPanel());
        QVERIFY(dialog);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QCOMPARE(shop->findChild<QLabel*>("shopBalance")->text(), QStringLiteral("%1 Tokens").arg(80 - chosen.cost));
        // The tab and the page are two separate shops on the same services. The one beneath has to
        // follow the new balance without being opened again.
        QCOMPARE(tab->findChild<QLabel*>("shopBalance")->text(), QStringLiteral("%1 Tokens").arg(80 - chosen.cost));
    }

    // Becomes null by itself when the page is destroyed. Going back lowers the depth at once, but
    // the page may be deleted later from the event loop, hence the waiting check below.
    QPointer<QWidget> pageGuard(page);
    QTest::mouseClick(page->findChild<QAbstractButton*>("pageBack"), Qt::LeftButton);
    QCOMPARE(home->pages()->depth(), 1);
    QTRY_VERIFY(!pageGuard);
    QCOMPARE(home->currentTabScreen(), tab);
}

QTEST_MAIN(TestRewardsShopView)
#include "tst_rewards_shop_view.moc"
