/*
 * Builds the widgets of one quest card once and from then on only refills them. The constructor
 * lays everything out, and update() writes a quest's texts, visibility and enabled state into the
 * same widgets, so one card can show different quests in turn. The theme's colours are kept apart
 * in _restyle(), which runs before the first update() and again whenever the palette changes. A
 * click on the button sends the id stored by the latest update().
 */
#include "views/player/quests/quest_library_card.h"

#include "core/utils/text_formats.h"
#include "views/player/player_colours.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The fixed plain text format matters because a label would otherwise guess the format, and a
// title that looks like markup would be rendered as such. An empty role leaves the property unset.
QLabel* plain(const QString& name, QWidget* parent, const QString& role = {}) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

// A chip for display: it takes no keyboard focus, and mouse events pass through it to the widget
// beneath.
Chip* infoChip(const QString& name, QWidget* parent) {
    auto* chip = new Chip({}, parent);
    chip->setObjectName(name);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    return chip;
}

void setIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

}  // namespace

QuestLibraryCard::QuestLibraryCard(const Quest& quest, QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("questLibraryCard"));
    body()->setContentsMargins(18, 16, 18, 16);
    body()->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // The chips wrap in a narrow window; the total keeps the far end.
    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(chips, 8, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    _category = infoChip(QStringLiteral("questCategoryChip"), chips);
    // A category is the quest author's own text, as long as they like.
    _category->setWrapsText(true);
    flow->addWidget(_category);
    _preset = infoChip(QStringLiteral("questPresetChip"), chips);
    _preset->setText(QStringLiteral("PRESET"));
    flow->addWidget(_preset);
    top->addWidget(chips, 1);
    _starIcon = new IconLabel(QStringLiteral("star"), &PlayerColours::amber, 16, this);
    _starIcon->setFixedSize(16, 16);
    top->addWidget(_starIcon, 0, Qt::AlignTop);
    _total = plain(QStringLiteral("questTotalTokens"), this);
    top->addWidget(_total, 0, Qt::AlignTop);
    body()->addLayout(top);

    _title = plain(QStringLiteral("questTitle"), this, QStringLiteral("heading"));
    _title->setWordWrap(true);
    body()->addWidget(_title);
    _description = plain(QStringLiteral("questDescription"), this, QStringLiteral("secondary"));
    _description->setWordWrap(true);
    body()->addWidget(_description);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    _steps = plain(QStringLiteral("questStepCount"), this, QStringLiteral("caption"));
    bottom->addWidget(_steps, 1);
    _start = new QPushButton(QStringLiteral("Start Quest"), this);
    _start->setObjectName(QStringLiteral("questStart"));
    _start->setAccessibleName(QStringLiteral("Start Quest"));
    _start->setIcon(Icons::icon(QStringLiteral("play"), ThemeRole::onPrimary));
    // The id is read at the moment of the click, not captured here, so this one connection stays
    // right when update() points the card at another quest.
    connect(_start, &QPushButton::clicked, this, [this] { emit startRequested(_questId); });
    bottom->addWidget(_start);
    body()->addLayout(bottom);

    _restyle();
    update(quest);
}

void QuestLibraryCard::update(const Quest& quest) {
    // A recycled card is pointed at another quest: what it sends follows.
    _questId = quest.id;
    setProperty("questId", quest.id);
    _category->setText(quest.category.toUpper());
    _preset->setVisible(quest.isPreset);
    setIfChanged(_total,
                 QStringLiteral("+") + TextFormats::count(quest.totalPotentialTokens(), QStringLiteral("Total Token"),
                                                          QStringLiteral("Total Tokens")));
    setIfChanged(_title, quest.title);
    setIfChanged(_description, quest.description);
    // A hidden label takes no room in the layout, so a quest without a description leaves no gap
    // between title and bottom row.
    _description->setVisible(!quest.description.isEmpty());
    setIfChanged(_steps, TextFormats::steps(quest.steps.size()));
    // A quest without steps could never complete.
    _start->setEnabled(!quest.steps.isEmpty());
}

void QuestLibraryCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _restyle();
}

// The amber is written into the style sheet as a fixed value, so it has to be built again after a
// theme change. Nothing here depends on the quest, which is why update() need not call it.
void QuestLibraryCard::_restyle() {
    const QColor amber = PlayerColours::amber();
    _total->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(PlayerColours::css(amber)));
    _category->setAccent(ThemeColors::current().primary);
    _preset->setAccent(PlayerColours::purple());
}
