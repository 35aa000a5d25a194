/*
 * Builds the player's dashboard once and then keeps it in step with the order engine. The engine's
 * changed signal runs refresh(), which updates the headline, the badge, the running-order column
 * and the review cards, while a tick touches only the counters of bound cards. Card buttons call
 * back into this view; completing and forfeiting look the order up again after their dialog before
 * they tell the engine. These actions do not redraw anything themselves but rely on the engine's
 * signals. Review cards can be made over several event-loop turns, and _cardsMissing records that
 * some are still owed.
 */
#include "views/player/player_dashboard_view.h"

#include "app/app_services.h"
#include "core/theme/contrast.h"
#include "core/utils/json.h"
#include "core/utils/text_formats.h"
#include "core/utils/wakeup.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/sync_service.h"
#include "views/player/clean_dashboard_sheet.h"
#include "views/player/draw_order_dialog.h"
#include "views/player/order_card.h"
#include "views/player/order_card_column.h"
#include "views/player/player_colours.h"
#include "views/player/proof_submission_dialog.h"
#include "views/player/review_card.h"
#include "views/player/tone_line.h"
#include "views/shell/screen_factories.h"
#include "views/shell/screens.h"
#include "widgets/card.h"
#include "widgets/draggable_dialog.h"
#include "widgets/first_paint.h"
#include "widgets/floating_notice.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/spaced_icon.h"
#include "widgets/theme_colors.h"
#include "widgets/token_badge.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kColumnMaximumWidth = 860;
// At 499 pixels the two action buttons stack, at 500 they stand side by side.
constexpr int kStackActionsBelow = 500;

// The end states. Completion and forfeit test for them after their dialogs, since the engine can
// settle an order while a question is open.
bool isDecided(OrderStatus status) {
    return status == OrderStatus::completed || status == OrderStatus::failed || status == OrderStatus::cancelled;
}

QLabel* sectionLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("caption"));
    // A font rather than a style sheet of its own (each costs a style and a
    // polish of its own); the caption's size still comes from the theme.
    QFont font = label->font();
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    label->setFont(font);
    return label;
}

// A card made while the dashboard shows is shown, and so laid out and
// painted, before the column places it; placed later at another size it is
// laid out all over again, and at the column's top it paints over the cards
// there first. Given the size the column will give it, below the cards
// already shown, its first layout is the only one and nothing on screen is
// painted for it until it is scrolled to.
void placeBelow(QWidget* card, const QWidget* area) {
    // A hidden area or one without a width gives nothing to measure against; the card is then left
    // to the layout.
    if (!area->isVisible() || area->width() <= 0)
        return;
    const QRect inside = area->contentsRect();
    // Wrapped text makes the height depend on the width, so the size hint serves only cards that
    // do not report such a dependence.
    const int height = card->hasHeightForWidth() ? card->heightForWidth(inside.width()) : card->sizeHint().height();
    // In an area 400 pixels high the card starts at y 400, just past the bottom edge, where its
    // parent clips it.
    card->setGeometry(inside.left(), area->height(), inside.width(), height);
}

// Puts `widget` at `index` of the column, moving it only when it stands elsewhere.
void placeAt(QVBoxLayout* list, QWidget* widget, int index) {
    // indexOf() gives -1 for a widget that is not in the layout yet, so a new card always goes on
    // to the insertion.
    if (list->indexOf(widget) == index)
        return;
    // Taken out first, so `index` counts the list without the widget: putting C at 0 in A, B, C
    // leaves A, B and then gives C, A, B. For a new card the removal does nothing.
    list->removeWidget(widget);
    list->insertWidget(index, widget);
}

}  // namespace

PlayerDashboardView::PlayerDashboardView(AppServices* services, QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("playerDashboard"));
    SyncService* sync = services->sync();
    // Captures the sync service rather than the view. _forfeit() tests this member before calling
    // it, so an empty function simply sends nothing.
    sendMessage = [sync](const SyncMessage& message) {
        // Not waited for: the link absorbs sending errors.
        sync->sendMessageAsync(message);
    };
    _build();
    // The connections come after _build(), because their slots use the widgets made there.
    connect(services->engine(), &OrderEngine::changed, this, &PlayerDashboardView::refresh);
    // The verdict is told in the window too, where a screen reader hears it,
    // whichever page is open.
    connect(services->engine(), &OrderEngine::proofApproved, this,
            [this](const ActiveOrder& order) { FloatingNotice::show(this, approvalNotice(order)); });
    // A tick moves counters only: the cards in sight repaint their countdowns.
    connect(services->engine(), &OrderEngine::ticked, this, [this] { _activeColumn->followCounters(); });
    // The engine may have no change to announce for a while, so the first contents are fetched
    // here.
    refresh();
}

