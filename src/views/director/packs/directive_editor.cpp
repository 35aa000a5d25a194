/*
 * Shows one directive as an editable form and turns the input back into a directive. The
 * constructor copies the working values into the fields and connects them afterwards. From then on
 * choices and numbers write straight into _values, while the four text fields are read only when
 * values() is called. confirm() builds the result and emits it, and open() closes the surrounding
 * dialog before passing it on. _redraw() brings the widgets in line with _values after each
 * choice.
 */
#include "views/director/packs/directive_editor.h"

#include "views/director/directive_form_fields.h"
#include "widgets/adaptive_row.h"
#include "widgets/card.h"
#include "widgets/draggable_dialog.h"
#include "widgets/form_kit.h"
#include "widgets/switch.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

using Unit = DirectiveEditorValues::TimeUnit;

using DirectiveFormFields::numberField;
using DirectiveFormFields::selector;

// A label over a field, for the side-by-side pairs.
QVBoxLayout* column(const QString& label, QWidget* field, QWidget* parent) {
    // Has no parent yet: the caller must add it to a layout or set it on a widget, which then owns
    // it and adopts the label and field.
    auto* layout = new QVBoxLayout;
    layout->setSpacing(6);
    layout->addWidget(FormKit::fieldLabel(label, parent));
    layout->addWidget(field);
    return layout;
}

// Wraps the column in a widget, because AdaptiveRow is given widgets and not layouts. The margins
// are zeroed so the pair lines up with the full-width fields.
QWidget* columnWidget(const QString& label, QWidget* field, QWidget* parent) {
    auto* holder = new QWidget(parent);
    QVBoxLayout* inner = column(label, field, holder);
    inner->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(inner);
    return holder;
}

}  // namespace

