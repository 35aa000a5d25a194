/*
 * Creates a throw-away certificate authority and a server certificate signed by it, and keeps the
 * results as PEM bytes for the life of the process. The constructor runs once, on the first call
 * of instance(): it makes a key for each side, signs the CA with its own key and the server
 * certificate with the CA's, then serialises both certificates and the server key. The CA's
 * private key is not kept, so nothing more can be signed later. The helpers throw when OpenSSL
 * fails, and the constructor turns that into a fatal exit.
 */
#include "support/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtGlobal>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace {

// The free function is a template argument, so the deleter holds no state and the aliases below
// release OpenSSL objects even when check() throws halfway through.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Brings OpenSSL's mixed ways of reporting failure, a null pointer or an unexpected return value,
// down to one exception. `what` ends up in the constructor's fatal message.
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

KeyPtr newKey() {
    // P-256 keys are generated in well under a millisecond, unlike RSA, which matters
    // because every test process creates its own pair.
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The CA's name is the same in every process, so a random serial is what tells certificates from
// different runs apart.
void setRandomSerial(X509* certificate) {
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "serial");
    bytes[0] &= 0x7f;  // a positive serial
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(number != nullptr, "serial");
    ASN1_INTEGER* serial = X509_get_serialNumber(certificate);
    check(BN_to_ASN1_INTEGER(number, serial) != nullptr, "serial");
    BN_free(number);
}

void setName(X509_NAME* name, const char* commonName) {
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("Quenvix test relay"), -1, -1, 0) == 1,
          "name");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                                     -1, 0) == 1,
          "name");
}

void addExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value) {
    ExtensionPtr extension(X509V3_EXT_nconf_nid(nullptr, context, nid, value));
    check(extension != nullptr, "extension");
    check(X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

// A null `issuer` makes the certificate name itself as issuer, and `issuerKey` must then be the
// subject's own key. The keys and the issuer stay with the caller.
CertPtr newCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa) {
    CertPtr certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // The version field counts from zero: 2 means X.509 v3, which the extensions below require.
    check(X509_set_version(certificate.get(), 2) == 1, "version");
    setRandomSerial(certificate.get());
    // A day of slack before now keeps clocks that disagree slightly from rejecting it.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600) != nullptr, "validity");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600) != nullptr, "validity");
    check(X509_set_pubkey(certificate.get(), subjectKey) == 1, "public key");
    setName(X509_get_subject_name(certificate.get()), commonName);
    check(X509_set_issuer_name(certificate.get(),
                               issuer ? X509_get_subject_name(issuer) : X509_get_subject_name(certificate.get())) == 1,
          "issuer");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The extensions need this context: "hash" is computed from the subject's public key and
    // "keyid:always" copies the issuer's key identifier, so the CA must already carry one when the
    // server certificate is made.
    X509V3_set_ctx(&context, issuer ? issuer : certificate.get(), certificate.get(), nullptr, nullptr, 0);
    if (isCa) {
        // A path length of 0 lets this CA sign server certificates but no further CA.
        addExtension(certificate.get(), &context, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(certificate.get(), &context, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(certificate.get(), &context, NID_subject_key_identifier, "hash");
    } else {
        addExtension(certificate.get(), &context, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), &context, NID_key_usage, "critical,digitalSignature,keyAgreement");
        addExtension(certificate.get(), &context, NID_ext_key_usage, "serverAuth");
        // Clients compare the host they connect to with these entries, so both the address and
        // localhost are listed.
        addExtension(certificate.get(), &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(certificate.get(), &context, NID_subject_key_identifier, "hash");
        addExtension(certificate.get(), &context, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers every field set above. The call returns the
    // signature's size, hence the test for more than 0.
    check(X509_sign(certificate.get(), issuerKey, EVP_sha256()) > 0, "signature");
    return certificate;
}

// Takes over `bio`. The bytes are copied before it is freed, since `data` points into its buffer.
QByteArray readAll(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, int(length));
    BIO_free(bio);
    return bytes;
}

QByteArray certificatePem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(bio != nullptr && PEM_write_bio_X509(bio, certificate) == 1, "PEM");
    return readAll(bio);
}

// No cipher is given, so the key is written unencrypted and loads without a passphrase.
QByteArray privateKeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM");
    return readAll(bio);
}

// The permissions are applied while the file is still empty, before a private key's bytes go in. A
// short write or a failed flush also counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(permissions);
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

TestCertificates::TestCertificates() {
    try {
        const KeyPtr caKey = newKey();
        const CertPtr ca = newCertificate(caKey.get(), "Quenvix test CA", nullptr, caKey.get(), true);
        const KeyPtr serverKey = newKey();
        const CertPtr server = newCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
        m_caPem = certificatePem(ca.get());
        m_serverCertificatePem = certificatePem(server.get());
        m_serverKeyPem = privateKeyPem(serverKey.get());
    } catch (const std::exception& error) {
        // Without certificates no network test can run at all: say why instead of failing later.
        qFatal("Test certificates could not be generated (%s)", error.what());
    }
}

TestCertificates& TestCertificates::instance() {
    static TestCertificates certificates;
    return certificates;
}

QByteArray TestCertificates::caPem() const { return m_caPem; }
QByteArray TestCertificates::serverCertificatePem() const { return m_serverCertificatePem; }
QByteArray TestCertificates::serverKeyPem() const { return m_serverKeyPem; }

// Repeated calls add the CA once. Sockets copy the default configuration when they are created, so
// this has to run before the client's sockets exist.
void TestCertificates::trustInThisProcess() {
    const QSslCertificate ca(instance().caPem(), QSsl::Pem);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (configuration.caCertificates().contains(ca))
        return;
    configuration.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Stops at the first file that fails and leaves those already written in place. Only the key is
// restricted to its owner.
bool TestCertificates::writeTo(const QString& dir) const {
    if (!QDir().mkpath(dir))
        return false;
    const QDir folder(dir);
    const auto readable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto secret = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return writeFile(folder.filePath(QStringLiteral("ca.pem")), m_caPem, readable) &&
           writeFile(folder.filePath(QStringLiteral("server.pem")), m_serverCertificatePem, readable) &&
           writeFile(folder.filePath(QStringLiteral("server.key")), m_serverKeyPem, secret);
}