// Creates every fixed widget once, in the order they stand on screen. The running, review and
// empty sections all exist from the start; refresh() only shows or hides them and fills in what
// varies.
void PlayerDashboardView::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("playerDashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page takes the viewport's width, so long texts wrap instead of scrolling sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Made inside the viewport it is shown in, so that it is styled once and
    // not again when the scroll area takes it.
    auto* page = new QWidget(scroll->viewport());
    // The containers paint nothing of their own: when a card is added below
    // the others they grow, and only what is new needs painting, not every
    // card already on screen.
    page->setAttribute(Qt::WA_StaticContents);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(16, 16, 16, 24);
    auto* columnWidget = new QWidget(page);
    columnWidget->setAttribute(Qt::WA_StaticContents);
    columnWidget->setMaximumWidth(kColumnMaximumWidth);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretches rather than an alignment: an aligned widget gets only its size
    // hint, and the cards' heights would not follow their width.
    centring->addStretch(1);
    // The column's factor of 1000 against 1 on either side gives it nearly all of a narrow window.
    // In a wide one it stops at its maximum of 860 and the two stretches share the rest evenly,
    // which centres it.
    centring->addWidget(columnWidget, 1000);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The standing.
    auto* status = new Card(columnWidget);
    status->setObjectName(QStringLiteral("statusCard"));
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    auto* statusTexts = new QVBoxLayout;
    statusTexts->setSpacing(2);
    auto* hud = sectionLabel(QStringLiteral("STATUS HUD"), QStringLiteral("statusHudLabel"), status);
    _headline = new WrappingLabel(status);
    _headline->setObjectName(QStringLiteral("statusHeadline"));
    QFont headlineFont = _headline->font();
    headlineFont.setPixelSize(22);
    headlineFont.setBold(true);
    _headline->setFont(headlineFont);
    _headline->setWordWrap(true);
    statusTexts->addWidget(hud);
    statusTexts->addWidget(_headline);
    statusRow->addLayout(statusTexts, 1);
    _clean = new QToolButton(status);
    _clean->setObjectName(QStringLiteral("cleanDashboardButton"));
    _clean->setToolTip(QStringLiteral("Clean / Override Tasks"));
    _clean->setAccessibleName(QStringLiteral("Clean / Override Tasks"));
    _clean->setIconSize(QSize(22, 22));
    _clean->setIcon(Icons::icon(QStringLiteral("tune"), ThemeRole::textSecondary));
    statusRow->addWidget(_clean, 0, Qt::AlignVCenter);
    _badge = new TokenBadge(status);
    // A local copy lets the page factory capture the services alone, without holding on to this
    // view.
    AppServices* services = _services;
    _badge->setPageFactory([services] { return Screens::rewardsShopPage(services); });
    statusRow->addWidget(_badge, 0, Qt::AlignVCenter);
    status->body()->addLayout(statusRow);
    column->addWidget(status);
    connect(_clean, &QToolButton::clicked, this, [this] { _showCleanDashboardDialog(this); });

    // Draw and schedule.
    auto* actions = new QBoxLayout(QBoxLayout::LeftToRight);
    _actions = actions;
    actions->setSpacing(12);
    _pull = new QPushButton(QStringLiteral("PULL NEW ORDER"), columnWidget);
    _pull->setObjectName(QStringLiteral("pullNewOrderButton"));
    _pull->setAccessibleName(QStringLiteral("Pull New Order"));
    Icons::setSpacedIcon(_pull, QStringLiteral("casino"), ThemeRole::onPrimary);
    _schedule = new QPushButton(QStringLiteral("SCHEDULE ORDER"), columnWidget);
    _schedule->setObjectName(QStringLiteral("scheduleOrderButton"));
    _schedule->setAccessibleName(QStringLiteral("Schedule Order"));
    _schedule->setProperty("variant", QStringLiteral("outlined"));
    Icons::setSpacedIcon(_schedule, QStringLiteral("calendar"), ThemeRole::primary);
    // Equal stretch, an expanding policy and no minimum width give both buttons the same share of
    // the row, whatever the length of their texts.
    for (QPushButton* button : {_pull, _schedule}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumWidth(0);
        actions->addWidget(button, 1);
    }
    column->addLayout(actions);
    connect(_pull, &QPushButton::clicked, this, [this] { _showDrawOrderDialog(this); });
    connect(_schedule, &QPushButton::clicked, this, &PlayerDashboardView::_scheduleOrder);

    // Running orders.
    _activeArea = new QWidget(columnWidget);
    _activeArea->setAttribute(Qt::WA_StaticContents);
    auto* activeColumn = new QVBoxLayout(_activeArea);
    activeColumn->setContentsMargins(0, 4, 0, 0);
    activeColumn->setSpacing(12);
    _activeLabel =
        sectionLabel(QStringLiteral("ACTIVE DIRECTIVES"), QStringLiteral("activeDirectivesLabel"), _activeArea);
    activeColumn->addWidget(_activeLabel);
    // The column gets the outer scroll area because the viewport there decides which rows need a
    // card; the area it is a child of only holds its place on the page.
    _activeColumn = new OrderCardColumn(
        scroll, _services->engine(), [this](const ActiveOrder& order) { return _makeOrderCard(order); }, _activeArea);
    activeColumn->addWidget(_activeColumn);
    // While the area is taller than its rows (the column just learned its
    // cards' heights, the area's own size follows a turn later) the room is
    // left below, not given to the heading: the column stays where it is,
    // and so do the rows in view.
    activeColumn->addStretch(1);
    column->addWidget(_activeArea);

    // Orders waiting for a verdict.
    _reviewArea = new QWidget(columnWidget);
    _reviewArea->setAttribute(Qt::WA_StaticContents);
    auto* reviewColumn = new QVBoxLayout(_reviewArea);
    reviewColumn->setContentsMargins(0, 4, 0, 0);
    reviewColumn->setSpacing(12);
    // Starts empty, as its text carries the number of waiting orders, which refresh() fills in.
    _awaitingLabel = new ToneLine(QString(), Accent::lightAmber, QString(), _reviewArea);
    _awaitingLabel->setObjectName(QStringLiteral("awaitingLabel"));
    _awaitingLabel->setTextStyle(QStringLiteral("font-size: 12px; font-weight: bold; letter-spacing: 1.5px;"));
    reviewColumn->addWidget(_awaitingLabel);
    _reviewList = new QVBoxLayout;
    _reviewList->setSpacing(14);
    reviewColumn->addLayout(_reviewList);
    column->addWidget(_reviewArea);

    // Nothing at all.
    _empty = new QWidget(columnWidget);
    _empty->setObjectName(QStringLiteral("emptyState"));
    auto* emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->setContentsMargins(16, 40, 16, 40);
    emptyColumn->setSpacing(8);
    _emptyIcon =
        new IconLabel(QStringLiteral("check_circle"), Icons::roleInk(ThemeRole::textSecondary, 0.35), 72, _empty);
    auto* emptyTitle = new QLabel(QStringLiteral("No Active Orders"), _empty);
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle->setProperty("role", QStringLiteral("heading"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyText =
        new WrappingLabel(QStringLiteral("Pull a new order or wait for your Director to assign one."), _empty);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyColumn->addWidget(_emptyIcon);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyText);
    column->addWidget(_empty);
    // Takes up the spare height of a tall window, so that a few cards stay together at the top
    // instead of being spread out.
    column->addStretch(1);

    // Handed over last: QScrollArea expects the widget's layout to be in place before setWidget().
    scroll->setWidget(page);
}

void PlayerDashboardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Side by side they need about 460 pixels; a narrow window stacks them.
    const QBoxLayout::Direction direction =
        width() < kStackActionsBelow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // The direction is set only when the width crosses the limit, so ordinary resizing does not
    // lay the row out again.
    if (_actions && _actions->direction() != direction)
        _actions->setDirection(direction);
}

