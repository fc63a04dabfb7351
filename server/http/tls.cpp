/*
 * Makes and loads the server's TLS material with OpenSSL. MakeServerContext sets up a Boost.Asio
 * server context and loads the certificate chain and key named by a Certificate.
 * EnsureSelfSignedCertificate writes those two files on first use, from a fresh P-256 key and the
 * self-signed certificate MakeCertificate builds. Sha256Fingerprint reads the certificate back to
 * print its digest. Owned gives OpenSSL objects and FILE handles a single owner, and Check turns a
 * failed call into std::runtime_error.
 */
#include "server/http/tls.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <spdlog/spdlog.h>

namespace http {
namespace {

namespace ssl = boost::asio::ssl;

// This list governs TLS 1.2 only; TLS 1.3 suites are configured separately in OpenSSL. Every entry
// pairs ECDHE or DHE key exchange with GCM or ChaCha20-Poly1305.
constexpr const char* kIntermediateCiphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";

// One deleter with an overload per type lets Owned<T> pick the matching free function; unique_ptr
// never calls it on a null pointer.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(FILE* p) const { std::fclose(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("Could not make the server certificate: " + what + " failed.");
}

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Subject and issuer are the certificate itself. That lets the "hash" subject key identifier
    // be computed from its own public key, which is why MakeCertificate adds extensions only after
    // X509_set_pubkey.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // X509_add_ext stores a copy, so our extension can be freed when ext goes out of scope.
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    Check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "adding an extension");
}

Owned<X509> MakeCertificate(EVP_PKEY* key) {
    Owned<X509> cert(X509_new());
    // Version 2 is the zero-based encoding of X.509 v3, the version that carries extensions.
    Check(cert && X509_set_version(cert.get(), 2) == 1, "X509_new");
    Owned<BIGNUM> serial(BN_new());
    // 63 random bits keep the serial positive and within eight octets, and a regenerated
    // certificate is unlikely to reuse one.
    Check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "a serial number");
    Check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr, "a serial number");
    // Starting validity an hour back lets clients whose clocks run behind still accept a
    // certificate made just now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 825);
    Check(X509_set_pubkey(cert.get(), key) == 1, "setting the key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("quillmark-server"), -1, -1, 0);
    // An issuer equal to the subject is what makes the certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    // An ECDSA server key only signs (the handshake); it never encrypts or signs certificates.
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    // Clients check the host name against these names, so reaching the server by any other name or
    // address fails that check.
    AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    Check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "signing");
    return cert;
}

Owned<FILE> OpenForWriting(const std::filesystem::path& path, mode_t mode) {
    // The mode applies only when open creates the file; an existing file is truncated and keeps
    // its permissions. Passing the mode to open means a new key file never exists with wider
    // permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) throw std::runtime_error("Cannot write " + path.string() + ".");
    Owned<FILE> file(::fdopen(fd, "w"));
    // When fdopen fails, no FILE owns the descriptor, so it has to be closed by hand.
    if (!file) {
        ::close(fd);
        throw std::runtime_error("Cannot write " + path.string() + ".");
    }
    return file;
}

// Clients that verify through an authority refuse an expired certificate; say so in time.
void WarnIfExpiring(SSL_CTX* context, const std::filesystem::path& certFile) {
    X509* leaf = SSL_CTX_get0_certificate(context);
    if (leaf == nullptr) return;
    int days = 0;
    int seconds = 0;
    // Compares the current time with notAfter; days and seconds carry the same sign. Example: 10
    // hours left gives days 0 and seconds 36000, so the certificate counts as not expired, and the
    // warning says it expires in 0 days.
    if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(leaf)) != 1) return;
    if (days < 0 || (days == 0 && seconds <= 0)) {
        spdlog::warn("The certificate {} has expired; renew it (see the README, \"Certificates\").", certFile.string());
    } else if (days < 30) {
        spdlog::warn("The certificate {} expires in {} days; renew it (see the README, \"Certificates\").",
                     certFile.string(), days);
    }
}

}  // namespace

ssl::context MakeServerContext(const Certificate& certificate) {
    ssl::context ctx(ssl::context::tls_server);
    ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::no_compression |
                    ssl::context::single_dh_use);
    SSL_CTX* native = ctx.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION);
    // Lets OpenSSL choose DH parameters for the DHE suites in the cipher list; without parameters,
    // those suites cannot be negotiated.
    SSL_CTX_set_dh_auto(native, 1);
    // The client opens a new connection per call and never resumes a session. Tickets would only
    // weaken forward secrecy (whoever gets the ticket key can read the recorded sessions), and a
    // session cache would hold state for nothing.
    SSL_CTX_set_options(native, SSL_OP_NO_TICKET);
    // SSL_OP_NO_TICKET covers TLS 1.2. In TLS 1.3 the server still sends tickets after the
    // handshake unless their number is set to zero.
    SSL_CTX_set_num_tickets(native, 0);
    SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_OFF);
    if (SSL_CTX_set_cipher_list(native, kIntermediateCiphers) != 1) {
        throw std::runtime_error("The TLS library refuses the cipher list.");
    }
    boost::system::error_code ec;
    // The certificate is loaded before the key so that OpenSSL can check that the key matches it.
    ctx.use_certificate_chain_file(certificate.certFile.string(), ec);
    if (ec) throw std::runtime_error("Cannot use the certificate " + certificate.certFile.string() + ": " + ec.message());
    ctx.use_private_key_file(certificate.keyFile.string(), ssl::context::pem, ec);
    if (ec) throw std::runtime_error("Cannot use the key " + certificate.keyFile.string() + ": " + ec.message());
    // Runs after loading, because it reads the leaf certificate from the context.
    WarnIfExpiring(native, certificate.certFile);
    return ctx;
}

Certificate EnsureSelfSignedCertificate(const std::filesystem::path& dataDir, bool& created) {
    Certificate result{dataDir / "server.crt", dataDir / "server.key"};
    created = false;
    // Both files must exist; if only one does, both are made afresh and the existing one is
    // overwritten. Existing files are not checked for validity here.
    if (std::filesystem::exists(result.certFile) && std::filesystem::exists(result.keyFile)) return result;

    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "making an ECDSA P-256 key");
    auto cert = MakeCertificate(key.get());
    {
        // Each file sits in its own scope, so it is closed and flushed before the next step.
        auto file = OpenForWriting(result.keyFile, 0600);
        // The null cipher arguments write the key unencrypted; the 0600 mode is what restricts who
        // can read it.
        Check(PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
              "writing the key");
    }
    {
        auto file = OpenForWriting(result.certFile, 0644);
        Check(PEM_write_X509(file.get(), cert.get()) == 1, "writing the certificate");
    }
    created = true;
    return result;
}

std::string Sha256Fingerprint(const std::filesystem::path& certFile) {
    Owned<FILE> file(std::fopen(certFile.c_str(), "r"));
    if (!file) throw std::runtime_error("Cannot read " + certFile.string() + ".");
    Owned<X509> cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!cert) throw std::runtime_error(certFile.string() + " is not a PEM certificate.");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    X509_digest(cert.get(), EVP_sha256(), digest, &size);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // SHA-256 gives 32 bytes: 32 hex pairs joined by 31 colons, 95 characters in all. For example,
    // the byte 0xAB becomes "AB".
    for (unsigned int i = 0; i != size; ++i) {
        if (i) out += ':';
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace http
