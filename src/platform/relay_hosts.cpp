/*
 * Gives each relay host from its environment variable, read again at each call and trimmed, or the
 * built-in name when that leaves nothing.
 */
#include "platform/relay_hosts.h"

namespace relayconfig {

namespace {
QString hostFromEnvironment(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
}  // namespace

QString defaultRelayHost() { return hostFromEnvironment(kDefaultRelayVariable, kDefaultRelayHost); }

QString fallbackRelayHost() { return hostFromEnvironment(kFallbackRelayVariable, kFallbackRelayHost); }

}  // namespace relayconfig