// Brings the whole view in line with the engine. It runs on the engine's changed signal, after the
// first window paint when reviews waited for it, and from the turns it queues itself, so it must
// stay repeatable: existing cards are updated, not made anew.
void PlayerDashboardView::refresh() {
    OrderEngine* engine = _services->engine();
    // Until the stored orders are read an empty list means "not known yet", not "nothing to do",
    // so none of the steps below may run.
    if (!engine->isActiveOrdersLoaded()) {
        _showWhileOrdersLoad();
        return;
    }
    const bool anyRunning = engine->runningOrderCount() > 0;
    const QList<ActiveOrder> reviews = engine->underReviewOrders();
    const QString headline = statusText();
    if (_headline->text() != headline)
        _headline->setText(headline);
    _badge->setValues(engine->stats().tokens, engine->stats().currentStreakDays);

    int newCards = 0;
    // Each pass judges this afresh; _syncReviewCards() sets it again when it has to leave cards
    // out.
    _cardsMissing = false;
    _activeColumn->showRunningOrders();
    // Asked after showRunningOrders(), because the answer depends on whether the rows just set
    // fill the viewport.
    const bool reviewsWait = _reviewsWaitForPaint(reviews);
    if (!reviewsWait) {
        _syncReviewCards(reviews, newCards);
        // Set after the sync, which reads the flag to choose between the first pass's limit on new
        // cards and that of later turns.
        _firstCardsMade = true;
    }
    // One pending turn is enough however often refresh() runs before it. The zero timer hands
    // control back to the event loop between batches, so input and painting are not held up by a
    // long list.
    if (_cardsMissing && !_moreCardsQueued) {
        _moreCardsQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before refresh(), otherwise that pass could not queue the next batch.
            _moreCardsQueued = false;
            refresh();
        });
    }
    // Joined in only after the queueing above: reviews that wait for the first paint have their
    // own callback, and a zero timer would call refresh() over and over until the paint came.
    // isComplete() must still report them as missing.
    _cardsMissing = _cardsMissing || reviewsWait;
    _activeArea->setVisible(anyRunning);
    _reviewArea->setVisible(!reviews.isEmpty());
    _awaitingLabel->setText(QStringLiteral("AWAITING VERIFICATION (%1)").arg(reviews.size()));
    // Shown only when both lists are empty; a single order under review is enough to hide it.
    _empty->setVisible(!anyRunning && reviews.isEmpty());
}

