/*
 * Builds the page where a user links this device to a partner over a relay, the local network or a
 * direct address, and shows the state of that link. The constructor lays out a status card, a
 * transport selector and one panel per transport, then hooks the page to the sync service's change
 * signal. Link state flows one way: a button starts a coroutine on the service, the service
 * signals a change, and _refresh() redraws the card and buttons from the service's current values.
 * The coroutines themselves report their outcome only as a short notice. The code and passphrase
 * fields sit outside that loop and are filled at construction and after a new identity is
 * requested.
 */
#include "views/messenger/pairing_view.h"

#include "app/app_services.h"
#include "link/link_pairing.h"
#include "models/sync_message.h"
#include "platform/secret_clipboard.h"
#include "views/messenger/identity_texts.h"
#include "views/messenger/messenger_colours.h"
#include "widgets/adaptive_row.h"
#include "widgets/floating_notice.h"
#include "widgets/form_kit.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_header.h"
#include "widgets/repolish.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("heading"));
    label->setWordWrap(true);
    return label;
}

QLabel* secondary(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("secondary"));
    label->setWordWrap(true);
    return label;
}

// An empty variant leaves the property unset, so the button keeps the look it has without one. The
// visible text doubles as the accessible name at creation.
QPushButton* button(const QString& name, const QString& text, QWidget* parent, const QString& variant = {}) {
    auto* result = new QPushButton(text, parent);
    result->setObjectName(name);
    result->setAccessibleName(text);
    if (!variant.isEmpty())
        result->setProperty("variant", variant);
    return result;
}

// The colour of the status card's icon and heading: done, syncing or anything else.
QColor statusColourFor(const QString& icon) {
    // The theme is looked up on each call and not stored, so a caller that asks again after a
    // theme change gets the new colours. The icon names compared here are the ones statusCard()
    // puts in card.icon; a name changed there and not here falls through to the secondary text
    // colour.
    const AppThemeConfig& theme = ThemeColors::current();
    return icon == QLatin1String("cloud_done")   ? theme.success
           : icon == QLatin1String("cloud_sync") ? MessengerColours::amber()
                                                 : theme.textSecondary;
}

}  // namespace

