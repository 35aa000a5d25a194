/*
 * Shows the link's state and balance, and turns clicks into signals or service calls. The
 * dashboard pushes each snapshot in through update(), which touches only what differs and rebuilds
 * the selector just when its entries change. A confirmed choice in the selector goes to _choose(),
 * which sets the active partner and then switches the link; refresh and disconnect call the sync
 * service directly, while chat, pairing and the queue menu are passed on as signals. On each
 * resize _placeButtons() decides whether the link's buttons stand beside the texts or below them.
 */
#include "views/director/director_link_card.h"

#include "app/app_services.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/director_dashboard_snapshot.h"
#include "views/director/director_palette.h"
#include "widgets/adaptive_row.h"
#include "widgets/floating_notice.h"
#include "widgets/form_kit.h"
#include "widgets/icons.h"
#include "widgets/labelled_combo_box.h"
#include "widgets/theme_colors.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The selector's data value for this device; update() stores it and _choose() compares against it,
// so both must use the same constant.
const QString kSelfId = QString::fromLatin1(PartnerContact::kSelfId);

// Plain text keeps a string that contains markup from being rendered as rich text. An empty role
// leaves the property unset.
QLabel* plainLabel(const QString& text, const QString& role, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

// A Player's entry, with the proofs it has waiting while another is active.
QString entryText(const QString& name, int waitingProofs) {
    // A count of 0 gives the bare name, 1 gives "Name • 1 proof waiting", and 3 gives "Name • 3
    // proofs waiting". arg() applies to the literal alone, so a "%1" inside a name stays as it is.
    if (waitingProofs <= 0)
        return name;
    return waitingProofs == 1 ? name + QStringLiteral(" • 1 proof waiting")
                              : name + QStringLiteral(" • %1 proofs waiting").arg(waitingProofs);
}

}  // namespace

