/*
 * Seeds a store with reward packs, claims and a token balance, starts the services on it and
 * drives the shop with real mouse and key events. The seeding has to come before the services
 * start, which is why init() makes just the fixture and open() or the test itself does the rest.
 * The cards are painted by a delegate and are not widgets, so clicks go to rectangles asked from
 * the list, and contents are read from the models. Outcomes are checked in three places that have
 * to agree: the engine's state, the view's texts and the floating notice.
 */
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "models/active_redemption.h"
#include "support/checked_widgets.h"
#include "support/screen_fixture.h"
#include "views/player/shop/redeem_confirmation_dialog.h"
#include "views/player/shop/redemption_history_model.h"
#include "views/player/shop/reward_card_delegate.h"
#include "views/player/shop/reward_list_model.h"
#include "views/player/shop/reward_list_view.h"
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

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// The rewards shop on real services: categories and filtering, redeeming
// with and without approval (by pointer and by keyboard), too few tokens,
// verdicts given on this installation, updates in place, a long shop shown
// whole at once, and the shop as the page the badge opens.
class TestRewardsShopView : public QObject {
    Q_OBJECT
private slots:
    // The services are not started here, as a test first has to write its own packs, claims or
    // balance to the store.
    void init();
    void cleanup();

    void chipsAppearWithTwoCategoriesAndFilterIgnoringCase();
    void tappingTheSelectedChipChangesNothing();
    void emptyShopSaysWhy();
    void redeemingTakesTheCostAndLogsTheRequest_data();
    void redeemingTakesTheCostAndLogsTheRequest();
    void tooFewTokensDisableTheButtonAndRefuseAtConfirmation();
    void oneTokenIsSingular();
    void theKeyboardRedeemsTheCurrentCard_data();
    void theKeyboardRedeemsTheCurrentCard();
    void onlyAPressOnTheButtonRedeems();
    void aRewardChangedWhileTheDialogWasOpenIsNotRedeemed();
    void aVerdictOnThisInstallationChangesTheRow_data();
    void aVerdictOnThisInstallationChangesTheRow();
    void announcementsUpdateTheRowsInPlace();
    void aLongShopIsWholeAtOnceAndWrapsAtItsWidth();
    void theHistoryWrapsItsTextsInANarrowWindow();
    void theBadgeOpensTheShopAsAPageAndBackCloses();

private:
    // Has to run before the helpers below: they read _view, which is null until then.
    RewardsShopView* open(const QList<RewardItem>& rewards, qint64 tokens);
    QString text(const QString& objectName) const;
    Chip* chip(const QString& text) const;
    QStringList shownTitles() const;
    static int row(RewardsShopView* shop, const QString& title);
    QModelIndex index(const QString& title) const;
    static void clickRedeem(RewardsShopView* shop, int row);
    RedeemConfirmationDialog* openConfirmation(const QString& title);
    RedeemConfirmationDialog* topDialog() const;
    QString notice() const;
    static RewardItem reward(const QString& title, qint64 cost, const QString& category, bool approval);

    // Owns the store and the clock as well as the services, so it must outlive the window; the
    // order of these members sees to that too.
    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    // Owns the widget under test. In the tests of the shop alone, _view is this same object; with
    // the home screen as the window, _view stays null.
    std::unique_ptr<QWidget> _window;
    RewardsShopView* _view = nullptr;
};

void TestRewardsShopView::init() { _fixture = std::make_unique<ScreenFixture>(); }

// The view goes before the fixture because it uses the fixture's services. The plain pointers are
// cleared so that the next test does not find old ones.
void TestRewardsShopView::cleanup() {
    _window.reset();
    _view = nullptr;
    _fixture.reset();
    _services = nullptr;
}

// The id is derived from the title, "Movie Pick" becoming "movie-pick", so titles within one test
// must differ by more than upper and lower case.
RewardItem TestRewardsShopView::reward(const QString& title, qint64 cost, const QString& category, bool approval) {
    return RewardItem{.id = title.toLower().replace(QLatin1Char(' '), QLatin1Char('-')),
                      .title = title,
                      .description = QStringLiteral("About ") + title,
                      .cost = cost,
                      .category = category,
                      .requiresDirectorApproval = approval};
}

