/*
 * Generates throwaway TLS material with OpenSSL for tests: P-256 keys, self-signed server
 * certificates, and a test authority that signs server certificates. Build does all certificate
 * work. Results leave as PEM text plus a SHA-256 fingerprint computed here, so tests can compare
 * against what the code under test reports. TestAuthority keeps only PEM strings and parses them
 * back on each Issue. OpenSSL objects are held by unique_ptr with their matching free function, so
 * they are released on every exit, including a throw from Require. ScratchDirectory and
 * WriteTextFile give tests a disposable folder and files in it.
 */
#include "tests/support/tls_test_certificates.hpp"

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace test_support {
namespace {

// Deleter calling the OpenSSL free function given as a template argument, so unique_ptr can own
// each OpenSSL type.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

// Turns an OpenSSL failure into std::runtime_error naming the failed step.
void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

// BIO_get_mem_data returns the length and points `data` at the memory BIO's buffer, which is not
// null-terminated, so the string is built from pointer and length.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string PemOf(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()));
    Require(PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM_write_bio_X509");
    return BioText(bio.get());
}

std::string PemOf(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase: the key is written unencrypted.
    Require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "PEM_write_bio_PrivateKey");
    return BioText(bio.get());
}

// Digest of the DER bytes, computed apart from the code under test.
std::string FingerprintOf(X509* certificate) {
    unsigned char* der = nullptr;
    // With *der null, i2d_X509 allocates the buffer itself; it is freed with OPENSSL_free after
    // hashing.
    const int length = i2d_X509(certificate, &der);
    Require(length > 0, "i2d_X509");
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    const bool ok = EVP_Digest(der, static_cast<std::size_t>(length), digest.data(), &size,
                               EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    // SHA-256 gives 32 bytes; any other size is treated as a failure.
    Require(ok && size == digest.size(), "EVP_Digest");
    std::string text;
    // Each byte becomes two upper-case hex digits, pairs separated by ":", e.g. bytes 0A 1B give
    // "0A:1B"; 32 bytes give 95 characters.
    for (unsigned char byte : digest) {
        // Two digits plus the terminator snprintf writes.
        std::array<char, 4> pair{};
        std::snprintf(pair.data(), pair.size(), "%02X", byte);
        if (!text.empty()) text += ':';
        text += pair.data();
    }
    return text;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context gives the extension parser the issuer and subject certificates; for a
    // self-signed certificate both are the same.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Require(extension != nullptr, "X509V3_EXT_conf_nid");
    // X509_add_ext adds a copy, so the local extension is freed whether or not it succeeded.
    const bool ok = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    Require(ok, "X509_add_ext");
}

std::string Join(const AltNames& names) {
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

// Builds a certificate for `key`; issued by (issuer, issuerKey), or self-signed when they are null.
Certificate Build(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                  bool authority, const AltNames& names) {
    Certificate certificate(X509_new());
    Require(certificate != nullptr, "X509_new");
    X509* raw = certificate.get();
    // Shared by all calls in the process and incremented once per certificate, so certificates
    // from one run get distinct serial numbers.
    static std::atomic<long> serial{std::random_device{}() & 0xFFFFFF};
    // The version field counts from zero, so 2 means X.509 v3, the version that carries
    // extensions.
    Require(X509_set_version(raw, 2) == 1, "X509_set_version");
    Require(ASN1_INTEGER_set(X509_get_serialNumber(raw), ++serial) == 1, "serial");
    // Valid from one hour before now to 24 hours after now.
    X509_gmtime_adj(X509_getm_notBefore(raw), -3600);
    X509_gmtime_adj(X509_getm_notAfter(raw), 24 * 3600);
    X509_NAME* subject = X509_get_subject_name(raw);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // A self-signed certificate names itself as issuer; an issued one names the authority's
    // subject.
    Require(X509_set_issuer_name(raw, issuer ? X509_get_subject_name(issuer) : subject) == 1,
            "issuer");
    Require(X509_set_pubkey(raw, key) == 1, "X509_set_pubkey");
    X509* signer = issuer ? issuer : raw;
    // An authority may sign certificates and CRLs; a leaf is marked not a CA, usable for server
    // authentication, and gets the alternative names when there are any.
    if (authority) {
        AddExtension(raw, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(raw, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(raw, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(raw, signer, NID_ext_key_usage, "serverAuth");
        if (!names.empty()) AddExtension(raw, signer, NID_subject_alt_name, Join(names));
    }
    AddExtension(raw, signer, NID_subject_key_identifier, "hash");
    // Signed with the issuer's key when there is one, otherwise with the certificate's own key.
    Require(X509_sign(raw, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "EVP_EC_gen");
    return key;
}

Certificate ReadCertificate(const std::string& pem) {
    // The memory BIO reads the string's bytes in place, so `pem` must outlive `bio`, which it does
    // here.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    Require(certificate != nullptr, "PEM_read_bio_X509");
    return certificate;
}

Key ReadKey(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    Require(key != nullptr, "PEM_read_bio_PrivateKey");
    return key;
}

TestCertificate Describe(X509* certificate, EVP_PKEY* key) {
    return {PemOf(certificate), PemOf(key), FingerprintOf(certificate)};
}

}  // namespace

TestCertificate MakeSelfSigned(const AltNames& names) {
    const auto key = NewKey();
    const auto certificate =
        Build(key.get(), "Quillmark test server", nullptr, nullptr, false, names);
    return Describe(certificate.get(), key.get());
}

TestAuthority::TestAuthority() {
    const auto key = NewKey();
    const auto certificate =
        Build(key.get(), "Quillmark test authority", nullptr, nullptr, true, {});
    certificate_ = Describe(certificate.get(), key.get());
}

TestAuthority::~TestAuthority() = default;

// The authority is parsed again from its PEM text on each call, and each call generates a new
// server key.
TestCertificate TestAuthority::Issue(const AltNames& names) const {
    const auto authority = ReadCertificate(certificate_.certificatePem);
    const auto authorityKey = ReadKey(certificate_.keyPem);
    const auto key = NewKey();
    const auto certificate = Build(key.get(), "Quillmark test server", authority.get(),
                                   authorityKey.get(), false, names);
    return Describe(certificate.get(), key.get());
}

void WriteTextFile(const std::filesystem::path& file, const std::string& text) {
    // Binary mode writes the bytes without newline translation; trunc drops any earlier content.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

ScratchDirectory::ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmark-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place and creates the directory, so path_ is
    // taken from the changed buffer.
    Require(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
