#pragma once

#include "models/quest_step.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DraggableDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class Switch;

// One step of a quest chain: title, details, narrative, timing, reward and
// the mystery flag. It hands the finished step to its caller and never saves
// anything itself. Fields it does not show (verification, equipment, the
// optional flag) stay as the edited step had them.
// objectNames: "stepTitleField", "stepDetailsField", "stepNarrativeField", "stepTypeCombo",
// "stepAmountLabel", "stepAmountField", "stepUnitCombo", "stepRewardField", "stepHiddenSwitch",
// "stepCancel", "stepDone".
class QuestStepEditor : public QWidget {
    Q_OBJECT
public:
    enum class Unit { seconds, minutes, hours };
    struct Durations {
        qint64 durationMinutes = 0;
        qint64 actionDurationSeconds = 0;
        bool operator==(const Durations&) const = default;
    };

    static constexpr int kWidth = 500;
    static constexpr qint64 kRewardFallback = 5;
    static constexpr qint64 kAmountFallback = 1;
    // The longest step in whole minutes when its length is given in seconds.
    static constexpr qint64 kMaxMinutesFromSeconds = 99'999;

    explicit QuestStepEditor(const std::optional<QuestStep>& existing = std::nullopt, QWidget* parent = nullptr);
    // Opens the editor as a movable dialog over the context's window; `onDone`
    // receives the finished step.
    static DraggableDialog* open(QWidget* context, const std::optional<QuestStep>& existing,
                                 std::function<void(const QuestStep&)> onDone);

    // The amount and unit an existing step opens with.
    static std::pair<qint64, Unit> deriveAmountAndUnit(const QuestStep& step);
    // Both stored durations from one amount and unit.
    static Durations durationsFor(qint64 amount, Unit unit);
    static QString unitName(Unit unit);

    qint64 amount() const { return _amount; }
    Unit unit() const { return _unit; }
    DurationType durationType() const { return _type; }
    // The step as "Done" would hand it over; none while the title is blank.
    std::optional<QuestStep> build() const;
    // "Done": hands the step over and closes; nothing while the title is blank.
    bool finish();
    // Whether a field differs from what the editor opened with.
    bool hasUnsavedChanges() const { return _fieldValues() != _openedValues; }

    std::function<void(const QuestStep&)> onDone;
    std::function<void()> onClose;

private:
    void _redraw();
    QStringList _fieldValues() const;

    std::optional<QuestStep> _existing;
    DurationType _type = DurationType::actionTimer;
    qint64 _amount = 2;
    Unit _unit = Unit::minutes;
    qint64 _filledAmount = -1;
    Unit _filledUnit = Unit::minutes;
    bool _filled = false;
    QStringList _openedValues;

    QLineEdit* _title;
    QPlainTextEdit* _details;
    QLineEdit* _narrative;
    QComboBox* _typeCombo;
    QWidget* _amountRow;
    QLabel* _amountLabel;
    QLineEdit* _amountField;
    QComboBox* _unitCombo;
    QLineEdit* _reward;
    Switch* _hidden;
};
