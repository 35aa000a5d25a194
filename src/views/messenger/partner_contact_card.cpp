/*
 * Builds the card's widgets once and from then on only rewrites them: the constructor makes the
 * labels, marks and buttons, and setContact() decides from the contact and the active flag which
 * of them show. Buttons and menu entries change nothing themselves; they emit a signal with the
 * contact's id and leave the work to the receiver. _active and _blocked are kept from the last
 * setContact(), so that the menu and _updateLook() can use them without the contact at hand. Until
 * the first setContact() the id is empty, so the card must be filled before it is offered to the
 * user.
 */
#include "views/messenger/partner_contact_card.h"

#include "views/messenger/contact_avatar.h"
#include "widgets/adaptive_row.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/spaced_icon.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The marks beside a contact's name. Its size hint is the one line they need
// side by side (a flow layout's is its widest item), so the row holding it
// knows when to put them under the name.
class MarkRow : public QWidget {
public:
    explicit MarkRow(QWidget* parent) : QWidget(parent), _flow(new FlowLayout(this, 8, 6)) {
        _flow->setContentsMargins(0, 0, 0, 0);
    }

    // The chip belongs to this row; the caller keeps the returned pointer to show, hide and colour
    // it. The row holds no list of its own and finds its marks again through the layout.
    Chip* add(const QString& text, const QString& objectName) {
        auto* mark = new Chip(text, this);
        mark->setObjectName(objectName);
        mark->setFocusPolicy(Qt::NoFocus);
        // Whole words: the name beside the marks is what wraps.
        mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _flow->addWidget(mark);
        return mark;
    }

    QSize sizeHint() const override {
        int width = 0;
        int shown = 0;
        // isHidden() rather than isVisible(): before the window is on screen no mark is visible
        // yet, but those not hidden must already be counted.
        for (int index = 0; index < _flow->count(); ++index)
            if (QWidget* mark = _flow->itemAt(index)->widget(); mark && !mark->isHidden()) {
                width += mark->sizeHint().width();
                ++shown;
            }
        // One gap fewer than there are marks: two chips of 80 and 60 with a spacing of 8 ask for
        // 80 + 60 + 8 = 148. With no mark shown, max() turns the -1 into 0, so the width is 0 and
        // not negative.
        return {width + std::max(0, shown - 1) * _flow->horizontalSpacing(), _flow->minimumSize().height()};
    }

private:
    FlowLayout* _flow;
};

}  // namespace

