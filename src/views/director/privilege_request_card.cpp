/*
 * Shows one privilege request with its cost, sender, description and optional note, and passes the
 * Director's answer on as a signal with the request's id. The constructor builds the widgets and
 * ends in setRequest(), which also serves later refreshes of the same card. The sender's name and
 * the answered state are not part of the request, so setPlayerName() and setAnswered() set them
 * separately. The card neither grants nor refunds anything; that is left to whoever receives the
 * signals.
 */
#include "views/director/privilege_request_card.h"

#include "core/utils/text_formats.h"
#include "views/director/accent_chip.h"
#include "views/director/sender_caption.h"
#include "widgets/flow_layout.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Skips the call when the text is the same, so a repeated refresh does not cause a needless layout
// and repaint.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}
}  // namespace

PrivilegeRequestCard::PrivilegeRequestCard(const ActiveRedemption& request, QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("requestCard"));
    auto* head = new QHBoxLayout;
    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("requestTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setProperty("role", QStringLiteral("heading"));
    _title->setWordWrap(true);
    head->addWidget(_title, 1);
    _cost = new AccentChip({}, Accent::amber, QStringLiteral("token"), this);
    _cost->setObjectName(QStringLiteral("requestCost"));
    head->addWidget(_cost, 0, Qt::AlignTop);
    body()->addLayout(head);

    _player = new SenderCaption(QStringLiteral("requestPlayer"), this);
    body()->addWidget(_player);

    _description = new WrappingLabel(this);
    _description->setObjectName(QStringLiteral("requestDescription"));
    // The description and note below are free text, so they are shown literally and never parsed
    // as rich text.
    _description->setTextFormat(Qt::PlainText);
    _description->setProperty("role", QStringLiteral("secondary"));
    _description->setWordWrap(true);
    body()->addWidget(_description);

    _noteBox = new TintedBox(Accent::neutral, TintStyle::box(), this);
    _note = new WrappingLabel(_noteBox);
    _note->setObjectName(QStringLiteral("requestNote"));
    _note->setTextFormat(Qt::PlainText);
    _note->setWordWrap(true);
    QFont italic = _note->font();
    italic.setItalic(true);
    _note->setFont(italic);
    _noteBox->body()->addWidget(_note);
    body()->addWidget(_noteBox);

    // The answers at the right, wrapping below each other when the card is narrow.
    auto* buttonRow = new QWidget(this);
    auto* buttons = new FlowLayout(buttonRow, 8, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setLinesAlignedRight(true);
    // A single ampersand in a button text would mark a shortcut letter, so it is doubled to be
    // drawn as one. The accessible name is not parsed that way and has it once.
    _decline = new QPushButton(QStringLiteral("Decline && Refund"), buttonRow);
    _decline->setObjectName(QStringLiteral("requestDecline"));
    _decline->setAccessibleName(QStringLiteral("Decline & Refund"));
    _decline->setProperty("variant", QStringLiteral("text"));
    // A Player's reported request is answered over the link, this device's own
    // here: both buttons act either way.
    _decline->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(DirectorPalette::colour(Accent::danger).name()));
    _grant = new QPushButton(QStringLiteral("Grant Privilege"), buttonRow);
    _grant->setObjectName(QStringLiteral("requestGrant"));
    _grant->setAccessibleName(QStringLiteral("Grant Privilege"));
    buttons->addWidget(_decline);
    buttons->addWidget(_grant);
    body()->addWidget(buttonRow);
    // The id is read from _request on the click, so after setRequest() the buttons answer for the
    // request now shown.
    connect(_grant, &QPushButton::clicked, this, [this] { emit grantRequested(_request.id); });
    connect(_decline, &QPushButton::clicked, this, [this] { emit declineRequested(_request.id); });

    // Comes last because it writes to the widgets created above.
    setRequest(request);
}

// Leaves the enabled state of the buttons as it was; a caller that reuses the card for another
// request must also call setAnswered().
void PrivilegeRequestCard::setRequest(const ActiveRedemption& request) {
    _request = request;
    setTextIfChanged(_title, request.reward.title);
    _cost->setChipText(TextFormats::tokens(request.reward.cost));
    setTextIfChanged(_description, request.reward.description);
    _description->setVisible(!request.reward.description.isEmpty());
    // A missing note and an empty one are treated alike: both hide the box.
    const QString note = request.note.value_or(QString());
    _noteBox->setVisible(!note.isEmpty());
    // The note "please" becomes Player Note: "please". Without a note the label still gets the
    // empty quotes, but its box is hidden.
    setTextIfChanged(_note, QStringLiteral("Player Note: \"%1\"").arg(note));
}

void PrivilegeRequestCard::setAnswered(bool answered) {
    _grant->setEnabled(!answered);
    _decline->setEnabled(!answered);
}

void PrivilegeRequestCard::setPlayerName(const QString& name) { _player->setPlayerName(name); }
