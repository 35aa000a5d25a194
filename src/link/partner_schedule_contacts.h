/*
 * Answers the two contact queries of ScheduleContacts through a read-only pointer to a
 * PartnerService, which is not owned and must outlive it.
 */
#pragma once

#include "domain/schedule_links.h"

class PartnerService;

// The schedule service's view of the partner directory.
class PartnerScheduleContacts final : public ScheduleContacts {
public:
    explicit PartnerScheduleContacts(const PartnerService* partners) : _partners(partners) {}

    QList<ScheduleContact> unblockedContacts() const override;
    ScheduleContact activePartner() const override;

private:
    const PartnerService* _partners;
};
