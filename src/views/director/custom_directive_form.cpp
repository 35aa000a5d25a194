#include "views/director/custom_directive_form.h"

#include "views/director/directive_form_fields.h"
#include "widgets/card.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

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

using DirectiveFormFields::fieldLabel;
using DirectiveFormFields::kTimings;
using DirectiveFormFields::kVerifications;
using DirectiveFormFields::lineField;
using DirectiveFormFields::numberField;

QComboBox* unitSelector(const QString& objectName, const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(name);
    for (Unit unit : {Unit::seconds, Unit::minutes, Unit::hours})
        box->addItem(CustomDirectiveValues::unitName(unit), int(unit));
    return box;
}

// A label over a field and its unit selector, three fifths to two fifths.
QWidget* amountRow(const QString& label, const QString& objectName, QLineEdit* amount, QComboBox* unit,
                   QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(fieldLabel(label, row));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    amount->setParent(row);
    unit->setParent(row);
    fields->addWidget(amount, 3);
    fields->addWidget(unit, 2);
    layout->addLayout(fields);
    return row;
}

}  // namespace

CustomDirectiveForm::CustomDirectiveForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("customDirectiveForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(8);

    layout->addWidget(fieldLabel(QStringLiteral("Order Directive Title"), this));
    _title = new QLineEdit(this);
    _title->setObjectName(QStringLiteral("customTitle"));
    _title->setAccessibleName(QStringLiteral("Order Directive Title"));
    _title->setPlaceholderText(QStringLiteral("e.g. 20-Minute Room Cleanse"));
    layout->addWidget(_title);

    layout->addWidget(fieldLabel(QStringLiteral("Detailed Instructions & Requirements"), this));
    _description = new QPlainTextEdit(this);
    _description->setObjectName(QStringLiteral("customDescription"));
    _description->setAccessibleName(QStringLiteral("Detailed Instructions & Requirements"));
    _description->setPlaceholderText(QStringLiteral("Specify exact parameters, posture, or steps..."));
    _description->setTabChangesFocus(true);
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 3 + 36);
    layout->addWidget(_description);

    layout->addWidget(fieldLabel(QStringLiteral("Required Equipment (Optional, comma separated)"), this));
    _equipment = new QLineEdit(this);
    _equipment->setObjectName(QStringLiteral("customEquipment"));
    _equipment->setAccessibleName(QStringLiteral("Required Equipment"));
    _equipment->setPlaceholderText(QStringLiteral("e.g. Vibrator, Cage, Blindfold"));
    layout->addWidget(_equipment);

    layout->addWidget(fieldLabel(QStringLiteral("Timing Model"), this));
    _timing = new QComboBox(this);
    _timing->setObjectName(QStringLiteral("customTiming"));
    _timing->setAccessibleName(QStringLiteral("Timing Model"));
    for (const auto& [text, value] : kTimings)
        _timing->addItem(text, int(value));
    layout->addWidget(_timing);

    _actionAmount = numberField(QStringLiteral("customActionAmount"), QStringLiteral("e.g. 2"),
                                QStringLiteral("Action Routine Duration"), this);
    _actionUnit = unitSelector(QStringLiteral("customActionUnit"), QStringLiteral("Action Unit"), this);
    _actionRow = amountRow(QStringLiteral("Action Routine Duration"), QStringLiteral("customActionRow"), _actionAmount,
                           _actionUnit, this);
    layout->addWidget(_actionRow);
    _deadlineAmount = numberField(QStringLiteral("customDeadlineAmount"), QStringLiteral("e.g. 30"),
                                  QStringLiteral("Completion Deadline Window"), this);
    _deadlineUnit = unitSelector(QStringLiteral("customDeadlineUnit"), QStringLiteral("Deadline Unit"), this);
    _deadlineRow = amountRow(QStringLiteral("Completion Deadline Window"), QStringLiteral("customDeadlineRow"),
                             _deadlineAmount, _deadlineUnit, this);
    layout->addWidget(_deadlineRow);

    layout->addWidget(fieldLabel(QStringLiteral("Verification Required"), this));
    _verification = new QComboBox(this);
    _verification->setObjectName(QStringLiteral("customVerification"));
    _verification->setAccessibleName(QStringLiteral("Verification Required"));
    for (const auto& [text, value] : kVerifications)
        _verification->addItem(text, int(value));
    layout->addWidget(_verification);

    auto* tokens = new QHBoxLayout;
    tokens->setSpacing(12);
    auto* rewardColumn = new QVBoxLayout;
    rewardColumn->addWidget(fieldLabel(QStringLiteral("Reward Tokens (+)"), this));
    _reward = numberField(QStringLiteral("customReward"), QStringLiteral("20"), QStringLiteral("Reward Tokens"), this);
    rewardColumn->addWidget(_reward);
    auto* penaltyColumn = new QVBoxLayout;
    penaltyColumn->addWidget(fieldLabel(QStringLiteral("Penalty Tokens (-)"), this));
    _penalty = numberField(QStringLiteral("customPenalty"), QStringLiteral("30"), QStringLiteral("Penalty Tokens"), this);
    penaltyColumn->addWidget(_penalty);
    tokens->addLayout(rewardColumn, 1);
    tokens->addLayout(penaltyColumn, 1);
    layout->addLayout(tokens);

    auto* drawCard = new Card(this);
    drawCard->setObjectName(QStringLiteral("customRandomDrawCard"));
    auto* drawRow = new QHBoxLayout;
    _dice = new QLabel(drawCard);
    _dice->setFixedSize(28, 28);
    drawRow->addWidget(_dice);
    auto* drawTexts = new QVBoxLayout;
    drawTexts->setSpacing(2);
    auto* drawTitle = fieldLabel(QStringLiteral("Include in Random Draws"), drawCard);
    drawTitle->setProperty("role", QStringLiteral("heading"));
    drawTexts->addWidget(drawTitle);
    _randomDrawText = fieldLabel({}, drawCard);
    _randomDrawText->setObjectName(QStringLiteral("customRandomDrawText"));
    _randomDrawText->setProperty("role", QStringLiteral("caption"));
    drawTexts->addWidget(_randomDrawText);
    drawRow->addLayout(drawTexts, 1);
    _randomDraw = new Switch(drawCard);
    _randomDraw->setObjectName(QStringLiteral("customRandomDraw"));
    _randomDraw->setAccessibleName(QStringLiteral("Include in Random Draws"));
    drawRow->addWidget(_randomDraw);
    drawCard->body()->addLayout(drawRow);
    layout->addWidget(drawCard);

    _dispatch = new QPushButton(QStringLiteral("DISPATCH ORDER"), this);
    _dispatch->setObjectName(QStringLiteral("customDispatch"));
    _dispatch->setAccessibleName(QStringLiteral("Dispatch Order"));
    _dispatch->setIcon(Icons::icon(QStringLiteral("send"), ThemeColors::current().onPrimary()));
    layout->addSpacing(6);
    layout->addWidget(_dispatch);
    layout->addStretch(1);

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

    fill(std::nullopt);
}

void CustomDirectiveForm::fill(const std::optional<OrderItem>& order) {
    _values = CustomDirectiveValues::fromOrder(order);
    _showValues();
}

CustomDirectiveValues CustomDirectiveForm::values() const {
    CustomDirectiveValues values = _values;
    values.title = _title->text();
    values.description = _description->toPlainText();
    values.equipment = _equipment->text();
    return values;
}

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
    _updateRows();
    _updateRandomDraw();
}

void CustomDirectiveForm::_updateRows() {
    _actionRow->setVisible(CustomDirectiveValues::showsActionRow(_values.timing));
    _deadlineRow->setVisible(CustomDirectiveValues::showsDeadlineRow(_values.timing));
}

void CustomDirectiveForm::_updateRandomDraw() {
    const bool on = _values.allowRandomDraw;
    _randomDrawText->setText(on ? QStringLiteral("Enabled: Can be randomly drawn from the deck.")
                                : QStringLiteral("Disabled: Manual assignment only (excluded from random draws)."));
    const AppThemeConfig& theme = ThemeColors::current();
    _dice->setPixmap(Icons::pixmap(QStringLiteral("casino"), on ? theme.primary : theme.textSecondary, 28,
                                   devicePixelRatioF()));
}
