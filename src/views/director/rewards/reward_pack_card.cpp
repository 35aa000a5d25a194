/*
 * Builds a collapsible card for one reward pack and keeps it in step with the data it is handed.
 * The constructor makes the widgets once and then passes its pack to setPack(), which is also the
 * way later versions come in; it compares old and new so that unchanged parts are left alone. The
 * card changes no pack itself: the buttons and the switch emit the id of the pack it holds, and
 * the owner answers by calling setPack() again. Only opening and closing is decided here, in
 * setExpanded().
 */
#include "views/director/rewards/reward_pack_card.h"

#include "core/utils/text_formats.h"
#include "views/director/accent_chip.h"
#include "views/director/director_palette.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Leaves a label alone when it already shows this text, so refilling a card from an equal pack
// causes no label updates.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

QPushButton* actionButton(const QString& text, const QString& icon, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setProperty("variant", QStringLiteral("text"));
    button->setIcon(Icons::icon(icon, ThemeRole::primary));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

RewardPackCard::RewardPackCard(const RewardPack& pack, QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("rewardPackCard"));
    _head = new QWidget(this);
    _head->setObjectName(QStringLiteral("rewardPackHead"));
    _head->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no click signal; through this filter eventFilter() turns a mouse release
    // on the head into opening or closing.
    _head->installEventFilter(this);
    auto* head = new QHBoxLayout(_head);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    _icon = new IconLabel(QString(), ThemeRole::textSecondary, 28, _head);
    _icon->setObjectName(QStringLiteral("rewardPackIcon"));
    _icon->setFixedSize(28, 28);
    head->addWidget(_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel(_head);
    _title->setObjectName(QStringLiteral("rewardPackTitle"));
    // The text is pack data. Without a fixed format QLabel guesses, and markup typed into a title
    // would be rendered instead of shown as its characters.
    _title->setTextFormat(Qt::PlainText);
    _title->setProperty("role", QStringLiteral("heading"));
    _title->setWordWrap(true);
    texts->addWidget(_title);
    _summary = new QLabel(_head);
    _summary->setObjectName(QStringLiteral("rewardPackSummary"));
    _summary->setTextFormat(Qt::PlainText);
    _summary->setProperty("role", QStringLiteral("caption"));
    _summary->setWordWrap(true);
    texts->addWidget(_summary);
    head->addLayout(texts, 1);
    _switch = new Switch(_head);
    _switch->setObjectName(QStringLiteral("rewardPackSwitch"));
    _switch->setAccessibleName(QStringLiteral("Enabled"));
    head->addWidget(_switch, 0, Qt::AlignVCenter);
    _expand = new QToolButton(_head);
    _expand->setObjectName(QStringLiteral("rewardPackExpand"));
    _expand->setAccessibleName(QStringLiteral("Show rewards"));
    _expand->setIconSize(QSize(22, 22));
    _expand->setIcon(Icons::icon(QStringLiteral("expand_more"), ThemeRole::textSecondary));
    head->addWidget(_expand, 0, Qt::AlignVCenter);
    body()->addWidget(_head);

    _details = new QWidget(this);
    _details->setObjectName(QStringLiteral("rewardPackDetails"));
    auto* details = new QVBoxLayout(_details);
    details->setContentsMargins(0, 10, 0, 0);
    details->setSpacing(8);
    _description = new QLabel(_details);
    _description->setObjectName(QStringLiteral("rewardPackDescription"));
    _description->setTextFormat(Qt::PlainText);
    _description->setProperty("role", QStringLiteral("secondary"));
    _description->setWordWrap(true);
    details->addWidget(_description);
    // Send, Edit and Export wrap in a narrow window; the bin stays at the right.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    auto* actionArea = new QWidget(_details);
    auto* actionFlow = new FlowLayout(actionArea, 4, 4);
    actionFlow->setContentsMargins(0, 0, 0, 0);
    _send = actionButton(QStringLiteral("Send"), QStringLiteral("send"), QStringLiteral("rewardPackSend"), actionArea);
    _edit = actionButton(QStringLiteral("Edit"), QStringLiteral("edit"), QStringLiteral("rewardPackEdit"), actionArea);
    _export = actionButton(QStringLiteral("Export"), QStringLiteral("download"), QStringLiteral("rewardPackExport"),
                           actionArea);
    actionFlow->addWidget(_send);
    actionFlow->addWidget(_edit);
    actionFlow->addWidget(_export);
    actions->addWidget(actionArea, 1);
    _delete = new QToolButton(_details);
    _delete->setObjectName(QStringLiteral("rewardPackDelete"));
    _delete->setAccessibleName(QStringLiteral("Delete Pack"));
    _delete->setToolTip(QStringLiteral("Delete Pack"));
    _delete->setIconSize(QSize(22, 22));
    _delete->setIcon(Icons::icon(QStringLiteral("delete"), ThemeRole::danger));
    actions->addWidget(_delete, 0, Qt::AlignTop);
    details->addLayout(actions);
    auto* divider = new QFrame(_details);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    details->addWidget(divider);
    _itemLayout = new QVBoxLayout;
    _itemLayout->setSpacing(6);
    details->addLayout(_itemLayout);
    body()->addWidget(_details);
    // Has to agree with the initial _expanded of false: setExpanded() returns early on an equal
    // value and would not correct a mismatch.
    _details->setVisible(false);

    // The lambdas read _pack when clicked, not when connected, so a refilled card reports the id
    // it holds at that moment.
    connect(_switch, &Switch::clicked, this, [this] { emit toggleRequested(_pack.id); });
    connect(_expand, &QToolButton::clicked, this, [this] { setExpanded(!_expanded); });
    connect(_send, &QPushButton::clicked, this, [this] { emit sendRequested(_pack.id); });
    connect(_edit, &QPushButton::clicked, this, [this] { emit editRequested(_pack.id); });
    connect(_export, &QPushButton::clicked, this, [this] { emit exportRequested(_pack.id); });
    connect(_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(_pack.id); });

    // Comes last because setPack() writes into the labels, the switch and the item layout made
    // above.
    setPack(pack);
}

