/*
 * Shows a partner's pairing request with the sender's role and code, and lets the user choose an
 * alias before accepting or declining. The constructor builds the whole form and keeps a copy of
 * the request, which the alias field never alters. The buttons only emit acceptRequested() or
 * declineRequested(); the listener reads request() and alias(), and can hold the form still with
 * setAnswering() while the answer is on its way.
 */
#include "views/shell/incoming_pairing_dialog.h"

#include "views/shell/home_title_bar.h"
#include "widgets/card.h"
#include "widgets/theme_colors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString IncomingPairingDialog::requestText(const IncomingPairingRequest& request) {
    const QString name = request.senderName.isEmpty() ? QStringLiteral("A partner") : request.senderName;
    return name + QStringLiteral(" wants to connect and sync with you.");
}

QString IncomingPairingDialog::alreadyPairedText(const QString& pairedName) {
    return pairedName + QStringLiteral(" is already paired with you: accepting replaces the key their device uses now");
}

IncomingPairingDialog::IncomingPairingDialog(const IncomingPairingRequest& request,
                                             const std::optional<QString>& pairedName, QWidget* parent)
    : OverlayDialog(QStringLiteral("Incoming Partner Request"), parent), _request(request) {
    setObjectName(QStringLiteral("incomingPairingDialog"));
    setTitleIcon(QStringLiteral("person_add"), ThemeColors::current().primary);
    setClosesOnOutsideClick(false);
    // What counts is whether pairedName holds a value, not its text; the same test decides at the
    // end of the constructor whether Enter may accept.
    setText(pairedName ? alreadyPairedText(*pairedName) : requestText(request));

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* box = new Card(content);
    box->setObjectName(QStringLiteral("incomingPairingDetails"));
    // Any role other than dominant is shown as "Submissive / Player".
    const bool dominant = request.role == PartnerRole::dominant;
    const QColor roleColour = dominant ? HomeTitleBar::directorPurple : ThemeColors::current().primary;
    auto* role = new QLabel(box);
    role->setObjectName(QStringLiteral("incomingPairingRole"));
    // Rich text is needed for the coloured bold role. Both inserted values are made here, a colour
    // name and one of two fixed strings, so no text from the sender enters the markup.
    role->setTextFormat(Qt::RichText);
    role->setText(QStringLiteral("Role: <b style=\"color:%1\">%2</b>")
                      .arg(roleColour.name(),
                           dominant ? QStringLiteral("Dominant / Director") : QStringLiteral("Submissive / Player")));
    box->body()->addWidget(role);
    auto* codeRow = new QWidget(box);
    auto* codeLayout = new QHBoxLayout(codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(6);
    codeLayout->addWidget(new QLabel(QStringLiteral("Pairing Code:"), codeRow));
    auto* code = new QLabel(request.senderCode, codeRow);
    code->setObjectName(QStringLiteral("incomingPairingCode"));
    // The code is the sender's own text, so it is shown literally; it can be selected with the
    // mouse for copying.
    code->setTextFormat(Qt::PlainText);
    code->setProperty("role", QStringLiteral("mono"));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeLayout->addWidget(code);
    codeLayout->addStretch(1);
    box->body()->addWidget(codeRow);
    layout->addWidget(box);

    auto* aliasLabel = new QLabel(QStringLiteral("Partner Nickname / Alias"), content);
    aliasLabel->setProperty("role", QStringLiteral("secondary"));
    layout->addWidget(aliasLabel);
    _alias = new QLineEdit(content);
    _alias->setObjectName(QStringLiteral("incomingPairingAlias"));
    _alias->setPlaceholderText(QStringLiteral("e.g. Master, Pet, Sir, Kitten"));
    // The field starts with the sender's name, or "Partner" if there is none, so accepting without
    // typing still gives an alias. It is empty only if the user clears it.
    _alias->setText(request.senderName.isEmpty() ? QStringLiteral("Partner") : request.senderName);
    aliasLabel->setBuddy(_alias);
    layout->addWidget(_alias);
    setContent(content);

    _decline = addActionButton(QStringLiteral("Decline"), QStringLiteral("danger"));
    _decline->setObjectName(QStringLiteral("incomingPairingDecline"));
    _accept = addActionButton(QStringLiteral("Accept & Pair"));
    _accept->setObjectName(QStringLiteral("incomingPairingAccept"));
    connect(_decline, &QPushButton::clicked, this, &IncomingPairingDialog::declineRequested);
    connect(_accept, &QPushButton::clicked, this, &IncomingPairingDialog::acceptRequested);
    // For a contact already paired the setup ends here, without a default button or the Enter
    // shortcut. Anything that both kinds of request need must be added above this return.
    if (pairedName)
        return;
    setDefaultButton(_accept);
    connect(_alias, &QLineEdit::returnPressed, _accept, &QPushButton::click);
}

QString IncomingPairingDialog::alias() const { return _alias->text().trimmed(); }

// Disabling the buttons prevents a second answer, and Enter in the alias field is covered too,
// since click() does nothing on a disabled button. Locking the field keeps alias() unchanged
// meanwhile. Passing false makes the form usable again.
void IncomingPairingDialog::setAnswering(bool answering) {
    _answering = answering;
    _accept->setEnabled(!answering);
    _decline->setEnabled(!answering);
    _alias->setEnabled(!answering);
}
