/*
 * Builds the shop page once, top to bottom, and afterwards only updates it through _refresh, which
 * reads balance, rewards and redemptions from the engine. _refresh runs at the end of
 * construction, on OrderEngine::changed and when another category is chosen. A redeem request
 * travels from the card list as a row number, becomes a confirmation dialog, and reaches the
 * engine in _redeem once the dialog is confirmed. A change of parent decides whether the shop
 * shows its own title row.
 */
#include "views/player/shop/rewards_shop_view.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "views/player/player_page.h"
#include "views/player/shop/redeem_confirmation_dialog.h"
#include "views/player/shop/redemption_history_delegate.h"
#include "views/player/shop/redemption_history_model.h"
#include "views/player/shop/reward_list_model.h"
#include "views/player/shop/reward_list_view.h"
#include "views/player/shop/shop_colours.h"
#include "views/player/stats/expanded_list_view.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/elided_label.h"
#include "widgets/floating_notice.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The heading starts with no text; the caller sets it, once for fixed titles or in _refresh for
// the one with a count. The font is copied, changed and set back, because QWidget::font() gives
// read-only access.
QLabel* sectionHeading(const QString& objectName, QWidget* parent) {
    QLabel* heading = PlayerPage::label(QString(), objectName, parent, QStringLiteral("secondary"));
    QFont font = heading->font();
    font.setPixelSize(12);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(font);
    heading->setWordWrap(true);
    return heading;
}

}  // namespace

