/*
 * Edits one quest step in a form and hands the result to a callback. The constructor turns the
 * step's stored durations into one amount and unit, fills the fields, and records their values so
 * that later edits can be detected. Type, amount and unit live in members that the input handlers
 * update and _redraw() shows; the other fields are read straight from their widgets. build() turns
 * the amount and unit back into both durations, and finish() passes the step to onDone before
 * calling onClose. open() puts the editor in a dialog and connects those callbacks.
 */
#include "views/director/quests/quest_step_editor.h"

#include "core/utils/uuid.h"
#include "models/imported_records.h"
#include "views/director/quests/quest_form.h"
#include "widgets/draggable_dialog.h"
#include "widgets/switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// On overflow the result sticks to the limit with the sign the true product would have: operands
// of unlike sign give the minimum, others the maximum.
qint64 saturatingMultiply(qint64 value, qint64 factor) {
    qint64 result = 0;
    if (qMulOverflow(value, factor, &result))
        return (value < 0) != (factor < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return result;
}

// The smallest whole number of minutes that holds the seconds.
qint64 ceilMinutes(qint64 seconds) {
    // Division truncates toward zero, so only a positive remainder needs rounding up: 60 gives 1,
    // 61 gives 2, and -61 gives -1, which is already the ceiling.
    const qint64 whole = seconds / 60;
    return seconds % 60 > 0 ? whole + 1 : whole;
}

}  // namespace

QString QuestStepEditor::unitName(Unit unit) {
    switch (unit) {
    case Unit::seconds:
        return QStringLiteral("Seconds");
    case Unit::minutes:
        return QStringLiteral("Minutes");
    case Unit::hours:
        return QStringLiteral("Hours");
    }
    return QStringLiteral("Minutes");
}

// Picks the largest unit that holds the stored length without a fraction, so that reopening a step
// loses nothing. For an action timer, 7200 seconds open as 2 hours, 5400 as 90 minutes and 90 as
// 90 seconds. The seconds count only for an action timer.
std::pair<qint64, QuestStepEditor::Unit> QuestStepEditor::deriveAmountAndUnit(const QuestStep& step) {
    const qint64 s = step.actionDurationSeconds;
    if (step.durationType == DurationType::actionTimer && s > 0) {
        if (s >= 3600 && s % 3600 == 0)
            return {s / 3600, Unit::hours};
        if (s < 60 || s % 60 != 0)
            return {s, Unit::seconds};
        return {s / 60, Unit::minutes};
    }
    // Reached by the other types, and by an action timer without positive seconds. 120 minutes
    // become 2 hours, while 90 stay 90 minutes.
    const qint64 m = step.durationMinutes;
    if (m > 0) {
        if (m < 60 || m % 60 != 0)
            return {m, Unit::minutes};
        return {m / 60, Unit::hours};
    }
    // No usable duration is stored: the same 2 minutes a new step starts with.
    return {2, Unit::minutes};
}

QuestStepEditor::Durations QuestStepEditor::durationsFor(qint64 amount, Unit unit) {
    switch (unit) {
    case Unit::seconds:
        // Minutes are rounded up and kept between 1 and kMaxMinutesFromSeconds, while the seconds
        // stay exact: 90 seconds give 2 minutes and 90 seconds, and 0 seconds still give 1 minute.
        return {.durationMinutes = std::clamp<qint64>(ceilMinutes(amount), 1, kMaxMinutesFromSeconds),
                .actionDurationSeconds = amount};
    case Unit::minutes:
        return {.durationMinutes = amount, .actionDurationSeconds = saturatingMultiply(amount, 60)};
    case Unit::hours:
        // 2 hours give 120 minutes and 7200 seconds. Each product saturates separately, so for a
        // huge amount the two values may no longer describe the same length.
        return {.durationMinutes = saturatingMultiply(amount, 60),
                .actionDurationSeconds = saturatingMultiply(amount, 3600)};
    }
    return {};
}