// _edited stays as it was passed in. It decides between adding and updating, is the baseline for
// unsaved changes, and supplies what the form has no field for.
DirectiveEditor::DirectiveEditor(const std::optional<OrderItem>& order, QWidget* parent)
    : QWidget(parent), _edited(order), _values(DirectiveEditorValues::fromOrder(order)) {
    setObjectName(QStringLiteral("directiveEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Directive Title"), this));
    _title = FormKit::lineField({.objectName = QStringLiteral("directiveTitle"),
                                 .accessibleName = QStringLiteral("Directive Title"),
                                 .placeholder = QStringLiteral("e.g. Posture Alignment")},
                                this);
    layout->addWidget(_title);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Description / Instructions"), this));
    _description = new QPlainTextEdit(this);
    _description->setObjectName(QStringLiteral("directiveDescription"));
    _description->setAccessibleName(QStringLiteral("Description / Instructions"));
    _description->setPlaceholderText(QStringLiteral("Detailed requirements or parameters..."));
    // Without this, Tab would be typed into the text and the keyboard could not move on to the
    // next field.
    _description->setTabChangesFocus(true);
    // Two lines of text plus 46 px around them: with a line spacing of 17 that is 80.
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 2 + 46);
    layout->addWidget(_description);

    // Side by side while both fit; on a narrow window the tier goes below,
    // so the category keeps room for what it holds.
    auto* pair = new AdaptiveRow(this, 12);
    pair->setObjectName(QStringLiteral("directiveCategoryRow"));
    _category = FormKit::lineField({.objectName = QStringLiteral("directiveCategory"),
                                    .accessibleName = QStringLiteral("Category"),
                                    .placeholder = QStringLiteral("e.g. Focus, Discipline")},
                                   this);
    // Wide enough for its whole placeholder plus 32 px, so the category is not squeezed below that
    // when the tier stands beside it.
    _category->setMinimumWidth(_category->fontMetrics().horizontalAdvance(_category->placeholderText()) + 32);
    _tier = selector(QStringLiteral("directiveTier"), QStringLiteral("Difficulty Tier"), this);
    // The number goes in as item data; filling and reading the field use that and not the label or
    // the index.
    for (int tier = 1; tier <= 5; ++tier)
        _tier->addItem(QStringLiteral("Tier %1").arg(tier), tier);
    pair->addWidget(columnWidget(QStringLiteral("Category"), _category, pair), 3);
    pair->addWidget(columnWidget(QStringLiteral("Difficulty Tier"), _tier, pair), 2);
    layout->addWidget(pair);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Timing Model"), this));
    _timing = DirectiveFormFields::timingSelector(QStringLiteral("directiveTiming"), this);
    layout->addWidget(_timing);

    // Assigned by position. The two amounts share a type, as do the units and the rows, so a
    // change of order here or in amountRows() would still compile and swap action with deadline.
    std::tie(_actionAmount, _actionUnit, _actionRow, _deadlineAmount, _deadlineUnit, _deadlineRow) =
        DirectiveFormFields::amountRows(QStringLiteral("directive"), this);
    layout->addWidget(_actionRow);
    layout->addWidget(_deadlineRow);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Verification Required"), this));
    _verification = DirectiveFormFields::verificationSelector(QStringLiteral("directiveVerification"), this);
    layout->addWidget(_verification);

    auto* tokens = new QHBoxLayout;
    tokens->setSpacing(12);
    _reward = numberField({.objectName = QStringLiteral("directiveReward"),
                           .accessibleName = QStringLiteral("Reward Tokens"),
                           .placeholder = QStringLiteral("10")},
                          this);
    _penalty = numberField({.objectName = QStringLiteral("directivePenalty"),
                            .accessibleName = QStringLiteral("Penalty Tokens"),
                            .placeholder = QStringLiteral("20")},
                           this);
    tokens->addLayout(column(QStringLiteral("Reward Tokens (+)"), _reward, this), 1);
    tokens->addLayout(column(QStringLiteral("Penalty Tokens (-)"), _penalty, this), 1);
    layout->addLayout(tokens);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Required Equipment / Items (Comma separated)"), this));
    _equipment = FormKit::lineField({.objectName = QStringLiteral("directiveEquipment"),
                                     .accessibleName = QStringLiteral("Required Equipment / Items"),
                                     .placeholder = QStringLiteral("e.g. Vibrator, Cage, Blindfold (or leave empty)")},
                                    this);
    layout->addWidget(_equipment);

    const DirectiveFormFields::RandomDrawCard draws =
        DirectiveFormFields::randomDrawCard(QStringLiteral("directive"), this);
    // These three are kept because _redraw() updates them with the switch; the card itself only
    // needs a place in the layout.
    _dice = draws.dice;
    _randomDrawText = draws.caption;
    _randomDraw = draws.toggle;
    layout->addWidget(draws.card);

    const QString confirmText = _edited ? QStringLiteral("Update Directive") : QStringLiteral("Add Directive");
    _confirm = new QPushButton(confirmText, this);
    _confirm->setObjectName(QStringLiteral("directiveConfirm"));
    _confirm->setAccessibleName(confirmText);
    layout->addSpacing(6);
    layout->addWidget(_confirm);

    // The fields start on the working values.
    _title->setText(_values.title);
    // The fields are filled before the connections below exist, so none of these calls writes back
    // into _values. A tier that the list cannot show therefore survives until the user picks one.
    _description->setPlainText(_values.description);
    _category->setText(_values.category);
    _equipment->setText(_values.equipment);
    _tier->setCurrentIndex(_tier->findData(int(_values.tier)));  // none for a tier outside 1 to 5
    _timing->setCurrentIndex(_timing->findData(int(_values.timing)));
    _verification->setCurrentIndex(_verification->findData(int(_values.verification)));
    _actionUnit->setCurrentIndex(_actionUnit->findData(int(_values.actionUnit)));
    _deadlineUnit->setCurrentIndex(_deadlineUnit->findData(int(_values.deadlineUnit)));
    _randomDraw->setChecked(_values.allowRandomDraw);
    _actionAmount->setText(QString::number(_values.actionAmount));
    _deadlineAmount->setText(QString::number(_values.deadlineAmount));
    _reward->setText(QString::number(_values.rewardTokens));
    _penalty->setText(QString::number(_values.penaltyTokens));
    // Records what the amount fields now show, so the first _redraw() leaves them alone.
    _drawnActionAmount = _values.actionAmount;
    _drawnDeadlineAmount = _values.deadlineAmount;

    // activated is emitted for a choice by the user and not for setCurrentIndex(), so setting the
    // index in code does not count as a choice.
    connect(_tier, &QComboBox::activated, this, [this](int index) {
        _values.tier = _tier->itemData(index).toLongLong();
        _redraw();
    });
    // A new timing model changes which amount rows are visible. The amount of a hidden row stays
    // in _values and is there again if the user switches back.
    connect(_timing, &QComboBox::activated, this, [this](int index) {
        _values.timing = DurationType(_timing->itemData(index).toInt());
        _redraw();
    });
    connect(_verification, &QComboBox::activated, this, [this](int index) {
        _values.verification = VerificationType(_verification->itemData(index).toInt());
        _redraw();
    });
    // Only the unit changes; the number stays as typed and is not converted.
    connect(_actionUnit, &QComboBox::activated, this, [this](int index) {
        _values.actionUnit = Unit(_actionUnit->itemData(index).toInt());
        _redraw();
    });
    connect(_deadlineUnit, &QComboBox::activated, this, [this](int index) {
        _values.deadlineUnit = Unit(_deadlineUnit->itemData(index).toInt());
        _redraw();
    });
    connect(_randomDraw, &Switch::toggled, this, [this](bool on) {
        _values.allowRandomDraw = on;
        _redraw();
    });
    // Keeps a number in step with its field on every keystroke. Text that does not read stores the
    // fallback, but the field is not rewritten here, since that would disturb someone still
    // typing; the amounts catch up at the next _redraw(). The targets are members of this object,
    // which is also the connection's context, so the pointers cannot outlive them.
    const auto readInto = [this](QLineEdit* field, qint64* target, qint64 fallback) {
        connect(field, &QLineEdit::textChanged, this,
                [target, fallback](const QString& text) { *target = DirectiveEditorValues::read(text, fallback); });
    };
    readInto(_actionAmount, &_values.actionAmount, DirectiveEditorValues::kActionFallback);
    readInto(_deadlineAmount, &_values.deadlineAmount, DirectiveEditorValues::kDeadlineFallback);
    readInto(_reward, &_values.rewardTokens, DirectiveEditorValues::kRewardFallback);
    readInto(_penalty, &_values.penaltyTokens, DirectiveEditorValues::kPenaltyFallback);
    connect(_confirm, &QPushButton::clicked, this, &DirectiveEditor::confirm);
    // Enter in the title takes the same path as the button, including the check for a blank title.
    connect(_title, &QLineEdit::returnPressed, this, &DirectiveEditor::confirm);

    // Sets the visibility of the amount rows and the state of the random draw card, which filling
    // the fields did not do.
    _redraw();
}