// The stored orders are still being read: the balance is known, the orders
// are not, so neither their cards nor "no orders" show until they arrive
// (the engine announces it).
void PlayerDashboardView::_showWhileOrdersLoad() {
    OrderEngine* engine = _services->engine();
    _badge->setValues(engine->stats().tokens, engine->stats().currentStreakDays);
    _headline->clear();
    _activeArea->setVisible(false);
    _reviewArea->setVisible(false);
    _empty->setVisible(false);
    // Keeps isComplete() false while loading, when the column's own answer says nothing about
    // orders still to come.
    _cardsMissing = true;
}

// Below running orders that fill the view the reviews are not in the first
// frame: their cards are made once the window has been painted, not before.
bool PlayerDashboardView::_reviewsWaitForPaint(const QList<ActiveOrder>& reviews) {
    // Nothing waits once the first cards were made, when there are no reviews, when the window is
    // already painted, or when the running orders leave room in which a review would be seen.
    if (_firstCardsMade || reviews.isEmpty() || firstpaint::windowPainted(this) || !_activeColumn->fillsViewport())
        return false;
    // exchange() returns the old value, so the first call registers the callback and later calls
    // before the paint find it registered and only return true.
    if (!std::exchange(_reviewsQueuedForPaint, true))
        firstpaint::afterWindowPainted(this, this, [this] {
            _reviewsQueuedForPaint = false;
            refresh();
        });
    return true;
}

QString PlayerDashboardView::statusText() const {
    const qsizetype running = _services->engine()->runningOrderCount();
    return running == 0 ? QStringLiteral("Ready for Assignment") : QStringLiteral("%1 In Progress").arg(running);
}

// Complete means that no review card is owed and the rows in view have theirs. Running orders
// further down may well have no card, as the column makes those on scrolling.
bool PlayerDashboardView::isComplete() const { return !_cardsMissing && _activeColumn->coversViewport(); }

QStringList PlayerDashboardView::orderIds() const { return _activeColumn->orderIds(); }

// Only the cards that exist now, which can be fewer than orderIds() has entries.
QList<OrderCard*> PlayerDashboardView::orderCards() const { return _activeColumn->cards(); }

OrderCard* PlayerDashboardView::orderCard(const QString& activeOrderId) const {
    return _activeColumn->card(activeOrderId);
}

void PlayerDashboardView::scrollToOrder(const QString& activeOrderId) { _activeColumn->scrollToOrder(activeOrderId); }

// Walks the layout rather than the _reviewCards map, so the cards come in the order they have on
// screen.
QList<ReviewCard*> PlayerDashboardView::reviewCards() const {
    QList<ReviewCard*> cards;
    for (int i = 0; i < _reviewList->count(); ++i)
        if (auto* card = qobject_cast<ReviewCard*>(_reviewList->itemAt(i)->widget()))
            cards << card;
    return cards;
}

