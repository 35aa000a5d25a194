#include "views/director/directive_form_fields.h"

#include "widgets/wrapping_label.h"

#include <QLineEdit>

namespace DirectiveFormFields {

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

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* lineField(const QString& objectName, const QString& hint, const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(name);
    return field;
}

QLineEdit* numberField(const QString& objectName, const QString& hint, const QString& name, QWidget* parent) {
    QLineEdit* field = lineField(objectName, hint, name, parent);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

}  // namespace DirectiveFormFields
