#pragma once

#include "widgets/overlay_dialog.h"

#include <QTime>

class QTimeEdit;

// The in-window time-of-day picker: hour, minutes and AM/PM, "Cancel" and
// "OK". finished() carries the chosen QTime (seconds 0) on "OK" and nothing
// when cancelled.
// objectNames: "scheduleTimePicker", "scheduleTimeEdit", "scheduleTimeOk", "scheduleTimeCancel".
class ScheduleTimePicker : public OverlayDialog {
    Q_OBJECT
public:
    ScheduleTimePicker(const QString& title, const QTime& time, QWidget* parent = nullptr);
    static ScheduleTimePicker* open(QWidget* context, const QString& title, const QTime& time);

    QTimeEdit* editor() const { return _edit; }
    QTime selectedTime() const;
    void setSelectedTime(const QTime& time);
    void accept();

private:
    QTimeEdit* _edit;
};