// Writes packs and balance to the store, starts the services on it and shows the shop as a window
// of its own. The order is fixed: what is saved after the start would not be part of what the
// services began with.
RewardsShopView* TestRewardsShopView::open(const QList<RewardItem>& rewards, qint64 tokens) {
    StorageService storage(_fixture->store.get(), &_fixture->clock);
    QList<RewardPack> packs;
    // Without rewards the test pack is left out altogether, so the shop has just the disabled pack
    // below to look at.
    if (!rewards.isEmpty())
        packs.append(
            RewardPack{.id = QStringLiteral("pack-test"), .title = QStringLiteral("Test Rewards"), .rewards = rewards});
    // Goes into each shop opened here. Its reward and its category "Secret" must stay out of the
    // list, the count and the chips, so the exact lists compared in the tests also prove that
    // disabled packs are skipped.
    packs.append(RewardPack{.id = QStringLiteral("pack-off"),
                            .title = QStringLiteral("Switched Off"),
                            .isEnabled = false,
                            .rewards = {reward(QStringLiteral("Hidden Treat"), 1, QStringLiteral("Secret"), false)}});
    storage.saveRewardPacks(packs);
    storage.saveUserStats(UserStats{.tokens = tokens});
    _services = _fixture->start();
    _view = new RewardsShopView(_services);
    // The window takes ownership, so _view must not be deleted anywhere else.
    _window.reset(_view);
    ScreenFixture::showAt(_view, 800, 900);
    return _view;
}

// A missing label gives a text that names it, so the comparison fails with a useful message
// instead of a crash.
QString TestRewardsShopView::text(const QString& objectName) const {
    auto* label = _view->findChild<QLabel*>(objectName);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(objectName);
}

// Compares the exact spelling, which lets a test tell the chip "Break" from the chip "break". Null
// if there is no such chip.
Chip* TestRewardsShopView::chip(const QString& text) const {
    for (Chip* item : _view->categoryChips())
        if (item->text() == text)
            return item;
    return nullptr;
}

// Reads the titles from the model and not from the screen, so rows outside the visible part are
// included and the order is the model's.
QStringList TestRewardsShopView::shownTitles() const {
    QStringList titles;
    const RewardListModel* model = _view->rewardModel();
    for (int i = 0; i < model->rowCount(); ++i)
        titles << model->index(i).data().toString();
    return titles;
}

// Gives -1 for a title that is not listed, which openConfirmation() turns into a null dialog. With
// equal titles the first row counts.
int TestRewardsShopView::row(RewardsShopView* shop, const QString& title) {
    const RewardListModel* model = shop->rewardModel();
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->rewardAt(i).title == title)
            return i;
    return -1;
}

QModelIndex TestRewardsShopView::index(const QString& title) const {
    return _view->rewardModel()->index(row(_view, title));
}

// A real click on the button the delegate draws: the press and the release land on it.
void TestRewardsShopView::clickRedeem(RewardsShopView* shop, int row) {
    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the list itself.
    const QRect button = shop->rewardList()->redeemButtonRect(row);
    QVERIFY(button.isValid());
    QTest::mouseClick(shop->rewardList()->viewport(), Qt::LeftButton, {}, button.center());
}

// Null both when no panel is open and when the top one is of another kind, so tests can use it to
// say that nothing was opened.
RedeemConfirmationDialog* TestRewardsShopView::topDialog() const {
    return qobject_cast<RedeemConfirmationDialog*>(OverlayDialogHost::of(_view)->topPanel());
}

// Null has two possible reasons: the title is not listed, or the click on its button opened no
// dialog. A test that expects null should know from elsewhere that the card is there.
RedeemConfirmationDialog* TestRewardsShopView::openConfirmation(const QString& title) {
    const int at = row(_view, title);
    if (at < 0)
        return nullptr;
    clickRedeem(_view, at);
    return topDialog();
}

QString TestRewardsShopView::notice() const {
    FloatingNotice* shown = FloatingNotice::current(_view);
    return shown ? shown->text() : QString();
}

void TestRewardsShopView::chipsAppearWithTwoCategoriesAndFilterIgnoringCase() {
    // "Break" and "break" are the point of this set: two spellings of one category, together with
    // a second category so that chips appear at all.
    open({reward("Nap", 10, "Break", false), reward("Walk", 20, "break", false), reward("Dessert", 30, "Food", false),
          reward("Coffee", 5, "Break", false)},
         100);
    QVERIFY(_view->categoryRow()->isVisible());
    QStringList chips;
    for (Chip* item : _view->categoryChips())
        chips << item->text();
    // The two spellings keep a chip each, although choosing either selects the rewards of both.
    QCOMPARE(chips, (QStringList{"All", "Break", "break", "Food"}));
    QVERIFY(chip("All")->isChecked());
    QCOMPARE(text("shopRewardsHeader"), QStringLiteral("AVAILABLE PRIVILEGES & PERKS (4)"));
    QCOMPARE(shownTitles(), (QStringList{"Nap", "Walk", "Dessert", "Coffee"}));

    QTest::mouseClick(chip("break"), Qt::LeftButton);
    QCOMPARE(_view->selectedCategory(), QStringLiteral("break"));
    // Both spellings light up, because the chips are compared with the selection in the same way
    // as the rewards are, without regard to case.
    QVERIFY(chip("Break")->isChecked());
    QVERIFY(chip("break")->isChecked());
    QVERIFY(!chip("All")->isChecked());
    QCOMPARE(shownTitles(), (QStringList{"Nap", "Walk", "Coffee"}));
    QCOMPARE(text("shopRewardsHeader"), QStringLiteral("AVAILABLE PRIVILEGES & PERKS (3)"));
    // The reward was saved with "break"; the capitals are made by the model for display.
    QCOMPARE(index("Walk").data(RewardListModel::categoryRole).toString(), QStringLiteral("BREAK"));

    QTest::mouseClick(chip("Food"), Qt::LeftButton);
    QCOMPARE(shownTitles(), QStringList{"Dessert"});
    // The list is as tall as its one card now, once the column has settled.
    QTRY_COMPARE(_view->rewardList()->height(),
                 _view->rewardList()->visualRect(index("Dessert")).height() - RewardCardDelegate::cardGap);

    // A single category gives no chips.
    _services->engine()->updateRewardPack(RewardPack{.id = QStringLiteral("pack-test"),
                                                     .title = QStringLiteral("Test Rewards"),
                                                     .rewards = {reward("Nap", 10, "Break", false)}});
    QVERIFY(!_view->categoryRow()->isVisible());
    // The selection outlives its chip: the shop stays on "Food" and says that it is empty, rather
    // than jumping back to the whole list.
    QCOMPARE(text("shopEmpty"), QStringLiteral("No rewards in the \"Food\" category."));
    QVERIFY(_view->findChild<QLabel*>("shopEmpty")->isVisible());
    QVERIFY(!_view->rewardList()->isVisible());
}

