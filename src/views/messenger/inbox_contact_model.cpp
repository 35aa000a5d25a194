#include "views/messenger/inbox_contact_model.h"

QString InboxRow::preview() const {
    if (!hasMessage)
        return QStringLiteral("Tap to start encrypted conversation");
    if (lastHasPhoto && lastText.isEmpty())
        return QString::fromUtf8("\U0001F4F7 [Photo proof attachment]");
    QString line = lastText;
    line.replace(u'\n', u' ');
    return line;
}

InboxContactModel::InboxContactModel(QObject* parent) : QAbstractListModel(parent) {}

void InboxContactModel::setRows(const QList<InboxRow>& rows) {
    bool sameContacts = rows.size() == _rows.size();
    for (int i = 0; sameContacts && i < rows.size(); ++i)
        sameContacts = rows[i].contact.id == _rows[i].contact.id;
    if (!sameContacts) {
        beginResetModel();
        _rows = rows;
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] == _rows[i])
            continue;
        _rows[i] = rows[i];
        emit dataChanged(index(i), index(i));
    }
}

int InboxContactModel::rowOfContact(const QString& id) const {
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows[i].contact.id == id)
            return i;
    return -1;
}

int InboxContactModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant InboxContactModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const InboxRow& row = _rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.contact.displayName;
    case Qt::AccessibleTextRole:
        return row.contact.displayName + QStringLiteral(", ") + row.preview();
    case ContactIdRole:
        return row.contact.id;
    default:
        return {};
    }
}
