#pragma once

#include "models/partner_contact.h"
#include "views/packs/pack_files.h"
#include "widgets/overlay_dialog.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppServices;
class QComboBox;

// The texts of one kind's send-through-chat dialog.
struct PackSendTexts {
    QString noPartners;  // "No paired partners found to send pack."
    QString title;       // "Send \"<title>\" in Chat"
    QString titleIcon = QStringLiteral("send");
    QString text;  // "Send this order pack (<n> directives) to:"
    QString sendButton = QStringLiteral("Send Pack");
    // "Sent \"<title>\" to <displayName>!"
    std::function<QString(const QString& displayName)> sentNotice;
    // When the relay did not take the message (it stays in the conversation and is not retried here).
    std::function<QString(const QString& displayName)> notDeliveredNotice;

    static PackSendTexts forKind(PackFileKind kind, const QString& title, qint64 itemCount, qint64 stepCount = 0);
};

// Sends a pack through the chat to one of the unblocked contacts. It starts on
// the active partner only when that partner is one of them; "Send Pack" is
// enabled only while a contact is chosen. The payload is made at the press of
// "Send Pack" (none: the record is gone, nothing is sent); the send is awaited,
// then the notice says whether it was delivered.
// objectNames: "packSendRecipient", "packSendCancel", "packSendConfirm".
class PackSendDialog : public OverlayDialog {
    Q_OBJECT
public:
    using PayloadFunction = std::function<std::optional<PackChatPayload>()>;

    // Nullptr (and the "no paired partners" notice) when there is no unblocked contact.
    static PackSendDialog* open(QWidget* context, AppServices* services, const PackSendTexts& texts,
                                PayloadFunction payload);

    QComboBox* recipientBox() const { return _recipients; }
    QPushButton* sendButton() const { return _send; }
    QList<PartnerContact> recipients() const { return _contacts; }

    static QString recipientLabel(const PartnerContact& contact);

signals:
    // After the send ended and its notice was shown.
    void sendFinished(bool delivered);

private:
    PackSendDialog(QWidget* context, AppServices* services, const PackSendTexts& texts, PayloadFunction payload,
                   QList<PartnerContact> contacts);
    QCoro::Task<void> _sendTo(PartnerContact contact);

    QPointer<QWidget> _context;
    AppServices* _services;
    PackSendTexts _texts;
    PayloadFunction _payload;
    QList<PartnerContact> _contacts;
    QComboBox* _recipients = nullptr;
    QPushButton* _send = nullptr;
};