void TestRewardsShopView::tappingTheSelectedChipChangesNothing() {
    open({reward("Nap", 10, "Break", false), reward("Dessert", 30, "Food", false)}, 100);
    // "All" is selected from the start. A checkable button would switch off on a second tap, so
    // its state is checked again.
    QTest::mouseClick(chip("All"), Qt::LeftButton);
    QVERIFY(chip("All")->isChecked());
    QCOMPARE(shownTitles().size(), 2);
    QTest::mouseClick(chip("Food"), Qt::LeftButton);
    // Made after the first tap on "Food", whose change of the list is allowed to reset the model;
    // the count covers the second tap alone.
    QSignalSpy reset(_view->rewardModel(), &QAbstractItemModel::modelReset);
    QTest::mouseClick(chip("Food"), Qt::LeftButton);
    QVERIFY(chip("Food")->isChecked());
    QCOMPARE(_view->selectedCategory(), QStringLiteral("Food"));
    QCOMPARE(shownTitles(), QStringList{"Dessert"});
    QCOMPARE(reset.count(), 0);
}

void TestRewardsShopView::emptyShopSaysWhy() {
    // The store still has one pack, a disabled one, and the message speaks of enabled packs, not
    // of packs as such.
    open({}, 100);
    QCOMPARE(text("shopRewardsHeader"), QStringLiteral("AVAILABLE PRIVILEGES & PERKS (0)"));
    QCOMPARE(text("shopEmpty"), QStringLiteral("No active reward packs enabled by Director."));
    QVERIFY(!_view->categoryRow()->isVisible());
    QVERIFY(!_view->rewardList()->isVisible());
    QVERIFY(!_view->findChild<QLabel*>("shopHistoryHeader")->isVisible());
    QVERIFY(!_view->historyView()->isVisible());
    QCOMPARE(text("shopBalance"), QStringLiteral("100 Tokens"));
    QCOMPARE(text("rewardsShopTitle"), QStringLiteral("Privilege & Reward Shop"));
}

