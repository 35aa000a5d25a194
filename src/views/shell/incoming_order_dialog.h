#pragma once

#include "models/active_order.h"
#include "widgets/overlay_dialog.h"

// Announces a directive that a partner has just dispatched: what it is, what
// it pays and how long it runs. A click outside dismisses it.
class IncomingOrderDialog : public OverlayDialog {
    Q_OBJECT
public:
    explicit IncomingOrderDialog(const ActiveOrder& order, QWidget* parent = nullptr);
    QString activeOrderId() const { return _activeOrderId; }

    // "Assigned by <name>", with "Director" for a missing or empty name.
    static QString assignedByText(const ActiveOrder& order);
    // The chips' texts, in their order; a figure of 0 or less has no chip.
    static QStringList chipTexts(const OrderItem& order);

signals:
    void viewInOrdersRequested();

private:
    QString _activeOrderId;
};
