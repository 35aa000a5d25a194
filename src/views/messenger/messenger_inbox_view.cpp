#include "views/messenger/messenger_inbox_view.h"

#include "app/app_services.h"
#include "core/theme/contrast.h"
#include "core/utils/text_formats.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "views/messenger/inbox_contact_delegate.h"
#include "views/messenger/inbox_contact_model.h"
#include "views/messenger/messenger_colours.h"
#include "views/messenger/partner_directory_view.h"
#include "views/shell/screen_factories.h"
#include "widgets/chip.h"
#include "widgets/count_badge.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"
#include "widgets/spaced_icon.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

MessengerInboxView::MessengerInboxView(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("messengerInbox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 12, 8);
    // A title longer than a narrow window goes on two lines rather than being cut.
    auto* title = new WrappingLabel(QStringLiteral("Encrypted Direct Messenger"), header);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("inboxTitle"));
    title->setProperty("role", QStringLiteral("title"));
    headerRow->addWidget(title, 1);
    _directoryButton = new QToolButton(header);
    _directoryButton->setObjectName(QStringLiteral("inboxDirectoryButton"));
    _directoryButton->setAccessibleName(QStringLiteral("Partner Contacts Directory"));
    _directoryButton->setToolTip(QStringLiteral("Partner Contacts Directory"));
    _directoryButton->setIconSize(QSize(26, 26));
    _directoryButton->setIcon(Icons::icon(QStringLiteral("group"), ThemeRole::textPrimary));
    _directoryButton->setFixedSize(44, 44);
    _directoryButton->setAutoRaise(true);
    connect(_directoryButton, &QToolButton::clicked, this, &MessengerInboxView::_openDirectory);
    _directoryBadge = new CountBadge(_directoryButton);
    _directoryBadge->setObjectName(QStringLiteral("inboxRequestBadge"));
    _directoryBadge->setColours(MessengerColours::amber(), Qt::black);
    _directoryBadge->move(24, 2);
    headerRow->addWidget(_directoryButton);
    layout->addWidget(header);

    _banner = new TintedBox(Accent::amber, TintStyle::frame(), this);
    _banner->setObjectName(QStringLiteral("inboxRequestsBanner"));
    auto* bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(14, 10, 10, 10);
    bannerRow->setSpacing(12);
    auto* bannerIcon = new IconLabel(QStringLiteral("person_add"), &MessengerColours::amber, 24, _banner);
    bannerRow->addWidget(bannerIcon);
    auto* bannerTexts = new QVBoxLayout;
    bannerTexts->setSpacing(2);
    _bannerTitle = new QLabel(_banner);
    _bannerTitle->setObjectName(QStringLiteral("inboxRequestsTitle"));
    QFont bold = _bannerTitle->font();
    bold.setBold(true);
    _bannerTitle->setFont(bold);
    bannerTexts->addWidget(_bannerTitle);
    auto* bannerText = new QLabel(QStringLiteral("A partner wants to pair and sync with you"), _banner);
    bannerText->setProperty("role", QStringLiteral("caption"));
    bannerText->setWordWrap(true);
    bannerTexts->addWidget(bannerText);
    bannerRow->addLayout(bannerTexts, 1);
    auto* view = new QPushButton(QStringLiteral("VIEW"), _banner);
    view->setObjectName(QStringLiteral("inboxRequestsView"));
    view->setAccessibleName(QStringLiteral("View pairing requests"));
    view->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; padding: 8px 16px; }")
                            .arg(MessengerColours::amber().name(), Contrast::textOn(MessengerColours::amber()).name()));
    connect(view, &QPushButton::clicked, this, &MessengerInboxView::_openDirectory);
    bannerRow->addWidget(view);
    auto* bannerHolder = new QWidget(this);
    auto* bannerMargins = new QVBoxLayout(bannerHolder);
    bannerMargins->setContentsMargins(16, 4, 16, 8);
    bannerMargins->addWidget(_banner);
    layout->addWidget(bannerHolder);
    _banner->setProperty("holder", QVariant::fromValue<QObject*>(bannerHolder));

    auto* chips = new QWidget(this);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(16, 4, 16, 10);
    chipRow->setSpacing(8);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const auto makeChip = [&](const QString& name, Filter filter) {
        auto* chip = new Chip(QString(), chips);
        chip->setObjectName(name);
        chip->setCheckable(true);
        group->addButton(chip);
        // On toggled, not clicked: a toggle through assistive technology filters too.
        connect(chip, &Chip::toggled, this, [this, filter](bool checked) {
            if (checked && filter != _filter)
                setFilter(filter);
        });
        chipRow->addWidget(chip);
        return chip;
    };
    _chipAll = makeChip(QStringLiteral("inboxFilterAll"), Filter::all);
    _chipActive = makeChip(QStringLiteral("inboxFilterActive"), Filter::active);
    _chipBlocked = makeChip(QStringLiteral("inboxFilterBlocked"), Filter::blocked);
    _chipAll->setChecked(true);
    chipRow->addStretch(1);
    layout->addWidget(chips);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("inboxDivider"));
    layout->addWidget(divider);

    auto* body = new QWidget(this);
    _stack = new QStackedLayout(body);
    _list = new QListView(body);
    _list->setObjectName(QStringLiteral("inboxContactList"));
    _list->setAccessibleName(QStringLiteral("Conversations"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setMouseTracking(true);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    _model = new InboxContactModel(this);
    Clock* clock = services->clock();
    _delegate = new InboxContactDelegate([clock] { return clock->now(); }, this);
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        _openConversation(index.data(InboxContactModel::ContactIdRole).toString());
    });
    connect(_list, &QListView::activated, this, [this](const QModelIndex& index) {
        _openConversation(index.data(InboxContactModel::ContactIdRole).toString());
    });
    _stack->addWidget(_list);

    _empty = new QWidget(body);
    _empty->setObjectName(QStringLiteral("inboxEmptyState"));
    auto* empty = new QVBoxLayout(_empty);
    empty->addStretch(1);
    auto* emptyIcon = new IconLabel(QStringLiteral("forum"), ThemeRole::textSecondary, 56, _empty);
    emptyIcon->setObjectName(QStringLiteral("inboxEmptyIcon"));
    empty->addWidget(emptyIcon);
    _emptyTitle = new QLabel(_empty);
    _emptyTitle->setObjectName(QStringLiteral("inboxEmptyTitle"));
    _emptyTitle->setProperty("role", QStringLiteral("heading"));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(_emptyTitle);
    _emptyText = new QLabel(_empty);
    _emptyText->setObjectName(QStringLiteral("inboxEmptyText"));
    _emptyText->setProperty("role", QStringLiteral("secondary"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    empty->addWidget(_emptyText);
    _emptyButton = new QPushButton(QStringLiteral("Add / Pair Partner"), _empty);
    _emptyButton->setObjectName(QStringLiteral("inboxAddPartner"));
    _emptyButton->setAccessibleName(QStringLiteral("Add / Pair Partner"));
    Icons::setSpacedIcon(_emptyButton, QStringLiteral("person_add"), ThemeRole::onPrimary);
    connect(_emptyButton, &QPushButton::clicked, this, &MessengerInboxView::_openDirectory);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(_emptyButton);
    buttonRow->addStretch(1);
    empty->addSpacing(12);
    empty->addLayout(buttonRow);
    empty->addStretch(2);
    _stack->addWidget(_empty);
    layout->addWidget(body, 1);

    _floatingButton = new QPushButton(QStringLiteral("New Chat / Contact"), this);
    _floatingButton->setObjectName(QStringLiteral("inboxNewChat"));
    _floatingButton->setAccessibleName(QStringLiteral("New Chat / Contact"));
    _floatingButton->setIconSize(QSize(20, 20));
    Icons::setSpacedIcon(_floatingButton, QStringLiteral("chat"), ThemeRole::onPrimary, 20);
    _floatingButton->setCursor(Qt::PointingHandCursor);
    connect(_floatingButton, &QPushButton::clicked, this, &MessengerInboxView::_openDirectory);

    connect(services->partners(), &PartnerService::changed, this, &MessengerInboxView::_refresh);
    connect(services->chat(), &ChatService::changed, this, &MessengerInboxView::_refresh);
    _timeRefresh = new QTimer(this);
    connect(_timeRefresh, &QTimer::timeout, this, [this] { _list->viewport()->update(); });
    _refresh();
}

bool MessengerInboxView::refreshesTimes() const { return _timeRefresh->isActive(); }

void MessengerInboxView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back after a while: the times are painted afresh with the list.
    _timeRefresh->start(timeRefreshMs);
}

