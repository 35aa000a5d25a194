#pragma once

#include "widgets/overlay_dialog.h"

#include <QDate>

class QCalendarWidget;

// The in-window date picker of the schedule dialog: a month calendar between
// two bounds, "Cancel" and "OK". finished() carries the chosen QDate on "OK"
// and nothing when cancelled.
// objectNames: "scheduleDatePicker", "scheduleDateCalendar", "scheduleDateOk", "scheduleDateCancel".
class ScheduleDatePicker : public OverlayDialog {
    Q_OBJECT
public:
    ScheduleDatePicker(const QDate& selected, const QDate& first, const QDate& last, QWidget* parent = nullptr);
    static ScheduleDatePicker* open(QWidget* context, const QDate& selected, const QDate& first, const QDate& last);

    QCalendarWidget* calendar() const { return _calendar; }
    QDate selectedDate() const;
    // "OK": closes with the calendar's date.
    void accept();

private:
    QCalendarWidget* _calendar;
};
