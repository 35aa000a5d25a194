#pragma once

class AppServices;
class OverlayDialog;
class QWidget;

// The confirmations in front of the dashboard's bulk clean-ups. Each opens
// over the context's window; confirming runs the clean-up on this device
// (nothing is sent to a Player), closes and shows its notice.
// The confirm buttons' objectNames: "confirmClearAllDirectives",
// "confirmClearAllReviews", "confirmPurgeQueue".
class QueueConfirmations {
public:
    QueueConfirmations() = delete;
    static OverlayDialog* clearAllDirectives(QWidget* context, AppServices* services);
    static OverlayDialog* clearAllReviews(QWidget* context, AppServices* services);
    static OverlayDialog* purgeQueue(QWidget* context, AppServices* services);
};
