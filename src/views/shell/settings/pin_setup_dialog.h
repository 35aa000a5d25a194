#pragma once

#include <QString>

#include <optional>

class OverlayDialog;
class SecurityService;
class QWidget;

// "Configure Security PIN": one hidden field; "Save PIN" takes an empty
// entry (the lock goes off) or 4 to 8 ASCII digits (the lock goes on) and
// keeps the dialog open for anything else. The notice after it says what
// the security state really became.
// objectNames: "pinSetupDialog", "pinSetupField", "pinSetupSave", "pinSetupCancel".
class PinSetupDialog {
public:
    PinSetupDialog() = delete;

    // The PIN to set for an entry (trimmed; empty turns the lock off), or
    // none when the entry is refused. Digits of other scripts are refused.
    static std::optional<QString> acceptedPin(const QString& entry);

    static OverlayDialog* open(QWidget* context, SecurityService* security);
};