// A count of one is in the singular wherever the shop shows one.
void TestRewardsShopView::oneTokenIsSingular() {
    // The balance equals the cost, so the purchase goes through and takes the balance from 1 to 0,
    // which is back in the plural.
    open({reward("Sticker", 1, "Fun", false), reward("Snack", 2, "Fun", false)}, 1);
    QCOMPARE(text("shopBalance"), QStringLiteral("1 Token"));
    RedeemConfirmationDialog* dialog = openConfirmation("Sticker");
    QVERIFY(dialog);
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Confirm (1 Token)"));
    QCOMPARE(dialog->findChild<QLabel*>("overlayDialogSubtitle")->text(), QStringLiteral("Cost: 1 Token"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(text("shopBalance"), QStringLiteral("0 Tokens"));
}

// The rows cover both ways to redeem and the edges of the cost: equal to the balance, zero,
// negative and one.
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
    // The note is typed with blanks around it and has to be stored without them.
    QTest::newRow("approval with a note")
        << qint64(100) << qint64(40) << true << "  movie night  " << qint64(60) << requested << "Pending Review"
        << "Note: \"movie night\"";
    // Blanks alone count as no note, so the history must have no note line rather than an empty
    // pair of quotes.
    QTest::newRow("approval without a note")
        << qint64(100) << qint64(40) << true << "   " << qint64(60) << requested << "Pending Review"
        << "";
    QTest::newRow("claimed at once") << qint64(100) << qint64(40) << false << "" << qint64(60) << claimed << "Claimed"
                                     << "";
    QTest::newRow("cost equals the balance")
        << qint64(40) << qint64(40) << false << "" << qint64(0) << claimed << "Claimed"
        << "";
    QTest::newRow("free") << qint64(0) << qint64(0) << false << "" << qint64(0) << claimed << "Claimed"
                          << "";
    // The cost is simply subtracted, so a negative one pays out: 10 - (-15) = 25. It also counts
    // as affordable at any balance that is not below it.
    QTest::newRow("negative cost") << qint64(10) << qint64(-15) << false << "" << qint64(25) << claimed << "Claimed"
                                   << "";
    QTest::newRow("one token") << qint64(10) << qint64(1) << false << "" << qint64(9) << claimed << "Claimed"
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
    // The shop holds this one reward, so it is row 0 and the history starts out empty.
    open({reward("Movie Pick", cost, "Fun", approval)}, tokens);
    const QModelIndex card = index("Movie Pick");
    QCOMPARE(card.data(RewardListModel::costColourRole).value<QColor>(), ShopColours::accentGreen);
    QCOMPARE(card.data(RewardListModel::costTextRole).toString(), QString::number(cost));
    QVERIFY(card.data(RewardListModel::affordableRole).toBool());
    QCOMPARE(card.data(RewardListModel::approvalRole).toBool(), approval);
    // An approval line makes the card taller than the same card without one.
    const RewardItem other{.title = "Movie Pick",
                           .description = "About Movie Pick",
                           .cost = cost,
                           .category = "Fun",
                           .requiresDirectorApproval = !approval};
    RewardListModel twin;
    twin.setRewards({other}, tokens);
    // Both heights are asked for the same width of 600. The result must equal the flag: with
    // approval the shown card is the taller one, without it the twin is.
    QCOMPARE(_view->rewardList()->cardDelegate()->rowHeight(card, 600) >
                 _view->rewardList()->cardDelegate()->rowHeight(twin.index(0), 600),
             approval);

    RedeemConfirmationDialog* dialog = openConfirmation("Movie Pick");
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Redeem \"Movie Pick\"?"));
    // "1 Token", "0 Tokens", "40 Tokens".
    const QString costText = QStringLiteral("%1 %2").arg(cost).arg(cost == 1 ? "Token" : "Tokens");
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Confirm (%1)").arg(costText));
    // The note field and the approval notice exist only for rewards that need approval, so the
    // pointer has to be tested before typing.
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
    // None of the rows ends on a balance of 1, so the plural can be written out here.
    QCOMPARE(text("shopBalance"), QStringLiteral("%1 Tokens").arg(balanceAfter));
    // One confirmation gives one redemption, whether it was claimed at once or is still waiting.
    QCOMPARE(_services->engine()->redemptions().size(), 1);
    QCOMPARE(_services->engine()->stats().history.first().orderTitle, QStringLiteral("Redeemed: Movie Pick"));

    QVERIFY(_view->findChild<QLabel*>("shopHistoryHeader")->isVisible());
    QCOMPARE(text("shopHistoryHeader"), QStringLiteral("REDEMPTIONS & CLAIMS HISTORY"));
    QVERIFY(_view->historyView()->isVisible());
    // The claim just made is the only one, so it is row 0.
    const QModelIndex row = _view->historyModel()->index(0);
    QCOMPARE(row.data().toString(), QStringLiteral("Movie Pick"));
    QVERIFY(row.data(RedemptionHistoryModel::costTimeRole)
                .toString()
                .startsWith(costText + QStringLiteral(" • Dec 15, 10:00 AM")));
    QCOMPARE(row.data(RedemptionHistoryModel::statusTextRole).toString(), statusText);
    QCOMPARE(row.data(RedemptionHistoryModel::noteRole).toString(), noteLine);
    // The Director's line appears with a verdict, and none has been given at this point, not even
    // for a claim that needed no approval.
    QCOMPARE(row.data(RedemptionHistoryModel::directorNoteRole).toString(), QString());
    QVERIFY(_view->historyView()->height() > 0);
}

