/*
 * Lets the user set a time of day in a dialog built around one Qt time editor. The constructor
 * makes the editor and both buttons, open() hands a new picker to the overlay host of the context
 * widget, and OK runs accept(), which finishes the dialog with the edited time in whole minutes.
 */
#include "views/schedules/schedule_time_picker.h"

#include "widgets/overlay_dialog_host.h"

#include <QFont>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>

ScheduleTimePicker::ScheduleTimePicker(const QString& title, const QTime& time, QWidget* parent)
    : OverlayDialog(title, parent) {
    setObjectName(QStringLiteral("scheduleTimePicker"));
    setMaximumDialogWidth(360);
    _edit = new QTimeEdit;
    _edit->setObjectName(QStringLiteral("scheduleTimeEdit"));
    _edit->setAccessibleName(QStringLiteral("Time of day"));
    // The AM/PM section takes its words from the editor's locale.
    _edit->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // 18:05 reads as 6:05 PM here, while the editor's value stays on the 24-hour clock.
    _edit->setDisplayFormat(QStringLiteral("h:mm AP"));
    // Stepping past the end of a section goes round to its start, as from 59 minutes to 0.
    _edit->setWrapping(true);
    _edit->setAlignment(Qt::AlignCenter);
    QFont font = _edit->font();
    font.setPixelSize(22);
    font.setBold(true);
    _edit->setFont(font);
    _edit->setMinimumHeight(52);
    setSelectedTime(time);
    setText(QStringLiteral("Click the hour, the minutes or AM/PM and use the arrows or type."));
    setContent(_edit);
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("scheduleTimeCancel"));
    QPushButton* ok = addActionButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("scheduleTimeOk"));
    connect(ok, &QPushButton::clicked, this, &ScheduleTimePicker::accept);
    setDefaultButton(ok);
}

ScheduleTimePicker* ScheduleTimePicker::open(QWidget* context, const QString& title, const QTime& time) {
    auto* picker = new ScheduleTimePicker(title, time);
    OverlayDialogHost::of(context)->open(picker);
    return picker;
}

QTime ScheduleTimePicker::selectedTime() const {
    const QTime time = _edit->time();
    return QTime(time.hour(), time.minute());
}

// Drops the seconds, so 18:45:30 becomes 18:45. An invalid time leaves the editor as it was.
void ScheduleTimePicker::setSelectedTime(const QTime& time) { _edit->setTime(QTime(time.hour(), time.minute())); }

void ScheduleTimePicker::accept() { done(selectedTime()); }
