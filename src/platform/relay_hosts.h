#pragma once

#include <QString>

// The relay hosts every installation meets its partners on, and the switches
// that point a development build or a test at a relay on this machine. Kept
// below the records, which name the default host for a contact that names
// none; the rest of the relay set-up is in link/relay_config.h.
namespace relayconfig {

// The public relay every installation uses unless a contact names another,
// and the one a failed publication to it is retried on.
inline constexpr char kDefaultRelayHost[] = "ntfy.sh";
inline constexpr char kFallbackRelayHost[] = "ntfy.envs.net";

// Environment variables for running against a local relay: they replace the
// host names above (a host may carry a port, "127.0.0.1:8443").
inline constexpr char kDefaultRelayVariable[] = "QUENVIX_DEFAULT_RELAY";
inline constexpr char kFallbackRelayVariable[] = "QUENVIX_FALLBACK_RELAY";

// The default and fallback relay hosts, after the environment overrides.
QString defaultRelayHost();
QString fallbackRelayHost();

}  // namespace relayconfig
