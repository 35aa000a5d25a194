/*
 * Shows the directives in progress as a column of cards under a header with the bulk actions.
 * update() keeps the snapshot's orders and states and gives the column only the ids; the column
 * calls back with a row number to build or refill a card, so a row must fit the lists stored last.
 * A card's buttons send an order id, and the slots look that order up afresh in the services
 * before handing it to the order link. Re-send and recall go on as coroutines and report once the
 * link has answered, while clear reports at once.
 */
#include "views/director/directives_in_progress_section.h"

#include "app/app_services.h"
#include "link/order_link.h"
#include "link/sync_service.h"
#include "views/director/delivery_notices.h"
#include "views/director/directive_progress_card.h"
#include "views/director/director_dashboard_snapshot.h"
#include "views/director/director_palette.h"
#include "views/director/queue_confirmations.h"
#include "widgets/adaptive_row.h"
#include "widgets/card.h"
#include "widgets/card_column.h"
#include "widgets/floating_notice.h"
#include "widgets/repolish.h"
#include "widgets/wrapping_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kCardSpacing = 12;
// A card with its chips, two lines of text and its buttons, before one was measured.
constexpr int kEstimatedCardHeight = 230;

QPushButton* headerButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setProperty("variant", QStringLiteral("text"));
    return button;
}

}  // namespace

// Builds the fixed parts only. The header has no text, and the buttons, the column and the empty
// card have no settled visibility, until the first update().
DirectivesInProgressSection::DirectivesInProgressSection(AppServices* services, QScrollArea* scroll, QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("directivesInProgressSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // The caption at the left, its buttons at the right; in a narrow window the buttons go below it.
    auto* headRow = new AdaptiveRow(this, 4);
    auto* buttons = new QWidget(headRow);
    auto* head = new QHBoxLayout(buttons);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(4);
    _header = new QLabel(headRow);
    _header->setObjectName(QStringLiteral("progressHeader"));
    _header->setTextFormat(Qt::PlainText);
    _header->setProperty("role", QStringLiteral("caption"));
    headRow->addWidget(_header, 1);
    headRow->addWidget(buttons, 0, Qt::AlignRight);
    // The buttons start as children of the section; adding them to the head layout below moves
    // them under the buttons widget, which that layout belongs to.
    _resyncAll = headerButton(QStringLiteral("Re-sync All"), QStringLiteral("progressResyncAll"), this);
    _clearFailed = headerButton(QStringLiteral("Clear Failed"), QStringLiteral("progressClearFailed"), this);
    // A style sheet set on the widget itself wins over one inherited from a parent, so the danger
    // colour holds whatever the surrounding sheet says.
    _clearFailed->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(DirectorPalette::colour(Accent::danger).name()));
    _clearAll = headerButton(QStringLiteral("Clear All"), QStringLiteral("progressClearAll"), this);
    for (QPushButton* button : {_resyncAll, _clearFailed, _clearAll})
        head->addWidget(button);
    layout->addWidget(headRow);

    // The notice appears as soon as the request is started, so it tells of a beginning, not of a
    // finished re-sync.
    connect(_resyncAll, &QPushButton::clicked, this, [this] {
        _services->sync()->orderLink()->forceResyncDashboard();  // not waited for
        FloatingNotice::show(this, QStringLiteral("Re-syncing and requesting state from submissive..."), 2000);
    });
    connect(_clearFailed, &QPushButton::clicked, this,
            [this] { _services->sync()->orderLink()->clearAllFailedRemoteOrders(); });
    connect(_clearAll, &QPushButton::clicked, this,
            [this] { QueueConfirmations::clearAllDirectives(this, _services); });

    // The first callback makes a card for a row, the second refills an existing one for the row it
    // now stands for. Both index _orders and _states, so these must be set before the column is
    // given its rows. The cast holds because _makeCard() is what makes the column's cards.
    _column = new CardColumn(
        scroll, [this](qsizetype row) -> QWidget* { return _makeCard(row); },
        [this](QWidget* card, qsizetype row) {
            static_cast<DirectiveProgressCard*>(card)->setOrder(_orders.at(row), _states.at(row));
        },
        kCardSpacing, kEstimatedCardHeight, this);
    _column->setObjectName(QStringLiteral("progressColumn"));
    layout->addWidget(_column);

    // Takes the column's place when there is nothing to list. update() shows at most one of the
    // two, and neither while the list is empty and the own orders are still pending.
    _empty = new Card(this);
    _empty->setObjectName(QStringLiteral("progressEmpty"));
    auto* emptyText =
        new WrappingLabel(QStringLiteral("No active directives currently dispatched to submissive."), _empty);
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    _empty->body()->addWidget(emptyText);
    layout->addWidget(_empty);
}