// Matches the review cards to `reviews` in three ways: a known id updates its card, a new id gets
// one while the limit for this pass allows, and cards whose id no longer appears are removed.
// `newCards` counts the cards made and is shared with the caller.
void PlayerDashboardView::_syncReviewCards(const QList<ActiveOrder>& reviews, int& newCards) {
    QSet<QString> shown;
    int index = 0;
    for (const ActiveOrder& order : reviews) {
        // Cards are kept by id, so a repeated id is shown once, with the data of its first entry.
        if (shown.contains(order.id))
            continue;
        shown.insert(order.id);
        ReviewCard* card = _reviewCards.value(order.id);
        if (card) {
            card->setOrder(order);
        } else if (newCards >= (_firstCardsMade ? cardsPerLaterTurn : firstCards)) {
            // The limit is spent, but the loop goes on: cards further down that already exist must
            // still be updated and entered in `shown`, or the sweep below would delete them. The
            // position does not advance here, so those cards close up, and placeAt() slips the
            // missing one in between them on a later pass.
            _cardsMissing = true;
            shown.remove(order.id);
            continue;
        } else {
            ++newCards;
            card = _makeReviewCard(order);
        }
        placeAt(_reviewList, card, index++);
    }
    // erase() hands back the next valid position, so the loop steps forward itself only past cards
    // that stay.
    for (auto it = _reviewCards.begin(); it != _reviewCards.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        _reviewList->removeWidget(it.value());
        // Hidden at once, because the object lives on until the event loop deletes it and would
        // otherwise stay visible outside the layout.
        it.value()->hide();
        // Deletion is put off because this can run inside the card's own click: its dismiss button
        // calls the engine, whose change leads back here.
        it.value()->deleteLater();
        it = _reviewCards.erase(it);
    }
}

// The column gives a card to another order when its own scrolls away, so the
// actions read the order from the card when they run.
OrderCard* PlayerDashboardView::_makeOrderCard(const ActiveOrder& order) {
    auto* card = new OrderCard(_services->engine(), _services->clock(), order, _activeColumn);
    // The callbacks are stored in the card they refer to; the guard turns a call into nothing if
    // the card has been destroyed.
    QPointer<OrderCard> guard(card);
    // The returned task is dropped on purpose: a QCoro task starts when it is called and runs on
    // without its handle.
    card->onComplete = [this, guard] {
        if (guard)
            _completeFromCard(guard->activeOrderId());
    };
    card->onSubmitProof = [this, guard] {
        if (guard)
            _showProofSubmissionDialog(this, guard->order());
    };
    card->onForfeit = [this, guard] {
        if (guard)
            _showForfeitConfirmation(this, guard->order());
    };
    card->onDismiss = [this, guard] {
        if (guard)
            _services->engine()->dismissOrDeleteOrder(guard->activeOrderId());
    };
    return card;
}

ReviewCard* PlayerDashboardView::_makeReviewCard(const ActiveOrder& order) {
    auto* card = new ReviewCard(order, _reviewArea);
    placeBelow(card, _reviewArea);
    // Unlike a running-order card, a review card keeps one id for life, since _syncReviewCards()
    // updates it only with an order of the same id. Dismissing can therefore hold the id, while
    // resubmitting reads the card for the newest data.
    const QString id = order.id;
    QPointer<ReviewCard> guard(card);
    card->onDismiss = [this, id] { _services->engine()->dismissOrDeleteOrder(id); };
    card->onResubmit = [this, guard] {
        if (guard)
            _showProofSubmissionDialog(this, guard->order());
    };
    // Entered under its id so that later passes find and update the card; the caller gives it its
    // place in the list.
    _reviewCards.insert(id, card);
    return card;
}

