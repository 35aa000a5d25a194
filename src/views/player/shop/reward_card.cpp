/*
 * Builds one reward's card from widgets. The constructor makes the layouts and children once, and
 * setReward() then only refills, shows or hides them. The card keeps its own copy of the reward,
 * and a click on the button emits that copy, so a receiver gets the reward last set. Affordability
 * is worked out in setReward() alone, so a changed balance needs another call. The lock is a
 * rendered pixmap, made again when the palette or the style changes.
 */
#include "views/player/shop/reward_card.h"

#include "views/player/shop/shop_colours.h"
#include "widgets/chip.h"
#include "widgets/icons.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text is forced so that markup in a text shows as typed. An empty role leaves the property
// unset.
QLabel* label(const QString& objectName, QWidget* parent, const QString& role = {}) {
    auto* item = new QLabel(parent);
    item->setObjectName(objectName);
    item->setTextFormat(Qt::PlainText);
    if (!role.isEmpty())
        item->setProperty("role", role);
    return item;
}

}  // namespace

RewardCard::RewardCard(QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("rewardCard"));
    body()->setContentsMargins(18, 16, 18, 16);
    body()->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("rewardTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setProperty("role", QStringLiteral("heading"));
    names->addWidget(_title);
    _category = label(QStringLiteral("rewardCategory"), this, QStringLiteral("caption"));
    // font() hands out a copy, so the spacing takes effect only once the font is set back on the
    // label.
    QFont spaced = _category->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    _category->setFont(spaced);
    names->addWidget(_category);
    // The stretch of 1 gives the names the spare width; the pill keeps its own and stays at the
    // top when the title wraps.
    top->addLayout(names, 1);
    _cost = new Chip(QString(), this);
    _cost->setObjectName(QStringLiteral("rewardCost"));
    _cost->setIconName(QStringLiteral("token"));
    _cost->setFocusPolicy(Qt::NoFocus);
    // The pill only displays the cost: clicks pass through it to the card, and Tab skips it.
    _cost->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(_cost, 0, Qt::AlignTop);
    body()->addLayout(top);

    _description = new WrappingLabel(this);
    _description->setObjectName(QStringLiteral("rewardDescription"));
    _description->setTextFormat(Qt::PlainText);
    _description->setProperty("role", QStringLiteral("secondary"));
    body()->addWidget(_description);

    _approval = new QWidget(this);
    _approval->setObjectName(QStringLiteral("rewardApproval"));
    auto* approval = new QHBoxLayout(_approval);
    approval->setContentsMargins(0, 0, 0, 0);
    approval->setSpacing(6);
    _lock = new QLabel(_approval);
    _lock->setFixedSize(16, 16);
    approval->addWidget(_lock);
    QLabel* approvalText = label(QStringLiteral("rewardApprovalText"), _approval);
    approvalText->setText(tr("Approval Required"));
    QPalette amber = approvalText->palette();
    amber.setColor(QPalette::WindowText, ShopColours::amber);
    approvalText->setPalette(amber);
    QFont small = approvalText->font();
    small.setPixelSize(12);
    small.setBold(true);
    approvalText->setFont(small);
    approval->addWidget(approvalText);
    approval->addStretch(1);
    body()->addWidget(_approval);

    _redeem = new QPushButton(tr("Redeem Privilege"), this);
    _redeem->setObjectName(QStringLiteral("redeemButton"));
    _redeem->setAccessibleName(tr("Redeem Privilege"));
    _redeem->setCursor(Qt::PointingHandCursor);
    body()->addWidget(_redeem);
    // The lambda reads _reward at the time of the click, so one connection serves every later
    // setReward().
    connect(_redeem, &QPushButton::clicked, this, [this] { emit redeemClicked(_reward); });
    _updateIcons();
}

// A balance equal to the cost is enough: with 50 tokens a reward of 50 is affordable, one of 51 is
// not.
void RewardCard::setReward(const RewardItem& reward, qint64 balance) {
    _reward = reward;
    _affordable = balance >= reward.cost;
    _title->setText(reward.title);
    _category->setText(reward.category.toUpper());
    // An empty category is hidden rather than left blank, so the layout closes the gap it would
    // take.
    _category->setVisible(!reward.category.isEmpty());
    _cost->setText(QString::number(reward.cost));
    _cost->setAccent(_affordable ? ShopColours::accentGreen : ShopColours::accentRed);
    _cost->setAccessibleName(tr("%1 Tokens").arg(reward.cost));
    _description->setText(reward.description);
    _description->setVisible(!reward.description.isEmpty());
    _approval->setVisible(reward.requiresDirectorApproval);
    _redeem->setEnabled(_affordable);
    _redeem->setAccessibleDescription(reward.title);
}

void RewardCard::_updateIcons() {
    // The amber is baked into the pixmap, which is rendered for the current device pixel ratio to
    // stay sharp.
    _lock->setPixmap(Icons::pixmap(QStringLiteral("lock"), ShopColours::amber, 16, devicePixelRatioF()));
}

void RewardCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        _updateIcons();
}