// Takes a lookup for the device's network addresses; an empty one is replaced by the system's own
// interfaces, so _lookup can be called without a check. The services pointer is used unchecked
// here and in the later handlers, so it must be valid and outlive the page. The widgets are all
// built before the first _refresh(), which writes to them without null checks.
PairingView::PairingView(AppServices* services, LocalAddresses::Lookup lookup, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _lookup(lookup ? std::move(lookup) : LocalAddresses::Lookup(&LocalAddresses::systemInterfaces)),
      _clipboard(new SecretClipboard(this)) {
    setObjectName(QStringLiteral("pairingPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageHeader(QStringLiteral("Remote Pairing & Network Sync"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pairingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Content cannot be scrolled sideways, so long text has to wrap to stay readable. That is why
    // heading() and secondary() turn word wrap on.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(14);
    column->addWidget(_buildStatusCard());
    auto* transportHeading = new QLabel(QStringLiteral("CONNECTION TRANSPORT"), inner);
    transportHeading->setObjectName(QStringLiteral("pairingTransportHeading"));
    transportHeading->setProperty("role", QStringLiteral("caption"));
    QFont spaced = transportHeading->font();
    spaced.setBold(true);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    transportHeading->setFont(spaced);
    column->addSpacing(4);
    column->addWidget(transportHeading);
    column->addWidget(_buildTransportSelector());
    // One panel at a time; the hidden ones take no room.
    _panels = {_buildRelayPanel(), _buildLocalPanel(), _buildDirectPanel()};
    // The panels are created with the page as parent; adding them to this column makes them
    // children of inner, so they scroll with the rest.
    for (QWidget* panel : _panels)
        column->addWidget(panel);
    column->addStretch(1);
    // Centred in a wide window, readable in a narrow one.
    auto* centring = new QHBoxLayout;
    inner->setMaximumWidth(720);
    auto* outer = new QWidget(scroll);
    auto* outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addStretch(1);
    // The stretch of 100 against 1 on each side gives inner nearly the whole width until it meets
    // its maximum of 720, after which the side stretches share the rest. At a width of 1020,
    // inner's share would be about 1000; it stops at 720 and about 150 is left on each side.
    outerLayout->addWidget(inner, 100);
    outerLayout->addStretch(1);
    delete centring;
    // Set only once outer has its layout and contents: QScrollArea does not show a widget whose
    // layout is added after this call.
    scroll->setWidget(outer);
    layout->addWidget(scroll, 1);

    SyncService* sync = services->sync();
    // _refresh() leaves these two fields alone, so a change signal from the service cannot
    // overwrite a passphrase that is still being typed. The price is that they have to be filled
    // explicitly, here and at the end of _generateNewCode().
    _codeField->setText(sync->pairingCode());
    _secretField->setText(sync->pairingSecret());
    connect(sync, &SyncService::changed, this, &PairingView::_refresh);
    // Needs both the segments and _panels to exist, since it checks one segment and hides the
    // panels that do not match.
    setTransportChoice(ConnectionTransport::cloudRelay);
    _updateIcons();
    _refresh();
    // Delayed until the event loop runs, so querying the network interfaces does not hold up
    // construction. With the page as receiver, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, &PairingView::_fetchLocalIp);
}

// The destructor body runs before the QWidget base deletes the page's children, so _clipboard,
// created with this page as its parent, can still be told to detach.
PairingView::~PairingView() {
    // A copied passphrase still leaves the clipboard on time after the page has gone.
    _clipboard->releaseWhenDone();
}

// Creates the card with empty icon, heading and line; _refresh() supplies the texts, the accent
// and whether the button row is visible. Called first among the builders, so the card stands at
// the top of the column.
QWidget* PairingView::_buildStatusCard() {
    _statusCard = new TintedBox(Accent::primary, TintStyle::frame(), this);
    _statusCard->setObjectName(QStringLiteral("pairingStatusCard"));
    auto* layout = new QVBoxLayout(_statusCard);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    _statusIcon = new IconLabel(QString(), ThemeRole::textSecondary, 32, _statusCard);
    _statusIcon->setObjectName(QStringLiteral("pairingStatusIcon"));
    _statusIcon->setFixedSize(32, 32);
    top->addWidget(_statusIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    _statusHeading = new QLabel(_statusCard);
    _statusHeading->setObjectName(QStringLiteral("pairingStatusHeading"));
    QFont bold = _statusHeading->font();
    bold.setBold(true);
    bold.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    _statusHeading->setFont(bold);
    _statusHeading->setWordWrap(true);
    texts->addWidget(_statusHeading);
    _statusLine = new QLabel(_statusCard);
    _statusLine->setObjectName(QStringLiteral("pairingStatusLine"));
    // The line shows a message passed on from the sync service. Plain text makes it appear
    // literally, where the label's default would render anything that looks like markup as rich
    // text.
    _statusLine->setTextFormat(Qt::PlainText);
    _statusLine->setProperty("role", QStringLiteral("secondary"));
    _statusLine->setWordWrap(true);
    texts->addWidget(_statusLine);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    _statusButtons = new QWidget(_statusCard);
    auto* buttons = new QHBoxLayout(_statusButtons);
    // The left margin of 44 is the icon's width of 32 plus the row spacing of 12, which lines the
    // buttons up with the heading and line above. Change it together with those two values.
    buttons->setContentsMargins(44, 4, 0, 0);
    QPushButton* ping = button(QStringLiteral("pairingTestPing"), QStringLiteral("Test Ping"), _statusButtons,
                               QStringLiteral("outlined"));
    connect(ping, &QPushButton::clicked, this, [this] { _testPing(); });
    buttons->addWidget(ping);
    buttons->addStretch(1);
    QPushButton* disconnect = button(QStringLiteral("pairingDisconnect"), QStringLiteral("Disconnect"), _statusButtons,
                                     QStringLiteral("danger"));
    connect(disconnect, &QPushButton::clicked, this, [this] { _services->sync()->disconnect(true); });
    buttons->addWidget(disconnect);
    layout->addWidget(_statusButtons);
    return _statusCard;
}

QWidget* PairingView::_buildTransportSelector() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pairingTransportSelector"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Three segments fit a narrow window only with a tighter padding than the raised button's.
    row->setStyleSheet(QStringLiteral("QPushButton { padding: 10px 4px; font-size: 12px; letter-spacing: 0px; }"));
    _segments = new QButtonGroup(this);
    _segments->setExclusive(true);
    const auto segment = [&](const QString& name, const QString& text, ConnectionTransport transport) {
        QPushButton* choice = button(name, text, row, QStringLiteral("tonal"));
        choice->setCheckable(true);
        choice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        choice->setMinimumWidth(0);
        // The button's id is the transport's integer value. Both the toggle handler below, which
        // casts it back, and setTransportChoice(), which finds the button by it, depend on this.
        _segments->addButton(choice, static_cast<int>(transport));
        layout->addWidget(choice, 1);
    };
    segment(QStringLiteral("transportRelay"), QStringLiteral("Internet Relay"), ConnectionTransport::cloudRelay);
    segment(QStringLiteral("transportLocal"), QStringLiteral("Local Wi-Fi"), ConnectionTransport::localWifi);
    segment(QStringLiteral("transportDirect"), QStringLiteral("Direct IP"), ConnectionTransport::directIp);
    // On toggled, not clicked: a toggle through assistive technology switches the panel too.
    connect(_segments, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Switching segments toggles two buttons, and the one being unchecked is ignored here. The
        // comparison with _transport ends the loop when setTransportChoice() checks a segment
        // itself: it stores _transport first, so the resulting signal finds nothing left to do.
        if (checked && static_cast<ConnectionTransport>(id) != _transport)
            setTransportChoice(static_cast<ConnectionTransport>(id));
    });
    return row;
}

QWidget* PairingView::_buildRelayPanel() {
    auto* panel = new TintedBox(Accent::neutral, TintStyle::frame(), this);
    panel->setObjectName(QStringLiteral("pairingRelayPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(heading(QStringLiteral("Global Internet Link"), panel), 1);
    _generate = FormKit::iconButton(
        {.objectName = QStringLiteral("pairingGenerate"), .accessibleName = QStringLiteral("Generate New Code")},
        panel);
    _generate->setIcon(Icons::icon(QStringLiteral("refresh"), ThemeRole::primary));
    connect(_generate, &QToolButton::clicked, this, [this] { _confirmNewCode(); });
    top->addWidget(_generate);
    layout->addLayout(top);
    layout->addWidget(
        secondary(QStringLiteral("Zero router setup required. Connects across mobile data (5G) or "
                                 "separate Wi-Fi networks worldwide; messages are encrypted after pairing."),
                  panel));
    layout->addSpacing(6);
    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Pairing Code (Auto-Generated Unique ID)"), panel));
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(6);
    _codeField = new QLineEdit(panel);
    _codeField->setObjectName(QStringLiteral("pairingCodeField"));
    _codeField->setAccessibleName(QStringLiteral("Pairing Code"));
    // Users cannot type a code; on this page it changes only through the Generate button and
    // _generateNewCode().
    _codeField->setReadOnly(true);
    _codeField->setPlaceholderText(QStringLiteral("e.g. ALPHA7"));
    QFont codeFont = _codeField->font();
    codeFont.setBold(true);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    _codeField->setFont(codeFont);
    codeRow->addWidget(_codeField, 1);
    _copy = FormKit::iconButton(
        {.objectName = QStringLiteral("pairingCopy"), .accessibleName = QStringLiteral("Copy pairing details")}, panel);
    _copy->setIcon(Icons::icon(QStringLiteral("content_copy"), ThemeRole::textPrimary));
    connect(_copy, &QToolButton::clicked, this, &PairingView::_copyPairingCode);
    codeRow->addWidget(_copy);
    layout->addLayout(codeRow);
    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Shared Secret Passphrase (Encryption Key)"), panel));
    auto* secretRow = new QHBoxLayout;
    secretRow->setSpacing(6);
    _secretField = new QLineEdit(panel);
    _secretField->setObjectName(QStringLiteral("pairingSecretField"));
    _secretField->setAccessibleName(QStringLiteral("Shared Secret Passphrase"));
    _secretField->setAccessibleDescription(passphrasePurpose());
    _secretField->setPlaceholderText(QStringLiteral("Enter shared password"));
    _secretField->setEchoMode(QLineEdit::Password);
    // Stored when the user leaves the field or presses Enter, never per keystroke.
    connect(_secretField, &QLineEdit::editingFinished, this, &PairingView::_commitPassphrase);
    secretRow->addWidget(_secretField, 1);
    _reveal = FormKit::iconButton(
        {.objectName = QStringLiteral("pairingSecretReveal"), .accessibleName = QStringLiteral("Show passphrase")},
        panel);
    connect(_reveal, &QToolButton::clicked, this, [this] {
        // The field's echo mode is the only record of whether the passphrase is shown;
        // isPassphraseHidden() reads it back. _updateIcons() must follow a change, or the button
        // would keep the icon, tooltip and accessible name of the previous state.
        _secretField->setEchoMode(isPassphraseHidden() ? QLineEdit::Normal : QLineEdit::Password);
        _updateIcons();
    });
    secretRow->addWidget(_reveal);
    layout->addLayout(secretRow);
    auto* purpose = secondary(passphrasePurpose(), panel);
    purpose->setObjectName(QStringLiteral("pairingSecretPurpose"));
    layout->addWidget(purpose);
    layout->addSpacing(6);
    auto* connectRow = new AdaptiveRow(panel);
    _connectDirector =
        button(QStringLiteral("pairingConnectDirector"), QStringLiteral("Connect as Director"), connectRow);
    connect(_connectDirector, &QPushButton::clicked, this, [this] { _connectViaRelay(ConnectionRole::director); });
    connectRow->addWidget(_connectDirector);
    _connectPlayer = button(QStringLiteral("pairingConnectPlayer"), QStringLiteral("Connect as Player"), connectRow,
                            QStringLiteral("outlined"));
    connect(_connectPlayer, &QPushButton::clicked, this, [this] { _connectViaRelay(ConnectionRole::player); });
    connectRow->addWidget(_connectPlayer);
    layout->addWidget(connectRow);
    return panel;
}

QWidget* PairingView::_buildLocalPanel() {
    auto* panel = new TintedBox(Accent::neutral, TintStyle::frame(), this);
    panel->setObjectName(QStringLiteral("pairingLocalPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(8);
    layout->addWidget(heading(QStringLiteral("Local Wi-Fi Network"), panel));
    layout->addWidget(secondary(QStringLiteral("Both devices must be connected to the same Wi-Fi router."), panel));
    _localLine = new QLabel(panel);
    _localLine->setObjectName(QStringLiteral("pairingLocalAddress"));
    _localLine->setProperty("role", QStringLiteral("mono"));
    _localLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_localLine);
    layout->addSpacing(6);
    _hostButton = button(QStringLiteral("pairingHostPlayer"), QStringLiteral("Host as Player"), panel);
    connect(_hostButton, &QPushButton::clicked, this, [this] { _hostAsPlayer(); });
    layout->addWidget(_hostButton);
    return panel;
}

QWidget* PairingView::_buildDirectPanel() {
    auto* panel = new TintedBox(Accent::neutral, TintStyle::frame(), this);
    panel->setObjectName(QStringLiteral("pairingDirectPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(8);
    layout->addWidget(heading(QStringLiteral("Direct IP / Port Forwarding / VPN"), panel));
    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Host IP or Dynamic DNS Domain"), panel));
    _hostField = new QLineEdit(panel);
    _hostField->setObjectName(QStringLiteral("pairingHostField"));
    _hostField->setAccessibleName(QStringLiteral("Host IP or Dynamic DNS Domain"));
    _hostField->setPlaceholderText(QStringLiteral("e.g. 192.168.1.42 or myhome.duckdns.org"));
    layout->addWidget(_hostField);
    layout->addSpacing(6);
    _directButton = button(QStringLiteral("pairingConnectDirect"), QStringLiteral("Connect as Director"), panel);
    connect(_directButton, &QPushButton::clicked, this, [this] { _connectDirect(); });
    layout->addWidget(_directButton);
    return panel;
}

// Works from its arguments alone, so the card for a given state can be computed without touching a
// widget. Only the connected case asks for the buttons. The default case takes in listening as
// well: the heading then reads DISCONNECTED and the service's message carries the detail.
PairingView::StatusCard PairingView::statusCard(ConnectionStatus status, ConnectionRole role,
                                                ConnectionTransport transport, const QString& statusMessage) {
    StatusCard card;
    switch (status) {
    case ConnectionStatus::connected:
        card.marking = StatusCard::Marking::connected;
        card.icon = QStringLiteral("cloud_done");
        card.heading = QStringLiteral("LINK ACTIVE \u2022 ENCRYPTED AFTER PAIRING");
        card.line = QStringLiteral("Connected as ") + connectionRoleName(role).toUpper() + QStringLiteral(" (") +
                    (transport == ConnectionTransport::cloudRelay ? QStringLiteral("Internet Relay")
                                                                  : QStringLiteral("Direct Link")) +
                    u')';
        card.showsButtons = true;
        break;
    case ConnectionStatus::connecting:
        card.marking = StatusCard::Marking::connecting;
        card.icon = QStringLiteral("cloud_sync");
        card.heading = QStringLiteral("ESTABLISHING SECURE CONNECTION...");
        card.line = statusMessage;
        break;
    default:
        card.marking = StatusCard::Marking::neutral;
        card.icon = QStringLiteral("cloud_off");
        card.heading = QStringLiteral("DISCONNECTED");
        card.line = statusMessage;
        break;
    }
    return card;
}

// The result holds the passphrase in readable form, so it should go only where a secret may go;
// _copyPairingCode() hands it to SecretClipboard for that reason.
QString PairingView::pairingDetails(const QString& code, const QString& passphrase) {
    return QStringLiteral("QUENVIX PAIRING\nCode: ") + code + QStringLiteral("\nPassword: ") + passphrase +
           QStringLiteral("\nRelay: Internet Cloud Link");
}

// Changes which panel is on view and nothing else: no connection is started or closed, and the
// service's own transport is not set. It can be called from code or through a segment toggle, with
// the same result.
void PairingView::setTransportChoice(ConnectionTransport transport) {
    // Stored before the segment is checked, because setChecked() emits the toggle signal at once
    // and its handler compares against this value.
    _transport = transport;
    if (QAbstractButton* segment = _segments->button(static_cast<int>(transport)))
        segment->setChecked(true);
    for (QAbstractButton* segment : _segments->buttons()) {
        // Runs after setChecked(), since it reads each button's checked state. The chosen segment
        // gets an empty variant and the others the tonal one; Qt does not re-evaluate a stylesheet
        // when a dynamic property changes, so each button has to be repolished to show it.
        segment->setProperty("variant", segment->isChecked() ? QString() : QStringLiteral("tonal"));
        repolish(segment);
    }
    // If the chosen transport has the value 1, _panels[1] is shown and the panels at 0 and 2 are
    // hidden.
    for (int index = 0; index < _panels.size(); ++index)
        _panels[index]->setVisible(index == static_cast<int>(transport));
}

bool PairingView::isPassphraseHidden() const { return _secretField->echoMode() == QLineEdit::Password; }

// Redraws the card and buttons from the service's present state and keeps no record of the
// previous one, so it may be called at any time and in any number. The change signal, the
// constructor and _fetchLocalIp() all use it.
void PairingView::_refresh() {
    SyncService* sync = _services->sync();
    const ConnectionStatus status = sync->status();
    const StatusCard card = statusCard(status, sync->role(), sync->transport(), sync->statusMessage());
    switch (card.marking) {
    case StatusCard::Marking::connected:
        _statusCard->setAccent(Accent::success);
        _statusCard->setStyle(TintStyle::frame(0.12, 1));
        break;
    case StatusCard::Marking::connecting:
        _statusCard->setAccent(Accent::amber);
        _statusCard->setStyle(TintStyle::frame(0.12, 1));
        break;
    case StatusCard::Marking::neutral:
        _statusCard->setAccent(Accent::neutral);
        _statusCard->setStyle(TintStyle::frame(0.12, 0));
        break;
    }
    // The icon name is captured by value because card is a local that ends with this call, while
    // the label may ask for the colour later. Passing a function rather than a colour lets it be
    // worked out afresh each time.
    _statusIcon->setIcon(card.icon, [icon = card.icon] { return statusColourFor(icon); });
    _statusHeading->setText(card.heading);
    _statusLine->setText(card.line);
    _statusButtons->setVisible(card.showsButtons);

    const bool connected = status == ConnectionStatus::connected;
    _connectDirector->setEnabled(!connected);
    _connectPlayer->setEnabled(!connected);
    // While the service listens, the host button turns into a status text and is disabled, so a
    // second host cannot be started from it. Both relay buttons stay usable, as they are blocked
    // only when connected.
    const bool listening = status == ConnectionStatus::listening;
    _hostButton->setText(listening ? QStringLiteral("Listening for Director...") : QStringLiteral("Host as Player"));
    _hostButton->setEnabled(!listening);
    _directButton->setEnabled(true);
    _localLine->setText(QStringLiteral("Your Device IP: ") + _localAddress + QStringLiteral(" (Port ") +
                        QString::number(sync->port()) + u')');
    // Comes after the status icon is set, because the heading's colour is derived from that icon's
    // name.
    _updateIcons();
}

void PairingView::_updateIcons() {
    // The stylesheet holds a fixed colour value, not a reference to the theme, so it has to be
    // written again after a theme change. Reading the name back from the icon label lets this run
    // without a StatusCard at hand.
    _statusHeading->setStyleSheet(QStringLiteral("color: %1;").arg(statusColourFor(_statusIcon->iconName()).name()));
    const bool hidden = isPassphraseHidden();
    _reveal->setIcon(
        Icons::icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), ThemeRole::textPrimary));
    _reveal->setToolTip(hidden ? QStringLiteral("Show passphrase") : QStringLiteral("Hide passphrase"));
    _reveal->setAccessibleName(_reveal->toolTip());
}

void PairingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change signals a new theme, and only the colours and icons depend on it; the texts
    // and button states need no refresh.
    if (event->type() == QEvent::PaletteChange)
        _updateIcons();
}

// Any exception, from the lookup or from choosing among its results, ends in the loopback address,
// so the panel still shows a complete line. The closing _refresh() is what puts the address on
// screen.
void PairingView::_fetchLocalIp() {
    QString address;
    try {
        address = LocalAddresses::chooseAddress(_lookup());
    } catch (...) {
        address = QStringLiteral("127.0.0.1");
    }
    _localAddress = address;
    _refresh();
}

void PairingView::_commitPassphrase() {
    const QString passphrase = _secretField->text().trimmed();
    SyncService* sync = _services->sync();
    // An emptied field does not erase the stored passphrase; the old one stays in force.
    // editingFinished can fire for Enter and again when focus leaves, and the comparison keeps an
    // unchanged text from being stored a second time.
    if (passphrase.isEmpty() || passphrase == sync->pairingSecret())
        return;
    sync->setPairingSecret(passphrase);
}

void PairingView::_copyPairingCode() {
    // Copies what the fields show, not what the service has stored, so a passphrase typed but not
    // yet committed is included. Outer spaces are trimmed, as they are when connecting.
    _clipboard->copy(pairingDetails(_codeField->text().trimmed(), _secretField->text().trimmed()));
    FloatingNotice::show(this, QStringLiteral("Pairing details copied to clipboard!"));
}

QString PairingView::passphrasePurpose() {
    return QStringLiteral(
        "This device's own key: what it publishes to its own topic is encrypted with it. Partners "
        "paired by request get a key of their own; this one is for linking by hand, where both "
        "devices connect with the same code and passphrase.");
}

QString PairingView::identityKeptNotice() { return IdentityTexts::keptNotice(); }

// Opens the question and returns the dialog without waiting for an answer. Nothing is regenerated
// until the confirm button is clicked; cancelling leaves code and passphrase as they were.
OverlayDialog* PairingView::_confirmNewCode() {
    // The same question the settings page asks: every partner follows a new code.
    OverlayDialog* dialog =
        OverlayDialog::open(this, QStringLiteral("Generate New Unique Identity?"), IdentityTexts::newCodeQuestion());
    dialog->setObjectName(QStringLiteral("pairingRegenerateDialog"));
    dialog->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    QPushButton* confirm = dialog->addActionButton(QStringLiteral("Generate & Sync"));
    confirm->setObjectName(QStringLiteral("pairingConfirmRegenerate"));
    dialog->setDefaultButton(confirm);
    // The click handler can outlast the dialog, so it holds a guarded pointer that turns null when
    // the dialog is destroyed. The same pointer is handed on to _generateNewCode(), which needs it
    // after its wait.
    QPointer<OverlayDialog> guard(dialog);
    connect(confirm, &QPushButton::clicked, this, [this, guard, confirm] {
        if (!guard)
            return;
        // Disabled before the work starts, so a second click cannot begin another regeneration
        // while the first is still waiting.
        confirm->setEnabled(false);
        _generateNewCode(guard);
    });
    return dialog;
}

// Callers drop the returned task: a QCoro coroutine starts at once and runs to its end without an
// owner. Page and dialog can therefore each disappear during the wait, and each has its own guard.
// Cancelling the dialog meanwhile does not stop the regeneration; the fields and the notice are
// still updated afterwards.
QCoro::Task<void> PairingView::_generateNewCode(QPointer<OverlayDialog> dialog) {
    QPointer<PairingView> self(this);
    SyncService* sync = _services->sync();
    auto regenerating = sync->pairing()->regeneratePersonalIdentity();
    const bool adopted = co_await regenerating;
    // Tested separately from the page and before it, since it needs no page member. isOpen()
    // avoids closing a dialog the user has already dismissed. It is closed on failure too, and the
    // notice then says which outcome it was.
    if (dialog && dialog->isOpen())
        dialog->done(adopted);
    if (!self)
        co_return;
    // Read from the service in both outcomes, so the fields show whatever identity is in force
    // now. This also replaces any uncommitted text in the passphrase field.
    _codeField->setText(sync->pairingCode());
    _secretField->setText(sync->pairingSecret());
    FloatingNotice::show(this, adopted ? QStringLiteral("Generated fresh identity & notified existing contacts!")
                                       : identityKeptNotice());
}

// Serves both relay buttons, which differ only in the role. It connects with the field texts after
// trimming, so a code or passphrase of spaces alone counts as missing and ends with a notice
// before the service is called.
QCoro::Task<void> PairingView::_connectViaRelay(ConnectionRole role) {
    const QString code = _codeField->text().trimmed();
    const QString passphrase = _secretField->text().trimmed();
    if (code.isEmpty() || passphrase.isEmpty()) {
        FloatingNotice::show(this, QStringLiteral("Please enter both pairing code and password."));
        co_return;
    }
    QPointer<PairingView> self(this);
    SyncService* sync = _services->sync();
    auto connecting = sync->connectViaCloudRelay(role, code, passphrase);
    const bool linked = co_await connecting;
    // The page may have been destroyed during the wait, leaving this dangling. The guard has to be
    // tested before any member or the notice is touched, as in the other coroutines here.
    if (!self)
        co_return;
    FloatingNotice::show(this, linked ? QStringLiteral("Connected via Internet Cloud Relay!")
                                      : QStringLiteral("Could not reach the relay; retrying in the background."));
}

QCoro::Task<void> PairingView::_hostAsPlayer() {
    QPointer<PairingView> self(this);
    SyncService* sync = _services->sync();
    const int port = SyncService::kDefaultPort;
    auto hosting = sync->startPlayerHost(port);
    const bool listening = co_await hosting;
    if (!self)
        co_return;
    // The + operators bind tighter than the conditional, so the port number and full stop belong
    // to the failure text alone.
    FloatingNotice::show(this, listening ? QStringLiteral("Listening for Director on local network...")
                                         : QStringLiteral("Could not listen on port ") + QString::number(port) + u'.');
}

QCoro::Task<void> PairingView::_connectDirect() {
    const QString host = _hostField->text().trimmed();
    // A blank host ends quietly, with no notice and no attempt to connect.
    if (host.isEmpty())
        co_return;
    QPointer<PairingView> self(this);
    SyncService* sync = _services->sync();
    const int port = SyncService::kDefaultPort;
    auto connecting = sync->connectAsDirector(host, port);
    const bool linked = co_await connecting;
    if (!self)
        co_return;
    FloatingNotice::show(this, linked ? QStringLiteral("Connected directly to Host!")
                                      : QStringLiteral("Could not connect to ") + host + u'.');
}

// Reached from the Test Ping button, which is visible only while connected. The result says
// whether the message was sent; no reply from the peer is awaited here.
QCoro::Task<void> PairingView::_testPing() {
    QPointer<PairingView> self(this);
    SyncService* sync = _services->sync();
    const SyncMessage ping{
        .type = SyncMessageType::ping, .senderId = sync->deviceId(), .timestamp = _services->clock()->now()};
    auto sending = sync->sendMessageAsync(ping);
    const bool sent = co_await sending;
    if (self)
        FloatingNotice::show(
            this, sent ? QStringLiteral("Ping packet sent to peer.") : QStringLiteral("Ping could not be sent."));
}