// Returns a copy of the first entry with this id, or nullopt when there is none. A copy stays
// valid when the engine changes its list, which a pointer into that list might not.
std::optional<ActiveOrder> PlayerDashboardView::_currentOrder(const QString& id) const {
    for (const ActiveOrder& entry : _services->engine()->activeOrders())
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

// Takes the id by value: the coroutine goes on after its caller has returned, when a reference to
// the caller's string would dangle.
QCoro::Task<void> PlayerDashboardView::_completeFromCard(QString activeOrderId) {
    // The window can close while the question is open, so nothing of this view may be touched
    // after the wait until the guard has been checked.
    QPointer<PlayerDashboardView> self(this);
    OrderCard* card = orderCard(activeOrderId);
    if (!card)
        co_return;
    // The check judges the order as the card last showed it.
    const ActiveOrder shown = card->order();
    OrderEngine* engine = _services->engine();
    auto confirming = _confirmIncompleteActionTimerSubmission(this, shown, engine);
    const bool goAhead = co_await confirming;
    if (!self || !goAhead)
        co_return;
    // Decided while the question was open (its deadline passed, a verdict
    // arrived): completing it now would pay for a failed order.
    const std::optional<ActiveOrder> current = _currentOrder(activeOrderId);
    // Two cases end here, each with its own notice: the order has left the list, or it has reached
    // an end state. Any other status goes on to completion.
    if (!current || isDecided(current->status)) {
        FloatingNotice::show(this, current ? QStringLiteral("This order is already %1.").arg(valueName(current->status))
                                           : QStringLiteral("This order is no longer on your dashboard."));
        co_return;
    }
    _services->engine()->completeOrder(activeOrderId);
}

// True only for directives with an action timer that still has time left. With 90 seconds
// remaining and the timer not finished the player is asked; with 0 remaining, or with the finished
// flag set, no question comes up.
bool PlayerDashboardView::needsEarlySubmissionCheck(const ActiveOrder& order) {
    const DurationType type = order.order.durationType;
    return (type == DurationType::actionTimer || type == DurationType::actionWithDeadline) &&
           !order.isActionTimerFinished && order.actionSecondsRemaining > 0;
}

// Both values are plain seconds and go through the same formatter, so the time left and the full
// length read alike.
QString PlayerDashboardView::incompleteTimerText(qint64 secondsRemaining, qint64 durationSeconds) {
    return QStringLiteral(
               "There is still %1 left on the action timer (out of %2). If you submit now, "
               "this will be flagged as an early submission on the proof review.")
        .arg(OrderItem::formatSecondsHuman(secondsRemaining), OrderItem::formatSecondsHuman(durationSeconds));
}

QString PlayerDashboardView::timerCompletedText(qint64 durationSeconds) {
    return QStringLiteral("The action timer has completed (%1): this submission will not be flagged as early.")
        .arg(OrderItem::formatSecondsHuman(durationSeconds));
}

// Resolves to true at once when no question is needed; otherwise it opens the dialog and resolves
// to true only on Submit. The order is taken by value since it must last in the coroutine across
// the wait.
QCoro::Task<bool> PlayerDashboardView::_confirmIncompleteActionTimerSubmission(QWidget* context, ActiveOrder order,
                                                                               OrderEngine* engine) {
    if (!needsEarlySubmissionCheck(order))
        co_return true;
    auto* dialog = OverlayDialog::open(context, QStringLiteral("Incomplete Action Timer"));
    dialog->setObjectName(QStringLiteral("incompleteTimerDialog"));
    dialog->setTitleIcon(QStringLiteral("warning"), PlayerColours::orange());
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* bold = new WrappingLabel(QStringLiteral("This task hasn't been completed, are you sure?"), content);
    bold->setObjectName(QStringLiteral("incompleteHeadline"));
    bold->setWordWrap(true);
    bold->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto* text = new WrappingLabel(incompleteTimerText(order.actionSecondsRemaining, order.order.actionDurationSeconds),
                                   content);
    text->setObjectName(QStringLiteral("incompleteText"));
    // The timer runs on while the question is open: the time left is the
    // order's own, not what it was when the question opened. Once it ends
    // the submission is no longer early, and the question says so.
    if (engine) {
        // Runs on changes and on ticks and looks the order up by id each time, because the copy
        // held by the coroutine does not move. If the order has left the list, the loop finds
        // nothing and the last text stays.
        const auto follow = [dialog, bold, text, engine, id = order.id] {
            for (const ActiveOrder& current : engine->activeOrders())
                if (current.id == id) {
                    QString now =
                        incompleteTimerText(current.actionSecondsRemaining, current.order.actionDurationSeconds);
                    if (!needsEarlySubmissionCheck(current)) {
                        now = timerCompletedText(current.order.actionDurationSeconds);
                        // The hidden headline doubles as a mark that the title has been changed,
                        // so the later ticks leave both alone.
                        if (!bold->isHidden()) {
                            bold->hide();
                            dialog->setTitle(QStringLiteral("Action Timer Completed"));
                        }
                    }
                    if (text->text() != now)
                        text->setText(now);
                    return;
                }
        };
        // With `text` as the receiver both connections end when the dialog's content is destroyed,
        // before the lambda could reach a dead label.
        QObject::connect(engine, &OrderEngine::changed, text, follow);
        QObject::connect(engine, &OrderEngine::ticked, text, follow);
    }
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(bold);
    layout->addWidget(text);
    dialog->setContent(content);
    // The second argument is the result that `finished` delivers: false for Cancel, true for
    // Submit.
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), false, QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("incompleteCancel"));
    QPushButton* submit = dialog->addButton(QStringLiteral("Submit"), true);
    submit->setObjectName(QStringLiteral("incompleteSubmit"));
    const QColor orange = PlayerColours::orange();
    submit->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                              .arg(PlayerColours::css(orange), PlayerColours::css(Contrast::textOn(orange))));
    dialog->setDefaultButton(submit);

    // The coroutine sleeps on this object until one of the handlers below fires it. They hold
    // references to `wakeup` and `answer`, so they must not run after the coroutine has ended;
    // wakeup.context() is their receiver for that reason.
    Wakeup wakeup;
    bool answer = false;
    QObject::connect(dialog, &OverlayPanel::finished, wakeup.context(), [&answer, &wakeup](const QVariant& result) {
        // A dialog closed without a button may deliver an invalid value, which counts as no.
        answer = result.isValid() && result.toBool();
        wakeup.fire();
    });
    // A dialog that goes with its window gives no answer: that is a no.
    QObject::connect(dialog, &QObject::destroyed, wakeup.context(), [&wakeup] { wakeup.fire(); });
    // Without the `destroyed` handler a dialog that is deleted before it finishes would leave this
    // wait, and the caller awaiting it, suspended for good.
    co_await wakeup.wait();
    co_return answer;
}