QString RewardPackCard::summaryText(const RewardPack& pack) {
    return TextFormats::count(pack.rewards.size(), QStringLiteral("reward"), QStringLiteral("rewards")) +
           QStringLiteral(" • By ") + pack.author;
}

// Both strings go into a single arg() call, which fills the two places in one pass, so a category
// that contains "%2" stays as it is. Category "Spa" with approval required gives "Spa • Needs
// Approval".
QString RewardPackCard::itemDetailText(const RewardItem& reward) {
    return QStringLiteral("%1 • %2").arg(reward.category, reward.requiresDirectorApproval
                                                              ? QStringLiteral("Needs Approval")
                                                              : QStringLiteral("Instant"));
}

// Takes over a new state of the pack without touching _expanded, so an open card stays open while
// its content changes.
void RewardPackCard::setPack(const RewardPack& pack) {
    // A new card holds a default _pack whose flag may already equal the incoming one. The still
    // empty title marks that first call, so the icon and the title state are set anyway.
    const bool enabledChanged = pack.isEnabled != _pack.isEnabled || _title->text().isEmpty();
    // Like the line above, this needs the old _pack and has to run before the assignment. The size
    // check also catches rows that do not match the rewards in number.
    const bool itemsChanged = pack.rewards != _pack.rewards || _items.size() != pack.rewards.size();
    // _updateIcons() and _updateItems() read _pack, not the argument, so it is replaced before
    // either of them runs.
    _pack = pack;
    setTextIfChanged(_title, pack.title);
    setTextIfChanged(_summary, summaryText(pack));
    setTextIfChanged(_description, pack.description);
    // A hidden label takes neither height nor spacing in the layout, so a pack without a
    // description leaves no gap above the buttons.
    _description->setVisible(!pack.description.isEmpty());
    if (_switch->isChecked() != pack.isEnabled)
        _switch->setChecked(pack.isEnabled);
    if (enabledChanged) {
        // Only the title is disabled. The head and the switch stay usable, so a pack that is off
        // can still be opened and switched on.
        _title->setEnabled(pack.isEnabled);
        _updateIcons();
    }
    if (itemsChanged)
        _updateItems();
}

void RewardPackCard::setExpanded(bool expanded) {
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    _details->setVisible(expanded);
    _expand->setAccessibleName(expanded ? QStringLiteral("Hide rewards") : QStringLiteral("Show rewards"));
    _expand->setIcon(Icons::icon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                 ThemeRole::textSecondary));
}

// Appends a blank row to the item layout; _updateItems() fills in the texts. The row is a child of
// _details, so it hides with it and is deleted with the card, and ItemRow merely points to its
// parts.
RewardPackCard::ItemRow RewardPackCard::_makeItemRow() {
    auto* row = new QWidget(_details);
    row->setObjectName(QStringLiteral("rewardPackItem"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    auto* cost = new AccentChip({}, Accent::amber, {}, row);
    cost->setObjectName(QStringLiteral("rewardPackItemCost"));
    // The chip only displays a price here: it is no stop for the Tab key, and mouse events pass
    // through it.
    cost->setFocusPolicy(Qt::NoFocus);
    cost->setAttribute(Qt::WA_TransparentForMouseEvents);
    // One width for the usual prices, so the titles line up.
    cost->setMinimumWidth(64);
    layout->addWidget(cost, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(row);
    title->setObjectName(QStringLiteral("rewardPackItemTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* detail = new QLabel(row);
    detail->setObjectName(QStringLiteral("rewardPackItemDetail"));
    detail->setTextFormat(Qt::PlainText);
    detail->setProperty("role", QStringLiteral("caption"));
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    _itemLayout->addWidget(row);
    return {row, cost, title, detail};
}

// Matches rows to rewards by position, not by id. Going from five rewards to three drops the last
// two rows and refills the first three; going from three to five appends two blank rows and then
// refills all five.
void RewardPackCard::_updateItems() {
    while (_items.size() > _pack.rewards.size()) {
        const ItemRow gone = _items.takeLast();
        _itemLayout->removeWidget(gone.row);
        // The row lives on until control returns to the event loop, but it has already left both
        // _items and the layout.
        gone.row->deleteLater();
    }
    while (_items.size() < _pack.rewards.size())
        _items.append(_makeItemRow());
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const RewardItem& reward = _pack.rewards.at(i);
        const ItemRow& row = _items.at(i);
        row.cost->setChipText(QStringLiteral("%1T").arg(reward.cost));
        setTextIfChanged(row.title, reward.title);
        setTextIfChanged(row.detail, itemDetailText(reward));
    }
}

void RewardPackCard::_updateIcons() {
    if (_pack.isEnabled)
        _icon->setIcon(QStringLiteral("shopping_bag"), [] { return DirectorPalette::colour(Accent::amber); });
    else
        _icon->setIcon(QStringLiteral("lock"), ThemeRole::textSecondary);
}

bool RewardPackCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _head && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt sends the release to the widget that was pressed, even when the pointer has left it.
        // On a head 300 pixels wide, x from 0 to 299 counts; letting go beyond that cancels the
        // click.
        if (mouse->button() == Qt::LeftButton && _head->rect().contains(mouse->position().toPoint())) {
            setExpanded(!_expanded);
            return true;
        }
    }
    return Card::eventFilter(watched, event);
}
