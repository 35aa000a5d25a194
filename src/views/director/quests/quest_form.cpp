/*
 * Builds labelled input fields and short display texts for quest views. The field builders put a
 * caption above an input, add both to the caller's layout and return the input, which the caller
 * keeps to read it later. The other functions work on their arguments alone, so nothing here has
 * to be called in a set order.
 */
#include "views/director/quests/quest_form.h"

#include "core/utils/text_formats.h"
#include "models/order_item.h"
#include "views/director/custom_directive_values.h"
#include "views/director/director_palette.h"
#include "widgets/icons.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <limits>

// Plain text, so a label containing angle brackets is shown as typed and not read as markup.
QLabel* QuestForm::caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The parent is passed separately because the layout may not belong to a widget yet, as with the
// editor's paired row. Caption and field go in as one item, so the caller can set a stretch for
// the pair.
QLineEdit* QuestForm::addLineField(QBoxLayout* layout, QWidget* parent, const QString& label, const QString& hint,
                                   const QString& objectName, const QString& text) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(caption(label, parent));
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    box->addWidget(field);
    layout->addLayout(box);
    return field;
}

QPlainTextEdit* QuestForm::addTextField(QBoxLayout* layout, QWidget* parent, const QString& label, const QString& hint,
                                        const QString& objectName, const QString& text, int lines) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(caption(label, parent));
    auto* field = new QPlainTextEdit(text, parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    // Tab moves on to the next field instead of being typed into the text.
    field->setTabChangesFocus(true);
    // The height follows the font: with a line spacing of 16 and 3 lines it is 16 * 3 + 34 = 82
    // pixels. Longer text scrolls.
    const QFontMetrics metrics(field->font());
    field->setFixedHeight(metrics.lineSpacing() * lines + 34);
    box->addWidget(field);
    layout->addLayout(box);
    return field;
}

void QuestForm::addStar(QLineEdit* field) {
    field->addAction(Icons::icon(QStringLiteral("star"), DirectorPalette::colour(Accent::amber)),
                     QLineEdit::LeadingPosition);
}

qint64 QuestForm::readWholeNumber(const QString& text, qint64 fallback) {
    return CustomDirectiveValues::parseWholeNumber(text, fallback);
}

// A visible step with a 30 minute deadline reads as its reward, a bullet and "30m Deadline"; a
// hidden one gets the mystery mark appended.
QString QuestForm::stepSummary(const QuestStep& step) {
    QString timing;
    switch (step.durationType) {
    case DurationType::actionTimer:
        // An action timer without at least one second falls back to its minutes: 0 seconds and 5
        // minutes give "5m", without the word "Action".
        timing = step.actionDurationSeconds < 1
                     ? QStringLiteral("%1m").arg(step.durationMinutes)
                     : OrderItem::formatSecondsHuman(step.actionDurationSeconds) + QStringLiteral(" Action");
        break;
    case DurationType::deadlineCountdown:
        timing = QStringLiteral("%1m Deadline").arg(step.durationMinutes);
        break;
    default:
        timing = QStringLiteral("Untimed");
        break;
    }
    // All three values go into one arg() call, so a percent sign in one of them is not taken for a
    // placeholder.
    return QStringLiteral("+%1 \u2022 %2%3")
        .arg(TextFormats::tokens(step.rewardTokens), timing,
             step.isHiddenUntilUnlocked ? QStringLiteral(" \u2022 Mystery \U0001F512") : QString());
}

// 18 characters stay as they are; from 19 on the first 18 are kept and three dots follow.
QString QuestForm::shortPackTitle(const QString& title) {
    if (title.size() > 18)
        return title.left(18) + QStringLiteral("...");
    return title;
}

// The label itself is the record of what was last shown, so callers can refresh freely without
// tracking changes.
void QuestForm::setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}
