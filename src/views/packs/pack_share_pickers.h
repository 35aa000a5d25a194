#pragma once

#include "models/partner_contact.h"

class AppServices;
class OverlayDialog;
class QWidget;

// The conversation's three pickers: a tap on a card closes the picker and sends
// that record to `contact` as a pack message. Each reads its lists once, when it
// opens; with nothing to share a notice says so and no picker opens (nullptr).
// Cards have objectName "packPickerCard" and the record id as property "recordId".
class PackSharePickers {
public:
    PackSharePickers() = delete;

    static OverlayDialog* showSendOrderPackPicker(QWidget* context, AppServices* services,
                                                  const PartnerContact& contact);
    static OverlayDialog* showSendRewardPackPicker(QWidget* context, AppServices* services,
                                                   const PartnerContact& contact);
    // Two tabs, "Individual Quests" and "Quest Packs" (objectName "packPickerTabs").
    static OverlayDialog* showSendQuestPackPicker(QWidget* context, AppServices* services,
                                                  const PartnerContact& contact);
};
