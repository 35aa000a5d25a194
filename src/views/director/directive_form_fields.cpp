/*
 * Builds form parts that are created once and then driven by the form that asked for them. The
 * lists store enum values as int item data, which forms read back and search with findData().
 * Nothing here connects signals or keeps state: the builders return raw pointers owned by their Qt
 * parents, and the caller wires them up. The random draw card needs a following showRandomDraw()
 * call, since it is built without caption text or die image.
 */
#include "views/director/directive_form_fields.h"

#include "views/director/custom_directive_values.h"
#include "widgets/card.h"
#include "widgets/form_kit.h"
#include "widgets/icons.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A plain-text label that wraps, for the random draw card's own texts (their look is set by their role).
QLabel* plainLabel(const QString& text, QWidget* parent) {
    // Plain text is set explicitly because a label otherwise guesses the format and may render
    // text that looks like markup.
    auto* label = new WrappingLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

namespace DirectiveFormFields {

// The order here is the order on screen. Since the enum value is stored with each entry, moving a
// line does not change what a selection means, but a value left out could no longer be selected by
// findData().
const QList<QPair<QString, DurationType>> kTimings{
    {QStringLiteral("Instant / Untimed"), DurationType::instant},
    {QStringLiteral("Action Routine Timer (Alarms on end)"), DurationType::actionTimer},
    {QStringLiteral("Completion Deadline Countdown"), DurationType::deadlineCountdown},
    {QStringLiteral("Action Timer + Completion Deadline"), DurationType::actionWithDeadline},
    {QStringLiteral("End of Day Window"), DurationType::dailyWindow},
};
const QList<QPair<QString, VerificationType>> kVerifications{
    {QStringLiteral("Honor"), VerificationType::honorCheck},
    {QStringLiteral("Note"), VerificationType::noteProof},
    {QStringLiteral("Photo Proof"), VerificationType::photoProof},
    {QStringLiteral("Timer Only"), VerificationType::timerOnly},
};

QLineEdit* numberField(const FormKit::LineFieldSpec& spec, QWidget* parent) {
    QLineEdit* field = FormKit::lineField(spec, parent);
    // This is only a hint for on-screen keyboards and does not reject other characters. The caller
    // still has to parse the text and decide what an invalid entry means.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

QComboBox* selector(const QString& objectName, const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(name);
    // The longest entry would hold a narrow form wider than the window; the closed box elides it.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The size policy above takes its width from this count of characters instead of from the
    // entries, so the two settings belong together.
    box->setMinimumContentsLength(12);
    return box;
}

QComboBox* timingSelector(const QString& objectName, QWidget* parent) {
    QComboBox* box = selector(objectName, QStringLiteral("Timing Model"), parent);
    for (const auto& [text, value] : kTimings)
        box->addItem(text, int(value));
    return box;
}

QComboBox* verificationSelector(const QString& objectName, QWidget* parent) {
    QComboBox* box = selector(objectName, QStringLiteral("Verification Required"), parent);
    for (const auto& [text, value] : kVerifications)
        box->addItem(text, int(value));
    return box;
}

QComboBox* unitSelector(const QString& objectName, const QString& name, QWidget* parent) {
    using Unit = CustomDirectiveValues::TimeUnit;
    QComboBox* box = selector(objectName, name, parent);
    // Runs from the smallest unit to the largest. The names come from unitName(), so a new unit
    // needs a name there and an entry in this list.
    for (Unit unit : {Unit::seconds, Unit::minutes, Unit::hours})
        box->addItem(CustomDirectiveValues::unitName(unit), int(unit));
    return box;
}

QWidget* amountRow(const QString& label, const QString& objectName, QLineEdit* amount, QComboBox* unit,
                   QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(FormKit::fieldLabel(label, row));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    // The two fields arrive with another parent. Handing them to the row makes it their owner, so
    // hiding or deleting the row takes the label, the amount and the unit along together.
    amount->setParent(row);
    unit->setParent(row);
    fields->addWidget(amount, 3);
    fields->addWidget(unit, 2);
    layout->addLayout(fields);
    return row;
}

std::tuple<QLineEdit*, QComboBox*, QWidget*, QLineEdit*, QComboBox*, QWidget*> amountRows(const QString& prefix,
                                                                                          QWidget* parent) {
    // The prefix keeps object names distinct between forms: "custom" gives customActionAmount,
    // customActionUnit and customActionRow. The fields have to exist before their row, because
    // amountRow() takes them over.
    QLineEdit* action = numberField({.objectName = prefix + QStringLiteral("ActionAmount"),
                                     .accessibleName = QStringLiteral("Action Routine Duration"),
                                     .placeholder = QStringLiteral("e.g. 2")},
                                    parent);
    QComboBox* actionUnit = unitSelector(prefix + QStringLiteral("ActionUnit"), QStringLiteral("Action Unit"), parent);
    QWidget* actionRow = amountRow(QStringLiteral("Action Routine Duration"), prefix + QStringLiteral("ActionRow"),
                                   action, actionUnit, parent);
    QLineEdit* deadline = numberField({.objectName = prefix + QStringLiteral("DeadlineAmount"),
                                       .accessibleName = QStringLiteral("Completion Deadline Window"),
                                       .placeholder = QStringLiteral("e.g. 30")},
                                      parent);
    QComboBox* deadlineUnit =
        unitSelector(prefix + QStringLiteral("DeadlineUnit"), QStringLiteral("Deadline Unit"), parent);
    QWidget* deadlineRow = amountRow(QStringLiteral("Completion Deadline Window"),
                                     prefix + QStringLiteral("DeadlineRow"), deadline, deadlineUnit, parent);
    // Callers unpack this by position, and the two halves have identical types. A changed order
    // would compile and silently swap the action with the deadline.
    return {action, actionUnit, actionRow, deadline, deadlineUnit, deadlineRow};
}

RandomDrawCard randomDrawCard(const QString& prefix, QWidget* parent) {
    RandomDrawCard parts;
    parts.card = new Card(parent);
    parts.card->setObjectName(prefix + QStringLiteral("RandomDrawCard"));
    // The row has no parent until it is added to the card's body at the end. The widgets are
    // created with the card as parent, so they have an owner from the start.
    auto* row = new QHBoxLayout;
    parts.dice = new QLabel(parts.card);
    // The same 28 pixels as the image drawn by showRandomDraw(), so the texts beside the die do
    // not shift when the image is first set or replaced.
    parts.dice->setFixedSize(28, 28);
    row->addWidget(parts.dice);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = plainLabel(QStringLiteral("Include in Random Draws"), parts.card);
    title->setProperty("role", QStringLiteral("heading"));
    texts->addWidget(title);
    // Left empty because the wording depends on the switch, whose state this builder does not set.
    parts.caption = plainLabel({}, parts.card);
    parts.caption->setObjectName(prefix + QStringLiteral("RandomDrawText"));
    parts.caption->setProperty("role", QStringLiteral("caption"));
    texts->addWidget(parts.caption);
    row->addLayout(texts, 1);
    parts.toggle = new Switch(parts.card);
    parts.toggle->setObjectName(prefix + QStringLiteral("RandomDraw"));
    parts.toggle->setAccessibleName(QStringLiteral("Include in Random Draws"));
    row->addWidget(parts.toggle);
    parts.card->body()->addLayout(row);
    return parts;
}

// Reads only the caption and the die, so a caller may leave the card and the toggle null. The
// state comes from the argument and not from the switch, which is not moved here.
void showRandomDraw(const RandomDrawCard& parts, bool on, const QString& offIcon) {
    parts.caption->setText(on ? QStringLiteral("Enabled: Can be randomly drawn from the deck.")
                              : QStringLiteral("Disabled: Manual assignment only (excluded from random draws)."));
    // The colour is painted into the image at this moment. A later theme change therefore reaches
    // the die only through another call.
    const AppThemeConfig& theme = ThemeColors::current();
    // The device pixel ratio is passed along so that the icon can be drawn for the screen's real
    // resolution and stay sharp on a scaled display.
    parts.dice->setPixmap(Icons::pixmap(on ? QStringLiteral("casino") : offIcon,
                                        on ? theme.primary : theme.textSecondary, 28, parts.dice->devicePixelRatioF()));
}

}  // namespace DirectiveFormFields
