#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// Where the keyboard focus goes when the control that held it is gone (a
// closing panel's earlier focus left with its card, a page switched away):
// the nearest control that still shows, never one marked as a trap. A trap is
// a control whose one key press does what the user cannot take back in
// passing (switching the role, deleting), so the focus lands on it only when
// the user moves it there.
namespace FocusFallback {

// Marks `control` as one the focus never falls onto.
void markAsTrap(QWidget* control);
bool isTrap(const QWidget* control);

// Whether Tab stops at `widget` now and the focus may fall onto it.
bool takesFallenFocus(const QWidget* widget);

// The first control inside `container` that Tab reaches and that is no trap, or null.
QWidget* firstSafeStop(QWidget* container);

// The widget and its ancestors up to its window, nearest first: what is left
// of them later tells where the focus goes.
QList<QPointer<QWidget>> lineage(QWidget* widget);

// The first safe control of the nearest ancestor in `lineage` that still shows, or null.
QWidget* nearestSafeStop(const QList<QPointer<QWidget>>& lineage);

}  // namespace FocusFallback