DirectorLinkCard::DirectorLinkCard(AppServices* services, QWidget* parent) : Card(parent), _services(services) {
    setObjectName(QStringLiteral("directorLinkCard"));
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    // Kept because _placeButtons() measures this row and moves the buttons in and out of it.
    _top = top;

    _badge = new QToolButton(this);
    _badge->setObjectName(QStringLiteral("linkStatusBadge"));
    _badge->setAccessibleName(QStringLiteral("Link Settings"));
    _badge->setToolTip(QStringLiteral("Link Settings"));
    // The fixed size goes with the 24px radius in _restyleBadge(): half of 48 makes the badge a
    // circle. Change them together.
    _badge->setFixedSize(48, 48);
    _badge->setIconSize(QSize(24, 24));
    _badge->setCursor(Qt::PointingHandCursor);
    connect(_badge, &QToolButton::clicked, this, &DirectorLinkCard::pairingRequested);
    top->addWidget(_badge, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* statusCaption = plainLabel(QStringLiteral("REMOTE LINK STATUS"), QStringLiteral("caption"),
                                       QStringLiteral("linkStatusCaption"), this);
    statusCaption->setWordWrap(true);
    texts->addWidget(statusCaption);
    _title = plainLabel({}, QStringLiteral("heading"), QStringLiteral("linkStatusTitle"), this);
    _title->setWordWrap(true);
    texts->addWidget(_title);
    _balance = plainLabel({}, QStringLiteral("secondary"), QStringLiteral("linkBalanceLine"), this);
    _balance->setWordWrap(true);
    texts->addWidget(_balance);
    // The stretch gives the texts the width that the badge and the buttons leave over.
    top->addLayout(texts, 1);

    _refresh = FormKit::iconButton(
        {.objectName = QStringLiteral("linkRefresh"), .accessibleName = QStringLiteral("Refresh State from Player")},
        this);
    _disconnectButton = FormKit::iconButton(
        {.objectName = QStringLiteral("linkDisconnect"), .accessibleName = QStringLiteral("Disconnect")}, this);
    _menuButton = FormKit::iconButton(
        {.objectName = QStringLiteral("linkQueueMenu"), .accessibleName = QStringLiteral("Queue Management")}, this);
    _refresh->setIcon(Icons::icon(QStringLiteral("refresh"), ThemeRole::textPrimary));
    _disconnectButton->setIcon(Icons::icon(QStringLiteral("link_off"), ThemeRole::textPrimary));
    _menuButton->setIcon(Icons::icon(QStringLiteral("more_vert"), ThemeRole::textPrimary));
    connect(_refresh, &QToolButton::clicked, this, &DirectorLinkCard::_requestState);
    connect(_disconnectButton, &QToolButton::clicked, this, &DirectorLinkCard::_disconnect);
    for (QToolButton* button : {_refresh, _disconnectButton, _menuButton})
        top->addWidget(button, 0, Qt::AlignTop);

    _queueMenu = new QMenu(this);
    _queueMenu->setObjectName(QStringLiteral("queueManagementMenu"));
    // A disabled action serves as the menu's heading; it cannot be triggered.
    QAction* caption = _queueMenu->addAction(QStringLiteral("SUBMISSIVE QUEUE RESET"));
    caption->setEnabled(false);
    // The value is both the action's object name and what queueActionChosen carries, and the
    // dashboard compares it as a string, so a new entry needs a branch there too. The inner lambda
    // copies the value, as it runs long after addEntry has returned.
    const auto addEntry = [this](const QString& text, const QString& value) {
        QAction* action = _queueMenu->addAction(text);
        action->setObjectName(value);
        connect(action, &QAction::triggered, this, [this, value] { emit queueActionChosen(value); });
        return action;
    };
    addEntry(QStringLiteral("Clear All Active Directives"), QStringLiteral("clear_active"));
    addEntry(QStringLiteral("Clear All Pending Reviews"), QStringLiteral("clear_reviews"));
    _queueMenu->addSeparator();
    addEntry(QStringLiteral("Purge Entire Directive Queue"), QStringLiteral("purge_all"))
        ->setIcon(Icons::icon(QStringLiteral("warning"), ThemeRole::danger));
    // popup() returns at once, and the choice arrives through the actions' signals. The point is
    // the button's lower left corner, so the menu opens beneath it.
    connect(_menuButton, &QToolButton::clicked, this,
            [this] { _queueMenu->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height()))); });

    body()->addLayout(top);
    // Where the link's buttons go when they would leave the texts too narrow beside them.
    _buttonsBelow = new QHBoxLayout;
    _buttonsBelow->setSpacing(12);
    // The leading stretch pushes the buttons to the right edge once they are moved here; until
    // then the row holds nothing else.
    _buttonsBelow->addStretch(1);
    body()->addLayout(_buttonsBelow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("linkCardDivider"));
    body()->addSpacing(8);
    body()->addWidget(divider);
    body()->addSpacing(8);

    // Label, selector and Chat stand in a line, or one under the other in a narrow window.
    auto* row = new AdaptiveRow(this);
    QLabel* selectorLabel =
        plainLabel(QStringLiteral("Active Submissive:"), QString(), QStringLiteral("activeSubmissiveLabel"), row);
    row->addWidget(selectorLabel, 0);
    _selector = new LabelledComboBox(selectorLabel, row);
    _selector->setObjectName(QStringLiteral("activeSubmissiveSelector"));
    _selector->setAccessibleName(QStringLiteral("Active Submissive"));
    // The width comes from the 14 characters set below rather than from the longest entry, so a
    // long name cannot widen the card.
    _selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _selector->setMinimumContentsLength(14);
    // Arrows on the closed selector only show the Players; the link switches once one is chosen.
    _selector->setConfirmsChoice(true);
    connect(_selector, &LabelledComboBox::choiceConfirmed, this, &DirectorLinkCard::_choose);
    row->addWidget(_selector, 1);
    _chat = new QPushButton(QStringLiteral("Chat"), row);
    _chat->setObjectName(QStringLiteral("activeSubmissiveChat"));
    _chat->setAccessibleName(QStringLiteral("Chat"));
    _chat->setProperty("variant", QStringLiteral("text"));
    connect(_chat, &QPushButton::clicked, this, &DirectorLinkCard::chatRequested);
    row->addWidget(_chat, 0);
    body()->addWidget(row);

    // _connected starts as false, so the badge shows the broken link in amber until an update
    // reports a connection.
    _applyBadgeIcon();
    _restyleBadge();
}

// Runs at every change announcement, often with nothing new, so texts, badge and entries are
// compared first and left alone when equal. It reads the snapshot for everything but the active
// partner's id.
void DirectorLinkCard::update(const DirectorDashboardSnapshot& s) {
    if (_connected != s.connected || _badge->icon().isNull()) {
        _connected = s.connected;
        _applyBadgeIcon();
        _restyleBadge();
    }
    if (_title->text() != s.statusTitle)
        _title->setText(s.statusTitle);
    if (_balance->text() != s.balanceLine)
        _balance->setText(s.balanceLine);
    _balance->setVisible(!s.balanceLine.isEmpty());

    // In self mode there is no remote device to ask, disconnect or clear, so these buttons stay
    // hidden even if the snapshot would show the controls. Chat depends on the mode alone and
    // stays available while the link is down.
    const bool remoteButtons = s.remoteControlsShown && !s.context.isSelfMode();
    for (QToolButton* button : {_refresh, _disconnectButton, _menuButton})
        button->setVisible(remoteButtons);
    _chat->setVisible(!s.context.isSelfMode());

    // This device comes first, then the contacts in the snapshot's order. A contact without an
    // entry in waitingProofs counts as 0 and shows its bare name.
    QList<QPair<QString, QString>> entries{{kSelfId, kSelfEntry}};
    for (const PartnerContact& contact : s.unblockedContacts)
        entries.append({contact.id, entryText(contact.displayName, s.waitingProofs.value(contact.id))});
    // The active partner is never a blocked contact, so it always has its entry.
    const QString current = _services->partners()->activePartnerId();

    // Holds back the selector's signals until the method ends, so refilling it cannot reach
    // _choose() and switch the link.
    const QSignalBlocker blocker(_selector);
    // The waiting count is part of the text, so one more proof for another Player also counts as a
    // change and refills the list.
    if (entries != _entries) {
        _entries = entries;
        _selector->clear();
        for (const auto& [value, text] : entries)
            _selector->addItem(text, value);
    }
    // Needed even without a refill: the active partner may have changed elsewhere, and clear() has
    // dropped the former choice.
    _selector->showChosen(_selector->findData(current));
}

