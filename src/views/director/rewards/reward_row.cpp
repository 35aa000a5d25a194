/*
 * Lays out one reward as a line with a drag handle, cost, texts and two buttons. A row is created
 * blank and filled by setReward(), which may be called again with another reward, so rows can be
 * reused. It neither moves nor deletes anything: the buttons emit the row itself, and the studio
 * finds its position and changes the list. Dragging is handled there as well, by an event filter
 * on handle().
 */
#include "views/director/rewards/reward_row.h"

#include "core/utils/text_formats.h"
#include "views/director/director_palette.h"
#include "views/director/rewards/reward_cost_badge.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Skips labels that already show the text, since the studio refills its whole list after one
// change.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}
}  // namespace

RewardRow::RewardRow(QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("rewardRow"));
    body()->setContentsMargins(8, 10, 8, 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    _handle = new IconLabel(QStringLiteral("drag_indicator"), ThemeRole::textSecondary, 24, this);
    _handle->setObjectName(QStringLiteral("rewardRowHandle"));
    _handle->setFixedSize(24, 24);
    // The resting cursor. The studio swaps it for a closed hand during a drag and has to restore
    // this same shape afterwards.
    _handle->setCursor(Qt::OpenHandCursor);
    _handle->setToolTip(QStringLiteral("Drag to reorder"));
    row->addWidget(_handle, 0, Qt::AlignVCenter);
    _cost = new RewardCostBadge(this);
    _cost->setObjectName(QStringLiteral("rewardRowCost"));
    row->addWidget(_cost, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("rewardRowTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    // font() gives read-only access, so a copy is made bold and set again; family and size stay as
    // they were.
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    texts->addWidget(_title);
    _detail = new QLabel(this);
    _detail->setObjectName(QStringLiteral("rewardRowDetail"));
    _detail->setTextFormat(Qt::PlainText);
    _detail->setProperty("role", QStringLiteral("caption"));
    _detail->setWordWrap(true);
    texts->addWidget(_detail);
    row->addLayout(texts, 1);

    _edit = new QToolButton(this);
    _edit->setObjectName(QStringLiteral("rewardRowEdit"));
    _edit->setAccessibleName(QStringLiteral("Edit Reward"));
    _edit->setToolTip(QStringLiteral("Edit Reward"));
    _edit->setIconSize(QSize(20, 20));
    _edit->setIcon(Icons::icon(QStringLiteral("edit"), ThemeRole::textSecondary));
    row->addWidget(_edit, 0, Qt::AlignVCenter);
    _delete = new QToolButton(this);
    _delete->setObjectName(QStringLiteral("rewardRowDelete"));
    _delete->setAccessibleName(QStringLiteral("Delete Reward"));
    _delete->setToolTip(QStringLiteral("Delete Reward"));
    _delete->setIconSize(QSize(20, 20));
    _delete->setIcon(Icons::icon(QStringLiteral("delete"), ThemeRole::danger));
    row->addWidget(_delete, 0, Qt::AlignVCenter);
    body()->addLayout(row);

    // Sends the row instead of an index, because a number stored here would go stale when rewards
    // are moved or removed. The receiver looks up the position at the time of the click.
    connect(_edit, &QToolButton::clicked, this, [this] { emit editRequested(this); });
    connect(_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(this); });
}

// One arg() call fills the three places together, so a "%2" inside the category is not replaced.
// "Comfort", 30 and no approval give "Comfort • 30 Tokens • Instant".
QString RewardRow::detailText(const RewardItem& reward) {
    return QStringLiteral("%1 • %2 • %3")
        .arg(reward.category, TextFormats::tokens(reward.cost),
             reward.requiresDirectorApproval ? QStringLiteral("Needs Approval") : QStringLiteral("Instant"));
}

void RewardRow::setReward(const RewardItem& reward) {
    // The whole reward is kept, including the description and id that the row does not display, so
    // reward() returns it complete.
    _reward = reward;
    _cost->setCost(reward.cost);
    setTextIfChanged(_title, reward.title);
    setTextIfChanged(_detail, detailText(reward));
}
