#pragma once

#include "models/incoming_pairing_request.h"
#include "widgets/overlay_dialog.h"

class QLineEdit;
class QPushButton;

// Asks the user to answer a partner's pairing request, with an alias for the
// new contact. A click outside does not dismiss it: the request needs an answer.
class IncomingPairingDialog : public OverlayDialog {
    Q_OBJECT
public:
    explicit IncomingPairingDialog(const IncomingPairingRequest& request, QWidget* parent = nullptr);

    IncomingPairingRequest request() const { return _request; }
    // The alias as typed, trimmed; empty means "no custom name".
    QString alias() const;
    // While the answer is being sent both buttons wait.
    void setAnswering(bool answering);
    bool isAnswering() const { return _answering; }

    static QString requestText(const IncomingPairingRequest& request);

signals:
    void acceptRequested();
    void declineRequested();

private:
    IncomingPairingRequest _request;
    QLineEdit* _alias = nullptr;
    QPushButton* _accept = nullptr;
    QPushButton* _decline = nullptr;
    bool _answering = false;
};
