#pragma once

#include "widgets/overlay_panel.h"

class QPushButton;

// The clean-up sheet of the Player's dashboard: it rises at the foot of the
// window with "Clear Finished & Failed Tasks" and "Emergency Clear All
// Directives". It closes with the chosen entry as its result (finishedResult
// or emergencyResult); a press outside or Esc closes it without one.
// objectNames: "cleanDashboardSheet", "cleanFinishedEntry", "emergencyClearEntry".
class CleanDashboardSheet : public OverlayPanel {
    Q_OBJECT
public:
    static inline const QString finishedResult = QStringLiteral("finished");
    static inline const QString emergencyResult = QStringLiteral("emergency");

    explicit CleanDashboardSheet(QWidget* parent = nullptr);
    static CleanDashboardSheet* open(QWidget* context);

    QRect placement(const QRect& windowRect) const override;
    QPushButton* finishedEntry() const { return _finished; }
    QPushButton* emergencyEntry() const { return _emergency; }

    static constexpr int maximumSheetWidth = 600;

private:
    QPushButton* _entry(const QString& objectName, const QString& icon, const QString& title, const QString& subtitle,
                        bool danger);

    QPushButton* _finished = nullptr;
    QPushButton* _emergency = nullptr;
};