void TestRewardsShopView::tooFewTokensDisableTheButtonAndRefuseAtConfirmation() {
    // With 60 tokens one reward is out of reach at 200 and the other is affordable at 50.
    open({reward("Night Out", 200, "Fun", true), reward("Snack", 50, "Food", false)}, 60);
    const QModelIndex expensive = index("Night Out");
    QCOMPARE(expensive.data(RewardListModel::costColourRole).value<QColor>(), ShopColours::accentRed);
    QVERIFY(!expensive.data(RewardListModel::affordableRole).toBool());
    // The reason has to be in the accessible text too, since a screen reader cannot pass on the
    // red colour.
    QVERIFY(expensive.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("not enough tokens")));
    QCOMPARE(index("Snack").data(RewardListModel::costColourRole).value<QColor>(), ShopColours::accentGreen);
    // The disabled button does not answer.
    QVERIFY(!openConfirmation("Night Out"));

    // The balance falls while the confirmation is open.
    RedeemConfirmationDialog* dialog = openConfirmation("Snack");
    QVERIFY(dialog);
    // Takes the balance from 60 to 30, below the cost of 50, while the dialog still offers what
    // was affordable when it opened.
    _services->engine()->adjustTokens(-30, QStringLiteral("Late"));
    QCOMPARE(index("Snack").data(RewardListModel::costColourRole).value<QColor>(), ShopColours::accentRed);
    // The balance has to be looked at again on confirming; relying on the check made at opening
    // would take it to -20.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(notice(), QStringLiteral("Insufficient tokens to redeem this reward."));
    QCOMPARE(_services->engine()->stats().tokens, 30);
    QVERIFY(_services->engine()->redemptions().isEmpty());
    QVERIFY(!_view->historyView()->isVisible());
}

// Space, Return and the keypad's Enter are three different key codes, and each has to press the
// card's button.
void TestRewardsShopView::theKeyboardRedeemsTheCurrentCard_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
}

void TestRewardsShopView::theKeyboardRedeemsTheCurrentCard() {
    QFETCH(int, key);
    QList<RewardItem> rewards;
    // The first treat costs 500 against a balance of 100 and the others cost 10. Twelve cards are
    // more than the window can show.
    for (int i = 0; i < 12; ++i)
        rewards.append(reward(QStringLiteral("Treat %1").arg(i), i == 0 ? 500 : 10, "Food", false));
    open(rewards, 100);
    RewardListView* list = _view->rewardList();
    list->setFocus(Qt::TabFocusReason);
    QVERIFY(list->hasFocus());
    // Set by hand, so that the walk below begins at a known row.
    list->setCurrentIndex(index("Treat 0"));

    // Too expensive: the key does nothing.
    QTest::keyClick(list, Qt::Key(key));
    QVERIFY(!topDialog());

    // Down to the last card: the page scrolls it into view, and the key redeems it.
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex(), index("Treat 11"));
    QScrollArea* scroll = _view->scrollArea();
    const QRect card = list->visualRect(list->currentIndex());
    // The list is as tall as its cards and does not scroll itself; the page around it does. So the
    // card's position has to be carried over to the page's viewport.
    const QPoint top = list->viewport()->mapTo(scroll->viewport(), card.topLeft());
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    QVERIFY2(
        top.y() >= 0 && top.y() + card.height() - RewardCardDelegate::cardGap <= scroll->viewport()->height(),
        qPrintable(QStringLiteral("card at %1 in a viewport of %2").arg(top.y()).arg(scroll->viewport()->height())));
    QTest::keyClick(list, Qt::Key(key));
    RedeemConfirmationDialog* dialog = topDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->reward().title, QStringLiteral("Treat 11"));
}

void TestRewardsShopView::onlyAPressOnTheButtonRedeems() {
    open({reward("Nap", 10, "Break", false), reward("Walk", 20, "Break", false)}, 100);
    RewardListView* list = _view->rewardList();
    const int nap = row(_view, "Nap");
    const QRect card = list->visualRect(index("Nap"));
    const QRect button = list->redeemButtonRect(nap);
    // The button's rectangle has to lie within its own card, or a click could fall on a neighbour.
    QVERIFY(card.contains(button));
    QVERIFY(button.width() > card.width() / 2);
    // On the card's title, or pressed on the button and released elsewhere: nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.topLeft() + QPoint(30, 20));
    QVERIFY(!topDialog());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, button.center());
    // A press on one card's button and a release on another's must redeem neither of them.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->redeemButtonRect(row(_view, "Walk")).center());
    QVERIFY(!topDialog());
    // The proper click at the end shows that the earlier ones failed for the right reason and that
    // no half-finished press was left behind.
    clickRedeem(_view, row(_view, "Walk"));
    QVERIFY(topDialog());
    QCOMPARE(topDialog()->reward().title, QStringLiteral("Walk"));

    // Each card is read out with its title, cost and what its button does.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible);
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->text(QAccessible::Name);
    QCOMPARE(names, (QStringList{"Nap, 10 Tokens, Redeem Privilege", "Walk, 20 Tokens, Redeem Privilege"}));
}

void TestRewardsShopView::aRewardChangedWhileTheDialogWasOpenIsNotRedeemed() {
    open({reward("Snack", 20, "Food", false)}, 100);
    RedeemConfirmationDialog* dialog = openConfirmation("Snack");
    QVERIFY(dialog);
    // The pack was enabled, so the toggle switches it off and the reward leaves the shop while its
    // dialog is still open.
    _services->engine()->toggleRewardPackEnabled(QStringLiteral("pack-test"));
    // The dialog holds its own copy of the reward, so confirming has to ask the engine's list
    // whether it is still on offer. If not, nothing is charged and nothing logged.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(notice(), QStringLiteral("This reward is no longer available."));
    QCOMPARE(_services->engine()->stats().tokens, 100);
    QVERIFY(_services->engine()->redemptions().isEmpty());
}

