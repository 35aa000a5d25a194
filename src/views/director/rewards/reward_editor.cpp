/*
 * Builds the form for one reward and turns what was typed into a RewardItem. The fields are filled
 * once from RewardEditorValues::fromReward(); from then on the widgets hold the state, and
 * values() gathers it again for both the unsaved-changes check and submit(). submit() emits the
 * built reward, and in a dialog made by open() that signal runs the caller's function and then
 * closes the dialog.
 */
#include "views/director/rewards/reward_editor.h"

#include "widgets/draggable_dialog.h"
#include "widgets/form_kit.h"
#include "widgets/switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Puts a caption above a field and gives the field the same text as its accessible name. The
// returned layout has no parent yet, so the caller has to add it to one.
QVBoxLayout* labelled(const QString& text, QWidget* field, QWidget* parent) {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(FormKit::fieldLabel(text, parent));
    column->addWidget(field);
    field->setAccessibleName(text);
    return column;
}

}  // namespace

RewardEditor::RewardEditor(const std::optional<RewardItem>& reward, QWidget* parent)
    : QWidget(parent), _reward(reward) {
    setObjectName(QStringLiteral("rewardEditor"));
    const RewardEditorValues values = RewardEditorValues::fromReward(reward);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    _title = new QLineEdit(values.title, this);
    _title->setObjectName(QStringLiteral("rewardEditorTitle"));
    _title->setPlaceholderText(QStringLiteral("e.g. 15-Minute Rest Break"));
    layout->addLayout(labelled(QStringLiteral("Reward Title"), _title, this));

    _description = new QPlainTextEdit(values.description, this);
    _description->setObjectName(QStringLiteral("rewardEditorDescription"));
    _description->setPlaceholderText(QStringLiteral("What privilege or perk does this grant?"));
    // Tab moves on to the cost field instead of typing a tab character into the description.
    _description->setTabChangesFocus(true);
    // Room for two lines of text in the current font, plus 36 pixels for what surrounds them: with
    // a line spacing of 18 the height is 72.
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 2 + 36);
    layout->addLayout(labelled(QStringLiteral("Description"), _description, this));

    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    _cost = new QLineEdit(values.costText, this);
    _cost->setObjectName(QStringLiteral("rewardEditorCost"));
    _cost->setPlaceholderText(QStringLiteral("50"));
    _cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    pair->addLayout(labelled(QStringLiteral("Token Cost"), _cost, this), 1);
    _category = new QLineEdit(values.categoryText, this);
    _category->setObjectName(QStringLiteral("rewardEditorCategory"));
    _category->setPlaceholderText(QStringLiteral("e.g. Break, Privilege"));
    pair->addLayout(labelled(QStringLiteral("Category"), _category, this), 1);
    layout->addLayout(pair);

    // Builds one row with a caption, a hint and a switch. The switch and hint pointers are passed
    // by reference because the row creates the widgets and stores them in the members.
    auto switchRow = [this, layout](const QString& text, Switch*& toggle, QLabel*& hint, const QString& name,
                                    bool checked) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(FormKit::fieldLabel(text, this));
        hint = new QLabel(this);
        hint->setObjectName(name + QStringLiteral("Hint"));
        hint->setProperty("role", QStringLiteral("caption"));
        hint->setWordWrap(true);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        toggle = new Switch(this);
        toggle->setObjectName(name);
        toggle->setAccessibleName(text);
        toggle->setChecked(checked);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        layout->addLayout(row);
        // Connected only after setChecked(): _updateHints() reads both switches, and while the
        // first row is being built the second row's pointers are not set yet.
        connect(toggle, &Switch::toggled, this, &RewardEditor::_updateHints);
    };
    switchRow(QStringLiteral("Requires Director Approval"), _approval, _approvalHint,
              QStringLiteral("rewardEditorApproval"), values.requiresDirectorApproval);
    switchRow(QStringLiteral("Enabled in Shop"), _enabled, _enabledHint, QStringLiteral("rewardEditorEnabled"),
              values.isEnabled);
    // Gives both hints their first text, now that both rows exist.
    _updateHints();

    const QString buttonText = reward ? QStringLiteral("Update Reward") : QStringLiteral("Add Reward");
    _submit = new QPushButton(buttonText, this);
    _submit->setObjectName(QStringLiteral("rewardEditorSubmit"));
    _submit->setAccessibleName(buttonText);
    layout->addSpacing(4);
    layout->addWidget(_submit);
    connect(_submit, &QPushButton::clicked, this, &RewardEditor::submit);
    // Return in the title field does the same as the button; the cost and category fields have no
    // such connection.
    connect(_title, &QLineEdit::returnPressed, this, &RewardEditor::submit);
}

DraggableDialog* RewardEditor::open(QWidget* context, const std::optional<RewardItem>& reward,
                                    std::function<void(const RewardItem&)> onSubmit) {
    auto* editor = new RewardEditor(reward);
    QPointer<RewardEditor> guard(editor);
    // The dialog asks this function whether closing would lose anything. It holds a guarded
    // pointer, so once the editor is destroyed the answer is no rather than a read through a
    // dangling pointer.
    DraggableDialog* dialog = DraggableDialog::show(context, dialogTitle(!reward), dialogWidth, editor,
                                                    [guard] { return guard && guard->hasUnsavedChanges(); });
    dialog->setObjectName(QStringLiteral("rewardEditorDialog"));
    QPointer<DraggableDialog> dialogGuard(dialog);
    // With the dialog as the connection's context, the function is no longer called once the
    // dialog is destroyed.
    connect(editor, &RewardEditor::submitted, dialog,
            [dialogGuard, onSubmit = std::move(onSubmit)](const RewardItem& item) {
                if (onSubmit)
                    onSubmit(item);
                // The caller's function runs first and may itself bring the dialog down, hence the
                // check before closing it.
                if (dialogGuard)
                    dialogGuard->done(QStringLiteral("submitted"));
            });
    editor->_title->setFocus();
    return dialog;
}

QString RewardEditor::dialogTitle(bool isNew) {
    return isNew ? QStringLiteral("New Privilege / Reward") : QStringLiteral("Edit Privilege / Reward");
}

RewardEditorValues RewardEditor::values() const {
    return {
        .title = _title->text(),
        .description = _description->toPlainText(),
        .costText = _cost->text(),
        .categoryText = _category->text(),
        .requiresDirectorApproval = _approval->isChecked(),
        .isEnabled = _enabled->isChecked(),
    };
}

bool RewardEditor::hasUnsavedChanges() const { return values().hasUnsavedChanges(_reward); }

// The one place where a reward leaves the editor. canBuild() is checked here because build() does
// not refuse a blank title.
bool RewardEditor::submit() {
    const RewardEditorValues current = values();
    if (!current.canBuild())
        return false;
    // Receivers run inside the emit and may close the dialog, so no member is touched after it.
    emit submitted(current.build(_reward));
    return true;
}

// Reads both switches whichever one was toggled, so both have to exist before the first call.
void RewardEditor::_updateHints() {
    _approvalHint->setText(_approval->isChecked()
                               ? QStringLiteral("Player must request permission before redeeming.")
                               : QStringLiteral("Instant unlock: tokens deducted immediately upon claim."));
    _enabledHint->setText(_enabled->isChecked() ? QStringLiteral("Visible and purchasable in the shop.")
                                                : QStringLiteral("Hidden from shop."));
}