// The accent and frame given to the base stand only until _updateLook() replaces both at the end
// of the constructor. The radius of 16 is stated there a second time, because the whole style is
// set anew; change both together.
PartnerContactCard::PartnerContactCard(QWidget* parent)
    : TintedBox(Accent::primary, TintStyle::frame(0.0).withRadius(16), parent) {
    setObjectName(QStringLiteral("partnerCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 12, 12);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    _avatar = new ContactAvatar(44, this);
    top->addWidget(_avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The name with its marks at the far end; in a narrow card the marks go
    // under the name (wrapping among themselves), and a long name wraps.
    auto* nameRow = new AdaptiveRow(this, 8);
    _name = new WrappingLabel(nameRow);
    _name->setObjectName(QStringLiteral("partnerCardName"));
    // A name is free text, so it is shown as typed: angle brackets in it stay characters and are
    // not read as markup.
    _name->setTextFormat(Qt::PlainText);
    _name->setProperty("role", QStringLiteral("heading"));
    nameRow->addWidget(_name, 1);
    auto* marks = new MarkRow(nameRow);
    _activeMark = marks->add(QStringLiteral("ACTIVE SYNC"), QStringLiteral("partnerCardActive"));
    _awaitingMark = marks->add(QStringLiteral("Awaiting acceptance"), QStringLiteral("partnerCardAwaiting"));
    // Its key travelled in the clear: whoever read the relay then may hold it.
    _inClearMark = marks->add(QStringLiteral("Paired in the clear"), QStringLiteral("partnerCardPairedInClear"));
    _inClearMark->setToolTip(QStringLiteral(
        "This pair's key went over the relay unencrypted. For a key that never travels, pair again: one of you "
        "deletes the contact and sends a new request, the other accepts it."));
    _blockedMark = marks->add(QStringLiteral("BLOCKED"), QStringLiteral("partnerCardBlocked"));
    nameRow->addWidget(marks, 0, Qt::AlignLeft);
    texts->addWidget(nameRow);
    _details = new QLabel(this);
    _details->setObjectName(QStringLiteral("partnerCardDetails"));
    _details->setTextFormat(Qt::PlainText);
    _details->setProperty("role", QStringLiteral("secondary"));
    _details->setWordWrap(true);
    texts->addWidget(_details);
    top->addLayout(texts, 1);
    _menuButton = new QToolButton(this);
    _menuButton->setObjectName(QStringLiteral("partnerCardMenu"));
    _menuButton->setAccessibleName(QStringLiteral("Contact menu"));
    _menuButton->setToolTip(QStringLiteral("More"));
    _menuButton->setAutoRaise(true);
    _menuButton->setIconSize(QSize(22, 22));
    _menuButton->setIcon(Icons::icon(QStringLiteral("more_vert"), ThemeRole::textPrimary));
    connect(_menuButton, &QToolButton::clicked, this, [this] { showMenu(); });
    top->addWidget(_menuButton, 0, Qt::AlignTop);
    layout->addLayout(top);

    // Side by side, or one under the other in a narrow window.
    auto* bottom = new AdaptiveRow(this, 8);
    _switch = new QPushButton(QStringLiteral("Switch Active Sync"), bottom);
    _switch->setObjectName(QStringLiteral("partnerCardSwitch"));
    _switch->setAccessibleName(QStringLiteral("Switch Active Sync"));
    _switch->setProperty("variant", QStringLiteral("outlined"));
    // The id is read at the moment of the click. Captured here it would be the empty one, since
    // setContact() fills it only after the card is built. The two buttons below do the same.
    connect(_switch, &QPushButton::clicked, this, [this] { emit switchRequested(_contactId); });
    bottom->addWidget(_switch, 0);
    _sendAgain = new QPushButton(QStringLiteral("Send Again"), bottom);
    // The directory finds the button by this object name to disable it while a request goes out; a
    // rename must be made there too.
    _sendAgain->setObjectName(QStringLiteral("partnerCardSendAgain"));
    _sendAgain->setAccessibleName(QStringLiteral("Send Again"));
    _sendAgain->setProperty("variant", QStringLiteral("outlined"));
    connect(_sendAgain, &QPushButton::clicked, this, [this] { emit sendAgainRequested(_contactId); });
    bottom->addWidget(_sendAgain, 0);
    bottom->addStretch(1);
    _openChat = new QPushButton(QStringLiteral("Open Chat"), bottom);
    _openChat->setObjectName(QStringLiteral("partnerCardOpenChat"));
    _openChat->setAccessibleName(QStringLiteral("Open Chat"));
    _openChat->setProperty("variant", QStringLiteral("tonal"));
    Icons::setSpacedIcon(_openChat, QStringLiteral("chat"), ThemeRole::textPrimary);
    connect(_openChat, &QPushButton::clicked, this, [this] { emit openChatRequested(_contactId); });
    bottom->addWidget(_openChat, 0);
    layout->addWidget(bottom);
    _updateLook();
}

// Runs again on every refresh of the directory, for a card that may have shown a different state
// before. That is why each visibility is set both ways here and none is only switched on.
void PartnerContactCard::setContact(const PartnerContact& contact, bool active) {
    _contactId = contact.id;
    _active = active;
    _blocked = contact.isBlocked;
    _avatar->setContact(contact.role, contact.isBlocked);
    if (_name->text() != contact.displayName)
        _name->setText(contact.displayName);
    // Nothing is synced with a partner that has not answered yet.
    _activeMark->setVisible(active && contact.isAccepted);
    // The mark above needs acceptance and this one the lack of it, so the two never show together:
    // a contact that is active but has not accepted shows only this one.
    _awaitingMark->setVisible(!contact.isAccepted);
    _inClearMark->setVisible(contact.isPairedInClear());
    _blockedMark->setVisible(contact.isBlocked);
    _details->setText(partnerRoleName(contact.role).toUpper() + QStringLiteral(" \u2022 Code: ") + contact.pairingCode);
    // The active contact needs no switch and a blocked one is not offered it. Open Chat is not
    // touched here and stays for both.
    _switch->setVisible(!active && !contact.isBlocked);
    // The partner never got the request: it can only answer one that arrives.
    _sendAgain->setVisible(!contact.isAccepted && !contact.isRequestDelivered && !contact.isBlocked);
    // Must come after _active and _blocked are set, as the frame is chosen from them.
    _updateLook();
}

// A new menu is built at each call, so its block entry matches the present _blocked. popup() does
// not wait for a choice, and the menu deletes itself on closing: the returned pointer is good only
// while the menu is open.
QMenu* PartnerContactCard::showMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("partnerCardMenuPopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A copy, because setContact() can run while the menu is open; the entries then still act on
    // the contact the menu was opened for.
    const QString id = _contactId;
    QAction* edit = menu->addAction(Icons::icon(QStringLiteral("edit"), ThemeRole::textPrimary),
                                    QStringLiteral("Edit Partner Details"));
    edit->setObjectName(QStringLiteral("partnerMenuEdit"));
    connect(edit, &QAction::triggered, this, [this, id] { emit editRequested(id); });
    // Both forms send the same toggleBlockRequested; only the label and icon tell which way it
    // will go.
    QAction* block = _blocked ? menu->addAction(Icons::icon(QStringLiteral("check_circle"), ThemeRole::success),
                                                QStringLiteral("Unblock Contact"))
                              : menu->addAction(Icons::icon(QStringLiteral("block"), ThemeRole::textPrimary),
                                                QStringLiteral("Block Contact"));
    block->setObjectName(QStringLiteral("partnerMenuBlock"));
    connect(block, &QAction::triggered, this, [this, id] { emit toggleBlockRequested(id); });
    QAction* remove =
        menu->addAction(Icons::icon(QStringLiteral("delete"), ThemeRole::danger), QStringLiteral("Delete Contact"));
    remove->setObjectName(QStringLiteral("partnerMenuDelete"));
    connect(remove, &QAction::triggered, this, [this, id] { emit deleteRequested(id); });
    // The menu's right edge is lined up with the button's: with a button 30 wide and a menu 180
    // wide, x is 30 - 180 = -150, measured from the button's left edge. Its top lies at the
    // button's bottom.
    menu->popup(
        _menuButton->mapToGlobal(QPoint(_menuButton->width() - menu->sizeHint().width(), _menuButton->height())));
    return menu;
}

void PartnerContactCard::changeEvent(QEvent* event) {
    TintedBox::changeEvent(event);
    // The marks hold colours read from the theme at the time they were set, so a new palette
    // leaves them stale until they are set again.
    if (event->type() == QEvent::PaletteChange)
        _updateLook();
}

void PartnerContactCard::_updateLook() {
    const AppThemeConfig& theme = ThemeColors::current();
    _activeMark->setAccent(theme.success);
    _awaitingMark->setAccent(theme.warning);
    _inClearMark->setAccent(theme.warning);
    _blockedMark->setAccent(theme.danger);
    // Active comes before blocked: a contact that is both gets the primary frame, and its blocked
    // state shows in the mark alone.
    setAccent(_active ? Accent::primary : _blocked ? Accent::danger : Accent::neutral);
    setStyle(TintStyle::frame(0.0, _active ? 2 : 1).withRadius(16));
}