void TestRewardsShopView::aVerdictOnThisInstallationChangesTheRow_data() {
    QTest::addColumn<bool>("approve");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("directorLine");
    QTest::addColumn<qint64>("balance");
    // The 40 tokens were taken when the request was made, so approval leaves 100 - 40 = 60.
    QTest::newRow("approved") << true << "Approved"
                              << "" << qint64(60);
    // A refusal gives the 40 tokens back, which returns the balance to 100.
    QTest::newRow("declined") << false << "Declined (Refunded)"
                              << "Director: \"Declined by Director\"" << qint64(100);
}

void TestRewardsShopView::aVerdictOnThisInstallationChangesTheRow() {
    QFETCH(bool, approve);
    QFETCH(QString, statusText);
    QFETCH(QString, directorLine);
    QFETCH(qint64, balance);
    open({reward("Sleep In", 40, "Rest", true)}, 100);
    RedeemConfirmationDialog* dialog = openConfirmation("Sleep In");
    QVERIFY(dialog);
    QTest::keyClicks(dialog->noteField(), QStringLiteral("Saturday"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The verdicts are addressed to the redemption by its id, not to the reward.
    const QString id = _services->engine()->redemptions().first().id;
    // Height and spy are taken after the request and before the verdict, so that they measure the
    // verdict alone.
    const int heightBefore = _view->historyView()->height();
    QSignalSpy reset(_view->historyModel(), &QAbstractItemModel::modelReset);

    if (approve)
        _services->engine()->approveRedemption(id);
    else
        _services->engine()->rejectRedemption(id);
    const QModelIndex row = _view->historyModel()->index(0);
    QCOMPARE(row.data(RedemptionHistoryModel::statusTextRole).toString(), statusText);
    // The verdict must leave the player's own note as it was.
    QCOMPARE(row.data(RedemptionHistoryModel::noteRole).toString(), QStringLiteral("Note: \"Saturday\""));
    QCOMPARE(row.data(RedemptionHistoryModel::directorNoteRole).toString(), directorLine);
    QCOMPARE(row.data(RedemptionHistoryModel::statusColourRole).value<QColor>(),
             approve ? ShopColours::accentGreen : ShopColours::accentRed);
    QCOMPARE(text("shopBalance"), QStringLiteral("%1 Tokens").arg(balance));
    // A reset would make the view lose its place and build its rows anew; the change of status has
    // to arrive as an update of the row.
    QCOMPARE(reset.count(), 0);
    // The Director's line makes the row taller.
    QCOMPARE(_view->historyView()->height() > heightBefore, !directorLine.isEmpty());
}

void TestRewardsShopView::announcementsUpdateTheRowsInPlace() {
    // With 50 tokens just "Nap" is affordable. "Dessert" at 80 will come within reach, "Feast" at
    // 500 will not.
    open({reward("Nap", 10, "Break", false), reward("Dessert", 80, "Food", false), reward("Feast", 500, "Food", false)},
         50);
    const QList<Chip*> chipsBefore = _view->categoryChips();
    QSignalSpy reset(_view->rewardModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(_view->rewardModel(), &QAbstractItemModel::dataChanged);
    // The engine says that something changed though nothing did. The model has to compare its rows
    // and keep quiet.
    emit _services->engine()->changed();
    QCOMPARE(changed.count(), 0);
    // 50 + 40 = 90, which passes the 80 for "Dessert" and no other cost in the list.
    _services->engine()->adjustTokens(40, QStringLiteral("Bonus"));
    QCOMPARE(reset.count(), 0);
    // Compares pointers: the same chip widgets have to be there still, not new ones with the same
    // texts.
    QCOMPARE(_view->categoryChips(), chipsBefore);
    // Only the card whose affordability flipped is redrawn.
    QCOMPARE(changed.count(), 1);
    // First and last index of the reported range are the same row, so the range spans one card.
    QCOMPARE(changed.first().at(0).value<QModelIndex>(), index("Dessert"));
    QCOMPARE(changed.first().at(1).value<QModelIndex>(), index("Dessert"));
    QCOMPARE(index("Dessert").data(RewardListModel::costColourRole).value<QColor>(), ShopColours::accentGreen);
    QVERIFY(index("Dessert").data(RewardListModel::affordableRole).toBool());
    QVERIFY(!index("Feast").data(RewardListModel::affordableRole).toBool());
    QVERIFY(openConfirmation("Dessert"));
}

void TestRewardsShopView::theHistoryWrapsItsTextsInANarrowWindow() {
    // A claim whose title and notes are longer than a narrow row: the row
    // grows to show them on more lines (they used to end in "…"), and the
    // history grows with it when the window narrows.
    StorageService storage(_fixture->store.get(), &_fixture->clock);
    // Written to the store as already refused, which gives the row all its parts at once, title,
    // note and Director's line, without a dialog.
    ActiveRedemption claim{
        .reward = reward(QStringLiteral("A privilege with a title long enough to wrap in a narrow window"), 40,
                         QStringLiteral("Fun"), true),
        .requestedAt = _fixture->clock.now(),
        .status = RedemptionStatus::rejected,
        .note = QStringLiteral("Saturday evening, after the chores are done and the kitchen is clean"),
        .directorNote = QStringLiteral("Not this week: the chores were left half done on Thursday")};
    storage.saveRedemptions({claim});
    _services = _fixture->start();
    _view = new RewardsShopView(_services);
    _window.reset(_view);
    ScreenFixture::showAt(_view, 900, 900);
    ExpandedListView* history = _view->historyView();
    // The history is shown only if there are claims, so this also tells that the stored one was
    // loaded.
    QTRY_VERIFY(history->isVisible());
    QCOMPARE(history->model()->rowCount(), 1);
    const int wideRow = history->sizeHintForRow(0);
    const int wideHeight = history->height();
    // With a single row the list is as tall as that row, which lets the checks below treat the two
    // heights as one.
    QCOMPARE(wideHeight, wideRow);
    _view->resize(360, 900);
    // Waits for the narrower layout first, as the heights mean nothing until the list has its new
    // width.
    QTRY_VERIFY(history->width() < 400);
    QTRY_VERIFY(history->height() > wideHeight);
    QCOMPARE(history->height(), history->sizeHintForRow(0));
    QVERIFY(history->sizeHintForRow(0) > wideRow);
    // Back to the wide window, the row takes its wide height again.
    _view->resize(900, 900);
    // Guards against row heights that can only grow, such as one kept from the narrow layout.
    QTRY_COMPARE(history->height(), wideHeight);
}

void TestRewardsShopView::aLongShopIsWholeAtOnceAndWrapsAtItsWidth() {
    QList<RewardItem> many;
    // Costs run from 0 to 99 against a balance of 1000, so each card has an enabled button. Parity
    // gives two categories, and every third reward needs approval.
    for (int i = 0; i < 100; ++i)
        many.append(reward(QStringLiteral("Reward %1").arg(i), i, i % 2 ? "Odd" : "Even", i % 3 == 0));
    // Changed after reward() made the item, so its id is still "reward-50" and not the long title.
    many[50].title =
        QStringLiteral("A privilege with a title long enough to wrap onto a second line in a narrow window");
    many[50].description = QString(QStringLiteral("Some words to wrap. ")).repeated(20);
    StorageService storage(_fixture->store.get(), &_fixture->clock);
    storage.saveRewardPacks(
        {RewardPack{.id = QStringLiteral("pack-many"), .title = QStringLiteral("Many"), .rewards = many}});
    storage.saveUserStats(UserStats{.tokens = 1000});
    _services = _fixture->start();
    _view = new RewardsShopView(_services);
    _window.reset(_view);
    // Every reward is there as soon as the shop is made, in the engine's order.
    QCOMPARE(_view->rewardModel()->rowCount(), 100);
    QCOMPARE(_view->findChild<QLabel*>("shopRewardsHeader")->text(),
             QStringLiteral("AVAILABLE PRIVILEGES & PERKS (100)"));
    ScreenFixture::showAt(_view, 900, 800);

    RewardListView* list = _view->rewardList();
    int bottom = 0;
    for (int i = 0; i < 100; ++i) {
        const QRect rect = list->visualRect(_view->rewardModel()->index(i));
        // Each card starts where the one before it ended, so there are no holes and no overlaps
        // from top to bottom.
        QCOMPARE(rect.top(), bottom);
        QCOMPARE(rect.width(), list->viewport()->width());
        // QRect::bottom() is the last row of pixels inside, so the next card starts one below it.
        bottom = rect.bottom() + 1;
    }
    // The list is exactly as tall as its cards (the last one's gap is the
    // column's spacing), so the page scrolls to the last one.
    QCOMPARE(list->height(), bottom - RewardCardDelegate::cardGap);
    const QModelIndex wrapped = _view->rewardModel()->index(50);
    const int wideHeight = list->visualRect(wrapped).height();
    const int wideTotal = list->height();

    // Narrower, the long texts take more lines: that card and the list grow.
    _view->resize(420, 800);
    // The column settles on the exact height of the cards at the new width.
    QTRY_COMPARE(list->height(), list->contentHeight(list->width()));
    QVERIFY(list->height() > wideTotal);
    // At least 30 pixels more, so that it takes real extra lines and not a rounding difference to
    // pass.
    QVERIFY(list->visualRect(wrapped).height() > wideHeight + 30);
    QCOMPARE(list->visualRect(_view->rewardModel()->index(99)).bottom() + 1 - RewardCardDelegate::cardGap,
             list->height());
    // Finishes with a click at the new width: the button's rectangle must have moved along with
    // the taller card. The id proves that the right card was hit.
    clickRedeem(_view, 50);
    QVERIFY(topDialog());
    QCOMPARE(topDialog()->reward().id, many[50].id);
}

void TestRewardsShopView::theBadgeOpensTheShopAsAPageAndBackCloses() {
    // Only the balance is stored here; the packs are whatever the services start with, so the rest
    // must not count on particular rewards.
    StorageService(_fixture->store.get(), &_fixture->clock).saveUserStats(UserStats{.tokens = 80});
    _services = _fixture->start();
    auto* home = new HomeScreen(_services);
    _window.reset(home);
    ScreenFixture::showAt(home, 1000, 800);

    // As the Player's "Rewards" tab, with its own title.
    const int rewardsTab = 3;
    // Makes sure that 3 is still the place of this tab, so that a changed order fails here and not
    // at some later check.
    QCOMPARE(HomeTabs::of(AppRole::player).at(rewardsTab).label, QStringLiteral("Rewards"));
    home->selectTab(rewardsTab);
    // Kept for the end of the test, where both the balance shown beneath the page and the tab that
    // comes back are compared with it.
    auto* tab = qobject_cast<RewardsShopView*>(home->currentTabScreen());
    QVERIFY(tab);
    QVERIFY(tab->findChild<QWidget*>("rewardsShopTitleBar")->isVisible());

    // The badge pushes the shop as a page with a back arrow.
    auto* badge = new TokenBadge(home->pages()->rootPage());
    // The badge does not know the shop: it gets a function and calls it on being clicked, so the
    // page is made at that moment.
    badge->setPageFactory([this] { return Screens::rewardsShopPage(_services); });
    badge->show();
    QTest::mouseClick(badge, Qt::LeftButton);
    QCOMPARE(home->pages()->depth(), 2);
    QWidget* page = home->pages()->topPage();
    auto* shop = page->findChild<RewardsShopView*>();
    QVERIFY(shop);
    QCOMPARE(page->findChild<PageHeader*>()->title(), QStringLiteral("Privilege & Reward Shop"));
    // The page has a header with the title, so the shop must hide its own bar or the title would
    // stand there twice.
    QVERIFY(!shop->findChild<QWidget*>("rewardsShopTitleBar")->isVisible());
    QCOMPARE(shop->findChild<QLabel*>("shopBalance")->text(), QStringLiteral("80 Tokens"));

    // It works as a page: a redemption there shows on the tab beneath too.
    QVERIFY(shop->rewardModel()->rowCount() > 0);
    // Stays at -1 if nothing can be bought with 80 tokens; the redemption below is skipped in that
    // case.
    int affordable = -1;
    for (int i = 0; i < shop->rewardModel()->rowCount() && affordable < 0; ++i)
        if (shop->rewardModel()->isAffordable(i))
            affordable = i;
    if (affordable >= 0) {
        const RewardItem chosen = shop->rewardModel()->rewardAt(affordable);
        // Scrolls towards the list inside the page, because the click is aimed at a position on
        // the screen.
        shop->scrollArea()->ensureWidgetVisible(shop->rewardList());
        clickRedeem(shop, affordable);
        // Looked up through the shop on the page: topDialog() goes through _view, which is not set
        // in this test.
        auto* dialog = qobject_cast<RedeemConfirmationDialog*>(OverlayDialogHost::of(shop)->topPanel());
        QVERIFY(dialog);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QCOMPARE(shop->findChild<QLabel*>("shopBalance")->text(), QStringLiteral("%1 Tokens").arg(80 - chosen.cost));
        // Two views on one engine: the tab lies hidden beneath the page and has to follow the
        // balance all the same.
        QCOMPARE(tab->findChild<QLabel*>("shopBalance")->text(), QStringLiteral("%1 Tokens").arg(80 - chosen.cost));
    }

    // A QPointer turns null when its object is destroyed, so it can be asked about the page after
    // that has gone.
    QPointer<QWidget> pageGuard(page);
    CLICK_AS(QAbstractButton, page, "pageBack");
    QCOMPARE(home->pages()->depth(), 1);
    // Polled, since the page may be destroyed a little after the stack has let go of it. Waiting
    // for null proves that closed pages do not pile up.
    QTRY_VERIFY(!pageGuard);
    // The very same tab widget is back, not a new one.
    QCOMPARE(home->currentTabScreen(), tab);
}

// Supplies main() with an application object, which the widgets in these tests need before the
// first of them is made.
QTEST_MAIN(TestRewardsShopView)
#include "tst_rewards_shop_view.moc"