DraggableDialog* DirectiveEditor::open(QWidget* context, const std::optional<OrderItem>& order,
                                       std::function<void(const OrderItem&)> onConfirm) {
    auto* editor = new DirectiveEditor(order);
    // The dialog may ask about unsaved changes when the editor is already gone; the guard then
    // answers no and avoids a dangling pointer.
    const QPointer<DirectiveEditor> guard(editor);
    DraggableDialog* dialog =
        DraggableDialog::show(context, order ? QStringLiteral("Edit Directive") : QStringLiteral("New Directive"),
                              kDialogWidth, editor, [guard] { return guard && guard->hasUnsavedChanges(); });
    dialog->setObjectName(QStringLiteral("directiveEditorDialog"));
    const QPointer<DraggableDialog> dialogGuard(dialog);
    // The dialog is the context, so the connection ends with it. onConfirm is copied into the
    // lambda, because open() returns long before the user confirms.
    connect(editor, &DirectiveEditor::confirmed, dialog, [dialogGuard, onConfirm](const OrderItem& item) {
        // A second confirmation, such as a double click while the dialog is closing, stops here,
        // so onConfirm does not receive the directive twice.
        if (!dialogGuard || !dialogGuard->isOpen())
            return;
        // Closed before the callback runs, so the callback can open something else or change the
        // pack. The item is a temporary in confirm() that lives until the emit returns, so it
        // stays valid here.
        dialogGuard->done(true);
        if (onConfirm)
            onConfirm(item);
    });
    return dialog;
}

// Returns a copy of _values with the four texts filled in, which _values itself does not follow.
// They are left untrimmed; build() and hasUnsavedChanges() trim for themselves.
DirectiveEditorValues DirectiveEditor::values() const {
    DirectiveEditorValues values = _values;
    values.title = _title->text();
    values.description = _description->toPlainText();
    values.category = _category->text();
    values.equipment = _equipment->text();
    return values;
}

void DirectiveEditor::confirm() {
    const DirectiveEditorValues current = values();
    if (!current.canConfirm())
        return;
    // Passing _edited lets the result keep the identity of the directive that was opened.
    emit confirmed(current.build(_edited));
}

// Called after a choice, a switch or a palette change, but not while a number is being typed.
void DirectiveEditor::_redraw() {
    _actionRow->setVisible(CustomDirectiveValues::showsActionRow(_values.timing));
    _deadlineRow->setVisible(CustomDirectiveValues::showsDeadlineRow(_values.timing));
    // An amount whose text did not read shows the fallback it took; the token
    // fields keep what was typed.
    if (_values.actionAmount != _drawnActionAmount) {
        // The value already came from this field, so textChanged is held back and the rewritten
        // text is not read again.
        const QSignalBlocker blocker(_actionAmount);
        _actionAmount->setText(QString::number(_values.actionAmount));
        // Must follow every rewrite, or the next call would compare with a number the field no
        // longer shows.
        _drawnActionAmount = _values.actionAmount;
    }
    if (_values.deadlineAmount != _drawnDeadlineAmount) {
        const QSignalBlocker blocker(_deadlineAmount);
        _deadlineAmount->setText(QString::number(_values.deadlineAmount));
        _drawnDeadlineAmount = _values.deadlineAmount;
    }
    DirectiveFormFields::showRandomDraw({.dice = _dice, .caption = _randomDrawText}, _values.allowRandomDraw,
                                        QStringLiteral("lock"));
}

// The palette can change while the constructor is still running. _confirm is the last widget
// created, so once it is set, everything _redraw() touches exists.
void DirectiveEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _confirm)
        _redraw();
}
