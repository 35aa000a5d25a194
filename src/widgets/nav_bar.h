#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class CountBadge;
class QBoxLayout;
class QButtonGroup;
class NavBarButton;

// The navigation between a role's top-level destinations. As a rail it stands
// at the left of the window (icon over label, every label shown, ~88 px wide);
// as a bar it lies along the foot of the window (destinations spread evenly,
// ~64 px tall). The selected destination shows its filled icon on a pill in
// the primary colour. Its background and divider come from the application
// style sheet (class selector `NavBar`; the property `mode` is "rail" or "bar",
// so the divider can follow the inner edge).
class NavBar : public QWidget {
    Q_OBJECT
public:
    enum class Mode { rail, bar };
    struct Destination {
        QString label;
        QString icon;
        QString selectedIcon;
        QString objectName;
    };

    explicit NavBar(QWidget* parent = nullptr);

    // Replaces every destination (their badges start at 0). The current index
    // is kept when it still exists, else the first destination is selected.
    void setDestinations(const QList<Destination>& destinations);
    QList<Destination> destinations() const { return m_destinations; }
    int count() const { return static_cast<int>(m_destinations.size()); }

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }

    // Selects without emitting destinationSelected. Out of range: nothing selected (-1).
    void setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }

    // The badge over a destination's icon (top right); null for an index out of range.
    CountBadge* badge(int index) const;
    // The destination's button: objectName = Destination::objectName, accessible
    // name = its label, checkable and exclusive; only the open destination's
    // takes Tab, the arrows reach the others. Null for an index out of range.
    QAbstractButton* button(int index) const;

    // Whether a destination's label shows whole (a narrow bar takes a smaller type first).
    bool labelFits(int index) const;
    // The destination's label as it is drawn: cut with an ellipsis when it does not fit.
    QString shownLabel(int index) const;

    static constexpr int railWidth = 88;
    static constexpr int barHeight = 64;

signals:
    // The user chose a destination (a click or a key). Never emitted by setCurrentIndex.
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildLayout();
    void moveFocus(int from, int step);
    void keepTabStopOnCurrent();
    bool tabOut(bool forward);
    void followCurrent(int before);

    QList<Destination> m_destinations;
    QList<NavBarButton*> m_buttons;
    QButtonGroup* m_group;
    QBoxLayout* m_layout;
    Mode m_mode = Mode::rail;
    int m_currentIndex = -1;

    friend class NavBarButton;
};
