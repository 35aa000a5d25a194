/*
 * Shows one quest as a card and turns its buttons into signals that carry the quest's id. The
 * constructor builds the widgets once, without quest data, and ends by calling setQuest(), which
 * later refreshes go through as well. Nothing is changed on the quest here; whoever listens to the
 * signals does the work. The top row switches between side by side and stacked in _fitTopRow(),
 * which has to run whenever the texts or the card's width change.
 */
#include "views/director/quests/quest_card.h"

#include "core/utils/text_formats.h"
#include "views/director/accent_button.h"
#include "views/director/accent_chip.h"
#include "views/director/accent_label.h"
#include "views/director/quests/quest_form.h"
#include "views/director/quests/quest_icon_button.h"
#include "widgets/adaptive_row.h"
#include "widgets/icons.h"
#include "widgets/wrapping_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

QuestCard::QuestCard(const Quest& quest, QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("questCard"));
    body()->setSpacing(6);

    // The chips, and the total beside them or, when the card is too narrow
    // for both, under them: the total never sets the card's width.
    _top = new QBoxLayout(QBoxLayout::LeftToRight);
    _top->setSpacing(6);
    _chips = new QHBoxLayout;
    _chips->setSpacing(6);
    _category = new AccentChip({}, Accent::primary, {}, this);
    _category->setObjectName(QStringLiteral("questCategory"));
    _chips->addWidget(_category);
    _preset = new AccentChip(QStringLiteral("PRESET"), Accent::grey, {}, this);
    _preset->setObjectName(QStringLiteral("questPresetChip"));
    _chips->addWidget(_preset);
    _chips->addStretch(1);
    _top->addLayout(_chips, 0);
    _tokens = new AccentLabel({}, Accent::amber, this);
    _tokens->setObjectName(QStringLiteral("questTotalTokens"));
    _tokens->setExtraStyle(QStringLiteral("font-size: 13px; bold"));
    // Ignored keeps the label's width out of the layout's minimum, yet sizeHint() still reports
    // the full text width, which _fitTopRow() relies on to see whether the total fits.
    _tokens->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _tokens->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the total all the width the chips leave, so its right alignment puts the
    // text at the card's edge.
    _top->addWidget(_tokens, 1);
    body()->addLayout(_top);

    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("questTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setProperty("role", QStringLiteral("heading"));
    _title->setWordWrap(true);
    body()->addWidget(_title);
    _description = new WrappingLabel(this);
    _description->setObjectName(QStringLiteral("questDescription"));
    _description->setTextFormat(Qt::PlainText);
    _description->setProperty("role", QStringLiteral("caption"));
    _description->setWordWrap(true);
    body()->addWidget(_description);

    // The step count at the left, the actions at the right; in a narrow card the actions go below.
    auto* bottomRow = new AdaptiveRow(this, 2);
    auto* actions = new QWidget(bottomRow);
    auto* bottom = new QHBoxLayout(actions);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(2);
    _steps = new QLabel(bottomRow);
    _steps->setObjectName(QStringLiteral("questStepCount"));
    _steps->setProperty("role", QStringLiteral("secondary"));
    bottomRow->addWidget(_steps, 1);
    bottomRow->addWidget(actions, 0, Qt::AlignRight);
    auto* send = new QuestIconButton(QStringLiteral("send"), QStringLiteral("Send Quest via Chat"),
                                     QStringLiteral("questSend"), Accent::primary, this);
    auto* exportButton = new QuestIconButton(QStringLiteral("download"), QStringLiteral("Export Quest (.questpack)"),
                                             QStringLiteral("questExport"), Accent::grey, this);
    _edit = new QuestIconButton(QStringLiteral("edit"), QStringLiteral("Edit Quest"), QStringLiteral("questEdit"),
                                Accent::grey, this);
    _delete = new QuestIconButton(QStringLiteral("delete"), QStringLiteral("Delete Quest"),
                                  QStringLiteral("questDelete"), Accent::danger, this);
    auto* dispatch = new AccentButton(QStringLiteral("\u25B6 Dispatch"), Accent::purple, true, this);
    dispatch->setObjectName(QStringLiteral("questDispatch"));
    // The visible text starts with a triangle glyph, so the accessible name is set without it.
    dispatch->setAccessibleName(QStringLiteral("Dispatch"));
    // The casts give the list a single element type, which the loop needs to deduce it. Adding the
    // buttons to this layout also moves them from the card to the actions widget as their parent.
    for (QWidget* w : {static_cast<QWidget*>(send), static_cast<QWidget*>(exportButton), static_cast<QWidget*>(_edit),
                       static_cast<QWidget*>(_delete)})
        bottom->addWidget(w);
    bottom->addSpacing(6);
    bottom->addWidget(dispatch);
    body()->addWidget(bottomRow);

    // The handlers read _id at the moment of the click, so after setQuest() has put another quest
    // into the card they send the new id without being connected again.
    connect(send, &QToolButton::clicked, this, [this] { emit sendRequested(_id); });
    connect(exportButton, &QToolButton::clicked, this, [this] { emit exportRequested(_id); });
    connect(_edit, &QToolButton::clicked, this, [this] { emit editRequested(_id); });
    connect(_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(_id); });
    connect(dispatch, &QPushButton::clicked, this, [this] { emit dispatchRequested(_id); });
    // Stays last: setQuest() writes to the widgets made above and would otherwise follow pointers
    // not yet set.
    setQuest(quest);
}

void QuestCard::setQuest(const Quest& quest) {
    _id = quest.id;
    _category->setChipText(quest.category.toUpper());
    // A preset shows its chip and loses the delete button, but can still be edited, under a
    // different tool tip.
    _preset->setVisible(quest.isPreset);
    QuestForm::setTextIfChanged(
        _tokens,
        QStringLiteral("\u2605 +") + TextFormats::count(quest.totalPotentialTokens(), QStringLiteral("Total Token"),
                                                        QStringLiteral("Total Tokens")));
    QuestForm::setTextIfChanged(_title, quest.title);
    QuestForm::setTextIfChanged(_description, quest.description);
    // Hidden rather than left blank, because a layout skips hidden widgets and so leaves no gap
    // under the title.
    _description->setVisible(!quest.description.isEmpty());
    QuestForm::setTextIfChanged(_steps, QStringLiteral("\u2630 ") + TextFormats::steps(quest.steps.size()));
    _edit->setToolTipText(quest.isPreset ? QStringLiteral("Customize / Edit Quest") : QStringLiteral("Edit Quest"));
    _delete->setVisible(!quest.isPreset);
    // After the texts and the chip's visibility are settled, since both change the widths measured
    // there; a refresh need not cause a resize event.
    _fitTopRow();
}

void QuestCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    _fitTopRow();
}

// Puts the total under the chips when both don't fit in one line. With chips 180 wide, a spacing
// of 6 and a total of 120, 306 is needed: a card offering 306 keeps one line, one offering 305
// stacks. The chips' hint leaves out a hidden preset chip, so an ordinary quest needs less room.
void QuestCard::_fitTopRow() {
    const QMargins margins = body()->contentsMargins();
    const int available = contentsRect().width() - margins.left() - margins.right();
    const int needed = _chips->sizeHint().width() + _top->spacing() + _tokens->sizeHint().width();
    const bool stacked = available < needed;
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Direction and alignment are changed together and start out matching in the constructor, so
    // an unchanged direction means the alignment is right as well. Returning here also spares a
    // new layout pass on each step of a resize.
    if (_top->direction() == direction)
        return;
    _top->setDirection(direction);
    _tokens->setAlignment((stacked ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
}
