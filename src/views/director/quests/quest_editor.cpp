/*
 * Edits a working copy of a quest's steps next to plain text fields, and turns both into a Quest
 * only when asked. Buttons, the step list and the two sub-dialogs all end in the methods that
 * change _steps, which then renumber it and bring the list widget up to date. build() reads the
 * fields and steps without changing them; save() stores its result, closes and shows a notice. The
 * texts and steps taken at the end of construction are the baseline for telling whether anything
 * is unsaved. Callbacks given to dialogs hold guarded pointers, since either side can be destroyed
 * first.
 */
#include "views/director/quests/quest_editor.h"

#include "app/app_services.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "views/director/director_palette.h"
#include "views/director/quests/quest_directive_picker.h"
#include "views/director/quests/quest_form.h"
#include "views/director/quests/quest_step_editor.h"
#include "views/director/quests/quest_step_list.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/icons.h"
#include "widgets/tinted_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

void QuestEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fitRowsToWidth(width());
}

// At 479 pixels both rows stack, at 480 they stand side by side. The two directions are set
// together, so checking one is enough, and returning early avoids a new layout pass on each resize
// step.
void QuestEditor::_fitRowsToWidth(int width) {
    const QBoxLayout::Direction direction =
        width < kStackBelowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (_fieldPair->direction() == direction)
        return;
    _fieldPair->setDirection(direction);
    _headingRow->setDirection(direction);
}

QString QuestEditor::dialogTitle(const std::optional<Quest>& quest) {
    return quest ? QStringLiteral("Edit Quest Playlist") : QStringLiteral("Create Quest Playlist");
}

