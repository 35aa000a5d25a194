#include "views/director/rewards/pending_redemption_card.h"

#include "core/utils/text_formats.h"
#include "views/director/accent_button.h"
#include "views/director/accent_chip.h"
#include "views/director/sender_caption.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}
}  // namespace

PendingRedemptionCard::PendingRedemptionCard(const ActiveRedemption& redemption, QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("pendingRedemptionCard"));
    body()->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("pendingTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setProperty("role", QStringLiteral("heading"));
    _title->setWordWrap(true);
    head->addWidget(_title, 1);
    _cost = new AccentChip({}, Accent::amber, QStringLiteral("token"), this);
    _cost->setObjectName(QStringLiteral("pendingCost"));
    _cost->setFocusPolicy(Qt::NoFocus);
    _cost->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->addWidget(_cost, 0, Qt::AlignTop);
    body()->addLayout(head);

    // Whose request it is, as the dashboard's cards say it.
    _player = new SenderCaption(QStringLiteral("pendingPlayer"), this);
    body()->addWidget(_player);

    auto plainLabel = [this](const QString& name, const QString& role) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        if (!role.isEmpty())
            label->setProperty("role", role);
        body()->addWidget(label);
        return label;
    };
    _description = plainLabel(QStringLiteral("pendingDescription"), QStringLiteral("secondary"));
    _note = plainLabel(QStringLiteral("pendingNote"), {});
    QFont italic = _note->font();
    italic.setItalic(true);
    _note->setFont(italic);
    _requested = plainLabel(QStringLiteral("pendingRequested"), QStringLiteral("caption"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    _decline = new AccentButton(QStringLiteral("Decline"), Accent::danger, true, this);
    _decline->setObjectName(QStringLiteral("pendingDecline"));
    _decline->setAccessibleName(QStringLiteral("Decline"));
    buttons->addWidget(_decline);
    _grant = new QPushButton(QStringLiteral("Grant Privilege"), this);
    _grant->setObjectName(QStringLiteral("pendingGrant"));
    _grant->setAccessibleName(QStringLiteral("Grant Privilege"));
    buttons->addWidget(_grant);
    body()->addLayout(buttons);

    connect(_grant, &QPushButton::clicked, this, [this] { emit grantRequested(_redemption.id); });
    connect(_decline, &QPushButton::clicked, this, [this] { emit declineRequested(_redemption.id); });
    setRedemption(redemption);
}

void PendingRedemptionCard::setPlayerName(const QString& name) { _player->setPlayerName(name); }

void PendingRedemptionCard::setRedemption(const ActiveRedemption& redemption) {
    _redemption = redemption;
    setTextIfChanged(_title, redemption.reward.title);
    _cost->setChipText(TextFormats::tokens(redemption.reward.cost));
    setTextIfChanged(_description, redemption.reward.description);
    _description->setVisible(!redemption.reward.description.isEmpty());
    const QString note = redemption.note.value_or(QString());
    setTextIfChanged(_note, QStringLiteral("Note: \"%1\"").arg(note));
    _note->setVisible(!note.isEmpty());
    setTextIfChanged(_requested, QStringLiteral("Requested ") + TextFormats::monthDayTime(redemption.requestedAt));
}

void PendingRedemptionCard::setAnswered(bool answered) {
    _grant->setEnabled(!answered);
    _decline->setEnabled(!answered);
}
