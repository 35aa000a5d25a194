/*
 * Keeps one CustomDirectiveValues beside the widgets as the form's state. Changes to lists,
 * numbers and the switch are written into _values by signal handlers as they happen, while the
 * three text fields are read only when values() is called. fill() works the other way: it replaces
 * _values as a whole and then writes them to the widgets. dispatch() takes one combined copy from
 * values() and emits the built order, so whoever listens to dispatchRequested does the sending.
 */
#include "views/director/custom_directive_form.h"

#include "views/director/directive_form_fields.h"
#include "widgets/card.h"
#include "widgets/form_kit.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

using Unit = CustomDirectiveValues::TimeUnit;

using DirectiveFormFields::numberField;

}  // namespace

CustomDirectiveForm::CustomDirectiveForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("customDirectiveForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(8);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Order Directive Title"), this));
    _title = new QLineEdit(this);
    _title->setObjectName(QStringLiteral("customTitle"));
    _title->setAccessibleName(QStringLiteral("Order Directive Title"));
    _title->setPlaceholderText(QStringLiteral("e.g. 20-Minute Room Cleanse"));
    layout->addWidget(_title);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Detailed Instructions & Requirements"), this));
    _description = new QPlainTextEdit(this);
    _description->setObjectName(QStringLiteral("customDescription"));
    _description->setAccessibleName(QStringLiteral("Detailed Instructions & Requirements"));
    _description->setPlaceholderText(QStringLiteral("Specify exact parameters, posture, or steps..."));
    // Tab moves on to the next field instead of typing a tab character, so the keyboard can leave
    // this multi-line box.
    _description->setTabChangesFocus(true);
    // Room for three lines of the font in use plus a fixed 36 pixels. It is measured once here, so
    // a later font change does not resize the box.
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 3 + 36);
    layout->addWidget(_description);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Required Equipment (Optional, comma separated)"), this));
    _equipment = new QLineEdit(this);
    _equipment->setObjectName(QStringLiteral("customEquipment"));
    _equipment->setAccessibleName(QStringLiteral("Required Equipment"));
    _equipment->setPlaceholderText(QStringLiteral("e.g. Vibrator, Cage, Blindfold"));
    layout->addWidget(_equipment);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Timing Model"), this));
    _timing = DirectiveFormFields::timingSelector(QStringLiteral("customTiming"), this);
    layout->addWidget(_timing);

    // The order must match the tuple that amountRows() returns. Both halves have the same three
    // types, so swapping the action and deadline pointers would still compile and would show and
    // read the wrong row.
    std::tie(_actionAmount, _actionUnit, _actionRow, _deadlineAmount, _deadlineUnit, _deadlineRow) =
        DirectiveFormFields::amountRows(QStringLiteral("custom"), this);
    layout->addWidget(_actionRow);
    layout->addWidget(_deadlineRow);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Verification Required"), this));
    _verification = DirectiveFormFields::verificationSelector(QStringLiteral("customVerification"), this);
    layout->addWidget(_verification);

    auto* tokens = new QHBoxLayout;
    tokens->setSpacing(12);
    auto* rewardColumn = new QVBoxLayout;
    rewardColumn->addWidget(FormKit::fieldLabel(QStringLiteral("Reward Tokens (+)"), this));
    _reward = numberField({.objectName = QStringLiteral("customReward"),
                           .accessibleName = QStringLiteral("Reward Tokens"),
                           .placeholder = QStringLiteral("20")},
                          this);
    rewardColumn->addWidget(_reward);
    auto* penaltyColumn = new QVBoxLayout;
    penaltyColumn->addWidget(FormKit::fieldLabel(QStringLiteral("Penalty Tokens (-)"), this));
    _penalty = numberField({.objectName = QStringLiteral("customPenalty"),
                            .accessibleName = QStringLiteral("Penalty Tokens"),
                            .placeholder = QStringLiteral("30")},
                           this);
    penaltyColumn->addWidget(_penalty);
    tokens->addLayout(rewardColumn, 1);
    tokens->addLayout(penaltyColumn, 1);
    layout->addLayout(tokens);

    // Only the parts that change later are kept as members: the switch for its state, the die and
    // the caption for _updateRandomDraw(). The card itself is just placed in the layout.
    const DirectiveFormFields::RandomDrawCard draws =
        DirectiveFormFields::randomDrawCard(QStringLiteral("custom"), this);
    _dice = draws.dice;
    _randomDrawText = draws.caption;
    _randomDraw = draws.toggle;
    layout->addWidget(draws.card);

    _dispatch = new QPushButton(QStringLiteral("DISPATCH ORDER"), this);
    _dispatch->setObjectName(QStringLiteral("customDispatch"));
    _dispatch->setAccessibleName(QStringLiteral("Dispatch Order"));
    _dispatch->setIcon(Icons::icon(QStringLiteral("send"), ThemeRole::onPrimary));
    layout->addSpacing(6);
    layout->addWidget(_dispatch);
    layout->addStretch(1);

    // activated is emitted for a choice made by the user, not for setCurrentIndex(), so filling
    // the form does not come back through these handlers. The item data holds the enum value as an
    // int, which makes the stored choice independent of the position in the list. Only the timing
    // choice also changes which amount rows are visible.
    connect(_timing, &QComboBox::activated, this, [this](int index) {
        _values.timing = DurationType(_timing->itemData(index).toInt());
        _updateRows();
    });
    connect(_verification, &QComboBox::activated, this,
            [this](int index) { _values.verification = VerificationType(_verification->itemData(index).toInt()); });
    connect(_actionUnit, &QComboBox::activated, this,
            [this](int index) { _values.actionUnit = Unit(_actionUnit->itemData(index).toInt()); });
    connect(_deadlineUnit, &QComboBox::activated, this,
            [this](int index) { _values.deadlineUnit = Unit(_deadlineUnit->itemData(index).toInt()); });
    // Ties a number field to its member of _values. The lambda keeps a pointer into _values, which
    // stays valid because fill() assigns to that member in place and the connection ends with the
    // form. textEdited reports typing only, so setText() in _showValues() does not parse again.
    // Text that is no whole number stores the fallback while the field keeps what was typed:
    // clearing the reward field leaves it empty but stores 20.
    const auto parseInto = [this](QLineEdit* field, qint64* target, qint64 fallback) {
        connect(field, &QLineEdit::textEdited, this, [target, fallback](const QString& text) {
            *target = CustomDirectiveValues::parseWholeNumber(text, fallback);
        });
    };
    parseInto(_actionAmount, &_values.actionAmount, CustomDirectiveValues::kActionFallback);
    parseInto(_deadlineAmount, &_values.deadlineAmount, CustomDirectiveValues::kDeadlineFallback);
    parseInto(_reward, &_values.rewardTokens, CustomDirectiveValues::kRewardFallback);
    parseInto(_penalty, &_values.penaltyTokens, CustomDirectiveValues::kPenaltyFallback);
    connect(_randomDraw, &Switch::toggled, this, [this](bool on) {
        _values.allowRandomDraw = on;
        _updateRandomDraw();
    });
    connect(_dispatch, &QPushButton::clicked, this, &CustomDirectiveForm::dispatch);

    // Must come last: it writes to every input and both amount rows, so all the pointers have to
    // be set by now. Without an order it shows the defaults.
    fill(std::nullopt);
}

