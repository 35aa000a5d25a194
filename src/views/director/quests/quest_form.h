#pragma once

#include "models/quest_step.h"

#include <QString>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The small pieces the quest editors share: labelled fields, the number
// reading of every editor field and the texts that describe a step.
namespace QuestForm {

// A caption above a one-line field; the field gets the hint and the text.
QLineEdit* addLineField(QBoxLayout* layout, QWidget* parent, const QString& label, const QString& hint,
                        const QString& objectName, const QString& text = {});
// A caption above a field of `lines` lines that accepts line breaks.
QPlainTextEdit* addTextField(QBoxLayout* layout, QWidget* parent, const QString& label, const QString& hint,
                             const QString& objectName, const QString& text = {}, int lines = 2);
// An amber star in front of a number field.
void addStar(QLineEdit* field);
// A caption label (12 px, secondary).
QLabel* caption(const QString& text, QWidget* parent);

// A whole number with blanks around it and an optional sign; anything else
// (the empty text too) gives the fallback.
qint64 readWholeNumber(const QString& text, qint64 fallback);

// "+<reward> Tokens • <timing><mystery>" of a step row.
QString stepSummary(const QuestStep& step);
// The title as the pack drop-down shows it: its first 18 characters and "..." when longer.
QString shortPackTitle(const QString& title);

void setTextIfChanged(QLabel* label, const QString& text);

}  // namespace QuestForm
