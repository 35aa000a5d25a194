#pragma once

#include "models/incoming_pairing_request.h"
#include "models/partner_contact.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class AppServices;
class OverlayDialog;
class PartnerContactCard;
class QLabel;
class QVBoxLayout;
class TintedBox;

// The partner directory: the pairing requests waiting for an answer, one card
// per paired contact (active and blocked marks, the card menu, switching the
// active partner, opening the chat) and the dialog that adds a partner by
// pairing code or edits a contact. The Director's "Partners" tab and a page
// the inbox pushes. Cards and request rows are kept by id and updated in place.
class PartnerDirectoryView : public QWidget {
    Q_OBJECT
public:
    // A tab shows a plain title; a pushed page has a back arrow as well.
    enum class Form { tab, page };

    explicit PartnerDirectoryView(AppServices* services, Form form = Form::tab, QWidget* parent = nullptr);

    // The card of that contact, or null.
    PartnerContactCard* cardFor(const QString& contactId) const;
    // The request row of that sender (by id), or null.
    QWidget* requestRowFor(const QString& senderId) const;

    // The add form (no id) or the edit form of a contact.
    OverlayDialog* _showAddEditPartnerDialog(const std::optional<QString>& contactId = std::nullopt);

    // The first line of a request row: the name, or "Partner (<code>)" without one.
    static QString requestName(const IncomingPairingRequest& request);

private:
    void _refresh();
    void _refreshRequests(const QList<IncomingPairingRequest>& requests);
    void _refreshCards(const QList<PartnerContact>& contacts, const QString& activeId);
    QWidget* _makeRequestRow(const IncomingPairingRequest& request);
    QCoro::Task<void> _accept(IncomingPairingRequest request);
    void _decline(const IncomingPairingRequest& request);
    QCoro::Task<void> _switchActive(QString contactId);
    // Sends a request the relay did not take once more, under the same secret.
    QCoro::Task<void> _sendAgain(QString contactId);
    // Whether the request to `code` went out, and what to do when it did not.
    void _showRequestNotice(const QString& code, bool sent);
    void _openChat(const QString& contactId);
    QCoro::Task<void> _save(QPointer<OverlayDialog> dialog, std::optional<QString> contactId);
    // Why the typed (normalised) code cannot be saved; none when it can.
    std::optional<QString> _codeRefusal(const QString& code, const std::optional<QString>& contactId) const;

    AppServices* _services;
    QVBoxLayout* _list = nullptr;
    TintedBox* _requestsCard = nullptr;
    QLabel* _requestsHeading = nullptr;
    QVBoxLayout* _requestRows = nullptr;
    QWidget* _cardsHolder = nullptr;
    QVBoxLayout* _cards = nullptr;
    QWidget* _empty = nullptr;
    QHash<QString, PartnerContactCard*> _cardById;
    QHash<QString, QWidget*> _requestById;
};