// Replaces everything, including edits not yet dispatched. Tier and category have no field here,
// so they travel from the order through _values into build() unchanged.
void CustomDirectiveForm::fill(const std::optional<OrderItem>& order) {
    _values = CustomDirectiveValues::fromOrder(order);
    _showValues();
}

// The texts in _values are those of the last fill(), since typing in the text fields does not
// update them. They are therefore overlaid on a copy here, and code that needs the current state
// must call this instead of reading _values.
CustomDirectiveValues CustomDirectiveForm::values() const {
    CustomDirectiveValues values = _values;
    values.title = _title->text();
    values.description = _description->toPlainText();
    values.equipment = _equipment->text();
    return values;
}

// The title check and the build use the same snapshot, so what was checked is what gets sent. The
// form is neither cleared nor changed afterwards.
void CustomDirectiveForm::dispatch() {
    const CustomDirectiveValues current = values();
    if (!current.canBuild())
        return;
    emit dispatchRequested(current.build());
}

void CustomDirectiveForm::_showValues() {
    _title->setText(_values.title);
    _description->setPlainText(_values.description);
    _equipment->setText(_values.equipment);
    {
        // The blockers last until the closing brace and keep the handlers from running while the
        // widgets are only being brought in line with _values. findData() looks up the entry by
        // its enum value; a value missing from the list gives -1, which leaves the box without a
        // selection.
        const QSignalBlocker a(_timing), b(_verification), c(_actionUnit), d(_deadlineUnit), e(_randomDraw);
        _timing->setCurrentIndex(_timing->findData(int(_values.timing)));
        _verification->setCurrentIndex(_verification->findData(int(_values.verification)));
        _actionUnit->setCurrentIndex(_actionUnit->findData(int(_values.actionUnit)));
        _deadlineUnit->setCurrentIndex(_deadlineUnit->findData(int(_values.deadlineUnit)));
        _randomDraw->setChecked(_values.allowRandomDraw);
    }
    _actionAmount->setText(QString::number(_values.actionAmount));
    _deadlineAmount->setText(QString::number(_values.deadlineAmount));
    _reward->setText(QString::number(_values.rewardTokens));
    _penalty->setText(QString::number(_values.penaltyTokens));
    // Nothing above triggers these updates, as the switch is blocked and setCurrentIndex() does
    // not emit activated. Without the two calls the rows and the caption would still show the
    // previous state.
    _updateRows();
    _updateRandomDraw();
}

void CustomDirectiveForm::_updateRows() {
    // Hiding a row does not reset its amount: it stays in _values, comes back when the timing
    // changes again, and is still converted by build(). With deadlineCountdown, for example, the
    // action row is hidden and the deadline row shown; actionWithDeadline shows both.
    _actionRow->setVisible(CustomDirectiveValues::showsActionRow(_values.timing));
    _deadlineRow->setVisible(CustomDirectiveValues::showsDeadlineRow(_values.timing));
}

void CustomDirectiveForm::_updateRandomDraw() {
    // Only the die and the caption are passed, because showRandomDraw() touches nothing else of
    // the card. The off icon is the same one that is used for on, so in this form the die changes
    // colour but not shape.
    DirectiveFormFields::showRandomDraw({.dice = _dice, .caption = _randomDrawText}, _values.allowRandomDraw,
                                        QStringLiteral("casino"));
}
