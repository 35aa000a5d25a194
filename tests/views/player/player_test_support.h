/*
 * Fills in orders for tests and looks up what a screen did with them. directive() and
 * fromDirector() only build values, which a test hands on itself. orderWithId() and openPanel()
 * search the engine's active orders and the dialog host, and both report a miss by an empty result
 * that the caller has to check.
 */
#pragma once

// Shared by the Player screen tests: directives and orders in the shapes the
// tests need, and finding the dialogs a screen opened.

#include "domain/order_engine.h"
#include "models/active_order.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QWidget>

#include <optional>

namespace playertest {

// With the defaults this is an instant, honour-checked order. Seconds and minutes go into separate
// fields, so a timed order can set either or both.
inline OrderItem directive(const QString& title, DurationType type = DurationType::instant,
                           VerificationType verification = VerificationType::honorCheck, qint64 actionSeconds = 0,
                           qint64 minutes = 0) {
    return OrderItem{.title = title,
                     .description = QStringLiteral("Described."),
                     .category = QStringLiteral("Fitness"),
                     .tier = 2,
                     .durationType = type,
                     .actionDurationSeconds = actionSeconds,
                     .durationMinutes = minutes,
                     .verificationType = verification,
                     .rewardTokens = 15,
                     .penaltyTokens = 20};
}

inline OrderAssignment fromDirector(const QString& name = QStringLiteral("Vale"),
                                    const QString& code = QStringLiteral("VALE-0001"),
                                    const QString& id = QStringLiteral("vale-id")) {
    return OrderAssignment{.assignedByDirector = true,
                           .assignedByPartnerCode = code,
                           .assignedByPartnerId = id,
                           .assignedByPartnerName = name};
}

// Hands back a copy, so the result keeps its values while the engine changes its own list. An
// unknown id gives nullopt.
inline std::optional<ActiveOrder> orderWithId(const OrderEngine* engine, const QString& id) {
    for (const ActiveOrder& order : engine->activeOrders())
        if (order.id == id)
            return order;
    return std::nullopt;
}

// The open panel of that type with that objectName over the widget's window.
template <typename Panel>
Panel* openPanel(QWidget* anyWidget, const QString& objectName = {}) {
    OverlayDialogHost* host = OverlayDialogHost::existing(anyWidget);
    if (!host)
        return nullptr;
    const QList<OverlayPanel*> panels = host->panels();
    // Walks from the back, so of several open matches the one listed last is returned. An empty
    // objectName accepts the panel type alone.
    for (auto it = panels.crbegin(); it != panels.crend(); ++it) {
        auto* panel = qobject_cast<Panel*>(*it);
        if (panel && panel->isOpen() && (objectName.isEmpty() || panel->objectName() == objectName))
            return panel;
    }
    return nullptr;
}

}  // namespace playertest