DirectivesInProgressSection::~DirectivesInProgressSection() = default;

// Refreshes the section from one snapshot. This name hides QWidget::update(), so a plain repaint
// of the section has to be asked for as QWidget::update().
void DirectivesInProgressSection::update(const DirectorDashboardSnapshot& snapshot) {
    const qsizetype count = snapshot.inProgress.size();
    const QString header = QStringLiteral("ACTIVE DIRECTIVES IN PROGRESS (%1)").arg(count);
    if (_header->text() != header)
        _header->setText(header);
    _resyncAll->setVisible(count > 0);
    _clearAll->setVisible(count > 0);
    // There is one state per listed order, so a failed one also means that the list is not empty.
    _clearFailed->setVisible(snapshot.deliveryStates.contains(DeliveryState::failed));
    // Has to follow the three setVisible() calls, because it reads which buttons are hidden.
    _flushLastHeaderButton();
    _empty->setVisible(count == 0 && !snapshot.ownOrdersPending);

    // Both lists are replaced together and before setRows(), whose callbacks read them by row; a
    // new order list beside old states would pair a card with another order's state.
    _orders = snapshot.inProgress;
    _states = snapshot.deliveryStates;
    QStringList ids;
    ids.reserve(count);
    for (const ActiveOrder& order : _orders)
        ids.append(order.id);
    _column->setVisible(count > 0);
    _column->setRows(ids);
}

// The heading's last shown button ends its text at the cards' right edge, as
// the caption starts at their left one.
void DirectivesInProgressSection::_flushLastHeaderButton() {
    // isHidden() tells whether the button itself was hidden, even while the whole section is not
    // on screen yet; isVisible() would be false for all three then. With three directives and none
    // failed, Clear All is the last; with an empty list there is no last and no button is flush.
    QPushButton* last = nullptr;
    for (QPushButton* button : {_resyncAll, _clearFailed, _clearAll})
        if (!button->isHidden())
            last = button;
    for (QPushButton* button : {_resyncAll, _clearFailed, _clearAll}) {
        const bool flush = button == last;
        // A property never set reads as false, so on the first run only the last button is
        // restyled, and later runs touch just the buttons whose place changed.
        if (button->property("flushEnd").toBool() == flush)
            continue;
        button->setProperty("flushEnd", flush);
        // Qt does not apply property selectors again by itself when a dynamic property changes.
        repolish(button);
    }
}

QList<DirectiveProgressCard*> DirectivesInProgressSection::cards() const {
    QList<DirectiveProgressCard*> cards;
    for (QWidget* card : _column->cards())
        cards.append(static_cast<DirectiveProgressCard*>(card));
    return cards;
}

DirectiveProgressCard* DirectivesInProgressSection::card(const QString& activeOrderId) const {
    return static_cast<DirectiveProgressCard*>(_column->card(activeOrderId));
}

QStringList DirectivesInProgressSection::entryIds() const { return _column->rowIds(); }

void DirectivesInProgressSection::scrollToEntry(const QString& activeOrderId) { _column->scrollToRow(activeOrderId); }

