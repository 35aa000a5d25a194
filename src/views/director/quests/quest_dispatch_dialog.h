#pragma once

#include "models/partner_contact.h"
#include "models/quest.h"
#include "widgets/overlay_dialog.h"

#include <QList>
#include <QPointer>

#include <QCoro/QCoroTask>

class AppServices;
class QComboBox;

// "Dispatch Quest Playlist": sends the quest, as it stood when the dialog
// opened, to the chosen recipient, which starts as the active partner (this
// device itself included), whichever is active when it goes; one blocked or
// removed meanwhile gets nothing, and the notice says so. The recipients are
// read once, when it opens.
// objectNames: "questDispatchDialog", "questDispatchRecipient", "questDispatchNoPartners",
// "questDispatchCancel", "questDispatchConfirm".
class QuestDispatchDialog : public OverlayDialog {
    Q_OBJECT
public:
    static QuestDispatchDialog* open(QWidget* context, AppServices* services, const Quest& quest);

    QComboBox* recipientBox() const { return _recipients; }
    const PartnerContact& chosenRecipient() const { return _chosen; }
    // "Dispatch Quest": hands the quest to the link, closes and, once the
    // relay answered, says whether the recipient got it.
    void dispatch();

private:
    static QCoro::Task<void> _dispatchAndReport(QPointer<QWidget> where, AppServices* services, Quest quest,
                                                PartnerContact recipient);

    QuestDispatchDialog(QWidget* context, AppServices* services, const Quest& quest);

    QPointer<QWidget> _context;
    AppServices* _services;
    Quest _quest;
    QList<PartnerContact> _contacts;
    PartnerContact _chosen;
    QComboBox* _recipients = nullptr;
};