// Switches to the chosen entry in two steps: the partner service first learns who is active, then
// the sync service moves the link. An index without data yields an empty value and changes
// nothing.
void DirectorLinkCard::_choose(int index) {
    const QString value = _selector->itemData(index).toString();
    if (value.isEmpty())
        return;
    if (value == kSelfId) {
        _services->partners()->setActivePartner(kSelfId);
        _services->sync()->switchActivePartner(PartnerContact::self(_services->clock()->now()));  // not waited for
        return;
    }
    // The contacts are read again instead of relying on the shown entries. A contact that was
    // blocked or removed while the list stood open finds no match, and the active partner stays.
    for (const PartnerContact& contact : _services->partners()->unblockedContacts()) {
        if (contact.id != value)
            continue;
        _services->partners()->setActivePartner(contact.id);
        _services->sync()->switchActivePartner(contact);  // not waited for
        return;
    }
}

void DirectorLinkCard::_requestState() {
    _services->sync()->orderLink()->requestStateFromPlayer();  // not waited for
    // Says only that the request was made; an answer shows later, when the sync service announces
    // a change.
    FloatingNotice::show(this, QStringLiteral("Requested state update from submissive device..."), 2000);
}

void DirectorLinkCard::_disconnect() {
    _services->sync()->disconnect(true);  // not waited for
}

// The accent is captured by value, so a change of _connected needs a new icon, while a change of
// theme does not.
void DirectorLinkCard::_applyBadgeIcon() {
    const Accent accent = _connected ? Accent::success : Accent::amber;
    _badge->setIcon(Icons::icon(_connected ? QStringLiteral("link") : QStringLiteral("link_off"),
                                [accent] { return DirectorPalette::colour(accent); }));
}

// The colours are written into the sheet as fixed text, so this must run again after each change
// of state or theme. HexArgb keeps the alpha that a plain name() would drop: 0.18 becomes the
// leading "2e", which is 46 of 255.
void DirectorLinkCard::_restyleBadge() {
    const QColor tint = DirectorPalette::colour(_connected ? Accent::success : Accent::amber);
    const QColor text = ThemeColors::current().textPrimary;
    // Its own sheet replaces the application's, so it says again how the focus shows.
    _badge->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 24px; border: none; }"
                                         "QToolButton:focus { border: 2px solid %2; }")
                              .arg(DirectorPalette::withAlpha(tint, 0.18).name(QColor::HexArgb), text.name()));
}

void DirectorLinkCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    _placeButtons();
}

void DirectorLinkCard::_placeButtons() {
    // Beside the texts while those keep room for the balance line on one or
    // two lines; under them, at the right, in a narrow window.
    const QList<QToolButton*> buttons{_refresh, _disconnectButton, _menuButton};
    int buttonsWidth = 0;
    // sizeHint() also counts buttons that are hidden, so showing or hiding them does not move the
    // limit.
    for (QToolButton* button : buttons)
        buttonsWidth += button->sizeHint().width() + _top->spacing();
    // With a row 400 wide, buttons 40 wide and a spacing of 12, the buttons take 3 × 52 = 156 and
    // the texts keep 400 - 48 - 12 - 156 = 184. If the sample balance line is wider than that, the
    // buttons go below.
    const int textsBeside = _top->geometry().width() - _badge->width() - _top->spacing() - buttonsWidth;
    const int roomNeeded = QFontMetrics(_balance->font()).horizontalAdvance(QStringLiteral("Submissive Balance: 0000"));
    // Before the first layout the width is 0 and says nothing, so the buttons then count as beside
    // the texts, where the constructor put them.
    const bool below = _top->geometry().width() > 0 && textsBeside < roomNeeded;
    // The place of _refresh stands for all three, since they move together. Without this return
    // every resize would take the layouts apart.
    if (below == (_buttonsBelow->indexOf(_refresh) >= 0))
        return;
    // Removing a button from the layout that does not hold it has no effect, so both are tried.
    // Going through the list in order keeps refresh, disconnect and menu in sequence in either
    // row.
    for (QToolButton* button : buttons) {
        _top->removeWidget(button);
        _buttonsBelow->removeWidget(button);
        if (below)
            _buttonsBelow->addWidget(button);
        else
            _top->addWidget(button, 0, Qt::AlignTop);
    }
}

void DirectorLinkCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    // Only the sheet is renewed; the icon asks for its colour through its own function.
    if (event->type() == QEvent::PaletteChange)
        _restyleBadge();
}