// The fields must exist and be filled before the baseline is taken at the end. The steps are
// copied, so the caller's quest is untouched by editing.
QuestEditor::QuestEditor(AppServices* services, const std::optional<Quest>& quest, QWidget* parent)
    : QWidget(parent), _services(services), _edited(quest) {
    setObjectName(QStringLiteral("questEditor"));
    if (quest)
        _steps = quest->steps;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    _title = QuestForm::addLineField(layout, this, QStringLiteral("Quest Title *"),
                                     QStringLiteral("e.g. Evening Obedience Protocol"),
                                     QStringLiteral("questTitleField"), quest ? quest->title : QString());
    _description =
        QuestForm::addTextField(layout, this, QStringLiteral("Description / Purpose"),
                                QStringLiteral("Provide context for this chain of directives..."),
                                QStringLiteral("questDescriptionField"), quest ? quest->description : QString());
    // Kept as a QBoxLayout so that _fitRowsToWidth() can turn it into a column later; a
    // QHBoxLayout is one that merely starts left to right.
    auto* pair = new QHBoxLayout;
    _fieldPair = pair;
    pair->setSpacing(12);
    _category =
        QuestForm::addLineField(pair, this, QStringLiteral("Category / Theme"), {},
                                QStringLiteral("questCategoryField"), quest ? quest->category : kDefaultCategory);
    // A new quest starts with the fallback bonus as real text, not as a hint, so it is visible and
    // stored unless changed.
    _bonus = QuestForm::addLineField(pair, this, QStringLiteral("Completion Bonus Tokens"), {},
                                     QStringLiteral("questBonusField"),
                                     QString::number(quest ? quest->bonusTokensOnComplete : kBonusFallback));
    _bonus->setInputMethodHints(Qt::ImhDigitsOnly);
    QuestForm::addStar(_bonus);
    // Each addLineField() call added one item, so 0 is the category and 1 the bonus; equal stretch
    // gives them equal width.
    pair->setStretch(0, 1);
    pair->setStretch(1, 1);
    layout->addLayout(pair);

    // The heading, and its two buttons beside it or, when narrow, under it.
    auto* headingRow = new QBoxLayout(QBoxLayout::LeftToRight);
    _headingRow = headingRow;
    headingRow->setSpacing(4);
    _heading = new QLabel(this);
    _heading->setObjectName(QStringLiteral("questStepsHeading"));
    _heading->setProperty("role", QStringLiteral("caption"));
    QFont bold = _heading->font();
    bold.setBold(true);
    _heading->setFont(bold);
    // The heading takes the spare width, which pushes the buttons to the right edge while the row
    // is horizontal.
    headingRow->addWidget(_heading, 1);
    auto* addExisting = new QPushButton(QStringLiteral("Add Existing"), this);
    addExisting->setObjectName(QStringLiteral("questAddExisting"));
    addExisting->setAccessibleName(QStringLiteral("Add Existing"));
    addExisting->setProperty("variant", QStringLiteral("text"));
    addExisting->setIcon(Icons::icon(QStringLiteral("folder_copy"), ThemeRole::primary));
    auto* newStep = new QPushButton(QStringLiteral("New Step"), this);
    newStep->setObjectName(QStringLiteral("questNewStep"));
    newStep->setAccessibleName(QStringLiteral("New Step"));
    newStep->setProperty("variant", QStringLiteral("text"));
    newStep->setIcon(Icons::icon(QStringLiteral("add"), ThemeRole::primary));
    auto* headingButtons = new QHBoxLayout;
    headingButtons->setSpacing(4);
    headingButtons->addWidget(addExisting);
    headingButtons->addWidget(newStep);
    headingButtons->addStretch(0);
    headingRow->addLayout(headingButtons);
    layout->addLayout(headingRow);

    auto* empty = new TintedBox(Accent::neutral, TintStyle::box(), this);
    empty->body()->setContentsMargins(16, 20, 16, 20);
    auto* emptyText =
        new QLabel(QStringLiteral("No steps in this quest yet.\nTap \"Add Existing\" to import directives "
                                  "or \"New Step\" to create custom ones."),
                   empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    empty->body()->addWidget(emptyText);
    _empty = empty;
    _empty->setObjectName(QStringLiteral("questStepsEmpty"));
    layout->addWidget(_empty);

    _list = new QuestStepList(this);
    layout->addWidget(_list);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("questCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* saveButton = new QPushButton(QStringLiteral("Save Quest"), this);
    saveButton->setObjectName(QStringLiteral("questSave"));
    saveButton->setAccessibleName(QStringLiteral("Save Quest"));
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);

    // Lambdas drop the clicked signal's bool and the returned dialog; openStepEditor() without an
    // id means a new step.
    connect(addExisting, &QPushButton::clicked, this, [this] { openPicker(); });
    connect(newStep, &QPushButton::clicked, this, [this] { openStepEditor(); });
    connect(_list, &QuestStepList::editRequested, this, [this](const QString& id) { openStepEditor(id); });
    // Edits and deletions name a step by id, moves by position, since a move is about places in
    // the list.
    connect(_list, &QuestStepList::deleteRequested, this, &QuestEditor::removeStep);
    connect(_list, &QuestStepList::moveRequested, this, &QuestEditor::moveStep);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    connect(saveButton, &QPushButton::clicked, this, &QuestEditor::save);
    // Read back from the widgets rather than from the quest, so a text that a field altered when
    // it was set does not count as a change.
    _openedTexts = _fieldTexts();
    _openedSteps = _steps;
    // Without a parent the editor is about to move into its dialog, and moving
    // a tree of widgets resolves the style sheet again for every one of them:
    // open() makes the step rows once the editor is there.
    if (parent)
        _refreshSteps();
}

// Untrimmed, unlike in build(): one added space counts as an unsaved change although saving would
// drop it.
QStringList QuestEditor::_fieldTexts() const {
    return {_title->text(), _description->toPlainText(), _category->text(), _bonus->text()};
}

// Compares values instead of remembering that something was edited, so typing a text back to what
// it was makes the answer false again.
bool QuestEditor::hasUnsavedChanges() const { return _fieldTexts() != _openedTexts || _steps != _openedSteps; }

// Keeps orderIndex equal to the list position plus one. After removing B from A1, B2, C3 only C is
// replaced, by a copy numbered 2; A already fits and is left alone.
void QuestEditor::_renumber() {
    for (qsizetype i = 0; i < _steps.size(); ++i)
        if (_steps[i].orderIndex != i + 1)
            _steps[i] = _steps[i].copyWith(i + 1);
}

// Exactly one of the empty box and the list is visible. The list is handed all steps again, so
// this suits any change; moveStep() uses a narrower update.
void QuestEditor::_refreshSteps() {
    QuestForm::setTextIfChanged(_heading, QStringLiteral("CHAINED STEPS (%1)").arg(_steps.size()));
    _empty->setVisible(_steps.isEmpty());
    _list->setVisible(!_steps.isEmpty());
    _list->setSteps(_steps);
}

// Each directive is copied under a new id, so adding the same one twice gives two steps that can
// be edited and removed separately, and later changes to the directive do not reach them.
void QuestEditor::appendDirectives(const QList<OrderItem>& directives) {
    for (const OrderItem& directive : directives) {
        // The size is read before the append: with two steps present, the first directive becomes
        // number 3 and the next number 4.
        _steps.append(QuestStep{
            .id = newUuid(),
            .orderIndex = _steps.size() + 1,
            .title = directive.title,
            .description = directive.description,
            .narrativeText = std::nullopt,
            .durationType = directive.durationType,
            .durationMinutes = directive.durationMinutes,
            .actionDurationSeconds = directive.actionDurationSeconds,
            .rewardTokens = directive.rewardTokens,
            .verificationType = directive.verificationType,
            .requiredEquipment = QStringList(directive.requiredEquipment),
            .isHiddenUntilUnlocked = false,
            .isOptional = false,
        });
    }
    // Once after the loop, so the rows are not rebuilt for each directive.
    _refreshSteps();
}

// The number the step came with is overwritten by its place at the end.
void QuestEditor::appendStep(const QuestStep& step) {
    _steps.append(step.copyWith(_steps.size() + 1));
    _refreshSteps();
}

// The step keeps its position, whatever number the returned one carries. An unknown id changes
// nothing, which covers a step removed while its editor was open.
void QuestEditor::replaceStep(const QuestStep& step) {
    for (qsizetype i = 0; i < _steps.size(); ++i) {
        if (_steps[i].id == step.id) {
            _steps[i] = step.copyWith(i + 1);
            _refreshSteps();
            return;
        }
    }
}

// The size tells whether anything matched; for an unknown id neither numbers nor rows are touched.
void QuestEditor::removeStep(const QString& stepId) {
    const qsizetype before = _steps.size();
    _steps.removeIf([&](const QuestStep& step) { return step.id == stepId; });
    if (_steps.size() == before)
        return;
    _renumber();
    _refreshSteps();
}

// Both positions are zero-based, and `to` is where the step ends up after the move. Every path
// updates the list widget, also those that move nothing, so its rows agree with _steps again after
// a drag.
void QuestEditor::moveStep(int from, int to) {
    if (from < 0 || from >= _steps.size() || to < 0 || to >= _steps.size()) {
        _refreshSteps();
        return;
    }
    if (from == to) {
        _renumber();
        _refreshSteps();
        return;
    }
    // With A, B, C, D, moving 0 to 2 gives B, C, A, D. Renumbering then makes them 1 to 4, and has
    // to come first because moveRow() below is given the renumbered steps.
    _steps.move(from, to);
    _renumber();
    // Same steps, same count: the one row moves and the rows between renumber.
    _list->moveRow(from, to, _steps);
}

// The picker may still be open when this editor is gone; its choice is then ignored.
DraggableDialog* QuestEditor::openPicker() {
    QPointer<QuestEditor> self(this);
    // Every pack, enabled for draws or not, as the library holds them now.
    return QuestDirectivePicker::open(this, _services->engine()->packs(), [self](const QList<OrderItem>& chosen) {
        if (self)
            self->appendDirectives(chosen);
    });
}

// Returns null, opening nothing, when the given id matches no step. Otherwise the dialog gets a
// copy, and the step itself changes only when the callback brings the result back.
DraggableDialog* QuestEditor::openStepEditor(const std::optional<QString>& stepId) {
    std::optional<QuestStep> existing;
    if (stepId) {
        for (const QuestStep& step : std::as_const(_steps))
            if (step.id == *stepId)
                existing = step;
        if (!existing)
            return nullptr;
    }
    QPointer<QuestEditor> self(this);
    // Decided at opening, not when the result arrives: an edited step that was removed meanwhile
    // goes to replaceStep(), which ignores it, instead of being appended as a new one.
    const bool editing = existing.has_value();
    return QuestStepEditor::open(this, existing, [self, editing](const QuestStep& step) {
        if (!self)
            return;
        if (editing)
            self->replaceStep(step);
        else
            self->appendStep(step);
    });
}

// Changes nothing in the editor. For a new quest each call makes a fresh id and creation time, so
// two results describe the same content but are not the same quest.
std::optional<Quest> QuestEditor::build() const {
    const QString title = _title->text().trimmed();
    if (title.isEmpty())
        return std::nullopt;
    const QString category = _category->text().trimmed();
    // What this editor does not show stays as the edited quest had it; its
    // equipment follows the steps, keeping the entries no step of it named.
    QStringList equipment = Quest::equipmentUnion(_steps);
    // Defaults for a new quest; an edited one replaces both below.
    QDateTime createdAt = _services->clock()->now();
    std::optional<QString> createdBy;
    if (_edited) {
        // Say the quest listed a mat and a lamp, and only the mat was named by a step that is now
        // removed. The mat is in fromOldSteps and is dropped; the lamp never came from a step and
        // is kept. The second test prevents duplicates of what the current steps name.
        const QStringList fromOldSteps = Quest::equipmentUnion(_edited->steps);
        for (const QString& name : _edited->requiredEquipment)
            if (!fromOldSteps.contains(name) && !equipment.contains(name))
                equipment.append(name);
        createdAt = _edited->createdAt;
        createdBy = _edited->createdBy;
    }
    // An edited quest keeps its id but is marked as no preset, even if it was one. A blank
    // category becomes the default, and a bonus read as -5 becomes 0.
    return Quest{
        .id = _edited ? _edited->id : newUuid(),
        .title = title,
        .description = _description->toPlainText().trimmed(),
        .category = category.isEmpty() ? kDefaultCategory : category,
        // No negative bonus, as an imported quest has none.
        .bonusTokensOnComplete = std::max<qint64>(0, QuestForm::readWholeNumber(_bonus->text(), kBonusFallback)),
        .steps = _steps,
        .requiredEquipment = equipment,
        .createdAt = createdAt,
        .createdBy = createdBy,
        .isPreset = false,
    };
}

// A blank title stops here, before anything is stored or closed, so the editor stays open with its
// content.
bool QuestEditor::save() {
    const std::optional<Quest> quest = build();
    if (!quest)
        return false;
    QuestService* quests = _services->quests();
    // The task is not awaited: closing and the notice below follow at once, without its result.
    auto task = quests->saveCustomQuest(*quest);
    Q_UNUSED(task);
    // Taken before closing, because onClose may destroy this editor. From there on only locals are
    // used: the guarded window and the built quest with its title.
    QPointer<QWidget> window(this->window());
    if (onClose)
        onClose();
    if (window)
        FloatingNotice::show(window, QStringLiteral("Saved quest \"%1\"!").arg(quest->title));
    return true;
}

// Built without a parent and then handed to the dialog. The returned dialog owns the closing; the
// editor only asks for it through onClose.
DraggableDialog* QuestEditor::open(QWidget* context, AppServices* services, const std::optional<Quest>& quest) {
    auto* editor = new QuestEditor(services, quest);
    // The dialog asks this for unsaved changes; once the editor is gone the answer is false.
    const QPointer<QuestEditor> asked(editor);
    DraggableDialog* dialog = DraggableDialog::show(context, dialogTitle(quest), kWidth, editor,
                                                    [asked] { return asked && asked->hasUnsavedChanges(); });
    dialog->setObjectName(QStringLiteral("questEditorDialog"));
    // The constructor skipped this for lack of a parent, so without it the heading would have no
    // text and the list no steps.
    editor->_refreshSteps();
    // onClose can only be set now that the dialog exists. The guard makes a call after the
    // dialog's destruction do nothing.
    QPointer<DraggableDialog> guard(dialog);
    editor->onClose = [guard] {
        if (guard)
            guard->done();
    };
    return dialog;
}
