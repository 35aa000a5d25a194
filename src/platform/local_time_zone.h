#pragma once

// On Linux, glibc re-checks /etc/localtime on every local-time conversion
// while TZ is unset, which makes reading thousands of stored dates several
// times slower. Pointing TZ at that same file keeps the zone and drops the
// per-call check. Call once at start, before any thread or date work; it does
// nothing where TZ is already set or on other systems.
void pinLocalTimeZoneLookup();
