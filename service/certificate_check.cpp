#include "service/certificate_check.hpp"

#include <array>
#include <cstdio>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <openssl/x509_vfy.h>

namespace service {
namespace {

std::string Sha256Fingerprint(X509* certificate) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest.data(), &length) != 1) return {};
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        std::array<char, 4> pair{};
        std::snprintf(pair.data(), pair.size(), "%02X", digest[i]);
        if (i > 0) text += ':';
        text += pair.data();
    }
    return text;
}

// Replaces OpenSSL's chain verification for this connection. A pin, when there is one, decides
// alone: the owner of a self-signed server is trusted for exactly that certificate.
int Verify(X509_STORE_CTX* store, CertificateCheck& check) {
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (leaf == nullptr) return 0;
    check.presented = Sha256Fingerprint(leaf);
    if (check.presented.empty()) return 0;
    if (check.pinned) {
        const bool same = *check.pinned == check.presented;
        check.verdict =
            same ? CertificateCheck::Verdict::PinMatched : CertificateCheck::Verdict::PinMismatch;
        X509_STORE_CTX_set_error(store, same ? X509_V_OK : X509_V_ERR_CERT_REJECTED);
        return same ? 1 : 0;
    }
    if (X509_verify_cert(store) == 1) {
        check.verdict = CertificateCheck::Verdict::Verified;
        return 1;
    }
    check.verdict = CertificateCheck::Verdict::Untrusted;
    check.reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    return 0;
}

// Called by OpenSSL: nothing may escape into C code, and a failure here fails the handshake.
int VerifyServer(X509_STORE_CTX* store, void* argument) {
    try {
        return Verify(store, *static_cast<CertificateCheck*>(argument));
    } catch (...) {
        return 0;
    }
}

bool ExpectHost(SSL_CTX* context, const std::string& host) {
    X509_VERIFY_PARAM* parameters = SSL_CTX_get0_param(context);
    // An address is matched against the certificate's IP entries, a name against its DNS ones.
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1) return true;
    ERR_clear_error();
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size()) == 1;
}

CURLcode SetUpContext(CURL*, void* sslContext, void* argument) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    auto& check = *static_cast<CertificateCheck*>(argument);
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) return CURLE_SSL_CIPHER;
    if (SSL_CTX_set_default_verify_paths(context) != 1) return CURLE_SSL_CACERT_BADFILE;
    if (!check.extraAuthorities.empty() &&
        SSL_CTX_load_verify_locations(context, check.extraAuthorities.c_str(), nullptr) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    if (!ExpectHost(context, check.host)) return CURLE_SSL_CONNECT_ERROR;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, &VerifyServer, &check);
    return CURLE_OK;
}

}  // namespace

void ConfigureCertificateCheck(CURL* easy, CertificateCheck& check) {
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // libcurl would refuse the certificate before its fingerprint is known; SetUpContext installs
    // the verification that counts, and it fails the handshake itself.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    // A resumed session would skip verification; every call verifies afresh.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &SetUpContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &check);
}

}  // namespace service
