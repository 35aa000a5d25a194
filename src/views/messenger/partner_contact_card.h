#pragma once

#include "models/partner_contact.h"
#include "widgets/tinted_box.h"

class Chip;
class ContactAvatar;
class WrappingLabel;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// A contact's card in the partner directory: avatar, name with the
// "ACTIVE SYNC" (or, until the partner accepted this device's request,
// "Awaiting acceptance") and "BLOCKED" marks, role and code, the card menu, and
// "Switch Active Sync" / "Open Chat". The card only shows and asks; the
// directory acts on its signals. Updated in place by setContact().
class PartnerContactCard : public TintedBox {
    Q_OBJECT
public:
    explicit PartnerContactCard(QWidget* parent = nullptr);

    void setContact(const PartnerContact& contact, bool active);
    QString contactId() const { return _contactId; }
    // The card menu, opened below its button.
    QMenu* showMenu();

signals:
    void editRequested(const QString& id);
    void toggleBlockRequested(const QString& id);
    void deleteRequested(const QString& id);
    void switchRequested(const QString& id);
    void openChatRequested(const QString& id);
    void sendAgainRequested(const QString& id);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _updateLook();

    QString _contactId;
    bool _active = false;
    bool _blocked = false;
    ContactAvatar* _avatar = nullptr;
    WrappingLabel* _name = nullptr;
    Chip* _activeMark = nullptr;
    Chip* _awaitingMark = nullptr;
    Chip* _inClearMark = nullptr;
    Chip* _blockedMark = nullptr;
    QLabel* _details = nullptr;
    QToolButton* _menuButton = nullptr;
    QPushButton* _switch = nullptr;
    QPushButton* _sendAgain = nullptr;
    QPushButton* _openChat = nullptr;
};