QuestStepEditor::QuestStepEditor(const std::optional<QuestStep>& existing, QWidget* parent)
    : QWidget(parent), _existing(existing) {
    setObjectName(QStringLiteral("questStepEditor"));
    // Without an existing step the member defaults stand: an action timer of 2 minutes.
    if (existing) {
        _type = existing->durationType;
        std::tie(_amount, _unit) = deriveAmountAndUnit(*existing);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    _title = QuestForm::addLineField(layout, this, QStringLiteral("Step Title *"),
                                     QStringLiteral("e.g. Plank Hold Induction"), QStringLiteral("stepTitleField"),
                                     existing ? existing->title : QString());
    _details = QuestForm::addTextField(
        layout, this, QStringLiteral("Step Directive Details"), QStringLiteral("Describe the action or requirement..."),
        QStringLiteral("stepDetailsField"), existing ? existing->description : QString());
    _narrative =
        QuestForm::addLineField(layout, this, QStringLiteral("Narrative Lore / Flavor Text (Optional)"),
                                QStringLiteral("e.g. You are ready to yield."), QStringLiteral("stepNarrativeField"),
                                existing ? existing->narrativeText.value_or(QString()) : QString());

    auto* typeBox = new QVBoxLayout;
    typeBox->setSpacing(4);
    typeBox->addWidget(QuestForm::caption(QStringLiteral("Timer / Duration Type"), this));
    _typeCombo = new QComboBox(this);
    _typeCombo->setObjectName(QStringLiteral("stepTypeCombo"));
    _typeCombo->setAccessibleName(QStringLiteral("Timer / Duration Type"));
    // Each entry carries its enum value as data, so the handler and findData() do not depend on
    // the order of the entries.
    _typeCombo->addItem(QStringLiteral("Instant / Untimed"), static_cast<int>(DurationType::instant));
    _typeCombo->addItem(QStringLiteral("Action Timer (Alarms on end)"), static_cast<int>(DurationType::actionTimer));
    _typeCombo->addItem(QStringLiteral("Completion Deadline Countdown"),
                        static_cast<int>(DurationType::deadlineCountdown));
    // A type the three entries do not name (a step made from a picked
    // directive) shows no entry and is kept as it is.
    _typeCombo->setCurrentIndex(_typeCombo->findData(static_cast<int>(_type)));
    typeBox->addWidget(_typeCombo);
    layout->addLayout(typeBox);

    // Amount and unit share one container so that _redraw() can hide both, captions included, with
    // a single call.
    _amountRow = new QWidget(this);
    auto* amountRow = new QHBoxLayout(_amountRow);
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->setSpacing(10);
    auto* amountBox = new QVBoxLayout;
    amountBox->setSpacing(4);
    // Created blank because _redraw() chooses the caption from the type.
    _amountLabel = QuestForm::caption({}, _amountRow);
    _amountLabel->setObjectName(QStringLiteral("stepAmountLabel"));
    amountBox->addWidget(_amountLabel);
    _amountField = new QLineEdit(_amountRow);
    _amountField->setObjectName(QStringLiteral("stepAmountField"));
    // Only a hint for input methods: other characters can still be typed, so the text is read
    // through readWholeNumber() with a fallback.
    _amountField->setInputMethodHints(Qt::ImhDigitsOnly);
    amountBox->addWidget(_amountField);
    amountRow->addLayout(amountBox, 3);
    auto* unitBox = new QVBoxLayout;
    unitBox->setSpacing(4);
    unitBox->addWidget(QuestForm::caption(QStringLiteral("Unit"), _amountRow));
    _unitCombo = new QComboBox(_amountRow);
    _unitCombo->setObjectName(QStringLiteral("stepUnitCombo"));
    _unitCombo->setAccessibleName(QStringLiteral("Unit"));
    for (Unit unit : {Unit::seconds, Unit::minutes, Unit::hours})
        _unitCombo->addItem(unitName(unit), static_cast<int>(unit));
    unitBox->addWidget(_unitCombo);
    amountRow->addLayout(unitBox, 2);
    layout->addWidget(_amountRow);

    _reward = QuestForm::addLineField(layout, this, QStringLiteral("Step Reward Tokens"), {},
                                      QStringLiteral("stepRewardField"),
                                      QString::number(existing ? existing->rewardTokens : kRewardFallback));
    _reward->setInputMethodHints(Qt::ImhDigitsOnly);
    QuestForm::addStar(_reward);

    auto* hiddenRow = new QHBoxLayout;
    auto* hiddenTexts = new QVBoxLayout;
    hiddenTexts->setSpacing(2);
    auto* hiddenTitle = new QLabel(QStringLiteral("Mystery Fog-of-War Step"), this);
    QFont bold = hiddenTitle->font();
    bold.setBold(true);
    hiddenTitle->setFont(bold);
    hiddenTexts->addWidget(hiddenTitle);
    auto* hiddenLine =
        QuestForm::caption(QStringLiteral("Masks step details as \"???\" until previous step is completed."), this);
    hiddenLine->setWordWrap(true);
    hiddenTexts->addWidget(hiddenLine);
    hiddenRow->addLayout(hiddenTexts, 1);
    _hidden = new Switch(this);
    _hidden->setObjectName(QStringLiteral("stepHiddenSwitch"));
    _hidden->setAccessibleName(QStringLiteral("Mystery Fog-of-War Step"));
    _hidden->setChecked(existing && existing->isHiddenUntilUnlocked);
    hiddenRow->addWidget(_hidden, 0, Qt::AlignVCenter);
    layout->addLayout(hiddenRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("stepCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("stepDone"));
    done->setAccessibleName(QStringLiteral("Done"));
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    layout->addLayout(buttons);

    // activated() reports only choices made by the user, so the setCurrentIndex() calls in this
    // class do not run these handlers.
    connect(_typeCombo, &QComboBox::activated, this, [this](int index) {
        _type = static_cast<DurationType>(_typeCombo->itemData(index).toInt());
        _redraw();
    });
    connect(_unitCombo, &QComboBox::activated, this, [this](int index) {
        // The number is kept and not converted: going from 2 minutes to hours means 2 hours.
        _unit = static_cast<Unit>(_unitCombo->itemData(index).toInt());
        _redraw();
    });
    // textEdited() is not emitted for setText(), so filling the field in _redraw() does not come
    // back here. The handler leaves the field alone while the user types. After typing 5 over 2,
    // _amount is 5 but _filledAmount still 2, so the next _redraw() writes the field anew.
    connect(_amountField, &QLineEdit::textEdited, this,
            [this](const QString& text) { _amount = QuestForm::readWholeNumber(text, kAmountFallback); });
    connect(_hidden, &Switch::toggled, this, [this] { _redraw(); });
    // Cancel closes without calling onDone. The check matters because calling an empty
    // std::function throws.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    connect(done, &QPushButton::clicked, this, [this] { finish(); });
    _redraw();
    // Must follow _redraw(), which fills the amount field; taken earlier, the snapshot would hold
    // a blank amount and an untouched form would count as changed.
    _openedValues = _fieldValues();
}

// Compares what the fields show, not the step build() would give: typing a value and then
// restoring it counts as unchanged, while an added trailing space in the title counts as a change
// although build() trims it.
QStringList QuestStepEditor::_fieldValues() const {
    return {_title->text(),       _details->toPlainText(),
            _narrative->text(),   QString::number(static_cast<int>(_type)),
            _amountField->text(), QString::number(static_cast<int>(_unit)),
            _reward->text(),      _hidden->isChecked() ? QStringLiteral("hidden") : QStringLiteral("shown")};
}

void QuestStepEditor::_redraw() {
    // Hiding the row keeps _amount and _unit, so switching to Instant and back brings the same
    // duration up again.
    _amountRow->setVisible(_type != DurationType::instant);
    // Every type other than an action timer gets the deadline caption, including one the combo box
    // does not list.
    QuestForm::setTextIfChanged(_amountLabel, _type == DurationType::actionTimer ? QStringLiteral("Action Duration")
                                                                                 : QStringLiteral("Deadline Window"));
    _amountField->setAccessibleName(_amountLabel->text());
    const int unitIndex = _unitCombo->findData(static_cast<int>(_unit));
    if (_unitCombo->currentIndex() != unitIndex)
        _unitCombo->setCurrentIndex(unitIndex);
    // What was typed stays until the amount or the unit it stands for changes.
    if (!_filled || _filledAmount != _amount || _filledUnit != _unit) {
        // _filled forces the first write; after that the field is rewritten only when the amount
        // or unit differs from the last one written, so toggling the hidden switch alone does not
        // disturb an unedited field.
        _amountField->setText(QString::number(_amount));
        _filledAmount = _amount;
        _filledUnit = _unit;
        _filled = true;
    }
}

std::optional<QuestStep> QuestStepEditor::build() const {
    const QString title = _title->text().trimmed();
    if (title.isEmpty())
        return std::nullopt;
    // Computed for every type, so an instant step also carries the durations of its hidden amount.
    const Durations durations = durationsFor(_amount, _unit);
    const QString narrative = _narrative->text().trimmed();
    // Starting from the existing step keeps its id, order index and the fields this form does not
    // show. A new step gets a fresh id on each call, so two builds of the same new step differ in
    // id.
    QuestStep step = _existing.value_or(QuestStep{.id = newUuid(), .orderIndex = 1});
    step.title = title;
    step.description = _details->toPlainText().trimmed();
    // A blank narrative is stored as no value, which the constructor shows as an empty field
    // again.
    step.narrativeText = narrative.isEmpty() ? std::nullopt : std::optional<QString>(narrative);
    step.durationType = _type;
    step.durationMinutes = durations.durationMinutes;
    step.actionDurationSeconds = durations.actionDurationSeconds;
    step.rewardTokens = QuestForm::readWholeNumber(_reward->text(), kRewardFallback);
    step.isHiddenUntilUnlocked = _hidden->isChecked();
    // Bounded as an imported step: no negative reward, no step shorter than a minute.
    return importedrecords::bounded(step);
}

bool QuestStepEditor::finish() {
    const std::optional<QuestStep> step = build();
    if (!step)
        return false;
    // The step goes out before onClose, which ends the dialog holding this editor when it was set
    // up by open(). A blank title has already returned false, leaving the dialog open with its
    // contents.
    if (onDone)
        onDone(*step);
    if (onClose)
        onClose();
    return true;
}

DraggableDialog* QuestStepEditor::open(QWidget* context, const std::optional<QuestStep>& existing,
                                       std::function<void(const QuestStep&)> onDone) {
    auto* editor = new QuestStepEditor(existing);
    // The dialog's question about unsaved changes may come after the editor is gone; the QPointer
    // is then null and the answer is no.
    const QPointer<QuestStepEditor> asked(editor);
    DraggableDialog* dialog =
        DraggableDialog::show(context, existing ? QStringLiteral("Edit Step") : QStringLiteral("Add Quest Step"),
                              kWidth, editor, [asked] { return asked && asked->hasUnsavedChanges(); });
    dialog->setObjectName(QStringLiteral("questStepDialog"));
    // A guarded pointer again, this time from editor to dialog: once the dialog is destroyed,
    // onClose does nothing.
    QPointer<DraggableDialog> guard(dialog);
    // Both callbacks are set after show() because onClose needs the dialog that show() returns.
    editor->onDone = std::move(onDone);
    editor->onClose = [guard] {
        if (guard)
            guard->done();
    };
    return dialog;
}