RewardsShopView::RewardsShopView(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("rewardsShopView"));
    const PlayerPage page = PlayerPage::build(this, QStringLiteral("rewardsShop"), QString::fromLatin1(shopTitle), 12);
    _titleRow = page.titleBar;
    _scroll = page.scroll;
    QWidget* content = page.content;
    QWidget* column = page.column;
    QVBoxLayout* layout = page.layout;

    // 1. The balance.
    auto* balanceCard = new Card(column);
    balanceCard->setObjectName(QStringLiteral("shopBalanceCard"));
    auto* balanceRow = new QHBoxLayout;
    balanceRow->setSpacing(14);
    _coin = new IconLabel(
        QStringLiteral("token"), [] { return ShopColours::amber; }, 40, balanceCard);
    _coin->setFixedSize(40, 40);
    balanceRow->addWidget(_coin);
    auto* balanceTexts = new QVBoxLayout;
    balanceTexts->setSpacing(2);
    QLabel* balanceLabel = sectionHeading(QStringLiteral("shopBalanceLabel"), balanceCard);
    balanceLabel->setText(tr("AVAILABLE BALANCE"));
    balanceTexts->addWidget(balanceLabel);
    _balance = PlayerPage::label(QString(), QStringLiteral("shopBalance"), balanceCard);
    QFont big = _balance->font();
    big.setPixelSize(26);
    big.setBold(true);
    _balance->setFont(big);
    balanceTexts->addWidget(_balance);
    // The stretch of 1 gives the texts all the width that the fixed 40 pixel coin leaves.
    balanceRow->addLayout(balanceTexts, 1);
    balanceCard->body()->addLayout(balanceRow);
    layout->addWidget(balanceCard);

    // 2. The category chips, in lines that wrap in a narrow window.
    _chipRow = new QWidget(column);
    _chipRow->setObjectName(QStringLiteral("shopCategoryRow"));
    _chipLayout = new FlowLayout(_chipRow, 8, 8);
    _chipLayout->setContentsMargins(0, 2, 0, 8);
    layout->addWidget(_chipRow);

    // 3. to 5. The rewards.
    _rewardsHeader = sectionHeading(QStringLiteral("shopRewardsHeader"), column);
    layout->addWidget(_rewardsHeader);
    _rewardModel = new RewardListModel(this);
    _rewardList = new RewardListView(column);
    _rewardList->setObjectName(QStringLiteral("shopRewardCards"));
    _rewardList->setAccessibleName(tr("Available privileges"));
    _rewardList->setRewardModel(_rewardModel);
    // The row counts within the filtered rewards the model holds, not within engine->rewards():
    // with a category chosen, row 0 is the first reward of that category. It is checked against
    // the model before rewardAt uses it.
    connect(_rewardList, &RewardListView::redeemRequested, this, [this](int row) {
        if (row >= 0 && row < _rewardModel->rowCount())
            _showRedeemConfirmation(this, _rewardModel->rewardAt(row));
    });
    layout->addWidget(_rewardList);
    // Shares its place in the column with the card list: _refresh shows one of the two and hides
    // the other.
    _empty = PlayerPage::label(QString(), QStringLiteral("shopEmpty"), column, QStringLiteral("secondary"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setContentsMargins(12, 24, 12, 24);
    layout->addWidget(_empty);

    // 6. The history.
    _historyHeader = sectionHeading(QStringLiteral("shopHistoryHeader"), column);
    _historyHeader->setText(tr("REDEMPTIONS & CLAIMS HISTORY"));
    _historyHeader->setContentsMargins(0, 12, 0, 0);
    layout->addWidget(_historyHeader);
    _historyModel = new RedemptionHistoryModel(this);
    _historyView = new ExpandedListView(column);
    _historyView->setObjectName(QStringLiteral("shopHistory"));
    // setItemDelegate does not take ownership, so the view is made the delegate's parent and
    // deletes it.
    _historyView->setItemDelegate(new RedemptionHistoryDelegate(_historyView));
    _historyView->setModel(_historyModel);
    layout->addWidget(_historyView);
    // Takes up spare height in a tall window, so the sections stay together at the top.
    layout->addStretch(1);
    _scroll->setWidget(content);

    // Needs every widget and model above to exist. The first fill is done directly, since the shop
    // must not wait for the engine's next change to show anything.
    _refresh();
    connect(_services->engine(), &OrderEngine::changed, this, &RewardsShopView::_refresh);
}

// Rewards in Spa, Games, Spa and spa give All, Spa, Games, spa. mid(1) keeps the leading "All" out
// of the duplicate check.
QStringList RewardsShopView::categoriesOf(const QList<RewardItem>& rewards) {
    QStringList categories{allCategories};
    for (const RewardItem& reward : rewards)
        if (!categories.mid(1).contains(reward.category, Qt::CaseSensitive))
            categories.append(reward.category);
    return categories;
}

// Choosing Spa also keeps rewards in spa or SPA, so chips that differ only in case show the same
// rewards. The result is empty when the category has no reward left.
QList<RewardItem> RewardsShopView::filtered(const QList<RewardItem>& rewards, const QString& category) {
    if (category == allCategories)
        return rewards;
    QList<RewardItem> shown;
    for (const RewardItem& reward : rewards)
        if (reward.category.compare(category, Qt::CaseInsensitive) == 0)
            shown.append(reward);
    return shown;
}

QWidget* RewardsShopView::categoryRow() const { return _chipRow; }

// The order matters: chips are rebuilt before they are marked, and the rewards are filtered before
// the header, the cards and the empty text use the result. Disabled rewards are dropped first, so
// they add neither a card nor a category.
void RewardsShopView::_refresh() {
    const OrderEngine* engine = _services->engine();
    const qint64 tokens = engine->stats().tokens;
    QList<RewardItem> available;
    for (const RewardItem& reward : engine->rewards())
        if (reward.isEnabled)
            available.append(reward);

    _balance->setText(TextFormats::tokens(tokens));

    // _categories starts empty while this list holds at least "All", so the first refresh builds
    // the chips. Later ones keep the existing chips unless the list differs.
    const QStringList categories = categoriesOf(available);
    if (categories != _categories)
        _rebuildChips(categories);
    // "All" counts as one entry, so the row appears from two real categories on. With All and Spa
    // alone, both chips would show the same rewards.
    _chipRow->setVisible(categories.size() > 2);
    _updateChipMarks();

    const QList<RewardItem> shown = filtered(available, _selectedCategory);
    _rewardsHeader->setText(tr("AVAILABLE PRIVILEGES & PERKS (%1)").arg(shown.size()));
    // The balance goes along with the rewards, so a refresh after a change of tokens alone still
    // hands the model the new amount.
    _rewardModel->setRewards(shown, tokens);
    _rewardList->setVisible(!shown.isEmpty());

    // Two cases end up here: no reward is enabled at all, or the chosen category has lost its last
    // one. The choice is kept in the second case, and the text names it.
    if (shown.isEmpty())
        _empty->setText(available.isEmpty() ? tr("No active reward packs enabled by Director.")
                                            : tr("No rewards in the \"%1\" category.").arg(_selectedCategory));
    _empty->setVisible(shown.isEmpty());

    const QList<ActiveRedemption>& redemptions = engine->redemptions();
    _historyModel->setRedemptions(redemptions);
    _historyHeader->setVisible(!redemptions.isEmpty());
    _historyView->setVisible(!redemptions.isEmpty());
}

// Old chips leave the layout and are hidden at once, because deleteLater only destroys them when
// control is back in the event loop. That delay also keeps a chip alive if the rebuild runs inside
// its own click, through _selectCategory and _refresh.
void RewardsShopView::_rebuildChips(const QStringList& categories) {
    for (Chip* chip : std::as_const(_chips)) {
        _chipLayout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    _chips.clear();
    for (const QString& category : categories) {
        // The chip's text is the category itself, which _updateChipMarks compares with the
        // selection. No mark is set here; _refresh does that next.
        auto* chip = new Chip(category, _chipRow);
        chip->setObjectName(QStringLiteral("shopCategoryChip"));
        chip->setAccessibleName(category);
        chip->setCheckable(true);
        // A chip reports a tap; which chips are marked is the shop's to say.
        connect(chip, &Chip::clicked, this, [this, category] { _selectCategory(category); });
        _chipLayout->addWidget(chip);
        _chips.append(chip);
    }
    _categories = categories;
}

void RewardsShopView::_updateChipMarks() {
    for (Chip* chip : std::as_const(_chips)) {
        // Ignores case as filtered does, so with Spa selected a chip reading spa is marked too.
        const bool selected = chip->text().compare(_selectedCategory, Qt::CaseInsensitive) == 0;
        if (chip->isChecked() != selected)
            chip->setChecked(selected);
    }
}

void RewardsShopView::_selectCategory(const QString& category) {
    if (category.compare(_selectedCategory, Qt::CaseInsensitive) == 0) {
        _updateChipMarks();  // the tap toggled the chip; it stays marked
        return;
    }
    // Must be stored before _refresh, which reads it for both the marks and the filter.
    _selectedCategory = category;
    _refresh();
}

// Spends nothing yet: the engine is asked in _redeem, when the dialog emits confirmed.
void RewardsShopView::_showRedeemConfirmation(QWidget* context, const RewardItem& reward) {
    auto* dialog = new RedeemConfirmationDialog(reward);
    connect(dialog, &RedeemConfirmationDialog::confirmed, this, &RewardsShopView::_redeem);
    OverlayDialogHost::of(context)->open(dialog);
}

// The dialog may have been open while the Director changed the packs: the
// reward is read again, and redeemed only as it was shown.
void RewardsShopView::_redeem(const RewardItem& shown, const QString& note) {
    OrderEngine* engine = _services->engine();
    std::optional<RewardItem> current;
    for (const RewardItem& reward : engine->rewards())
        if (reward.id == shown.id && reward.isEnabled) {
            // A copy, not a reference into the engine's list, so it can still be read for the
            // closing notice after redeemReward has run. A reward that was disabled meanwhile
            // counts as gone.
            current = reward;
            break;
        }
    if (!current) {
        FloatingNotice::show(this, tr("This reward is no longer available."));
        return;
    }
    // Cost and the approval rule are what is compared. If the dialog showed 50 tokens and the
    // reward now costs 60, nothing is spent and the player is told to look again.
    if (current->cost != shown.cost || current->requiresDirectorApproval != shown.requiresDirectorApproval) {
        FloatingNotice::show(this, tr("This reward has changed. Please look at it again."));
        return;
    }
    // A note goes along only with a request that needs approval; otherwise an empty one is sent.
    const QString sent = current->requiresDirectorApproval ? note : QString();
    // The request is the active Director's to answer, and only that Director's report lists it.
    const PartnerContact director = _services->partners()->activePartner();
    // Stays empty when the active partner is the player's own entry or has another role; the
    // redemption is still attempted then.
    const std::optional<QString> asked = !director.isSelf() && director.role == PartnerRole::dominant
                                             ? std::optional<QString>(director.id)
                                             : std::nullopt;
    // The balance is not checked here: the engine decides, and a false result is reported as too
    // few tokens.
    if (!engine->redeemReward(*current, sent, asked)) {
        FloatingNotice::show(this, tr("Insufficient tokens to redeem this reward."));
        return;
    }
    FloatingNotice::show(this, current->requiresDirectorApproval
                                   ? tr("Privilege requested! Awaiting Director approval.")
                                   : tr("Privilege claimed successfully!"));
}

// Pushed as a page, the page's header carries the shop's title and back arrow.
void RewardsShopView::_fitIntoPage() {
    QWidget* holder = parentWidget();
    // Looks only among the holder's direct children, so a header nested deeper does not hide the
    // title row. Without a parent or such a header, the shop shows its own title.
    PageHeader* header = holder ? holder->findChild<PageHeader*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    _fittedIntoPage = header != nullptr;
    _titleRow->setVisible(!_fittedIntoPage);
    if (header)
        header->setTitle(QString::fromLatin1(shopTitle));
}

void RewardsShopView::changeEvent(QEvent* event) {
    // Qt sends ParentChange after the move, so parentWidget() already names the new holder. A
    // parent passed to the constructor does not lead here, since virtual calls from QWidget's
    // constructor cannot reach this override.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        _fitIntoPage();
}
