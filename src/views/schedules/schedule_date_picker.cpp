#include "views/schedules/schedule_date_picker.h"

#include "core/theme/contrast.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/theme_colors.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>

ScheduleDatePicker::ScheduleDatePicker(const QDate& selected, const QDate& first, const QDate& last, QWidget* parent)
    : OverlayDialog(QStringLiteral("Select Date"), parent) {
    setObjectName(QStringLiteral("scheduleDatePicker"));
    _calendar = new QCalendarWidget;
    _calendar->setObjectName(QStringLiteral("scheduleDateCalendar"));
    _calendar->setAccessibleName(QStringLiteral("Date"));
    // Month and day names in US English whatever the system says, like every
    // other date this program shows.
    _calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    _calendar->setFirstDayOfWeek(Qt::Sunday);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setGridVisible(false);
    // Weekends in the theme's text colour rather than the calendar's own red.
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        _calendar->setWeekdayTextFormat(day, QTextCharFormat());
    _calendar->setDateRange(first, last);
    // The days before the first that can be chosen are faded, so the first choice stands out.
    QTextCharFormat past;
    QColor faded = ThemeColors::current().textSecondary;
    faded.setAlphaF(0.35f);
    past.setForeground(faded);
    for (QDate day = first.addDays(-42); day < first; day = day.addDays(1))
        _calendar->setDateTextFormat(day, past);
    _calendar->setSelectedDate(selected);
    _calendar->setMinimumHeight(240);
    // The month bar is filled with the theme's primary colour, and the application's
    // tool buttons write in the text colour, which all but vanishes on it: the bar and
    // the chosen day write in black or white, whichever stands out more from the primary.
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor onBar = Contrast::textOn(theme.primary);
    QColor hover = onBar;
    hover.setAlphaF(0.15f);
    _calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QToolButton { color: %1; background-color: transparent; }"
                       "QCalendarWidget QToolButton:hover { background-color: %2; }"
                       "QCalendarWidget QAbstractItemView { selection-background-color: %3; selection-color: %1; }")
            .arg(onBar.name(), hover.name(QColor::HexArgb), theme.primary.name()));
    setContent(_calendar);
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("scheduleDateCancel"));
    QPushButton* ok = addActionButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("scheduleDateOk"));
    connect(ok, &QPushButton::clicked, this, &ScheduleDatePicker::accept);
    connect(_calendar, &QCalendarWidget::activated, this, &ScheduleDatePicker::accept);
    setDefaultButton(ok);
}

ScheduleDatePicker* ScheduleDatePicker::open(QWidget* context, const QDate& selected, const QDate& first,
                                             const QDate& last) {
    auto* picker = new ScheduleDatePicker(selected, first, last);
    OverlayDialogHost::of(context)->open(picker);
    return picker;
}

QDate ScheduleDatePicker::selectedDate() const { return _calendar->selectedDate(); }

void ScheduleDatePicker::accept() { done(selectedDate()); }