void MessengerInboxView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _timeRefresh->stop();
}

QString MessengerInboxView::_formatRelativeTime(const QDateTime& timestamp, const QDateTime& now) {
    const qint64 seconds = timestamp.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds >= 24 * 3600)
        return QString::number(timestamp.date().month()) + u'/' + QString::number(timestamp.date().day());
    return TextFormats::timeOfDay(timestamp.time());
}

QString MessengerInboxView::pendingRequestsText(int count) {
    return QString::number(count) + QStringLiteral(" Pending Connection Request") +
           (count >= 2 ? QStringLiteral("s") : QString());
}

void MessengerInboxView::setFilter(Filter filter) {
    _filter = filter;
    Chip* chip = filter == Filter::all ? _chipAll : filter == Filter::active ? _chipActive : _chipBlocked;
    chip->setChecked(true);
    _refresh();
}

void MessengerInboxView::_refresh() {
    PartnerService* partners = _services->partners();
    ChatService* chat = _services->chat();
    const QList<PartnerContact> all = partners->contacts();
    const QList<PartnerContact> active = partners->unblockedContacts();
    const QList<PartnerContact> blocked = partners->blockedContacts();

    const int requests = static_cast<int>(partners->pendingRequests().size());
    _directoryBadge->setCount(requests);
    static_cast<QWidget*>(_banner->property("holder").value<QObject*>())->setVisible(requests > 0);
    _bannerTitle->setText(pendingRequestsText(requests));

    _chipAll->setText(QStringLiteral("All (%1)").arg(all.size()));
    _chipActive->setText(QStringLiteral("Active (%1)").arg(active.size()));
    _chipBlocked->setText(QStringLiteral("Blocked (%1)").arg(blocked.size()));

    const QList<PartnerContact>& shown = _filter == Filter::all ? all : _filter == Filter::active ? active : blocked;
    QList<InboxRow> rows;
    rows.reserve(shown.size());
    for (const PartnerContact& contact : shown) {
        InboxRow row{.contact = contact};
        if (const std::optional<ChatMessage> last = chat->getLastMessage(contact.id)) {
            row.hasMessage = true;
            row.lastText = last->text;
            row.lastHasPhoto = last->imageBase64.has_value();
            row.lastTime = last->timestamp;
        }
        rows.append(row);
    }
    _model->setRows(rows);
    // The relative times move on with the clock even when nothing else changed.
    _list->viewport()->update();

    const bool blockedFilter = _filter == Filter::blocked;
    _emptyTitle->setText(blockedFilter ? QStringLiteral("No blocked contacts")
                                       : QStringLiteral("No Messenger Conversations"));
    _emptyText->setText(blockedFilter ? QStringLiteral("Blocked contacts will appear here")
                                      : QStringLiteral("Add a partner in the contacts hub to begin"));
    _emptyButton->setVisible(!blockedFilter);
    _stack->setCurrentWidget(rows.isEmpty() ? _empty : static_cast<QWidget*>(_list));
}

void MessengerInboxView::_openDirectory() {
    if (PageStack* stack = PageStack::of(this))
        stack->push(new PartnerDirectoryView(_services, PartnerDirectoryView::Form::page));
}

void MessengerInboxView::_openConversation(const QString& contactId) {
    if (contactId.isEmpty())
        return;
    if (PageStack* stack = PageStack::of(this))
        stack->push(ScreenFactories::chatConversation(_services, contactId));
}

void MessengerInboxView::_placeFloatingButton() {
    const QSize hint = _floatingButton->sizeHint();
    _floatingButton->setGeometry(width() - hint.width() - 20, height() - hint.height() - 20, hint.width(),
                                 hint.height());
    _floatingButton->raise();
}

void MessengerInboxView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeFloatingButton();
}
