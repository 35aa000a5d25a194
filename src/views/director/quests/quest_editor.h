#pragma once

#include "models/order_item.h"
#include "models/quest.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppServices;
class DraggableDialog;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QuestStepList;

// Creates a quest or changes one: title, description, category, completion
// bonus and its chain of steps (new ones from the step editor, copies of
// directives from the picker), reordered by dragging. Nothing reaches the
// quest service before "Save Quest". Saving an edited quest keeps what the
// editor does not show (creation time, creator, equipment beyond its steps').
// objectNames: "questTitleField", "questDescriptionField", "questCategoryField",
// "questBonusField", "questStepsHeading", "questAddExisting", "questNewStep",
// "questStepsEmpty", "questStepList", "questCancel", "questSave".
class QuestEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr qint64 kBonusFallback = 25;
    static inline const QString kDefaultCategory = QStringLiteral("General Gauntlet");

    QuestEditor(AppServices* services, const std::optional<Quest>& quest = std::nullopt, QWidget* parent = nullptr);
    // Opens the editor as a movable dialog over the context's window.
    static DraggableDialog* open(QWidget* context, AppServices* services,
                                 const std::optional<Quest>& quest = std::nullopt);
    static QString dialogTitle(const std::optional<Quest>& quest);

    const QList<QuestStep>& steps() const { return _steps; }
    QuestStepList* stepList() const { return _list; }

    // The picker's directives become new steps at the end, in the given order.
    void appendDirectives(const QList<OrderItem>& directives);
    void appendStep(const QuestStep& step);
    // The step with the same id takes the returned step's values.
    void replaceStep(const QuestStep& step);
    void removeStep(const QString& stepId);
    void moveStep(int from, int to);

    DraggableDialog* openPicker();
    DraggableDialog* openStepEditor(const std::optional<QString>& stepId = std::nullopt);

    // The quest "Save Quest" would store; none while the title is blank.
    std::optional<Quest> build() const;
    // "Save Quest": stores, closes and says so; false (nothing happens) for a blank title.
    bool save();
    // Whether a field or the steps differ from what the editor opened with.
    bool hasUnsavedChanges() const;

    std::function<void()> onClose;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList _fieldTexts() const;
    void _renumber();
    void _refreshSteps();
    // Below this width the two side-by-side fields and the steps' heading
    // with its two buttons stack, so nothing is cut off in a narrow window.
    static constexpr int kStackBelowWidth = 480;
    void _fitRowsToWidth(int width);

    AppServices* _services;
    std::optional<Quest> _edited;
    QList<QuestStep> _steps;
    QStringList _openedTexts;
    QList<QuestStep> _openedSteps;

    QLineEdit* _title;
    QPlainTextEdit* _description;
    QLineEdit* _category;
    QLineEdit* _bonus;
    QLabel* _heading;
    QBoxLayout* _fieldPair;
    QBoxLayout* _headingRow;
    QWidget* _empty;
    QuestStepList* _list;
};
