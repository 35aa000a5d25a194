#pragma once

#include "models/order_pack.h"
#include "models/partner_contact.h"
#include "models/scheduled_order_rule.h"
#include "views/schedules/schedule_draft.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppServices;
class Chip;
class DraggableDialog;
class ElidingButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class RangeSlider;
class ScheduleRuleList;

// The schedule dialog's content: the "Create Schedule" form of either role
// and the "Active Rules" list, inside a DraggableDialog. The packs, categories,
// recipients and active partner are read once when it opens; the working
// values live in a ScheduleDraft until "Save Schedule" turns them into a rule.
// Every control is updated in place from the draft; nothing is rebuilt.
//
// objectNames: "scheduleOrderDialog", "scheduleTabCreate", "scheduleTabRules",
// "scheduleCreatePage", "scheduleSourceRandom", "scheduleSourceSpecific",
// "schedulePackSelect", "scheduleDirectiveSelect", "scheduleRecipientSelect",
// "scheduleModeSpecific", "scheduleModeWindow", "scheduleCategoryChip" (each;
// property "category", empty for "All Categories"), "scheduleTierBadge",
// "scheduleTierSlider", "scheduleTierLow", "scheduleTierHigh", "scheduleDateButton",
// "scheduleTimeButton", "scheduleWindowBox", "scheduleWindowStart", "scheduleWindowEnd",
// "scheduleRepeatSelect", "scheduleProtocolName", "scheduleCancel", "scheduleSave".
class ScheduleOrderDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 580;
    static QString titleFor(bool director);

    ScheduleOrderDialog(AppServices* services, bool director, QWidget* parent = nullptr);
    // Opens the dialog of the role over the context's window.
    static DraggableDialog* show(QWidget* context, AppServices* services, bool director);

    // "Today at <time>", "Tomorrow at <time>" or "<month>/<day> at <time>".
    static QString _formatTimestampHuman(const QDateTime& when, const QDateTime& now);

    bool isDirectorForm() const { return _draft.director; }
    const ScheduleDraft& draft() const { return _draft; }
    // What was read at opening.
    const QList<OrderPack>& enabledPacks() const { return _packs; }
    const QStringList& categories() const { return _categories; }
    const QList<PartnerContact>& recipients() const { return _recipients; }

    // 0: "Create Schedule", 1: "Active Rules".
    int currentTab() const { return _tab; }
    void setCurrentTab(int tab);
    QString rulesTabText() const;
    ScheduleRuleList* ruleList() const { return _ruleList; }

    // The working values, as the controls change them.
    void setSpecificOrderSource(bool specific);
    void choosePack(const QString& packId);
    void chooseDirective(int indexInPack);
    void chooseRecipient(int index);
    void chooseCategory(const std::optional<QString>& category);
    void setTierRange(int lowest, int highest);
    void setTimingMode(ScheduleTimingMode mode);
    void setDate(const QDate& date);
    void setTimeOfDay(const QTime& time);
    void setWindowStart(const QTime& time);
    void setWindowEnd(const QTime& time);
    void setFrequency(RepeatFrequency frequency);

    // The date picker's bounds: from 24 hours before now to 365 days after it.
    QDate firstSelectableDate() const;
    QDate lastSelectableDate() const;

    // "Save Schedule": checks, builds the rule, hands it to the schedule
    // service, closes and says when it fires.
    void save();
    // "Cancel": closes and saves nothing.
    void cancel();

    // The chance behind a random-window rule's first trigger; empty = the ordinary generator.
    ScheduleRandomSource randomSource;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _buildSwitch(class QVBoxLayout* layout);
    QWidget* _buildCreatePage();
    void _redraw();
    void _refreshCount();
    void _fillDirectives();
    void _placeTierLabels();
    void _restyle();
    void _openDatePicker();
    void _openTimePicker(int which);
    void _close(const QVariant& result);

    AppServices* _services;
    ScheduleDraft _draft;
    QList<OrderPack> _packs;
    QStringList _categories;
    QList<PartnerContact> _recipients;
    int _tab = 0;
    bool _redrawing = false;

    ElidingButton* _createTab = nullptr;
    ElidingButton* _rulesTab = nullptr;
    QStackedWidget* _pages = nullptr;
    QWidget* _createPage = nullptr;
    ScheduleRuleList* _ruleList = nullptr;

    QWidget* _sourceSection = nullptr;
    Chip* _randomChip = nullptr;
    Chip* _specificChip = nullptr;
    QWidget* _specificSection = nullptr;
    QComboBox* _packSelect = nullptr;
    QWidget* _directiveSection = nullptr;
    QComboBox* _directiveSelect = nullptr;
    std::optional<QString> _directivesOfPack;
    QWidget* _recipientSection = nullptr;
    QComboBox* _recipientSelect = nullptr;
    QWidget* _modeSection = nullptr;
    Chip* _specificTimeChip = nullptr;
    Chip* _windowChip = nullptr;
    QWidget* _filterSection = nullptr;
    QList<Chip*> _categoryChips;
    QLabel* _tierBadge = nullptr;
    RangeSlider* _tierSlider = nullptr;
    QWidget* _tierThumbs = nullptr;
    QLabel* _tierLow = nullptr;
    QLabel* _tierHigh = nullptr;
    QWidget* _specificTimeRow = nullptr;
    QPushButton* _dateButton = nullptr;
    QPushButton* _timeButton = nullptr;
    QWidget* _windowBox = nullptr;
    QLabel* _windowIcon = nullptr;
    QLabel* _windowArrow = nullptr;
    class QBoxLayout* _windowRow = nullptr;
    QPushButton* _windowStart = nullptr;
    QPushButton* _windowEnd = nullptr;
    QComboBox* _repeatSelect = nullptr;
    QLineEdit* _protocolName = nullptr;
    QPushButton* _saveButton = nullptr;
    QPushButton* _cancelButton = nullptr;
};