// The signals carry the order's id rather than the row, which may stand for another order by the
// time a button is pressed.
DirectiveProgressCard* DirectivesInProgressSection::_makeCard(qsizetype row) {
    auto* card = new DirectiveProgressCard(_orders.at(row), _states.at(row), _column);
    connect(card, &DirectiveProgressCard::resendRequested, this, &DirectivesInProgressSection::resend);
    connect(card, &DirectiveProgressCard::clearRequested, this, &DirectivesInProgressSection::clear);
    connect(card, &DirectiveProgressCard::recallRequested, this, &DirectivesInProgressSection::recall);
    return card;
}

// An order that has gone since the card was filled is passed over without a notice. The coroutine
// gets its own copy of the entry, as it outlives this call.
void DirectivesInProgressSection::resend(const QString& activeOrderId) {
    const std::optional<ActiveOrder> entry = DirectorDashboardSnapshot::findInProgress(_services, activeOrderId);
    if (!entry)
        return;
    _resendAndReport(QPointer<QWidget>(this), _services, *entry);  // not waited for
}

// Static, with its arguments by value, so that nothing in it depends on the section living through
// the wait. The QPointer turns null if the section is destroyed meanwhile, and services is used
// only before the co_await.
QCoro::Task<void> DirectivesInProgressSection::_resendAndReport(QPointer<QWidget> where, AppServices* services,
                                                                ActiveOrder entry) {
    // A directive this device gave itself is here already: there is nothing to deliver.
    const bool ownEntry = entry.assignedByPartnerId == QString::fromLatin1(PartnerContact::kSelfId);
    const QString title = entry.order.title;
    const QString player = deliverynotice::playerOf(entry);
    auto resending = services->sync()->orderLink()->resendDispatchedOrder(entry);
    const bool delivered = co_await resending;
    if (!where)
        co_return;
    if (delivered || ownEntry)
        FloatingNotice::show(where, QStringLiteral("Re-sent \"%1\" to Submissive.").arg(title), 2000);
    else
        FloatingNotice::show(
            where, QStringLiteral("\"%1\" was not delivered to %2: the relay did not take it.").arg(title, player));
}

// Does not wait for an outcome: the notice follows the call directly. The link gets both the id of
// the running entry and the id of the directive inside it.
void DirectivesInProgressSection::clear(const QString& activeOrderId) {
    const std::optional<ActiveOrder> entry = DirectorDashboardSnapshot::findInProgress(_services, activeOrderId);
    if (!entry)
        return;
    _services->sync()->orderLink()->clearRemoteActiveOrder(entry->id, entry->order.id, entry->order.title);
    FloatingNotice::show(this, QStringLiteral("Cleared \"%1\" from queue.").arg(entry->order.title), 2000);
}

void DirectivesInProgressSection::recall(const QString& activeOrderId) {
    const std::optional<ActiveOrder> entry = DirectorDashboardSnapshot::findInProgress(_services, activeOrderId);
    if (!entry)
        return;
    _recallAndReport(QPointer<QWidget>(this), _services, *entry);  // not waited for
}

// Built like _resendAndReport(), but with no exception for a directive this device gave itself:
// only a true answer is reported as recalled.
QCoro::Task<void> DirectivesInProgressSection::_recallAndReport(QPointer<QWidget> where, AppServices* services,
                                                                ActiveOrder entry) {
    const QString title = entry.order.title;
    auto recalling = services->sync()->orderLink()->recallDispatchedOrder(entry.id, entry.order.id, title,
                                                                          entry.assignedByPartnerCode);
    const bool delivered = co_await recalling;
    if (!where)
        co_return;
    // The failure text comes from deliverynotice and names the player, so that the user knows
    // whose device still has the directive listed.
    if (delivered)
        FloatingNotice::show(where, QStringLiteral("Recalled \"%1\" and cleared from queue.").arg(title), 2000);
    else
        FloatingNotice::show(where, deliverynotice::recallNotDelivered(title, deliverynotice::playerOf(entry)));
}
