#pragma once

#include "models/order_item.h"
#include "widgets/card.h"

#include <QLabel>
#include <QPoint>

class AccentChip;
class ElidedLabel;
class QGridLayout;
class QLabel;
class QToolButton;
class Switch;

// One directive of the pack studio's working list: the drag handle, the
// title, the figures with the random-pool badge, the equipment line, and the
// random-draw switch, edit and delete buttons. Only the handle starts a drag;
// the list behind it does the moving.
// objectNames: "studioRow", "studioRowHandle", "studioRowTitle", "studioRowFigures",
// "studioRowBadge", "studioRowEquipment", "studioRowRandomDraw", "studioRowEdit",
// "studioRowDelete".
class StudioDirectiveRow : public Card {
    Q_OBJECT
public:
    explicit StudioDirectiveRow(QWidget* parent = nullptr);

    void setOrder(const OrderItem& order, qsizetype position);
    const OrderItem& order() const { return _order; }
    qsizetype position() const { return _position; }

    QWidget* handle() const { return _handle; }
    Switch* randomDrawSwitch() const { return _randomDraw; }
    QToolButton* editButton() const { return _edit; }
    QToolButton* deleteButton() const { return _delete; }
    QString figuresText() const;
    QString badgeText() const;
    QString equipmentText() const;

signals:
    void randomDrawToggled(qsizetype position, bool on);
    void editRequested(qsizetype position);
    void deleteRequested(qsizetype position);
    // The handle was pressed, moved with the button held, released (global positions).
    void dragStarted(qsizetype position, QPoint globalPos);
    void dragMoved(QPoint globalPos);
    void dragEnded(QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _placeControls(bool stacked);

    OrderItem _order;
    qsizetype _position = -1;
    bool _dragging = false;
    QLabel* _handle = nullptr;
    QLabel* _title = nullptr;
    QLabel* _figures = nullptr;
    AccentChip* _badge = nullptr;
    QWidget* _equipmentRow = nullptr;
    QLabel* _equipmentIcon = nullptr;
    ElidedLabel* _equipment = nullptr;
    Switch* _randomDraw = nullptr;
    QToolButton* _edit = nullptr;
    QToolButton* _delete = nullptr;
    QGridLayout* _controls = nullptr;
    bool _controlsStacked = false;
};
