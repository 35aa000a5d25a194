#pragma once

#include "models/incoming_pairing_request.h"
#include "widgets/overlay_dialog.h"

#include <optional>

class QLineEdit;
class QPushButton;

// Asks the user to answer a partner's pairing request, with an alias for the
// new contact. A click outside does not dismiss it: the request needs an answer.
// A request that claims an accepted contact's code or device id says so, and
// only a deliberate press of "Accept & Pair" accepts it: Enter does not, for
// anyone who read that contact's old request could have written this one.
class IncomingPairingDialog : public OverlayDialog {
    Q_OBJECT
public:
    // `pairedName`: the name of the accepted contact the request claims to be.
    explicit IncomingPairingDialog(const IncomingPairingRequest& request,
                                   const std::optional<QString>& pairedName = std::nullopt, QWidget* parent = nullptr);

    IncomingPairingRequest request() const { return _request; }
    // The alias as typed, trimmed; empty means "no custom name".
    QString alias() const;
    // While the answer is being sent both buttons wait.
    void setAnswering(bool answering);
    bool isAnswering() const { return _answering; }

    static QString requestText(const IncomingPairingRequest& request);
    // What a request from someone paired already is shown with.
    static QString alreadyPairedText(const QString& pairedName);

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
