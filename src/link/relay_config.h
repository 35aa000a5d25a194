#pragma once

#include "platform/relay_hosts.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

// Where the partner link meets: the relay host names (platform/relay_hosts.h),
// the topic naming, and the certificates a relay connection trusts.
namespace relayconfig {

// Every topic name starts with this prefix.
inline constexpr char kTopicPrefix[] = "quenvix_relay_";

// Hashed in front of every pairing code to make the topic name. It defines the
// topic of every installation there is: change it and no installation can
// reach a partner running an earlier build. Never change it.
inline constexpr char kTopicSalt[] = ">~p&3Jk7!lVjjm){nw2cJrB{";

// The environment variable for running against a local relay that names a
// PEM file whose certificates are trusted in addition to the system's
// (certificate checks stay on).
inline constexpr char kExtraCaVariable[] = "QUENVIX_EXTRA_CA";

// The certificates of the QUENVIX_EXTRA_CA file (read once per process);
// empty when the variable is unset or the file holds no certificate.
QList<QSslCertificate> extraCertificateAuthorities();

// The system's trusted authorities, looked up as OpenSSL programs do: the
// file named by SSL_CERT_FILE and the folders named by SSL_CERT_DIR when
// either is set, otherwise the platform's own store (read once per process).
QList<QSslCertificate> systemCertificateAuthorities();

// Whether SSL_CERT_FILE or SSL_CERT_DIR name anything besides the system's
// own store (OpenSSL's default file and folder), whose authorities Qt finds
// by itself; only then are they read.
bool systemTrustOverridden();

// The one TLS configuration of every relay connection (publications, the
// WebSocket, the event stream, polls and downloads): the process's default
// configuration, trusting the system's authorities, those already added to
// the default configuration (tests add theirs) and the extra certificates.
// Certificate checks stay on. Merged again only when the default
// configuration changes; safe to call from any thread.
QSslConfiguration tlsConfiguration();

// A relay host is a host name or address, optionally followed by ":port";
// anything that could change the path, the user or the scheme is refused.
bool isUsableRelayHost(const QString& host);

// scheme + "://" + host + "/" + path, or an invalid URL when the host is not
// usable. `path` is a topic list or a topic followed by a format suffix.
QUrl relayUrl(const QString& scheme, const QString& host, const QString& path);

}  // namespace relayconfig