// Builds the message from its arguments alone, the time included, and sends nothing itself. A
// forfeit travels as an ordinary status update: the status is "failed" and only the reason tells
// it from another failure.
SyncMessage PlayerDashboardView::forfeitMessage(const ActiveOrder& order, const SyncService& sync,
                                                const QDateTime& now) {
    const QString nickname = sync.nickname();
    Json payload = Json::object();
    payload["activeOrderId"] = order.id.toStdString();
    payload["status"] = "failed";
    payload["orderTitle"] = order.order.title.toStdString();
    payload["reason"] = kForfeitReason.toStdString();
    // An unset nickname is replaced, so the Director does not see a message with an empty sender
    // name.
    payload["senderName"] = (nickname.isEmpty() ? QStringLiteral("Player") : nickname).toStdString();
    payload["senderCode"] = sync.pairingCode().toStdString();
    return SyncMessage{
        .type = SyncMessageType::orderStatusUpdate, .senderId = sync.deviceId(), .timestamp = now, .payload = payload};
}

// Opens the question and returns at once; the forfeit itself happens later, in the `finished`
// handler.
OverlayDialog* PlayerDashboardView::_showForfeitConfirmation(QWidget* context, const ActiveOrder& order) {
    auto* dialog = OverlayDialog::open(
        context, QStringLiteral("Forfeit Order?"),
        QStringLiteral("Forfeiting this task will deduct %1 and be logged on your record.")
            .arg(TextFormats::count(order.order.penaltyTokens, QStringLiteral("token"), QStringLiteral("tokens"))));
    dialog->setObjectName(QStringLiteral("forfeitDialog"));
    dialog->setTitleIcon(QStringLiteral("flag"), ThemeColors::current().danger);
    // An empty QVariant turns into an empty string, so this button and a dialog closed without an
    // answer both fall short of "confirm" and change nothing.
    QPushButton* keep = dialog->addButton(QStringLiteral("Keep Trying"), QVariant(), QStringLiteral("text"));
    keep->setObjectName(QStringLiteral("forfeitKeepTrying"));
    QPushButton* confirm =
        dialog->addButton(QStringLiteral("Confirm Forfeit"), QStringLiteral("confirm"), QStringLiteral("danger"));
    confirm->setObjectName(QStringLiteral("forfeitConfirm"));
    // Enter picks the harmless answer, so a stray key press costs no tokens.
    dialog->setDefaultButton(keep);
    QPointer<PlayerDashboardView> self(this);
    // The order is captured by value: the card that asked may show another order by the time the
    // answer comes.
    connect(dialog, &OverlayPanel::finished, this, [self, order](const QVariant& result) {
        if (self && result.toString() == QLatin1String("confirm"))
            self->_forfeit(order);
    });
    return dialog;
}

// Works from a fresh lookup; `shown` supplies the id and stands in for the order's data when the
// engine no longer lists it.
void PlayerDashboardView::_forfeit(const ActiveOrder& shown) {
    OrderEngine* engine = _services->engine();
    SyncService* sync = _services->sync();
    const std::optional<ActiveOrder> current = _currentOrder(shown.id);
    // Decided while the question was open: a deadline that failed it has
    // charged its penalty already, and no forfeit is told to the Director.
    if (current && isDecided(current->status)) {
        // The order's fate is already settled, but the broadcast still passes on the dashboard as
        // it now stands.
        sync->orderLink()->broadcastPlayerState();
        FloatingNotice::show(this, QStringLiteral("This order is already %1.").arg(valueName(current->status)));
        return;
    }
    // Comes before the message and the broadcast, so that both go out after the engine has
    // recorded the failure.
    engine->failOrder(shown.id, kForfeitReason);
    const ActiveOrder& basis = current ? *current : shown;
    // Only an order the Director assigned gets a message of its own; for one the player drew, the
    // broadcast below is all that is sent.
    if (basis.assignedByDirector && sendMessage)
        sendMessage(forfeitMessage(basis, *sync, _services->clock()->now()));
    sync->orderLink()->broadcastPlayerState();
}

