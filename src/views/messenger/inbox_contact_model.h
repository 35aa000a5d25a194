#pragma once

#include "models/partner_contact.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>

#include <optional>

// One conversation row of the messenger inbox: the contact and what the row
// shows of its newest message.
struct InboxRow {
    PartnerContact contact;
    bool hasMessage = false;
    QString lastText;
    bool lastHasPhoto = false;
    QDateTime lastTime;

    bool isUnread() const { return contact.unreadCount >= 1; }
    // The preview line: a prompt when there is no message, the photo line for
    // a photo without text, else the text (on one line).
    QString preview() const;
    bool operator==(const InboxRow&) const = default;
};

// The inbox's rows, in the contact list's stored order. setRows() keeps rows
// whose contacts stayed in place and changes only what changed.
class InboxContactModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ContactIdRole = Qt::UserRole + 1 };

    explicit InboxContactModel(QObject* parent = nullptr);

    void setRows(const QList<InboxRow>& rows);
    const InboxRow& rowAt(int row) const { return _rows.at(row); }
    int rowOfContact(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<InboxRow> _rows;
};
