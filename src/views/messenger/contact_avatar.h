#pragma once

#include "models/partner_role.h"

#include <QWidget>

// A contact's round avatar: a red block symbol on a faint red disc while the
// contact is blocked, otherwise the role's person symbol in the primary colour
// on a faint disc of that colour.
class ContactAvatar : public QWidget {
    Q_OBJECT
public:
    explicit ContactAvatar(int diameter = 40, QWidget* parent = nullptr);

    void setContact(PartnerRole role, bool blocked);
    bool isBlocked() const { return _blocked; }
    // The symbol shown now.
    QString iconName() const;
    // Whether a dominant contact gets the locked-person symbol (the inbox and
    // the directory) or every role the plain person (the conversation).
    void setDistinguishesRoles(bool distinguishes);

    // The symbol for a contact, and its painting into `rect`, shared with the delegates.
    static QString iconNameFor(PartnerRole role, bool blocked, bool distinguishesRoles = true);
    static void paintAvatar(QPainter* painter, const QRect& rect, PartnerRole role, bool blocked,
                            bool distinguishesRoles = true);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int _diameter;
    PartnerRole _role = PartnerRole::submissive;
    bool _blocked = false;
    bool _distinguishesRoles = true;
};