// The sheet only reports a choice and the work is done here. Finished and failed tasks are cleared
// straight away, while the emergency choice leads to a second question. A sheet closed without a
// choice matches neither result and does nothing.
CleanDashboardSheet* PlayerDashboardView::_showCleanDashboardDialog(QWidget* context) {
    CleanDashboardSheet* sheet = CleanDashboardSheet::open(context);
    QPointer<PlayerDashboardView> self(this);
    QPointer<QWidget> noticeContext(context);
    connect(sheet, &OverlayPanel::finished, this, [self, noticeContext](const QVariant& result) {
        if (!self)
            return;
        const QString chosen = result.toString();
        // The notice goes to the widget that opened the sheet, or to the dashboard if that widget
        // has gone in the meantime.
        QWidget* where = noticeContext ? noticeContext.data() : self.data();
        if (chosen == CleanDashboardSheet::finishedResult) {
            self->_services->engine()->clearAllFinishedAndFailedOrders();
            // Sent after the engine has cleared its list; sent earlier it would still report the
            // removed tasks.
            self->_services->sync()->orderLink()->broadcastPlayerState();
            FloatingNotice::show(where, QStringLiteral("Cleared finished and failed tasks"));
        } else if (chosen == CleanDashboardSheet::emergencyResult) {
            self->_showEmergencyClearConfirmDialog(where);
        }
    });
    return sheet;
}

// The second step of the emergency choice. As with forfeiting, only the exact result "confirm"
// acts, and the cancelling button is the default.
OverlayDialog* PlayerDashboardView::_showEmergencyClearConfirmDialog(QWidget* context) {
    auto* dialog = OverlayDialog::open(
        context, QStringLiteral("Clear All Directives?"),
        QStringLiteral(
            "This will clear all running and under-review tasks from your dashboard to give you a clean slate."));
    dialog->setObjectName(QStringLiteral("emergencyClearDialog"));
    dialog->setTitleIcon(QStringLiteral("warning"), ThemeColors::current().danger);
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("emergencyCancel"));
    QPushButton* confirm =
        dialog->addButton(QStringLiteral("Confirm Clear All"), QStringLiteral("confirm"), QStringLiteral("danger"));
    confirm->setObjectName(QStringLiteral("emergencyConfirm"));
    dialog->setDefaultButton(cancel);
    QPointer<PlayerDashboardView> self(this);
    QPointer<QWidget> noticeContext(context);
    connect(dialog, &OverlayPanel::finished, this, [self, noticeContext](const QVariant& result) {
        // The guard is tested first, as everything after it goes through `self`.
        if (!self || result.toString() != QLatin1String("confirm"))
            return;
        self->_services->engine()->clearAllActiveOrders();
        self->_services->sync()->orderLink()->broadcastPlayerState();
        FloatingNotice::show(noticeContext ? noticeContext.data() : self.data(), QStringLiteral("Dashboard cleared"));
    });
    return dialog;
}

// Joined piece by piece rather than through arg(), so a percent sign in a title stays as typed.
// With a reward of 0 the text ends after "was approved"; above 0 a colon and the amount follow.
QString PlayerDashboardView::approvalNotice(const ActiveOrder& order) {
    QString text = QLatin1Char('"') + order.order.title + QStringLiteral("\" was approved");
    if (order.order.rewardTokens > 0)
        text += QStringLiteral(": +") + TextFormats::tokens(order.order.rewardTokens);
    return text;
}

ProofSubmissionDialog* PlayerDashboardView::_showProofSubmissionDialog(QWidget* context, const ActiveOrder& order) {
    return ProofSubmissionDialog::open(context, _services, order);
}

// The content knows nothing of the dialog around it. It asks to be closed and to show notices
// through two callbacks, which are set here once both objects exist.
DraggableDialog* PlayerDashboardView::_showDrawOrderDialog(QWidget* context) {
    auto* content = new DrawOrderDialog(_services->engine());
    DraggableDialog* dialog = DraggableDialog::show(context, DrawOrderDialog::kTitle, DrawOrderDialog::kWidth, content);
    dialog->setObjectName(QStringLiteral("drawOrderDraggable"));
    QPointer<DraggableDialog> guard(dialog);
    QPointer<QWidget> noticeContext(context);
    QPointer<PlayerDashboardView> self(this);
    // The guard covers a dialog that has already been destroyed when the content asks for it to
    // close.
    content->onClose = [guard] {
        if (guard)
            guard->done();
    };
    content->onNotice = [noticeContext, self](const QString& text) {
        // If both the opener and the dashboard have gone there is nowhere to show the notice, and
        // it is dropped.
        QWidget* where = noticeContext ? noticeContext.data() : self.data();
        if (where)
            FloatingNotice::show(where, text);
    };
    return dialog;
}

void PlayerDashboardView::_scheduleOrder() {
    // The factory's false result means that no dialog was opened; the notice then gives the click
    // a visible answer.
    if (!ScreenFactories::openScheduleDialog(this, _services, AppRole::player))
        FloatingNotice::show(this, QStringLiteral("Scheduling arrives in a later version."));
}
