/*
 * Presents the partner service's contacts to scheduling code as ScheduleContact values, built
 * afresh from the service on each call.
 */
#include "link/partner_schedule_contacts.h"

#include "link/partner_service.h"

namespace {
ScheduleContact toScheduleContact(const PartnerContact& contact) {
    return {contact.id, contact.pairingCode, contact.displayName, contact.isBlocked};
}
}  // namespace

QList<ScheduleContact> PartnerScheduleContacts::unblockedContacts() const {
    QList<ScheduleContact> result;
    for (const PartnerContact& contact : _partners->unblockedContacts())
        result.append(toScheduleContact(contact));
    return result;
}

ScheduleContact PartnerScheduleContacts::activePartner() const {
    const PartnerContact active = _partners->activePartner();
    // The self contact maps to ScheduleContact::self() instead of a field-by-field copy.
    return active.isSelf() ? ScheduleContact::self() : toScheduleContact(active);
}
